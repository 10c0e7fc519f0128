/*
 * Gives the commands their shared services: routing library messages, printing errors and JSON,
 * opening and scanning repositories, and explaining a board lookup that failed. A Diagnostics
 * object takes over the library's message handler for as long as it lives. OpenRepositories notes
 * in the file-wide s_shown how the user wrote each directory, and ShownPath reads that list to
 * turn library paths back, so paths shown before the repositories are opened stay as the library
 * has them.
 */
#include "JsonWriter.h"
#include "Tool.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/CloseNames.h>
#include <KelSys/File.h>
#include <KelSys/FileName.h>

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <utility>

namespace kelboard {

// Registers this object's address, so it must stay where it is while it lives. The earlier handler
// is kept and put back by the destructor, so nested objects must end in reverse order.
Diagnostics::Diagnostics(Mode mode, bool quiet) : m_mode(mode), m_quiet(quiet) {
  m_previous = KelSys::SetMsgHandler({&Diagnostics::Receive, this});
}

Diagnostics::~Diagnostics() { KelSys::SetMsgHandler(m_previous); }

std::vector<Diagnostic> Diagnostics::Take() {
  std::vector<Diagnostic> out;
  // The swap empties m_kept, so a message is handed out once.
  out.swap(m_kept);
  return out;
}

void Diagnostics::Echo(const Diagnostic& diag) const {
  if (diag.severity == KelSys::MsgSeverity::Error || !m_quiet)
    PrintErr(diag.formatted);
}

void Diagnostics::Receive(const KelSys::MsgRecord& msg, void* self) {
  // The handler is a plain function with a pointer; `self` is the `this` given at registration.
  auto& d = *static_cast<Diagnostics*>(self);
  switch (d.m_mode) {
  case Mode::Echo: {
    Diagnostic diag{msg.severity, KelSys::FormatMsg(msg).c_str()};
    // Messages whose source equals m_held wait for Take instead of being printed. An empty m_held
    // holds nothing back.
    if (!d.m_held.empty() && d.m_held == msg.source)
      d.m_kept.push_back(std::move(diag));
    else
      d.Echo(diag);
    break;
  }
  case Mode::Drop:
    break;
  case Mode::Forward:
    // Without a listener the message is dropped.
    if (d.m_listener)
      d.m_listener(msg);
    break;
  }
}

void UsageError(const std::string& text) { PrintErr("kelboard: " + text); }

void PrintJson(const Json& doc) {
  JsonWriter out;
  out.Value(doc);
}

namespace {

// Each --repo and --search-path directory as the library holds it, and as
// the user wrote it.
std::vector<std::pair<std::string, std::string>> s_shown;

void RememberShown(const std::string& held, std::string given) {
  // "lib//" becomes "lib", but a lone "/" is kept.
  while (given.size() > 1 && given.back() == '/')
    given.pop_back();
  // Equal spellings need no entry, since ShownPath returns an unmatched path unchanged.
  if (held != given)
    s_shown.emplace_back(held, std::move(given));
}

}  // namespace

std::string ShownPath(const std::string& path) {
  const std::pair<std::string, std::string>* best = nullptr;
  for (const auto& entry : s_shown) {
    const std::string& held = entry.first;
    // With "/srv/a" given as "a", "/srv/a/boards" is shown as "a/boards". "/srv/ab" does not
    // match, because the prefix must end at a slash or at the end of the path.
    const bool under = path.compare(0, held.size(), held) == 0 &&
                       (path.size() == held.size() || path[held.size()] == '/');
    // The longest match wins, so a directory nested in another is shown by its own spelling.
    if (under && (!best || held.size() > best->first.size()))
      best = &entry;
  }
  return best ? best->second + path.substr(best->first.size()) : path;
}

bool OpenRepositories(const Options& opts, Repositories& out) {
  out.man = std::make_unique<KelBoard::BdReposMan>();
  const std::size_t total = out.man->GetBdSearchPathSeqRef().size();
  const auto defaults =
      static_cast<std::size_t>(KelBoard::BdReposMan::GetNumDefaultBdSearchPathDirs());
  // Counts the search paths present from the start beyond the defaults: 5 in total with 2 defaults
  // gives 3. The test keeps the unsigned subtraction from wrapping.
  out.sharedCount = total > defaults ? total - defaults : 0;

  for (const std::string& dir : opts.repos) {
    switch (out.man->AddBdRepos(dir.c_str())) {
    case 0:
      // A repository just added is the last in the list.
      RememberShown(out.man->GetBdReposSeqRef().back()->GetReposDir().c_str(), dir);
      break;
    case 1:
      UsageError("--repo " + dir + ": not a directory; give the directory that holds boards/");
      return false;
    default:
      UsageError("--repo " + dir + ": given twice; give each repository once");
      return false;
    }
  }
  for (const std::string& dir : opts.searchPaths) {
    const std::size_t before = out.man->GetBdSearchPathSeqRef().size();
    switch (out.man->AddBdSearchPath(dir.c_str())) {
    case 0: {
      // Added before the two defaults, or first when fewer remain.
      const auto& paths = out.man->GetBdSearchPathSeqRef();
      // With 2 defaults and 3 paths before, there are now 4 and the new one is at 4 - 1 - 2 = 1.
      // With 1 path before, it is at 0.
      const std::size_t at = before >= defaults ? paths.size() - 1 - defaults : 0;
      RememberShown(paths[at]->GetSearchPathDir().c_str(), dir);
      break;
    }
    case 1:
      UsageError("--search-path " + dir +
                 ": not a directory; give the directory two levels above boards/");
      return false;
    default:
      UsageError("--search-path " + dir +
                 ": given twice (or already in KEL_SHARED_SEARCH_PATHS); give it once");
      return false;
    }
  }
  return true;
}

void ScanBoards(KelBoard::BdReposMan& man, const char* filter, const Options& opts) {
  for (KelBoard::BdRepos* repos : man.GetAllBdReposSeqCopy()) {
    // A repository that cannot be listed costs a warning at most; the scan goes on with the
    // others.
    if (repos->ParsePsfFiles(KelBoard::BdRepos::ADD_ONLY_NODE, filter) < 0 && !opts.quiet)
      PrintErr(std::string("kelboard: warning: ") + ShownPath(repos->GetReposDir().c_str()) +
               " has no boards directory that can be listed");
  }
}

// Loops because write may take just part of the text. On failure errno is left for the caller to
// read.
bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

std::string BoardFile(const KelBoard::BdCore& core) {
  return KelBoard::BdCore::GetPsfFileName(core.GetCoreDir(), core.GetName().c_str())
      .Normalize(true)
      .c_str();
}

// Prints the failure, then up to two kinds of hint: data files whose name does not fit the lookup,
// and similar board names.
void BoardNotFound(KelBoard::BdReposMan& man, const std::string& name, const std::string& version) {
  const std::vector<KelBoard::BdRepos*> all = man.GetAllBdReposSeqCopy();
  std::size_t valid = 0;
  for (const KelBoard::BdRepos* repos : all)
    valid += repos->GetReposValid() ? 1 : 0;
  std::string line = "no board " + name + (version.empty() ? "" : " " + version);
  // With no valid repository there is nothing to search for hints, so it stops here.
  if (valid == 0) {
    UsageError(line + ": no repository is configured; add one with --repo or --search-path");
    return;
  }
  UsageError(line + " in any repository; see 'kelboard list' and 'kelboard paths'");

  // A board directory whose data file has another name than the lookup's.
  namespace fs = std::filesystem;
  const KelSys::StringBase pattern = KelBoard::BdCore::GetBoardDirPattern(name.c_str());
  for (KelBoard::BdRepos* repos : all) {
    if (!repos->GetReposValid())
      continue;
    const std::string boards = std::string(repos->GetReposDir().c_str()) + "/boards";
    std::vector<KelSys::StringBase> dirs;
    if (!KelBase::BaseUtils::ListSubDirs(boards.c_str(), dirs, pattern.c_str()))
      continue;
    for (const KelSys::StringBase& dir : dirs) {
      KelBoard::BdCore wanted;
      wanted.SetNameVersion(dir.c_str());
      // The directory pattern is a first sieve; the name, and the version if one was given, are
      // compared after parsing the directory name.
      if (wanted.GetName().Compare(name.c_str()) != 0 ||
          (!version.empty() && wanted.GetVersion().Compare(version.c_str()) != 0))
        continue;
      // Must be set before BoardFile, which builds the path from this directory.
      wanted.SetCoreDir((boards + "/" + dir.c_str() + "/data").c_str());
      const std::string file = BoardFile(wanted);
      // The expected file exists, so its name is not what made the lookup fail.
      if (KelSys::File::isfile(file.c_str()))
        continue;
      std::string others;
      std::error_code ec;
      // With the error code, a data directory that cannot be opened gives an empty loop instead of
      // an exception.
      for (const auto& e : fs::directory_iterator(fs::path(file).parent_path(), ec)) {
        if (e.path().extension() == ".vbd")
          others += (others.empty() ? "" : ", ") + e.path().filename().string();
      }
      if (!others.empty())
        UsageError("note: " + ShownPath(fs::path(file).parent_path().string()) + " holds " +
                   others + ", but the lookup needs " + fs::path(file).filename().string());
    }
  }

  const std::vector<KelSys::StringBase> close = man.GetCloseBoardNames(name.c_str(), 3);
  if (!close.empty()) {
    std::string names;
    for (std::size_t i = 0; i < close.size(); ++i)
      names += std::string(i ? ", " : "") + close[i].c_str();
    UsageError("did you mean " + names + "?");
  }
}

}  // namespace kelboard
