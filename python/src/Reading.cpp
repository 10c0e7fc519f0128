#include "Reading.h"

#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/VbdChecks.h>
#include <KelSys/FileName.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace kelpy {

namespace {

constexpr std::string_view kCannotOpen = "cannot open file: ";

std::string WithoutLineEnd(const char* text) {
  std::string out(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// A file had errors or none: the count is in the document. One that could not
// be opened leaves the document untouched and the reader says why.
void Settle(int result, ReadResult& out) {
  out.opened = result == out.doc->GetErrorCode();
  if (!out.opened)
    out.reason = OpenFailure(out.messages);
}

}  // namespace

std::string OpenFailure(const std::vector<Message>& messages) {
  for (const Message& m : messages) {
    if (m.severity == KelSys::MsgSeverity::Error && m.line == 0 &&
        std::string_view(m.text).substr(0, kCannotOpen.size()) == kCannotOpen)
      return m.text.substr(kCannotOpen.size());
  }
  return "";
}

namespace {

// A private file holding `text`, removed with the object.
class TempFile {
public:
  TempFile(const char* text, std::size_t length) {
    const char* dir = std::getenv("TMPDIR");
    m_path = std::string(dir && *dir ? dir : "/tmp") + "/kelboard-text-XXXXXX";
    const int fd = ::mkstemp(m_path.data());  // created 0600
    if (fd < 0)
      throw std::system_error(errno, std::generic_category(), "cannot create a temporary file");
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::write(fd, text + done, length - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n < 0) {
        const int err = errno;
        ::close(fd);
        ::unlink(m_path.c_str());
        throw std::system_error(err, std::generic_category(), "cannot write a temporary file");
      }
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
  }
  ~TempFile() { ::unlink(m_path.c_str()); }
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;

  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

// Passes every message on to the handler it replaced, with the temporary
// file's name replaced by the name the caller gave the text.
class Renamer {
public:
  Renamer(const std::string& from, const char* to) : m_from(from), m_to(to) {
    m_previous = KelSys::SetMsgHandler({&Renamer::Receive, this});
  }
  ~Renamer() { KelSys::SetMsgHandler(m_previous); }
  Renamer(const Renamer&) = delete;
  Renamer& operator=(const Renamer&) = delete;

private:
  static void Receive(const KelSys::MsgRecord& msg, void* self) {
    auto& r = *static_cast<Renamer*>(self);
    KelSys::MsgRecord renamed = msg;
    if (r.m_from == msg.file)
      renamed.file = r.m_to;
    if (r.m_previous.fn)
      r.m_previous.fn(renamed, r.m_previous.user);
  }

  const std::string& m_from;
  const char* m_to;
  KelSys::MsgHandler m_previous;
};

}  // namespace

std::mutex& ReaderLock() {
  static std::mutex lock;
  return lock;
}

MessageCollector::MessageCollector(KelBoard::VbdChecks* checks) : m_checks(checks) {
  m_previous = KelSys::SetMsgHandler({&MessageCollector::Receive, this});
}

MessageCollector::~MessageCollector() { KelSys::SetMsgHandler(m_previous); }

std::vector<Message> MessageCollector::Take() {
  std::vector<Message> out;
  out.swap(m_kept);
  return out;
}

void MessageCollector::Receive(const KelSys::MsgRecord& msg, void* self) {
  auto& c = *static_cast<MessageCollector*>(self);
  if (c.m_checks)
    c.m_checks->NoteReaderMessage(msg);
  c.m_kept.push_back({msg.severity, msg.file, msg.line, WithoutLineEnd(msg.text)});
}

ReadResult ReadFile(const std::string& path) {
  ReadResult out;
  out.doc = std::make_unique<KelBoard::Vbd>();
  const std::lock_guard<std::mutex> hold(ReaderLock());
  MessageCollector collector;
  const int result = KelBoard::ParseVbd::Parse(path.c_str(), out.doc.get());
  out.messages = collector.Take();
  Settle(result, out);
  return out;
}

ReadResult ReadText(const std::string& text, const std::string& name) {
  ReadResult out;
  out.doc = std::make_unique<KelBoard::Vbd>();
  const std::lock_guard<std::mutex> hold(ReaderLock());
  MessageCollector collector;
  const int result = ParseText(text.data(), text.size(), name.c_str(), out.doc.get());
  out.messages = collector.Take();
  Settle(result, out);
  return out;
}

// Replaced by ParseVbd::ParseText when it lands.
int ParseText(const char* text, std::size_t length, const char* fileName, KelBoard::Vbd* doc) {
  const TempFile file(text, length);
  const Renamer renamer(file.Path(), fileName);
  const int result = KelBoard::ParseVbd::Parse(file.Path().c_str(), doc);
  doc->SetFileName(fileName);
  return result;
}

void ScanBoards(KelBoard::BdReposMan& man, const char* filter) {
  // Any type but the two that read files: the boards are only added.
  const auto addOnly = static_cast<KelBoard::BdRepos::NodeType>(2);
  for (KelBoard::BdRepos* repos : man.GetAllBdReposSeqCopy())
    repos->ParsePsfFiles(addOnly, filter);
}

std::string BoardDirPattern(const std::string& name) {
  std::string pattern;
  for (char c : name) {
    if (c == '*' || c == '?' || c == '[' || c == ']' || c == '\\')
      pattern += '\\';
    pattern += c;
  }
  return pattern + '*';
}

KelBoard::BdCore* NewestCore(KelBoard::BdReposMan& man, const std::string& name) {
  // An empty version asks for the newest the repositories know, so they
  // must know what is on disk first.
  ScanBoards(man, BoardDirPattern(name).c_str());
  return man.GetCoreByName(name.c_str(), "", 0);
}

std::string BoardFile(const KelBoard::BdCore& core) {
  KelSys::FileName file = core.GetCoreDir();
  file.SetBase((core.GetName() + "_v" + KelBoard::BdCore::GetPsfVerFilenameStr()).c_str());
  file.SetExtension(".vbd");
  return file.Normalize(true).c_str();
}

}  // namespace kelpy
