// kelboard list, find and paths: boards across repositories and search paths.
#include "Checks.h"
#include "JsonWriter.h"
#include "Tool.h"

#include <KelBase/Value.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>

#include <algorithm>
#include <map>

#include <fnmatch.h>

namespace kelboard {

namespace {

using KelBoard::BdCore;
using KelBoard::BdRepos;

// Answers which boards the opened repositories hold, which copy a lookup picks and where boards
// are searched for. RunList and RunFind with --all scan first, then take Board rows from
// HeldBoards, which follows lookup order and marks shadowed copies. Without --all RunFind asks the
// manager for one core, and RunPaths lists directories instead of boards. RunList may also read
// each file through Summarize, to filter, count and set the exit status. Results leave as JSON or
// through PrintTable. A Board refers to its core by pointer, so rows are used while the
// repositories are open.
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
  // Keyed by name and version together, so another version of the same board is not shadowed. If A
  // and B both hold tern_eval 1_00_a and A comes first, B's copy gets A as shadowedBy, while a
  // 1_00_b found only in B keeps "".
  std::map<std::pair<std::string, std::string>, std::string> winner;
  for (BdRepos* repos : man.GetAllBdReposSeqCopy()) {
    // An invalid repository adds no rows and so shadows nothing either.
    if (!repos->GetReposValid())
      continue;
    const std::string dir = ShownPath(repos->GetReposDir().c_str());
    // A copy, so that reversing it leaves the repository's own sequence in order.
    std::vector<BdCore*> cores = repos->GetBdCoreSeqRef();
    if (newestFirst)
      std::reverse(cores.begin(), cores.end());
    for (BdCore* core : cores) {
      Board b{core,
              core->GetName().c_str(),
              core->GetVersion().c_str(),
              dir,
              ShownPath(BoardFile(*core)),
              ""};
      // emplace keeps an entry that is already there, so a third copy names the first repository,
      // the one that wins, and not the second.
      const auto [it, first] = winner.emplace(std::make_pair(b.name, b.version), dir);
      if (!first)
        b.shadowedBy = it->second;
      out.push_back(std::move(b));
    }
  }
  return out;
}

// Columns padded to their widest cell; the last one is not padded.
void PrintTable(const std::vector<std::vector<std::string>>& rows) {
  std::vector<std::size_t> width;
  for (const auto& row : rows) {
    // Rows may differ in length: the shadow note, for one, is a column without a heading. The
    // width list grows to the longest row and does not shrink.
    width.resize(std::max(width.size(), row.size()), 0);
    for (std::size_t i = 0; i < row.size(); ++i)
      width[i] = std::max(width[i], row[i].size());
  }
  for (const auto& row : rows) {
    std::string line;
    for (std::size_t i = 0; i < row.size(); ++i) {
      line += row[i];
      // Two blanks part the columns: with a widest cell of 9, "NAME" is followed by 9 - 4 + 2 = 7
      // blanks.
      if (i + 1 < row.size())
        line += std::string(width[i] - row[i].size() + 2, ' ');
    }
    // When the last cell is empty, as the note of a winning board is, the padding of the cell
    // before it would end the line.
    while (!line.empty() && line.back() == ' ')
      line.pop_back();
    Print("%s\n", line.c_str());
  }
}

std::string ShadowNote(const Board& b) {
  return b.shadowedBy.empty() ? "" : "(shadowed by " + b.shadowedBy + ")";
}

// find may be given no version; the name then stands alone, without a trailing blank.
std::string Describe(const std::string& name, const std::string& version) {
  return version.empty() ? name : name + " " + version;
}

// The repository that holds `core`, or "".
std::string RepositoryOf(KelBoard::BdReposMan& man, const BdCore* core) {
  for (BdRepos* repos : man.GetAllBdReposSeqCopy()) {
    // Compares the pointer, not the name and version, since another repository may hold a copy
    // with the same two.
    const auto& cores = repos->GetBdCoreSeqRef();
    if (std::find(cores.begin(), cores.end(), core) != cores.end())
      return ShownPath(repos->GetReposDir().c_str());
  }
  return "";
}

// One --where argument cut at its first '='. RunList lets no empty key through, but the value may
// be empty.
struct Condition {
  std::string key;
  std::string value;
};

// What list learns from reading one board file.
struct Summary {
  // When false, the counts below stay 0 and the lists empty. Output must test this first and show
  // null or "unreadable", or the board would seem to have no errors.
  bool readable = true;
  bool matches = true;
  // The document's own error code, counted apart from what the optional checks find.
  int errors = 0;
  // Findings of every severity; only the errorFindings among them affect the exit status.
  std::size_t findings = 0;
  std::size_t errorFindings = 0;
  std::vector<std::pair<std::string, std::string>> blocks;  // instance, type
  std::vector<std::string> iotypes;
  std::vector<std::pair<std::string, std::string>> sysAttributes;
};

// An attribute without a value reads as "", so --where KEY= matches it as well as one whose value
// is empty.
std::string TextOf(const KelBase::PsfComp& comp) {
  const KelBase::Value* value = comp.GetKelValuePtr();
  return value ? value->GetValueStr().c_str() : "";
}

// A condition holds when a system attribute, or an attribute of any block,
// has that name and that value.
bool Holds(const KelBoard::Vbd& doc, const Condition& c) {
  // Names and values are compared whole and with case; there are no wildcards here, unlike in the
  // board name pattern.
  for (const KelBase::PsfComp* attr : doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE)) {
    if (c.key == attr->GetName().c_str() && c.value == TextOf(*attr))
      return true;
  }
  for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    // static_cast tests nothing at run time, so this relies on BLOCK_NODE holding VbdBlock
    // objects, the type Skeleton adds there.
    const auto& block = static_cast<const KelBoard::VbdBlock&>(*comp);
    for (const KelBase::PsfComp* attr : block.GetPropSeqRef(KelBoard::VbdBlock::ATTRIBUTE_NODE)) {
      if (c.key == attr->GetName().c_str() && c.value == TextOf(*attr))
        return true;
    }
  }
  return false;
}

