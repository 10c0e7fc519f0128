#include "Tool.h"

#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelSys/FileName.h>

namespace kelboard {

Diagnostics::Diagnostics(Mode mode, bool quiet) : m_mode(mode), m_quiet(quiet) {
  m_previous = KelSys::SetMsgHandler({&Diagnostics::Receive, this});
}

Diagnostics::~Diagnostics() { KelSys::SetMsgHandler(m_previous); }

std::vector<Diagnostic> Diagnostics::Take() {
  std::vector<Diagnostic> out;
  out.swap(m_kept);
  return out;
}

void Diagnostics::Echo(const Diagnostic& diag) const {
  if (diag.severity == KelSys::MsgSeverity::Error || !m_quiet)
    PrintErr(diag.formatted);
}

void Diagnostics::Receive(const KelSys::MsgRecord& msg, void* self) {
  auto& d = *static_cast<Diagnostics*>(self);
  switch (d.m_mode) {
  case Mode::Echo: {
    Diagnostic diag{msg.severity, KelSys::FormatMsg(msg).c_str()};
    if (!d.m_held.empty() && d.m_held == msg.source)
      d.m_kept.push_back(std::move(diag));
    else
      d.Echo(diag);
    break;
  }
  case Mode::Drop:
    break;
  case Mode::Forward:
    if (d.m_listener)
      d.m_listener(msg);
    break;
  }
}

void UsageError(const std::string& text) { PrintErr("kelboard: " + text); }

void PrintJson(const Json& doc) {
  PrintJsonText(doc.dump(2, ' ', false, Json::error_handler_t::replace) + '\n');
}

bool OpenRepositories(const Options& opts, Repositories& out) {
  out.man = std::make_unique<KelBoard::BdReposMan>();
  const std::size_t total = out.man->GetBdSearchPathSeqRef().size();
  const auto defaults =
      static_cast<std::size_t>(KelBoard::BdReposMan::GetNumDefaultBdSearchPathDirs());
  out.sharedCount = total > defaults ? total - defaults : 0;

  for (const std::string& dir : opts.repos) {
    switch (out.man->AddBdRepos(dir.c_str())) {
    case 0:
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
    switch (out.man->AddBdSearchPath(dir.c_str())) {
    case 0:
      break;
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
  // Any type but the two that read files: the boards are only added.
  const auto addOnly = static_cast<KelBoard::BdRepos::NodeType>(2);
  for (KelBoard::BdRepos* repos : man.GetAllBdReposSeqCopy()) {
    if (repos->ParsePsfFiles(addOnly, filter) < 0 && !opts.quiet)
      PrintErr(std::string("kelboard: warning: ") + repos->GetReposDir().c_str() +
               " has no boards directory that can be listed");
  }
}

std::string BoardFile(const KelBoard::BdCore& core) {
  KelSys::FileName file = core.GetCoreDir();
  file.SetBase((core.GetName() + "_v" + KelBoard::BdCore::GetPsfVerFilenameStr()).c_str());
  file.SetExtension(".vbd");
  return file.Normalize(true).c_str();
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

}  // namespace kelboard
