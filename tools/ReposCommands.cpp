// kelboard list, find and paths: boards across repositories and search paths.
#include "Tool.h"

#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/Vbd.h>
#include <KelSys/File.h>

#include <algorithm>
#include <map>

namespace kelboard {

namespace {

using KelBoard::BdCore;
using KelBoard::BdRepos;

struct Board {
  BdCore* core;
  std::string name;
  std::string version;
  std::string repository;
  std::string file;
  std::string shadowedBy;  // "" when this one wins
};

// Every board the repositories hold, in lookup order. Within a repository
// newest first when `newestFirst`, which is the order a lookup tries them.
std::vector<Board> HeldBoards(KelBoard::BdReposMan& man, bool newestFirst) {
  std::vector<Board> out;
  std::map<std::pair<std::string, std::string>, std::string> winner;
  for (BdRepos* repos : man.GetAllBdReposSeqCopy()) {
    if (!repos->GetReposValid())
      continue;
    const std::string dir = repos->GetReposDir().c_str();
    std::vector<BdCore*> cores = repos->GetBdCoreSeqRef();
    if (newestFirst)
      std::reverse(cores.begin(), cores.end());
    for (BdCore* core : cores) {
      Board b{core, core->GetName().c_str(), core->GetVersion().c_str(), dir, BoardFile(*core), ""};
      const auto [it, first] = winner.emplace(std::make_pair(b.name, b.version), dir);
      if (!first)
        b.shadowedBy = it->second;
      out.push_back(std::move(b));
    }
  }
  return out;
}

Json BoardJson(const Board& b) {
  return {{"name", b.name},
          {"version", b.version},
          {"repository", b.repository},
          {"file", b.file},
          {"shadowed_by", b.shadowedBy.empty() ? Json() : Json(b.shadowedBy)}};
}

// Columns padded to their widest cell; the last one is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows) {
    width.resize(std::max(width.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i)
      width[i] = std::max(width[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      if (i + 1 < row.size())
        line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    Print("%s\n", line.c_str());
  }
}

std::string ShadowNote(const Board& b) {
  return b.shadowedBy.empty() ? "" : "(shadowed by " + b.shadowedBy + ")";
}

std::string Describe(const std::string& name, const std::string& version) {
  return version.empty() ? name : name + " " + version;
}

void NotFound(const std::string& name, const std::string& version) {
  UsageError("no board " + Describe(name, version) +
             " in any repository; see 'kelboard list' and 'kelboard paths'");
}

// The repository that holds `core`, or "".
std::string RepositoryOf(KelBoard::BdReposMan& man, const BdCore* core) {
  for (BdRepos* repos : man.GetAllBdReposSeqCopy()) {
    const auto& cores = repos->GetBdCoreSeqRef();
    if (std::find(cores.begin(), cores.end(), core) != cores.end())
      return repos->GetReposDir().c_str();
  }
  return "";
}

}  // namespace

int RunList(const Options& opts, bool parse) {
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;
  ScanBoards(*repos.man, nullptr, opts);
  const std::vector<Board> boards = HeldBoards(*repos.man, false);

  // What each file says is for 'check'; here only the counts.
  diags.SetMode(Diagnostics::Mode::Drop);
  std::vector<int> errors;  // kUnreadable for a file that could not be opened
  const int kUnreadable = -1;
  int status = kOk;
  if (parse) {
    for (const Board& b : boards) {
      const auto* doc =
          dynamic_cast<const KelBoard::Vbd*>(b.core->GetPsfFileObj(BdCore::PSF_FILE_NODE));
      if (b.core->GetPsfFileUnreadable()) {
        errors.push_back(kUnreadable);
        status = kUsage;
        continue;
      }
      errors.push_back(doc ? doc->GetErrorCode() : 0);
      if (errors.back() > 0 && status == kOk)
        status = kFailed;
    }
  }

  if (opts.json) {
    Json out = Json::array();
    for (std::size_t i = 0; i < boards.size(); ++i) {
      out.push_back(BoardJson(boards[i]));
      if (!parse)
        continue;
      const bool readable = errors[i] != kUnreadable;
      out.back()["errors"] = readable ? Json(errors[i]) : Json();
      out.back()["readable"] = readable;
    }
    PrintJson(out);
    return status;
  }

  if (boards.empty()) {
    if (!opts.quiet)
      UsageError("no boards in any repository; add one with --repo or --search-path "
                 "(see 'kelboard paths')");
    return status;
  }
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"NAME", "VERSION", "REPOSITORY", "FILE"});
  if (parse)
    rows.back().push_back("ERRORS");
  for (std::size_t i = 0; i < boards.size(); ++i) {
    const Board& b = boards[i];
    rows.push_back({b.name, b.version, b.repository, b.file});
    if (parse)
      rows.back().push_back(errors[i] == kUnreadable ? "unreadable" : std::to_string(errors[i]));
    rows.back().push_back(ShadowNote(b));
  }
  PrintTable(rows);
  return status;
}

