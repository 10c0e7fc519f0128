// How the module reaches the reader and the repositories: every call that
// touches the reader's process-wide state goes through here.
#ifndef KELBOARD_PYTHON_READING_H
#define KELBOARD_PYTHON_READING_H

#include <KelBoard/Vbd.h>
#include <KelSys/Msg.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace KelBoard {
class BdCore;
class BdReposMan;
class VbdChecks;
}  // namespace KelBoard

namespace kelpy {

// One library message as the module keeps it.
struct Message {
  KelSys::MsgSeverity severity;
  std::string file;
  unsigned line;
  std::string text;  // without its line end
};

// What one reading gave. `opened` is false when the file could not be
// opened; `reason` is then the reader's reason ("No such file or
// directory", "not a regular file", ...).
struct ReadResult {
  std::unique_ptr<KelBoard::Vbd> doc;
  bool opened = false;
  std::string reason;
  std::vector<Message> messages;
};

// The reader keeps its state in statics and the message handler is one for
// the process: one reading at a time, whatever the thread.
std::mutex& ReaderLock();

// Installs itself as the message handler while it lives and keeps every
// message; each is also shown to `checks` (when given), which keeps what it
// needs of the reader's.
class MessageCollector {
public:
  explicit MessageCollector(KelBoard::VbdChecks* checks = nullptr);
  ~MessageCollector();
  MessageCollector(const MessageCollector&) = delete;
  MessageCollector& operator=(const MessageCollector&) = delete;

  std::vector<Message> Take();

private:
  static void Receive(const KelSys::MsgRecord& msg, void* self);

  KelBoard::VbdChecks* m_checks;
  std::vector<Message> m_kept;
  KelSys::MsgHandler m_previous;
};

// Each takes ReaderLock and collects the messages of one reading.
ReadResult ReadFile(const std::string& path);
ReadResult ReadText(const std::string& text, const std::string& name);

// Why the reader could not open a file, from its messages ("" when it says
// nothing of it).
std::string OpenFailure(const std::vector<Message>& messages);

// Lets every repository find the boards whose directory matches `filter`
// (null: all) without reading a file.
void ScanBoards(KelBoard::BdReposMan& man, const char* filter);
// Where a board's file lies.
std::string BoardFile(const KelBoard::BdCore& core);

}  // namespace kelpy

#endif
