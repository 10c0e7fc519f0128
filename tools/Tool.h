// What the subcommands of kelboard share: the common options, the message
// collector, and the exit statuses.
#ifndef KELBOARD_TOOL_H
#define KELBOARD_TOOL_H

#include <KelSys/Msg.h>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace CLI {
class App;
}  // namespace CLI

namespace KelBoard {
class BdCore;
class BdReposMan;
}  // namespace KelBoard

namespace kelboard {

// Keys keep the order they are written in, so a document reads top down.
using Json = nlohmann::ordered_json;

enum ExitStatus { kOk = 0, kFailed = 1, kUsage = 2 };

struct Options {
  std::vector<std::string> repos;
  std::vector<std::string> searchPaths;
  bool json = false;
  bool quiet = false;
  // What standard input is called in messages and output.
  std::string stdinName = "<stdin>";
};

// Output. Text for a terminal shows control bytes (but the tab and the line
// end) as \xNN, so a board file cannot drive the terminal of whoever reads
// it; elsewhere text goes out as it is. JSON escapes them itself.
void Print(const char* format, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;
void PrintText(const std::string& text);
void PrintJsonText(std::string_view text);
// One line to standard error; the line end is added.
void PrintErr(const std::string& line);
// `text` with its control bytes written as \xNN.
std::string EscapeControls(const std::string& text);
// Flushes standard output. When a write to it failed: one line
// "kelboard: write error: <reason>" on standard error, and kUsage; else `status`.
int FinishOutput(int status);

// One library message as the tool holds it back.
struct Diagnostic {
  KelSys::MsgSeverity severity;
  std::string formatted;  // "file:line: error: text"
};

// Receives every library message while it lives. Echo writes each one to
// standard error at once (warnings not with -q), but keeps back those of the
// source given to HoldBack for the caller; Drop is for reading whose messages
// belong to 'check'; Forward hands each one to the listener.
class Diagnostics {
public:
  enum class Mode { Echo, Drop, Forward };
  using Listener = std::function<void(const KelSys::MsgRecord&)>;

  Diagnostics(Mode mode, bool quiet);
  ~Diagnostics();
  Diagnostics(const Diagnostics&) = delete;
  Diagnostics& operator=(const Diagnostics&) = delete;

  void SetMode(Mode mode) { m_mode = mode; }
  void SetListener(Listener listener) { m_listener = std::move(listener); }
  // "" holds nothing back.
  void HoldBack(std::string source) { m_held = std::move(source); }
  // Hands out what was held back and forgets it.
  std::vector<Diagnostic> Take();
  // What Echo writes for `diag`.
  void Echo(const Diagnostic& diag) const;

private:
  static void Receive(const KelSys::MsgRecord& msg, void* self);

  Mode m_mode;
  bool m_quiet;
  std::string m_held;
  std::vector<Diagnostic> m_kept;
  Listener m_listener;
  KelSys::MsgHandler m_previous;
};

// A line about the tool's own use, to standard error.
void UsageError(const std::string& text);

// The JSON text of `doc` as one document on standard output. Bytes that are
// not UTF-8 (board files are not required to be) are replaced, not fatal.
void PrintJson(const Json& doc);

// A manager over the default search paths and the --repo and --search-path
// directories. False, after a one-line report, when one of them is refused.
struct Repositories {
  std::unique_ptr<KelBoard::BdReposMan> man;
  // How many search paths the manager came with from the shared list.
  std::size_t sharedCount = 0;
};
bool OpenRepositories(const Options& opts, Repositories& out);
// Lets every repository find the boards whose directory matches `filter`
// (null: all) by existence tests only; no board file is read.
void ScanBoards(KelBoard::BdReposMan& man, const char* filter, const Options& opts);
// Where a board's file lies.
std::string BoardFile(const KelBoard::BdCore& core);
// Writes all of `text` to `fd`, again after EINTR; false with errno set
// when a write fails.
bool WriteAll(int fd, std::string_view text);
// `path` with a --repo or --search-path directory, as the library holds it,
// written back as the user gave it.
std::string ShownPath(const std::string& path);
// The lines for a board that no repository holds: close names on disk, a
// board directory whose file has another name, no repository at all.
void BoardNotFound(KelBoard::BdReposMan& man, const std::string& name, const std::string& version);

struct CheckRequest;
int RunCheck(const CheckRequest& req);
int RunShow(const Options& opts, const std::vector<std::string>& args);
struct ListRequest;
int RunList(const ListRequest& req);
int RunFind(const Options& opts, const std::string& name, const std::string& version, bool all);
int RunPaths(const Options& opts);

// A subcommand that adds its own options: the subcommand, and what runs it
// once it was parsed.
struct Command {
  CLI::App* app;
  std::function<int(const Options&)> run;
};
Command AddFmtCommand(CLI::App& app);
Command AddNewCommand(CLI::App& app);

}  // namespace kelboard

#endif