// Everything kept is copied into the Summary, because RunList destroys the document as soon as
// this returns.
Summary Summarize(BdCore& core, KelBoard::VbdChecks* checks, const std::vector<Condition>& where) {
  Summary s;
  const auto* doc = dynamic_cast<const KelBoard::Vbd*>(core.GetPsfFileObj(BdCore::PSF_FILE_NODE));
  if (core.GetPsfFileUnreadable() || !doc) {
    s.readable = false;
    // An unreadable file cannot meet a condition. It stays in the list when there are none; with
    // --where it is dropped, and RunList then leaves it out of the exit status too.
    s.matches = where.empty();
    return s;
  }
  s.errors = doc->GetErrorCode();
  // All conditions must hold, but each is looked up in the whole document, so two of them may be
  // met by different blocks.
  for (const Condition& c : where)
    s.matches = s.matches && Holds(*doc, c);
  if (checks) {
    checks->SetBoard(core);
    checks->Run(*doc);
    s.findings = checks->GetFindings().size();
    for (const auto& f : checks->GetFindings())
      s.errorFindings += f.severity == KelSys::MsgSeverity::Error ? 1 : 0;
    // One checker serves all boards, so its findings are cleared once counted, to keep them out of
    // the next board's numbers.
    checks->ClearFindings();
  }
  for (const KelBase::PsfComp* attr : doc->GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE))
    s.sysAttributes.emplace_back(attr->GetName().c_str(), TextOf(*attr));
  for (const KelBase::PsfComp* comp : doc->GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    const auto& block = static_cast<const KelBoard::VbdBlock&>(*comp);
    s.blocks.emplace_back(
        block.GetName().c_str(),
        block.GetPropertyValueStr(KelBoard::VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").c_str());
    const std::string iotype =
        block.GetPropertyValueStr(KelBoard::VbdBlock::ATTRIBUTE_NODE, "IOTYPE").c_str();
    // Each type is kept once, in order of first appearance, and blocks without one are passed
    // over: VRD_DDR_V1, "", VRD_DDR_V1 gives a single entry.
    if (!iotype.empty() && std::find(s.iotypes.begin(), s.iotypes.end(), iotype) == s.iotypes.end())
      s.iotypes.push_back(iotype);
  }
  return s;
}

// A null sum leaves out the keys that need the file read, whereas an unreadable file has them with
// null counts, so a script can tell "not asked" from "not known". Each Key must be followed by
// exactly one value, on every branch, because the writer does not check this.
void WriteBoard(JsonWriter& out, const Board& b, const Summary* sum, bool checked) {
  out.BeginObject();
  out.Key("name");
  out.String(b.name);
  out.Key("version");
  out.String(b.version);
  out.Key("repository");
  out.String(b.repository);
  out.Key("file");
  out.String(b.file);
  out.Key("shadowed_by");
  if (b.shadowedBy.empty())
    out.Null();
  else
    out.String(b.shadowedBy);
  if (sum) {
    out.Key("errors");
    if (sum->readable)
      out.Int(sum->errors);
    else
      out.Null();
    out.Key("readable");
    out.Bool(sum->readable);
    if (checked) {
      out.Key("findings");
      if (sum->readable)
        out.Int(static_cast<std::int64_t>(sum->findings));
      else
        out.Null();
    }
    // For an unreadable board this and the two arrays after it are written empty, not null.
    out.Key("blocks");
    out.BeginArray();
    for (const auto& [name, type] : sum->blocks) {
      out.BeginObject();
      out.Key("name");
      out.String(name);
      out.Key("type");
      out.String(type);
      out.EndObject();
    }
    out.EndArray();
    out.Key("iotypes");
    out.BeginArray();
    for (const std::string& t : sum->iotypes)
      out.String(t);
    out.EndArray();
    out.Key("system_attributes");
    out.BeginArray();
    for (const auto& [name, value] : sum->sysAttributes) {
      out.BeginObject();
      out.Key("name");
      out.String(name);
      out.Key("value");
      out.String(value);
      out.EndObject();
    }
    out.EndArray();
  }
  out.EndObject();
}

}  // namespace