int RunFind(const Options& opts, const std::string& name, const std::string& version, bool all) {
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;
  // An empty version means the newest on disk, so the boards have to be
  // known first; --all needs every repository's copy.
  if (version.empty() || all)
    ScanBoards(*repos.man, BoardDirPattern(name).c_str(), opts);

  // Finding reads the file; what it says is for 'check'.
  diags.SetMode(Diagnostics::Mode::Drop);
  const BdCore* picked = repos.man->GetCoreByName(name.c_str(), version.c_str(), 0);

  if (!all) {
    if (!picked) {
      if (opts.json)
        PrintJson({{"name", name},
                   {"version", version.empty() ? Json() : Json(version)},
                   {"repository", nullptr},
                   {"file", nullptr}});
      NotFound(name, version);
      return kFailed;
    }
    const std::string repository = RepositoryOf(*repos.man, picked);
    const std::string file = BoardFile(*picked);
    if (opts.json) {
      PrintJson({{"name", picked->GetName().c_str()},
                 {"version", picked->GetVersion().c_str()},
                 {"repository", repository},
                 {"file", file}});
    } else {
      Print("board       %s\nfile        %s\nrepository  %s\n",
            Describe(picked->GetName().c_str(), picked->GetVersion().c_str()).c_str(),
            file.c_str(),
            repository.c_str());
    }
    return kOk;
  }

  std::vector<Board> holders;
  for (Board& b : HeldBoards(*repos.man, true)) {
    if (b.name == name && (version.empty() || b.version == version))
      holders.push_back(std::move(b));
  }
  if (opts.json) {
    Json out = Json::array();
    for (const Board& b : holders)
      out.push_back(BoardJson(b));
    PrintJson(out);
  } else if (!holders.empty()) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"", "NAME", "VERSION", "REPOSITORY", "FILE"});
    for (const Board& b : holders)
      rows.push_back(
          {b.core == picked ? "*" : "", b.name, b.version, b.repository, b.file, ShadowNote(b)});
    PrintTable(rows);
    if (!opts.quiet)
      Print("* marks the board that a lookup of %s picks\n", Describe(name, version).c_str());
  }
  if (holders.empty()) {
    NotFound(name, version);
    return kFailed;
  }
  return kOk;
}

int RunPaths(const Options& opts) {
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;

  struct Entry {
    std::string origin, kind, directory;
    bool exists;
    std::size_t repositories;
  };
  std::vector<Entry> entries;
  for (BdRepos* r : repos.man->GetBdReposSeqRef()) {
    const std::string dir = r->GetReposDir().c_str();
    entries.push_back({"option",
                       "repository",
                       dir,
                       KelSys::File::isdir(dir.c_str()),
                       KelSys::File::isdir((dir + "/boards").c_str()) ? 1u : 0u});
  }
  const auto& paths = repos.man->GetBdSearchPathSeqRef();
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The manager keeps its two defaults last, whatever was added.
    const char* origin = i < repos.sharedCount   ? "shared"
                         : i + 2 == paths.size() ? "user"
                         : i + 1 == paths.size() ? "installation"
                                                 : "option";
    const std::string dir = paths[i]->GetSearchPathDir().c_str();
    entries.push_back({origin,
                       "search_path",
                       dir,
                       KelSys::File::isdir(dir.c_str()),
                       paths[i]->GetBdReposSeqRef().size()});
  }

  if (opts.json) {
    Json out = Json::array();
    for (const Entry& e : entries)
      out.push_back({{"origin", e.origin},
                     {"kind", e.kind},
                     {"directory", e.directory},
                     {"exists", e.exists},
                     {"repositories", e.repositories}});
    PrintJson(out);
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"ORIGIN", "KIND", "EXISTS", "REPOSITORIES", "DIRECTORY"});
  for (const Entry& e : entries)
    rows.push_back({e.origin,
                    e.kind == "repository" ? "repository" : "search path",
                    e.exists ? "yes" : "no",
                    std::to_string(e.repositories),
                    e.directory});
  PrintTable(rows);
  if (!opts.quiet && !KelSys::GetEnv("VARDEN_TLK"))
    Print("VARDEN_TLK is not set: no user repository and no installation boards\n");
  return kOk;
}

}  // namespace kelboard