// Arguments are checked before any repository is opened, so wrong use costs no scan. Boards are
// then chosen by name, read if needed, and written or gathered one at a time.
int RunList(const ListRequest& req) {
  const Options& opts = req.opts;
  std::vector<Condition> where;
  for (const std::string& w : req.where) {
    // Only the first '=' splits: A=b=c gives key A and value b=c, and A= gives an empty value. A
    // leading '=' is refused, since the key would be empty.
    const std::size_t eq = w.find('=');
    if (eq == 0 || eq == std::string::npos) {
      UsageError("--where " + w + ": give KEY=VALUE, e.g. --where IOTYPE=VRD_DDR_V1");
      return kUsage;
    }
    where.push_back({w.substr(0, eq), w.substr(eq + 1)});
  }
  std::unique_ptr<KelBoard::VbdChecks> checks;
  if (!MakeChecker(req.checks, checks))
    return kUsage;
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;
  ScanBoards(*repos.man, nullptr, opts);
  std::vector<Board> boards;
  for (Board& b : HeldBoards(*repos.man, false)) {
    // fnmatch must cover the whole name: tern* keeps tern_eval, but eval alone does not. Shadowing
    // is settled by now, so the filter cannot change it.
    if (req.pattern.empty() || ::fnmatch(req.pattern.c_str(), b.name.c_str(), 0) == 0)
      boards.push_back(std::move(b));
  }

  // What each file says is for 'check'; here only the counts. The checks see
  // the reader's messages.
  diags.SetMode(Diagnostics::Mode::Forward);
  // Messages that CheckOf ties to a check are not passed back to the checker. The lambda holds
  // checks by reference, which works because checks is declared before diags and so outlives it.
  diags.SetListener([&](const KelSys::MsgRecord& msg) {
    if (checks && !CheckOf(msg))
      checks->NoteReaderMessage(msg);
  });
  // A plain list opens no board file and returns kOk. With --where alone the files are read for
  // the filter, but the output has no columns or keys from them.
  const bool read = req.parse || !where.empty() || checks;
  int status = kOk;
  std::unique_ptr<JsonWriter> json;
  if (opts.json) {
    // The array is opened before the loop so that each board is written once it has been read,
    // without gathering them all.
    json = std::make_unique<JsonWriter>();
    json->BeginObject();
    json->Key("schema_version");
    json->Int(1);
    json->Key("boards");
    json->BeginArray();
  }
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"NAME", "VERSION", "REPOSITORY", "FILE"});
  if (req.parse)
    rows.back().push_back("ERRORS");
  if (req.parse && checks)
    rows.back().push_back("FINDINGS");
  for (const Board& b : boards) {
    Summary sum;
    if (read) {
      sum = Summarize(*b.core, checks.get(), where);
      // Each board is read once and let go, so memory stays that of one.
      b.core->Destroy(BdCore::PSF_FILE_NODE);
      // Comes before the status is touched, so boards filtered out do not affect the exit code.
      if (!sum.matches)
        continue;
      // kUsage outranks kFailed in either order: an unreadable board replaces an earlier kFailed,
      // and the test for kOk below keeps a later board with errors from lowering it. Findings of
      // lesser severity leave the status alone.
      if (!sum.readable)
        status = kUsage;
      else if ((sum.errors > 0 || sum.errorFindings > 0) && status == kOk)
        status = kFailed;
    }
    if (json) {
      WriteBoard(*json, b, req.parse ? &sum : nullptr, checks != nullptr);
      continue;
    }
    rows.push_back({b.name, b.version, b.repository, b.file});
    // Cells must be added in the order of the headings above; the shadow note has none and so
    // comes last.
    if (req.parse)
      rows.back().push_back(sum.readable ? std::to_string(sum.errors) : "unreadable");
    if (req.parse && checks)
      rows.back().push_back(sum.readable ? std::to_string(sum.findings) : "");
    rows.back().push_back(ShadowNote(b));
  }
  // JSON returns before the messages below: no match is simply an empty boards array. What is
  // still buffered goes out when json is destroyed on return.
  if (json) {
    json->EndArray();
    json->EndObject();
    return status;
  }
  // Only the heading is left. boards can still hold entries here when --where dropped them all,
  // which gets the second message. Finding nothing does not change the status.
  if (rows.size() == 1) {
    if (!opts.quiet && boards.empty() && req.pattern.empty())
      UsageError("no boards in any repository; add one with --repo or --search-path "
                 "(see 'kelboard paths')");
    else if (!opts.quiet)
      UsageError("no board matches; see 'kelboard list' for every board");
    return status;
  }
  PrintTable(rows);
  return status;
}

// Without --all one lookup gives the answer. With it every copy is listed, and the same lookup
// only decides which row gets the star.
int RunFind(const Options& opts, const std::string& name, const std::string& version, bool all) {
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;
  // --all needs every repository's copy.
  if (all)
    ScanBoards(*repos.man, BdCore::GetBoardDirPattern(name.c_str()).c_str(), opts);

  // Finding reads the file; what it says is for 'check'.
  diags.SetMode(Diagnostics::Mode::Drop);
  // With no version the newest board of that name is asked for. The result may be null.
  const BdCore* picked = version.empty()
                             ? repos.man->GetNewestCoreByName(name.c_str())
                             : repos.man->GetCoreByName(name.c_str(), version.c_str(), 0);

  if (!all) {
    if (!picked) {
      // A script gets a document of the same shape on failure, with null for the repository and
      // the file, and for the version if none was given.
      if (opts.json)
        PrintJson({{"schema_version", 1},
                   {"board",
                    {{"name", name},
                     {"version", version.empty() ? Json() : Json(version)},
                     {"repository", nullptr},
                     {"file", nullptr}}}});
      BoardNotFound(*repos.man, name, version);
      return kFailed;
    }
    const std::string repository = RepositoryOf(*repos.man, picked);
    const std::string file = ShownPath(BoardFile(*picked));
    if (opts.json) {
      // Name and version come from the board found, so a lookup without a version shows which one
      // was picked.
      PrintJson({{"schema_version", 1},
                 {"board",
                  {{"name", picked->GetName().c_str()},
                   {"version", picked->GetVersion().c_str()},
                   {"repository", repository},
                   {"file", file}}}});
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
  // No holders gives an empty array here and still reaches the kFailed return below. The writer
  // ends with this branch, so its text is handed over before BoardNotFound reports.
  if (opts.json) {
    JsonWriter out;
    out.BeginObject();
    out.Key("schema_version");
    out.Int(1);
    out.Key("boards");
    out.BeginArray();
    for (const Board& b : holders)
      WriteBoard(out, b, nullptr, false);
    out.EndArray();
    out.EndObject();
  } else if (!holders.empty()) {
    std::vector<std::vector<std::string>> rows;
    rows.push_back({"", "NAME", "VERSION", "REPOSITORY", "FILE"});
    // The star goes by core pointer, so a shadowed copy with the same name and version stays
    // unmarked.
    for (const Board& b : holders)
      rows.push_back(
          {b.core == picked ? "*" : "", b.name, b.version, b.repository, b.file, ShadowNote(b)});
    PrintTable(rows);
    if (!opts.quiet)
      Print("* marks the board that a lookup of %s picks\n", Describe(name, version).c_str());
  }
  if (holders.empty()) {
    BoardNotFound(*repos.man, name, version);
    return kFailed;
  }
  return kOk;
}

int RunPaths(const Options& opts) {
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;

  // Rows are gathered first so that JSON and the table show the same entries in the same order:
  // single repositories, then search paths.
  struct PathEntry {
    std::string origin, kind, directory;
    bool exists;
    std::size_t repositories;
  };
  std::vector<PathEntry> entries;
  // The directory is tested by the path as held; the ShownPath form is for display. A repository
  // given directly counts as 1 if it has a boards directory, else 0.
  for (BdRepos* r : repos.man->GetBdReposSeqRef()) {
    const std::string held = r->GetReposDir().c_str();
    const std::string dir = ShownPath(held);
    entries.push_back({"option",
                       "repository",
                       dir,
                       KelSys::File::isdir(held.c_str()),
                       KelSys::File::isdir((held + "/boards").c_str()) ? 1u : 0u});
  }
  const auto& paths = repos.man->GetBdSearchPathSeqRef();
  // Origin follows from position. With sharedCount 2 and five paths, 0 and 1 are shared, 2 is an
  // option, 3 is user and 4 is installation. The tests add to i rather than subtract from the
  // size, which would wrap around for fewer than two paths.
  for (std::size_t i = 0; i < paths.size(); ++i) {
    // The manager keeps its two defaults last, whatever was added.
    const char* origin = i < repos.sharedCount   ? "shared"
                         : i + 2 == paths.size() ? "user"
                         : i + 1 == paths.size() ? "installation"
                                                 : "option";
    const std::string held = paths[i]->GetSearchPathDir().c_str();
    // Here the last field is the number of repositories the manager holds for this search path, so
    // it may exceed 1.
    entries.push_back({origin,
                       "search_path",
                       ShownPath(held),
                       KelSys::File::isdir(held.c_str()),
                       paths[i]->GetBdReposSeqRef().size()});
  }

  if (opts.json) {
    Json out = Json::array();
    for (const PathEntry& e : entries)
      out.push_back({{"origin", e.origin},
                     {"kind", e.kind},
                     {"directory", e.directory},
                     {"exists", e.exists},
                     {"repositories", e.repositories}});
    PrintJson({{"schema_version", 1}, {"paths", std::move(out)}});
    return kOk;
  }
  std::vector<std::vector<std::string>> rows;
  rows.push_back({"ORIGIN", "KIND", "EXISTS", "REPOSITORIES", "DIRECTORY"});
  for (const PathEntry& e : entries)
    rows.push_back({e.origin,
                    e.kind == "repository" ? "repository" : "search path",
                    e.exists ? "yes" : "no",
                    std::to_string(e.repositories),
                    e.directory});
  PrintTable(rows);
  // An empty value reads as unset, in the library as here.
  const char* tlk = KelSys::GetEnv("VARDEN_TLK");
  // Unset and empty have the same effect and differ only in the wording. The note follows the
  // table alone, since JSON output has returned by now.
  if (!opts.quiet && (!tlk || !*tlk))
    Print("VARDEN_TLK is %s: no user repository and no installation boards\n",
          tlk ? "empty" : "not set");
  return kOk;
}

}  // namespace kelboard
