// Boards, repositories, search paths and the repository manager, over board
// trees built per test in a temporary directory. Every board file carries a
// BOARD_NAME attribute as its tag, so a lookup shows which file answered.
#include "TestSupport.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/Vbd.h>
#include <KelSys/Msg.h>
#include <KelSys/StringBase.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using KelBase::BaseNode;
using KelBase::BaseUtils;
using KelBase::PsfComp;
using KelBoard::BdCore;
using KelBoard::BdRepos;
using KelBoard::BdReposMan;
using KelBoard::BdSearchPath;
using KelBoard::Vbd;
using KelSys::StringBase;
using KelTest::MsgCapture;
using KelTest::TempDir;
using Strings = std::vector<std::string>;

namespace {

using KelTest::Str;

// A board file whose only statement names it `tag`.
std::string Tag(const std::string& tag) { return "ATTRIBUTE BOARD_NAME = " + tag + "\n"; }
// The same with one error after the tag: the reader counts it and reads on.
std::string Faulty(const std::string& tag) { return Tag(tag) + "END\n"; }

// Tells three cases apart: "null" for no document or one of another class, an empty string for a
// document without BOARD_NAME, and otherwise the tag.
std::string DocTag(const PsfComp* doc) {
  const auto* vbd = dynamic_cast<const Vbd*>(doc);
  return vbd ? Str(vbd->GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, "BOARD_NAME")) : "null";
}
// Asks for the document, so a board without one reads its file.
std::string CoreTag(BdCore* core) {
  // Has a side effect: asking for the document reads the file when none is held, so a call can add
  // messages and changes what a later Destroy returns.
  return core ? DocTag(core->GetPsfFileObj(BdCore::PSF_FILE_NODE)) : "null";
}

struct Board {
  std::string name;
  std::string version;  // "" gives a directory without version suffix
  std::string content;
};

// The version goes into the directory name and not into the file name. {"abc", "1_00_a"} gives
// repo/boards/abc_v1_00_a/data/abc_v2_2_0.vbd, and {"xyz", ""} gives
// repo/boards/xyz/data/xyz_v2_2_0.vbd. The result is relative when repo is.
std::string BoardFile(const std::string& repo, const Board& b) {
  return repo + "/boards/" + b.name + (b.version.empty() ? "" : "_v" + b.version) + "/data/" +
         b.name + "_v2_2_0.vbd";
}

// The repository `repo` (relative to the temporary directory) with these
// boards; its boards directory exists even without boards. Returns its path.
std::string MakeRepo(const TempDir& t, const std::string& repo, const std::vector<Board>& boards) {
  // Made before the board files, so a repository with an empty board list can still be listed.
  t.MakeDir(repo + "/boards");
  for (const Board& b : boards)
    t.Write(BoardFile(repo, b), b.content);
  // The argument is relative, but the result has the temporary directory in front, ready for
  // SetReposDir.
  return t.Path() + "/" + repo;
}

// The messages of one issuing source: "error|warning [tool] text".
Strings From(const MsgCapture& cap, const std::string& source) {
  // Filtering by source separates a board's own report from the reader's messages about the same
  // file; a faulty file gives both.
  Strings out;
  for (const KelTest::Msg& m : cap.All()) {
    if (m.source == source)
      out.push_back(std::string(m.severity == KelSys::MsgSeverity::Error ? "error" : "warning") +
                    " [" + m.tool + "] " + m.text);
  }
  return out;
}

// The line feed at the end is part of the message text, and comparisons fail without it.
std::string ParseError(const std::string& file) {
  return "error [TLK] Errors while parsing VBD file " + file + "\n";
}

// Turns pointers into directory names, so a failed comparison prints readable paths. The order is
// kept, because the order of repositories decides which one answers.
Strings Dirs(const std::vector<BdRepos*>& repos) {
  Strings out;
  for (BdRepos* r : repos)
    out.push_back(Str(r->GetReposDir()));
  return out;
}

Strings Dirs(const std::vector<BdSearchPath*>& paths) {
  Strings out;
  for (const BdSearchPath* p : paths)
    out.push_back(Str(p->GetSearchPathDir()));
  return out;
}

// A name and its version are joined by "v" without an underscore, so board abc in version 1 reads
// "abcv1", unlike its directory abc_v1. The entries must not be null, since each is dereferenced.
Strings NameVersions(const std::vector<BdCore*>& cores) {
  Strings out;
  for (const BdCore* c : cores)
    out.push_back(Str(c->GetNameVersion()));
  return out;
}

// Asks for the board itself and hands back its real class. A null answer passes as null; a node of
// another class makes the cast null while node is not, and the check reports it.
BdCore* Lookup(BdRepos& r, const char* name, const char* version, unsigned char flag = 0) {
  BaseNode* node = r.GetCoreByName(BdRepos::CORE_NODE, name, version, flag);
  auto* core = dynamic_cast<BdCore*>(node);
  EXPECT_EQ(node, core) << "CORE_NODE answered with something other than a board";
  return core;
}

// Runs a test body in another working directory.
class Cwd {
public:
  // The old directory is read into the member before the body switches, so the way back is known
  // before anything changes.
  explicit Cwd(const std::string& dir) : m_old(fs::current_path()) { fs::current_path(dir); }
  // Runs also when an ASSERT leaves the test early. The working directory belongs to the whole
  // process, and a later test would otherwise start in this one.
  ~Cwd() { fs::current_path(m_old); }
  // A copy would switch back a second time, at a moment nobody expects.
  Cwd(const Cwd&) = delete;
  Cwd& operator=(const Cwd&) = delete;

private:
  fs::path m_old;
};

// ===========================================================================
// BdCore

TEST(BdCore, FileIsNamedByFormatVersionNotBoardVersion) {
  TempDir t;
  // Two files that differ just in the version in their name; the tag that comes back shows which
  // of the two was opened.
  t.Write("d/abc_v2_2_0.vbd", Tag("format"));
  t.Write("d/abc_v1_00_a.vbd", Tag("board version"));
  MsgCapture cap;

  BdCore core;
  // With name and version both empty, just the joining "v" is left.
  EXPECT_EQ(Str(core.GetNameVersion()), "v");
  EXPECT_EQ(core.Destroy(BdCore::PSF_FILE_NODE), 0);
  // The name itself contains "_v", yet the split falls at the later one: "my_vga" and "1_00_a".
  core.SetNameVersion("my_vga_v1_00_a");
  EXPECT_EQ(Str(core.GetName()), "my_vga");
  EXPECT_EQ(Str(core.GetVersion()), "1_00_a");
  // Changing the name leaves the version as it was, so the joined form becomes "abcv1_00_a".
  core.SetName("abc");
  EXPECT_EQ(Str(core.GetNameVersion()), "abcv1_00_a");
  core.SetCoreDir((t.Path() + "/d").c_str());

  // Only PSF_FILE_NODE selects the document; asking for another loads nothing.
  EXPECT_EQ(core.GetPsfFileObj(BdCore::CORE_NODE), nullptr);
  // Returns 0, the sign that the request for the other type left no document behind.
  EXPECT_EQ(core.Destroy(BdCore::PSF_FILE_NODE), 0);

  PsfComp* doc = core.GetPsfFileObj(BdCore::PSF_FILE_NODE);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(DocTag(doc), "format");
  // The board becomes the owner of the document it read, so the test must not delete it.
  EXPECT_EQ(doc->GetOwner(), &core);
  EXPECT_TRUE(cap.All().empty());
}

TEST(BdCore, ReadsOnFirstRequestAndAgainOnlyAfterDestroy) {
  TempDir t;
  // The file has a tag and then a stray END, so it gives a usable document and exactly one report
  // for each reading.
  const std::string file = t.Write("d/abc_v2_2_0.vbd", Faulty("first"));
  MsgCapture cap;
  BdCore core;
  core.SetName("abc");
  core.SetVersion("1_00_a");
  core.SetCoreDir((t.Path() + "/d").c_str());

  // The read-only form loads as well; a file with errors is still held.
  const BdCore& view = core;
  const PsfComp* first = view.GetPsfFileObj(BdCore::PSF_FILE_NODE);
  EXPECT_EQ(DocTag(first), "first");
  EXPECT_EQ(From(cap, "KelBoard_BdCore"), Strings{ParseError(file)});

  // Held: neither a changed file nor a changed name makes it read again.
  t.Write("d/abc_v2_2_0.vbd", Tag("second"));
  core.SetName("other");
  // Compares pointers and not tags, so a second reading would show even if it gave equal content.
  EXPECT_EQ(core.GetPsfFileObj(BdCore::PSF_FILE_NODE), first);
  EXPECT_EQ(From(cap, "KelBoard_BdCore").size(), 1u);

  core.SetName("abc");
  // Returns the number of documents released: 1 here, then 0 since none is held any more. Just
  // after this does the changed file get read.
  EXPECT_EQ(core.Destroy(BdCore::PSF_FILE_NODE), 1);
  EXPECT_EQ(core.Destroy(BdCore::PSF_FILE_NODE), 0);
  EXPECT_EQ(CoreTag(&core), "second");
  // The second content has no error, so reading it adds no report and the count stays at 1.
  EXPECT_EQ(From(cap, "KelBoard_BdCore").size(), 1u);

  // Every reading of a faulty file reports it once.
  t.Write("d/abc_v2_2_0.vbd", Faulty("third"));
  // CORE_NODE releases the document as well; the board itself stays usable.
  EXPECT_EQ(core.Destroy(BdCore::CORE_NODE), 1);
  EXPECT_EQ(CoreTag(&core), "third");
  EXPECT_EQ(CoreTag(&core), "third");
  // Two reports for the two faulty contents, "first" and "third". The repeated request in between
  // was answered from the held document.
  EXPECT_EQ(From(cap, "KelBoard_BdCore"), (Strings{ParseError(file), ParseError(file)}));
}

TEST(BdCore, DestroyTypes) {
  struct Case {
    // An int, so that the last row can pass 2, which is neither of the two node types the other
    // rows use.
    int type;
    bool held;
    int result;
    bool heldAfter;
  };
  const Case cases[] = {
      {BdCore::PSF_FILE_NODE, true, 1, false},
      {BdCore::CORE_NODE, true, 1, false},
      {BdCore::PSF_FILE_NODE, false, 0, false},
      {BdCore::CORE_NODE, false, 0, false},
      {2, true, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type << (c.held ? " held" : " none"));
    BdCore core;
    if (c.held)
      core.SetPsfFileObj(BdCore::PSF_FILE_NODE, new Vbd());
    EXPECT_EQ(core.Destroy(static_cast<BdCore::NodeType>(c.type)), c.result);
    // A second Destroy works as a probe: it returns 1 just when the first one left the document in
    // place.
    EXPECT_EQ(core.Destroy(BdCore::PSF_FILE_NODE), c.heldAfter ? 1 : 0);
  }
}

TEST(BdCore, SetPsfFileObjHandsOverWithoutReading) {
  TempDir t;
  t.Write("d/abc_v2_2_0.vbd", Tag("disk"));
  MsgCapture cap;
  BdCore core;
  core.SetName("abc");
  core.SetCoreDir((t.Path() + "/d").c_str());

  // Ownership passes to the board with the call below, so the plain pointer is for comparing and
  // must not be deleted while the board holds it.
  auto* mine = new Vbd();
  core.SetPsfFileObj(BdCore::PSF_FILE_NODE, mine);
  EXPECT_EQ(core.GetPsfFileObj(BdCore::PSF_FILE_NODE), mine);
  EXPECT_EQ(mine->GetOwner(), &core);

  // The board ignores a document offered under CORE_NODE, so this one stays with its unique_ptr,
  // which deletes it.
  std::unique_ptr<Vbd> ignored(new Vbd());
  core.SetPsfFileObj(BdCore::CORE_NODE, ignored.get());
  EXPECT_EQ(core.GetPsfFileObj(BdCore::PSF_FILE_NODE), mine);

  // Taking the document back leaves it alive and the caller's.
  core.SetPsfFileObj(BdCore::PSF_FILE_NODE, nullptr);
  std::unique_ptr<Vbd> back(mine);
  // An empty tag and not "null": the document is still alive and still as empty as it was made.
  EXPECT_EQ(DocTag(back.get()), "");
  // Nothing is held now, so the next request goes to the disk and finds the file that was passed
  // over until here.
  EXPECT_EQ(core.Destroy(BdCore::PSF_FILE_NODE), 0);
  EXPECT_EQ(CoreTag(&core), "disk");
  EXPECT_TRUE(cap.All().empty());
}

// ===========================================================================
// BdRepos

TEST(BdRepos, LookupByNameAndVersion) {
  TempDir t;
  const std::string repo = MakeRepo(t,
                                    "repo",
                                    {{"abc", "1_00_a", Tag("abc 1_00_a")},
                                     {"abc", "1_10_a", Tag("abc 1_10_a")},
                                     {"xyz", "", Tag("xyz")}});
  // A board directory without its file, for the rows in which the directory alone must not count
  // as a board.
  t.MakeDir("repo/boards/nofile_v1/data");

  struct Step {
    const char* name;
    const char* version;
    const char* tag;  // "null" for no board
  };
  struct Case {
    const char* what;
    std::vector<Step> steps;
    // How many boards the repository keeps after the steps. A step that finds nothing adds
    // nothing, and one that finds a held board adds no second copy.
    std::size_t held;
  };
  // An empty or null version means the held board of that name added last, whatever its number.
  // With none held it means a directory without suffix: abc has just suffixed ones and gives null,
  // while xyz is found. Matching is whole, so "1_00" does not find "1_00_a".
  const Case cases[] = {
      {"each version finds its own",
       {{"abc", "1_00_a", "abc 1_00_a"}, {"abc", "1_10_a", "abc 1_10_a"}},
       2},
      {"empty version takes the board added last",
       {{"abc", "1_00_a", "abc 1_00_a"},
        {"abc", "1_10_a", "abc 1_10_a"},
        {"abc", "", "abc 1_10_a"}},
       2},
      {"added last, not highest",
       {{"abc", "1_10_a", "abc 1_10_a"},
        {"abc", "1_00_a", "abc 1_00_a"},
        {"abc", "", "abc 1_00_a"},
        {"abc", nullptr, "abc 1_00_a"}},
       2},
      {"empty version with nothing held looks for the unsuffixed directory",
       {{"abc", "", "null"}, {"xyz", "1", "null"}, {"xyz", "", "xyz"}, {"xyz", nullptr, "xyz"}},
       1},
      {"names and versions match whole",
       {{"abc", "1_00_a", "abc 1_00_a"}, {"abc", "1_00", "null"}, {"ab", "", "null"}},
       1},
      {"missing version, file or board",
       {{"abc", "2_00_a", "null"}, {"nofile", "1", "null"}, {"none", "1", "null"}},
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh repository for each row, because the boards held from earlier steps change what an
    // empty version answers.
    BdRepos r;
    r.SetReposDir(repo.c_str());
    for (const Step& s : c.steps) {
      // The null version is replaced by a text first, as a std::string must not be built from a
      // null pointer.
      SCOPED_TRACE(std::string(s.name) + " / " + (s.version ? s.version : "(null)"));
      EXPECT_EQ(CoreTag(Lookup(r, s.name, s.version)), s.tag);
    }
    EXPECT_EQ(r.GetBdCoreSeqRef().size(), c.held);
  }
}

TEST(BdRepos, HeldBoardsAnswerBeforeTheDisk) {
  TempDir t;
  const std::string repo =
      MakeRepo(t, "repo", {{"abc", "1_00_a", Tag("old")}, {"abc", "1_10_a", Tag("new")}});
  BdRepos r;
  r.SetReposDir(repo.c_str());
  BdCore* core = Lookup(r, "abc", "1_00_a");
  ASSERT_NE(core, nullptr);
  PsfComp* doc = core->GetPsfFileObj(BdCore::PSF_FILE_NODE);

  // With the board tree gone, an answer can come just from what is held.
  fs::remove_all(repo + "/boards");
  EXPECT_EQ(Lookup(r, "abc", "1_00_a"), core);
  // The empty version finds the one board held under this name, even though its unsuffixed
  // directory never existed.
  EXPECT_EQ(Lookup(r, "abc", ""), core);
  EXPECT_EQ(r.GetCoreByName(BdRepos::PSF_FILE_NODE, "abc", "1_00_a", 0), doc);
  EXPECT_EQ(Lookup(r, "abc", "1_10_a"), nullptr);
  // The lookup of 1_10_a, which was never loaded, failed on disk and left no entry behind.
  EXPECT_EQ(r.GetBdCoreSeqRef(), std::vector<BdCore*>{core});
}

TEST(BdRepos, MissingFileIsLookedForAgain) {
  TempDir t;
  const std::string repo = MakeRepo(t, "repo", {});
  // The directory is there but the file is not, so the first lookup misses and must not be
  // remembered as a miss.
  t.MakeDir("repo/boards/abc_v1/data");
  BdRepos r;
  r.SetReposDir(repo.c_str());
  EXPECT_EQ(Lookup(r, "abc", "1"), nullptr);
  EXPECT_TRUE(r.GetBdCoreSeqRef().empty());

  // Write takes a path relative to the temporary directory, so "repo" is passed here and not the
  // absolute path from MakeRepo.
  t.Write(BoardFile("repo", {"abc", "1", ""}), Tag("late"));
  EXPECT_EQ(CoreTag(Lookup(r, "abc", "1")), "late");
  EXPECT_EQ(r.GetBdCoreSeqRef().size(), 1u);
}

TEST(BdRepos, LookupTypesAndFirstUseParse) {
  TempDir t;
  const std::string repo = MakeRepo(t, "repo", {{"abc", "1", Faulty("abc")}});
  const std::string file = t.Path() + "/" + BoardFile("repo", {"abc", "1", ""});
  // What a lookup hands back for a given type: the board, the document it holds, or nothing.
  enum Answer { BOARD, DOCUMENT, NONE };
  struct Case {
    int type;
    Answer answer;
    std::size_t parses;  // reports after the first lookup
  };
  // Both known types read the file at the first lookup and report its error. For type 2 the answer
  // is null and nothing is read, but the board found on disk is still kept.
  const Case cases[] = {
      {BdRepos::CORE_NODE, BOARD, 1}, {BdRepos::PSF_FILE_NODE, DOCUMENT, 1}, {2, NONE, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    MsgCapture cap;
    BdRepos r;
    r.SetReposDir(repo.c_str());
    const auto type = static_cast<BdRepos::NodeType>(c.type);
    BaseNode* got = r.GetCoreByName(type, "abc", "1", 0);
    EXPECT_EQ(From(cap, "KelBoard_BdCore").size(), c.parses);
    // A board found on disk is kept whatever the type asked for.
    ASSERT_EQ(r.GetBdCoreSeqRef().size(), 1u);
    BdCore* core = r.GetBdCoreSeqRef()[0];
    // The second lookup must give the very same pointer and no further report, which shows that it
    // was answered without reading again.
    EXPECT_EQ(r.GetCoreByName(type, "abc", "1", 0), got);
    EXPECT_EQ(From(cap, "KelBoard_BdCore").size(), c.parses);

    // For type 2 this is the first reading, for the others the document is already held. So all
    // three rows arrive at exactly one report.
    EXPECT_EQ(Lookup(r, "abc", "1"), core);
    EXPECT_EQ(From(cap, "KelBoard_BdCore"), Strings{ParseError(file)});
    switch (c.answer) {
    case BOARD:
      EXPECT_EQ(got, core);
      break;
    case DOCUMENT:
      EXPECT_EQ(got, core->GetPsfFileObj(BdCore::PSF_FILE_NODE));
      EXPECT_EQ(DocTag(dynamic_cast<PsfComp*>(got)), "abc");
      break;
    case NONE:
      EXPECT_EQ(got, nullptr);
      break;
    }
  }
}

TEST(BdRepos, InvalidOrFlaggedAnswersNull) {
  TempDir t;
  const std::string repo =
      MakeRepo(t, "repo", {{"abc", "1", Tag("abc")}, {"xyz", "1", Tag("xyz")}});
  struct Case {
    unsigned char valid;
    unsigned char flag;
  };
  // A lookup needs a valid repository and a flag of 0. 255 stands in the table to show that the
  // flag is tested for being nonzero and not for being 1.
  for (const Case& c : {Case{0, 0}, Case{1, 1}, Case{1, 255}, Case{0, 1}}) {
    SCOPED_TRACE(testing::Message() << "valid " << int(c.valid) << " flag " << int(c.flag));
    BdRepos r;
    r.SetReposDir(repo.c_str());
    // Looked up while the repository is still valid, so the checks below cover a held board (abc)
    // as well as one that is just on disk (xyz).
    BdCore* held = Lookup(r, "abc", "1");
    ASSERT_NE(held, nullptr);
    r.SetReposValid(c.valid);
    EXPECT_EQ(Lookup(r, "abc", "1", c.flag), nullptr);
    EXPECT_EQ(Lookup(r, "abc", "", c.flag), nullptr);
    EXPECT_EQ(r.GetCoreByName(BdRepos::PSF_FILE_NODE, "abc", "1", c.flag), nullptr);
    EXPECT_EQ(Lookup(r, "xyz", "1", c.flag), nullptr);
    std::vector<BdRepos*> all{&r};
    EXPECT_EQ(BdRepos::GetCoreByName(all, BdRepos::CORE_NODE, "abc", "1", c.flag), nullptr);
    // Refusing an answer neither drops the held board nor loads the other one.
    EXPECT_EQ(r.GetBdCoreSeqRef(), std::vector<BdCore*>{held});
  }
}

TEST(BdRepos, StaticLookupAsksInOrder) {
  TempDir t;
  BdRepos first, second;
  first.SetReposDir(MakeRepo(t, "first", {{"abc", "1", Tag("first")}}).c_str());
  second.SetReposDir(
      MakeRepo(t, "second", {{"abc", "1", Tag("second")}, {"xyz", "1", Tag("second")}}).c_str());
  std::vector<BdRepos*> all{&first, &second};
  // Asks the static form, which goes through the vector in order and gives the first answer: abc
  // is in both repositories and comes from the first, xyz from the second.
  auto find = [&](const char* name) {
    return DocTag(dynamic_cast<const PsfComp*>(
        BdRepos::GetCoreByName(all, BdRepos::PSF_FILE_NODE, name, "1", 0)));
  };
  EXPECT_EQ(find("abc"), "first");
  EXPECT_EQ(find("xyz"), "second");
  EXPECT_EQ(find("none"), "null");
}

// Names that are not one path component never reach the disk, even where a
// board file lies at the place they would lead to.
TEST(BdRepos, NamesOutsideOneComponentAreRejected) {
  struct Case {
    const char* name;
    const char* version;
    // The place that plain joining of name and version would reach. For "../x" and "1" that is
    // repo/boards/../x_v1/data/../x_v2_2_0.vbd, which folds to repo/x_v1/x_v2_2_0.vbd.
    const char* file;  // relative to the temporary directory
    bool found;
  };
  // The first row is the control: an ordinary name in the same setup is found, so the nulls in the
  // other rows come from the names. Both parts are checked: "x" is refused when its version is
  // "..", "." or contains a slash.
  const Case cases[] = {
      {"x", "1", "repo/boards/x_v1/data/x_v2_2_0.vbd", true},
      {"../x", "1", "repo/x_v1/x_v2_2_0.vbd", false},
      {"../../outside", "", "outside_v2_2_0.vbd", false},
      {"..", "", "repo/data/.._v2_2_0.vbd", false},
      {".", "", "repo/boards/data/._v2_2_0.vbd", false},
      {"a/b", "1", "repo/boards/a/b_v1/data/a/b_v2_2_0.vbd", false},
      {"x", "../../y", "repo/boards/y/data/x_v2_2_0.vbd", false},
      {"x", "..", "repo/boards/x_v../data/x_v2_2_0.vbd", false},
      {"x", ".", "repo/boards/x_v./data/x_v2_2_0.vbd", false},
      {"", "1", "repo/boards/_v1/data/_v2_2_0.vbd", false},
      {nullptr, "1", "repo/boards/_v1/data/_v2_2_0.vbd", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name ? c.name : "(null)") + " / " + c.version);
    TempDir t;
    const std::string repo = MakeRepo(t, "repo", {});
    // Without a real file at that place a null answer would prove nothing.
    ASSERT_TRUE(fs::is_regular_file(t.Write(c.file, Tag("reached"))));
    MsgCapture cap;
    BdRepos r;
    r.SetReposDir(repo.c_str());
    EXPECT_EQ(CoreTag(Lookup(r, c.name, c.version)), c.found ? "reached" : "null");
    EXPECT_EQ(r.GetCoreByName(BdRepos::PSF_FILE_NODE, c.name, c.version, 0) != nullptr, c.found);
    EXPECT_EQ(r.GetBdCoreSeqRef().size(), c.found ? 1u : 0u);
    // A refused name is an ordinary miss and gives no message.
    EXPECT_TRUE(cap.All().empty());
  }
}

TEST(BdRepos, ParsePsfFilesFindsEveryBoard) {
  TempDir t;
  // 1_10_a is listed before 1_9_a on purpose: compared as text it would sort first, while natural
  // order puts 9 before 10.
  const std::string repo = MakeRepo(t,
                                    "repo",
                                    {{"abc", "1_10_a", Tag("abc 1_10_a")},
                                     {"abc", "1_9_a", Tag("abc 1_9_a")},
                                     {"my_vga", "2_0", Tag("my_vga")},
                                     {"xyz", "", Tag("xyz")}});
  // Neither this directory without a file nor the plain file README below may be counted as a
  // board.
  t.MakeDir("repo/boards/nofile_v1/data");
  t.Write("repo/boards/README", "not a board\n");

  struct Case {
    const char* what;
    const char* filter;
    unsigned char valid;
    const char* before;  // a board looked up first, or null
    // The boards held after the call and not the number newly added, so looking one up beforehand
    // leaves it at 4.
    int count;
    Strings held;
  };
  // The pattern "abc_*" has the underscore of the directory name abc_v1_9_a; the joined form
  // abcv1_9_a would not match it. A board looked up earlier keeps its place at the front, and the
  // others follow in natural order.
  const Case cases[] = {
      {"all, in natural order",
       nullptr,
       1,
       nullptr,
       4,
       {"abcv1_9_a", "abcv1_10_a", "my_vgav2_0", "xyzv"}},
      {"held boards count and stay first",
       nullptr,
       1,
       "xyz",
       4,
       {"xyzv", "abcv1_9_a", "abcv1_10_a", "my_vgav2_0"}},
      {"filter", "abc_*", 1, nullptr, 2, {"abcv1_9_a", "abcv1_10_a"}},
      {"filter matching none", "zzz*", 1, nullptr, 0, {}},
      {"invalid repository adds nothing", nullptr, 0, nullptr, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BdRepos r;
    r.SetReposDir(repo.c_str());
    if (c.before) {
      ASSERT_NE(Lookup(r, c.before, ""), nullptr);
    }
    // Set after the early lookup, which needs a valid repository.
    r.SetReposValid(c.valid);
    EXPECT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, c.filter), c.count);
    // The second call finds everything already held; the same count and the unchanged list below
    // show that no board is added twice.
    EXPECT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, c.filter), c.count);
    EXPECT_EQ(NameVersions(r.GetBdCoreSeqRef()), c.held);
  }
}

TEST(BdRepos, ParsePsfFilesParsesAndEmptyVersionThenFindsHighest) {
  TempDir t;
  const std::string repo = MakeRepo(
      t, "repo", {{"abc", "1_10_a", Faulty("abc 1_10_a")}, {"abc", "1_9_a", Faulty("abc 1_9_a")}});
  struct Case {
    int type;
    std::size_t reports;
  };
  for (const Case& c : {Case{BdRepos::PSF_FILE_NODE, 2}, Case{BdRepos::CORE_NODE, 2}, Case{2, 0}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    MsgCapture cap;
    BdRepos r;
    r.SetReposDir(repo.c_str());
    // Type 2 finds and counts the boards but reads none of them, so it gives 2 boards and 0
    // reports.
    EXPECT_EQ(r.ParsePsfFiles(static_cast<BdRepos::NodeType>(c.type), nullptr), 2);
    EXPECT_EQ(From(cap, "KelBoard_BdCore").size(), c.reports);
    // The empty version takes the board added last. Natural order adds 1_10_a after 1_9_a, so
    // after a full scan the last is also the highest.
    EXPECT_EQ(CoreTag(Lookup(r, "abc", "")), "abc 1_10_a");
  }
}

TEST(BdRepos, ParsePsfFilesOnUnlistableBoardsDirectory) {
  struct Case {
    const char* what;
    // A plain function pointer is enough because the lambdas capture nothing; each builds its own
    // case and returns the directory to use.
    std::string (*make)(const TempDir&);
  };
  const Case cases[] = {
      {"no boards directory", [](const TempDir& t) { return t.MakeDir("repo"); }},
      {"no repository directory", [](const TempDir& t) { return t.Path() + "/missing"; }},
      {"boards is a file",
       [](const TempDir& t) {
         t.Write("repo/boards", "");
         return t.Path() + "/repo";
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    BdRepos r;
    r.SetReposDir(c.make(t).c_str());
    // -1 means that the boards directory could not be listed, unlike 0, which is what a listing
    // without a match gives.
    EXPECT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr), -1);
    EXPECT_EQ(Lookup(r, "abc", "1"), nullptr);
    EXPECT_TRUE(r.GetBdCoreSeqRef().empty());
  }
}

// The two NodeType enumerations number the same things the other way round.
TEST(BdRepos, DestroyPsfFileObjReleasesEveryDocument) {
  TempDir t;
  const std::string repo =
      MakeRepo(t, "repo", {{"abc", "1", Faulty("abc")}, {"xyz", "1", Faulty("xyz")}});
  struct Case {
    int type;
    bool released;
  };
  // Both known types release the documents, whichever of the two enumerations a caller has in
  // mind; type 2 releases nothing.
  for (const Case& c :
       {Case{BdRepos::CORE_NODE, true}, Case{BdRepos::PSF_FILE_NODE, true}, Case{2, false}}) {
    SCOPED_TRACE(testing::Message() << "type " << c.type);
    BdRepos r;
    r.SetReposDir(repo.c_str());
    MsgCapture cap;
    ASSERT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr), 2);
    ASSERT_EQ(From(cap, "KelBoard_BdCore").size(), 2u);
    // Drops the two reports of the first reading, so that the count below covers just what is read
    // again.
    cap.Clear();
    // A copy of the list, since comparing the list with itself after the call would prove nothing.
    const std::vector<BdCore*> boards = r.GetBdCoreSeqRef();
    r.DestroyPsfFileObj(static_cast<BdRepos::NodeType>(c.type));
    EXPECT_EQ(r.GetBdCoreSeqRef(), boards);
    // Released documents are read again, with their report, on the next lookup.
    EXPECT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr), 2);
    // Two faulty files give two new reports if their documents were released, and none if they
    // were still held.
    EXPECT_EQ(From(cap, "KelBoard_BdCore").size(), c.released ? 2u : 0u);
    for (BdCore* b : boards)
      EXPECT_EQ(b->Destroy(BdCore::PSF_FILE_NODE), 1);
  }
}

TEST(BdRepos, DirectoryIsNormalisedAndMayChange) {
  TempDir t;
  const std::string one = MakeRepo(t, "one", {{"abc", "1", Tag("one")}});
  const std::string two = MakeRepo(t, "two", {{"abc", "1", Tag("two")}, {"xyz", "1", Tag("two")}});
  BdRepos r;
  // The text goes through "two", "..", "." and a doubled slash and ends in a slash; what is kept
  // is the plain path of "one".
  r.SetReposDir((t.Path() + "/two/.././/one/").c_str());
  EXPECT_EQ(Str(r.GetReposDir()), one);
  BdCore* abc = Lookup(r, "abc", "1");
  ASSERT_NE(abc, nullptr);

  // Boards already held keep their directory; misses look in the new one.
  r.SetReposDir(two.c_str());
  EXPECT_EQ(Str(r.GetReposDir()), two);
  EXPECT_EQ(Lookup(r, "abc", "1"), abc);
  ASSERT_EQ(abc->Destroy(BdCore::PSF_FILE_NODE), 1);
  // The board has its own directory from the time it was found, so even a new reading goes to
  // "one" although the repository now points to "two".
  EXPECT_EQ(CoreTag(abc), "one");
  EXPECT_EQ(CoreTag(Lookup(r, "xyz", "1")), "two");
}

// ===========================================================================
// BdSearchPath

TEST(BdSearchPath, ScanFindsRepositories) {
  struct Case {
    const char* what;
    // The entry "" creates the search path itself with nothing in it, while an empty list leaves
    // the search path missing.
    Strings dirs;   // created below the search path
    Strings files;  // created below the search path
    Strings repos;  // expected, relative to the search path
    bool warns;
  };
  // A direct sub-directory is a repository when it contains a directory named boards. "file" has a
  // plain file of that name and does not count. In the second case sp/boards draws the warning but
  // is no repository, as it holds no boards directory itself; in the third case it is both.
  const Case cases[] = {
      {"sub-directories with boards, in natural order",
       {"r10/boards", "r2/boards/abc_v1/data", "r1/boards", "plain", "other/data"},
       {"file/boards", "loose.txt"},
       {"r1", "r2", "r10"},
       false},
      {"boards directly inside",
       {"boards/abc_v1/data", "r1/boards"},
       {"boards/abc_v1/data/abc_v2_2_0.vbd"},
       {"r1"},
       true},
      {"boards directly inside, holding boards of its own",
       {"boards/boards"},
       {},
       {"boards"},
       true},
      {"empty", {""}, {}, {}, false},
      {"missing", {}, {}, {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir t;
    const std::string sp = t.Path() + "/sp";
    for (const std::string& d : c.dirs)
      t.MakeDir("sp/" + d);
    for (const std::string& f : c.files)
      t.Write("sp/" + f, Tag("x"));
    Strings expected;
    for (const std::string& r : c.repos)
      expected.push_back(sp + "/" + r);
    MsgCapture cap;

    BdSearchPath path(sp.c_str());
    EXPECT_EQ(Dirs(path.GetBdReposSeqRef()), expected);
    // The warning writes the search path with a slash at its end, although GetSearchPathDir gives
    // it without one.
    EXPECT_EQ(From(cap, "KelBoard_BdSearchPath"),
              c.warns ? Strings{"warning [TLK] Search path " + sp +
                                "/ directly contains boards directory. Search path should point "
                                "to a directory two levels above boards."}
                      : Strings{});
    EXPECT_EQ(cap.All().size(), c.warns ? 1u : 0u);
    // The flag says nothing about the disk: it is 1 even for a search path that does not exist.
    EXPECT_EQ(path.GetIsSearchPathValid(), 1);
    EXPECT_EQ(Str(path.GetSearchPathDir()), sp);
    for (const BdRepos* r : path.GetBdReposSeqRef()) {
      EXPECT_EQ(r->GetReposValid(), 1);
      // The scan finds repositories but loads no boards; those come with a lookup or with
      // ParsePsfFiles.
      EXPECT_TRUE(r->GetBdCoreSeqRef().empty());
    }
    std::vector<BdCore*> out{nullptr};
    // The list is appended to and its whole size is returned. The null put in beforehand accounts
    // for the 1, so no board was added.
    EXPECT_EQ(path.GetBdCoreSeqRef(out), 1);
  }
}

TEST(BdSearchPath, LookupListAndParseOverRepositories) {
  TempDir t;
  MakeRepo(t, "sp/r1", {{"abc", "1", Tag("r1")}});
  MakeRepo(t, "sp/r2", {{"abc", "1", Tag("r2")}, {"xyz", "1", Tag("r2")}, {"uvw", "1", Tag("r2")}});
  BdSearchPath path((t.Path() + "/sp").c_str());
  ASSERT_EQ(path.GetBdReposSeqRef().size(), 2u);
  BdRepos* r1 = path.GetBdReposSeqRef()[0];

  // These lookups also prepare the counts below: r1 ends up holding abc and r2 holding xyz, while
  // uvw and the abc of r2 stay on disk.
  EXPECT_EQ(CoreTag(path.GetCoreByName("abc", "1")), "r1");
  EXPECT_EQ(CoreTag(path.GetCoreByName("xyz", "1")), "r2");
  EXPECT_EQ(CoreTag(path.GetCoreByName("abc", "")), "r1");
  EXPECT_EQ(CoreTag(path.GetCoreByName("none", "1")), "null");

  std::vector<BdCore*> out{nullptr};
  EXPECT_EQ(path.GetBdCoreSeqRef(out), 3);
  // Calling again with the same list appends the same two boards once more: 1 + 2 is 3, then 3 + 2
  // is 5.
  EXPECT_EQ(path.GetBdCoreSeqRef(out), 5);
  // The range starts after the null entry, which NameVersions could not dereference.
  EXPECT_EQ(NameVersions({out.begin() + 1, out.end()}),
            (Strings{"abcv1", "xyzv1", "abcv1", "xyzv1"}));

  // An invalid repository lists nothing, but ParsePsfFiles still counts what it holds.
  r1->SetReposValid(0);
  out.clear();
  EXPECT_EQ(path.GetBdCoreSeqRef(out), 1);
  // r1 adds the 1 board it holds without looking for more, and r2 now loads all 3 of its boards.
  EXPECT_EQ(path.ParsePsfFiles(nullptr), 1 + 3);
  out.clear();
  // The three of r2; the board of r1 was counted above but is still not listed.
  EXPECT_EQ(path.GetBdCoreSeqRef(out), 3);

  // The search path's own flag is for the manager only.
  path.SetIsSearchPathValid(0);
  EXPECT_EQ(path.GetIsSearchPathValid(), 0);
  // With the flag at 0 the search path itself goes on answering and listing as before.
  EXPECT_EQ(CoreTag(path.GetCoreByName("uvw", "1")), "r2");
  out.clear();
  EXPECT_EQ(path.GetBdCoreSeqRef(out), 3);
}

TEST(BdSearchPath, RepositoryForDirectory) {
  TempDir t;
  // The link-free form is needed because a null base means the working directory, which the system
  // reports with links resolved.
  const std::string root = fs::canonical(t.Path()).string();
  const std::string sp = root + "/sp";
  MakeRepo(t, "sp/r1", {});
  MakeRepo(t, "sp/r2", {});
  BdSearchPath path(sp.c_str());
  ASSERT_EQ(path.GetBdReposSeqRef().size(), 2u);
  struct Case {
    std::string name;
    const char* base;  // null: the working directory, `root`
    const char* found;
  };
  // An absolute name ignores the base, which is why "/nowhere" does no harm. "x/../r2/" is found
  // although x does not exist. The search path's own directory is not one of its repositories, so
  // "sp" gives null.
  const Case cases[] = {
      {sp + "/r2", "/nowhere", "r2"},
      {"r2", sp.c_str(), "r2"},
      {"x/../r2/", sp.c_str(), "r2"},
      {"sp/r1", nullptr, "r1"},
      {"r1", nullptr, nullptr},
      {"r3", sp.c_str(), nullptr},
      {"sp", root.c_str(), nullptr},
  };
  Cwd cwd(root);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + (c.base ? c.base : "(cwd)"));
    BdRepos* got = path.GetBdReposForDir(c.name.c_str(), c.base);
    EXPECT_EQ(got ? Str(got->GetReposDir()) : "null", c.found ? sp + "/" + c.found : "null");
  }
}

// ===========================================================================
// BdReposMan

// No shared search paths and no installation unless a test sets them.
class ReposMan : public testing::Test {
protected:
  // The variable and the shared list belong to the whole process, so both are put into a known
  // state before a manager is made.
  void SetUp() override {
    // The text is copied before the variable is removed, because the pointer from getenv need not
    // stay good after that.
    if (const char* old = std::getenv("VARDEN_TLK"))
      m_oldTlk = old;
    unsetenv("VARDEN_TLK");
    SetShared({});
    m_root = fs::canonical(m_t.Path()).string();
  }
  // Puts the variable back as it was, including the case that it was not set at all; the shared
  // list is reset with null and not with an empty list.
  void TearDown() override {
    BaseUtils::SetListOfSharedSearchPaths(nullptr);
    if (m_oldTlk)
      setenv("VARDEN_TLK", m_oldTlk->c_str(), 1);
    else
      unsetenv("VARDEN_TLK");
  }
  // Has to be called before the manager is constructed, as the tests do, for the paths to appear
  // in its list.
  static void SetShared(const Strings& paths) {
    std::vector<StringBase> list;
    for (const std::string& p : paths)
      list.emplace_back(p.c_str());
    BaseUtils::SetListOfSharedSearchPaths(&list);
  }
  // Takes a path below the temporary directory. The manager then looks for <path>/board and for
  // tlk_user_repository beside <path>.
  void SetInstall(const std::string& relative) {
    setenv("VARDEN_TLK", (m_root + "/" + relative).c_str(), 1);
  }

  TempDir m_t;
  std::string m_root;  // m_t's path without links, as the working directory shows it

private:
  // Without a value the variable was unset, which differs from being set to an empty string.
  std::optional<std::string> m_oldTlk;
};

TEST_F(ReposMan, UnreadableBoardsDirectoryCountsMinusOne) {
  // The root user can list a directory whatever its permissions say, so the failure this test
  // needs would not happen.
  if (geteuid() == 0)
    GTEST_SKIP() << "running as root, which lists directories without read permission";
  const TempDir& t = m_t;
  MakeRepo(t, "sp/r1", {{"abc", "1", Tag("abc")}, {"xyz", "1", Tag("xyz")}});
  const std::string locked = MakeRepo(t, "sp/r2", {{"abc", "1", Tag("locked")}});
  fs::permissions(locked + "/boards", fs::perms::none);

  BdRepos r;
  r.SetReposDir(locked.c_str());
  EXPECT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr), -1);
  EXPECT_TRUE(r.GetBdCoreSeqRef().empty());

  BdSearchPath path((t.Path() + "/sp").c_str());
  ASSERT_EQ(path.GetBdReposSeqRef().size(), 2u);
  // The results of the repositories are simply added: 2 boards from r1 and -1 from r2 make 1.
  EXPECT_EQ(path.ParsePsfFiles(nullptr), 2 - 1);

  BdReposMan man;
  ASSERT_EQ(man.AddBdSearchPath((t.Path() + "/sp").c_str()), 0);
  ASSERT_EQ(man.AddBdRepos(locked.c_str()), 0);
  // The repository added directly gives -1 and the search path 2 - 1, so the sum is 0 although two
  // boards were found. The total is therefore no plain count of boards when a directory cannot be
  // listed.
  EXPECT_EQ(man.ParsePsfFiles(nullptr), -1 + 2 - 1);
}

TEST_F(ReposMan, DefaultsWithoutInstallation) {
  MsgCapture cap;
  BdReposMan man;
  const Strings dirs = Dirs(man.GetBdSearchPathSeqRef());
  // /dev/null is a device and not a directory, so nothing can exist below it; without an
  // installation the two default entries find no boards.
  EXPECT_EQ(dirs, (Strings{"/dev/null/tlk_user_repository", "/dev/null/unset/board"}));
  for (const std::string& d : dirs)
    EXPECT_FALSE(fs::exists(d)) << d;
  EXPECT_TRUE(man.GetAllBdReposSeqCopy().empty());
  EXPECT_TRUE(man.GetBdReposSeqRef().empty());
  std::vector<BdCore*> out{nullptr, nullptr};
  // Returns the size of the list, here the two nulls that were in it, so no board was added.
  EXPECT_EQ(man.GetBdCoreSeqRef(out), 2);
  EXPECT_EQ(man.ParsePsfFiles(nullptr), 0);
  EXPECT_EQ(man.GetCoreByName("abc", "", 0), nullptr);
  EXPECT_TRUE(cap.All().empty());
}

TEST_F(ReposMan, LookupOrderAcrossRepositoriesAndSearchPaths) {
  struct Where {
    const char* key;
    const char* repo;  // relative to the temporary directory
  };
  // Listed in the order in which the manager asks: direct repositories, shared search paths, added
  // ones, the user repository, the installation. The expected list of repositories below is built
  // from this order.
  const Where places[] = {
      {"direct", "direct"},
      {"shared", "shared/rp"},
      {"x", "x/rx"},
      {"y", "y/ry"},
      {"user", "tlk_user_repository/ru"},
      {"install", "inst/board/ri"},
  };
  struct Case {
    const char* name;
    const char* version;
    Strings holders;
    const char* winner;
  };
  // The holders are not listed in lookup order in each row, so "winner" states the rule: "added"
  // is in y, x and user, and x wins because it was added before y. For "ver" the version decides,
  // as each holder has a different one.
  const Case cases[] = {
      {"all", "1", {"direct", "shared", "x", "y", "user", "install"}, "direct"},
      {"searched", "1", {"shared", "x", "y", "user", "install"}, "shared"},
      {"added", "1", {"y", "x", "user"}, "x"},
      {"defaults", "1", {"install", "user"}, "user"},
      {"late", "1", {"install"}, "install"},
      {"ver", "1", {"shared"}, "shared"},
      {"ver", "2", {"install"}, "install"},
      {"none", "1", {}, "null"},
  };
  for (const Where& w : places) {
    // Each repository gets the boards whose holders name it, and its key becomes their tag, so a
    // tag read back names the repository that answered.
    std::vector<Board> boards;
    for (const Case& c : cases)
      for (const std::string& h : c.holders)
        if (h == w.key)
          boards.push_back({c.name, c.version, Tag(w.key)});
    MakeRepo(m_t, w.repo, boards);
  }
  SetShared({m_root + "/shared"});
  SetInstall("inst");
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos((m_root + "/direct").c_str()), 0);
  ASSERT_EQ(man.AddBdSearchPath((m_root + "/x").c_str()), 0);
  ASSERT_EQ(man.AddBdSearchPath((m_root + "/y").c_str()), 0);

  const std::string& r = m_root;
  // Added search paths go between the shared ones and the two defaults, in the order of adding.
  EXPECT_EQ(
      Dirs(man.GetBdSearchPathSeqRef()),
      (Strings{r + "/shared", r + "/x", r + "/y", r + "/tlk_user_repository", r + "/inst/board"}));
  Strings repos;
  for (const Where& w : places)
    repos.push_back(r + "/" + w.repo);
  EXPECT_EQ(Dirs(man.GetAllBdReposSeqCopy()), repos);

  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " / " + c.version);
    EXPECT_EQ(CoreTag(man.GetCoreByName(c.name, c.version, 0)), c.winner);
  }
  // Held now, the first repository holding any version answers the empty one.
  EXPECT_EQ(CoreTag(man.GetCoreByName("ver", "", 0)), "shared");
  // No repository before the installation holds "late" or has an unsuffixed directory for it, so
  // the question passes through to the last one.
  EXPECT_EQ(CoreTag(man.GetCoreByName("late", "", 0)), "install");

  // The flag makes every lookup null, held or not.
  for (const Case& c : cases)
    EXPECT_EQ(man.GetCoreByName(c.name, c.version, 1), nullptr) << c.name;

  // A directory added directly that is also below a search path is asked first.
  BdCore* viaSearchPath = man.GetCoreByName("added", "1", 0);
  // Returns 0 and not the duplicate code: a repository reached through a search path does not
  // count as added directly.
  ASSERT_EQ(man.AddBdRepos((r + "/x/rx").c_str()), 0);
  BdCore* viaDirect = man.GetCoreByName("added", "1", 0);
  ASSERT_NE(viaDirect, nullptr);
  // The directory now has two repository objects, each with its own board for the same file, so
  // the pointers differ while the tag is the same.
  EXPECT_NE(viaDirect, viaSearchPath);
  EXPECT_EQ(man.GetBdReposSeqRef()[1]->GetBdCoreSeqRef(), std::vector<BdCore*>{viaDirect});
  EXPECT_EQ(CoreTag(viaDirect), "x");
}

TEST_F(ReposMan, InvalidSearchPathIsLeftOutButParsed) {
  const std::string direct =
      MakeRepo(m_t, "direct", {{"own", "1", Tag("direct")}, {"spare", "1", Tag("direct")}});
  MakeRepo(m_t, "p/rp", {{"abc", "1", Tag("p")}, {"ponly", "1", Tag("p")}});
  MakeRepo(m_t, "x/rx", {{"abc", "1", Tag("x")}});
  SetShared({m_root + "/p"});
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos(direct.c_str()), 0);
  ASSERT_EQ(man.AddBdSearchPath((m_root + "/x").c_str()), 0);

  std::vector<BdCore*> out{nullptr};
  // Nothing is loaded yet, so just the null entry is counted.
  EXPECT_EQ(man.GetBdCoreSeqRef(out), 1);
  EXPECT_EQ(CoreTag(man.GetCoreByName("abc", "1", 0)), "p");
  EXPECT_EQ(CoreTag(man.GetCoreByName("own", "1", 0)), "direct");

  // Index 0 is the shared search path, which comes before the added one and the defaults.
  BdSearchPath* p = man.GetBdSearchPathSeqRef()[0];
  p->SetIsSearchPathValid(0);
  EXPECT_EQ(Dirs(man.GetAllBdReposSeqCopy()), (Strings{direct, m_root + "/x/rx"}));
  // Now x is asked and loads its own abc; before, p answered first and x was not reached.
  EXPECT_EQ(CoreTag(man.GetCoreByName("abc", "1", 0)), "x");
  EXPECT_EQ(CoreTag(man.GetCoreByName("ponly", "1", 0)), "null");
  out.clear();
  EXPECT_EQ(man.GetBdCoreSeqRef(out), 2);  // own, then x's abc

  // direct: own + spare; p: abc + ponly; x: abc.
  EXPECT_EQ(man.ParsePsfFiles(nullptr), 2 + 2 + 1);
  // The count above included p, and its repository really holds both boards now, although the
  // manager neither asks nor lists it.
  EXPECT_EQ(p->GetBdReposSeqRef()[0]->GetBdCoreSeqRef().size(), 2u);
  out.clear();
  // own and spare from direct and abc from x; the two boards of p are left out.
  EXPECT_EQ(man.GetBdCoreSeqRef(out), 3);

  // An invalid repository stays in the list but answers and lists nothing.
  BdRepos* d = man.GetBdReposSeqRef()[0];
  d->SetReposValid(0);
  EXPECT_EQ(man.GetAllBdReposSeqCopy().front(), d);
  EXPECT_EQ(man.GetCoreByName("own", "1", 0), nullptr);
  out.clear();
  // With direct invalid as well, just the abc of x is left to list.
  EXPECT_EQ(man.GetBdCoreSeqRef(out), 1);
  EXPECT_EQ(NameVersions(out), Strings{"abcv1"});
}

TEST_F(ReposMan, AddResultsAndDuplicates) {
  const std::string& r = m_root;
  m_t.MakeDir("a");
  m_t.MakeDir("b");
  m_t.MakeDir("s");
  m_t.MakeDir("tlk_user_repository");
  m_t.MakeDir("inst/board");
  m_t.Write("file", "");
  SetShared({r + "/s"});
  SetInstall("inst");
  struct Step {
    std::string dir;
    // Both calls return 0 for added, 1 when there is no such directory, and 2 when the directory
    // is already in the list in question.
    int repos;  // AddBdRepos
    int path;   // AddBdSearchPath
  };
  // The steps run on one manager and build on each other: "/a" is added by the first row, and the
  // next five name it in other ways. The last three rows give 0 and 2 because the shared and
  // default directories are already search paths but not yet repositories.
  const Step steps[] = {
      {r + "/a", 0, 0},
      {r + "/a", 2, 2},
      {r + "/a/", 2, 2},
      {r + "/b/../a", 2, 2},
      {"a", 2, 2},
      {"./a/.", 2, 2},
      {"b", 0, 0},
      {r + "/b", 2, 2},
      {r + "/missing", 1, 1},
      {"missing", 1, 1},
      {r + "/file", 1, 1},
      {r + "/s", 0, 2},
      {"tlk_user_repository", 0, 2},
      {"inst/board/", 0, 2},
  };
  // The relative names, and the comparison of "a" with the absolute path, depend on this working
  // directory.
  Cwd cwd(r);
  BdReposMan man;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.dir);
    EXPECT_EQ(man.AddBdRepos(s.dir.c_str()), s.repos);
    EXPECT_EQ(man.AddBdSearchPath(s.dir.c_str()), s.path);
  }
  // The lists hold absolute, normalised paths whatever text was passed in; "b", for example, is
  // kept with the root in front.
  EXPECT_EQ(Dirs(man.GetBdReposSeqRef()),
            (Strings{r + "/a", r + "/b", r + "/s", r + "/tlk_user_repository", r + "/inst/board"}));
  EXPECT_EQ(Dirs(man.GetBdSearchPathSeqRef()),
            (Strings{r + "/s", r + "/a", r + "/b", r + "/tlk_user_repository", r + "/inst/board"}));
}

TEST_F(ReposMan, AddedSearchPathsOnShortenedList) {
  for (const char* d : {"p", "q", "x", "y"})
    m_t.MakeDir(d);
  struct Case {
    Strings shared;
    std::size_t keep;  // entries left of the list before adding
    Strings expected;
  };
  // The expected lists follow from inserting two places before the end, or at the front when the
  // list is shorter. With p and q kept, x goes to 2 - 2 = 0 and y to 3 - 2 = 1, giving x, y, p, q.
  // With just p kept, both go to the front, so y ends up before x.
  const Case cases[] = {
      {{"p"}, 3, {"p", "x", "y", "/dev/null/", "/dev/null/"}},
      {{"p", "q"}, 2, {"x", "y", "p", "q"}},
      {{"p"}, 1, {"y", "x", "p"}},
      {{}, 0, {"y", "x"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.shared.size() << " shared, " << c.keep << " kept");
    Strings shared;
    for (const std::string& s : c.shared)
      shared.push_back(m_root + "/" + s);
    SetShared(shared);
    BdReposMan man;
    auto& list = man.GetBdSearchPathSeqRef();
    // The list must be at least as long as what is kept, or the resize below would fill it with
    // null pointers.
    ASSERT_GE(list.size(), c.keep);
    for (std::size_t i = c.keep; i < list.size(); ++i)
      delete list[i];
    // Takes the deleted entries out of the list, so that the manager does not reach them later.
    list.resize(c.keep);
    ASSERT_EQ(man.AddBdSearchPath((m_root + "/x").c_str()), 0);
    ASSERT_EQ(man.AddBdSearchPath((m_root + "/y").c_str()), 0);
    // Paths below the root lose that prefix; others are cut to "/dev/null/", so the table need not
    // spell out the default names. rfind with position 0 tests whether the text starts with the
    // root.
    Strings got;
    for (const std::string& d : Dirs(list))
      got.push_back(d.rfind(m_root + "/", 0) == 0 ? d.substr(m_root.size() + 1)
                                                  : d.substr(0, std::string("/dev/null/").size()));
    EXPECT_EQ(got, c.expected);
  }
}

TEST_F(ReposMan, RepositoryAndSearchPathForDirectory) {
  const std::string& r = m_root;
  MakeRepo(m_t, "d1", {});
  MakeRepo(m_t, "d2", {});
  // A repository reached just through the search path, for the rows that expect null.
  MakeRepo(m_t, "s/r", {});
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos((r + "/d1").c_str()), 0);
  ASSERT_EQ(man.AddBdRepos((r + "/d2").c_str()), 0);
  ASSERT_EQ(man.AddBdSearchPath((r + "/s").c_str()), 0);
  ASSERT_EQ(man.GetAllBdReposSeqCopy().size(), 3u);
  struct Case {
    std::string name;
    std::string base;  // "" for the working directory, `r`
    const char* found;
  };
  // Just repositories added directly are compared, so "s/r" gives null both as a relative and as
  // an absolute name. "../d2" starts from the given base d1 and leads to d2.
  const Case cases[] = {
      {r + "/d2", "", "d2"},
      {"d2", r, "d2"},
      {"../d2", r + "/d1", "d2"},
      {"d2/", r, "d2"},
      {"d2", "", "d2"},
      {"./d1", "", "d1"},
      {"s/r", r, nullptr},
      {r + "/s/r", "", nullptr},
      {"d3", r, nullptr},
  };
  Cwd cwd(r);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + " in " + (c.base.empty() ? "(cwd)" : c.base));
    // An empty base in the table stands for a null pointer, which makes the working directory the
    // base.
    BdRepos* got = man.GetBdReposForDir(c.name.c_str(), c.base.empty() ? nullptr : c.base.c_str());
    EXPECT_EQ(got ? Str(got->GetReposDir()) : "null", c.found ? r + "/" + c.found : "null");
  }
  BdSearchPath* s = man.GetBdSearchPathForDir("s", nullptr);
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(Str(s->GetSearchPathDir()), r + "/s");
  EXPECT_EQ(man.GetBdSearchPathForDir("s/r", r.c_str()), nullptr);
  // d1 is known to the manager, but as a repository; the two kinds are looked up separately.
  EXPECT_EQ(man.GetBdSearchPathForDir("d1", r.c_str()), nullptr);
}

// A directory's identity is where the file system takes its text: a search
// path "L/.." through the link L -> ../real/sub is "real", whose repository
// holds the real board, while a decoy tree in the working directory is what
// folding ".." by name would reach.
TEST_F(ReposMan, DirectoriesThroughLinksAreWhereTheyLead) {
  const std::string& r = m_root;
  MakeRepo(m_t, "real/r1", {{"b", "1", Tag("real")}});
  m_t.MakeDir("real/sub");
  MakeRepo(m_t, "w/r1", {{"b", "1", Tag("decoy")}});
  // The target is relative to the directory of the link, so w/L leads to real/sub and "L/.." to
  // real. Folding the text alone would give w, whose r1 holds the decoy.
  fs::create_directory_symlink("../real/sub", r + "/w/L");
  Cwd cwd(r + "/w");

  SetShared({"L/.."});
  BdReposMan man;
  // at(0) is the shared search path, stored as the directory it leads to and not as the text
  // "L/..".
  EXPECT_EQ(Dirs(man.GetBdSearchPathSeqRef()).at(0), r + "/real");
  EXPECT_EQ(Dirs(man.GetAllBdReposSeqCopy()), Strings{r + "/real/r1"});
  EXPECT_EQ(man.ParsePsfFiles(nullptr), 1);
  EXPECT_EQ(CoreTag(man.GetCoreByName("b", "1", 0)), "real");
  EXPECT_EQ(man.GetBdSearchPathForDir("L/..", nullptr), man.GetBdSearchPathSeqRef()[0]);

  // Added ones: one directory, whichever text names it.
  EXPECT_EQ(man.AddBdSearchPath((r + "/real").c_str()), 2);
  EXPECT_EQ(man.AddBdSearchPath("L/../"), 2);
  // Added with 0 although the search path already holds this directory, since just direct
  // repositories are compared. The second call names it differently and gets 2.
  EXPECT_EQ(man.AddBdRepos("L/../r1"), 0);
  EXPECT_EQ(man.AddBdRepos((r + "/real/r1").c_str()), 2);
  EXPECT_EQ(Dirs(man.GetBdReposSeqRef()), Strings{r + "/real/r1"});
  EXPECT_EQ(CoreTag(man.GetCoreByName("b", "1", 0)), "real");
  EXPECT_EQ(man.GetBdReposForDir("L/../r1", nullptr), man.GetBdReposSeqRef()[0]);
  EXPECT_EQ(man.GetBdReposForDir("r1", nullptr), nullptr);  // the decoy
}

TEST_F(ReposMan, SearchPathNamedTwiceIsOneSearchPath) {
  const std::string& r = m_root;
  MakeRepo(m_t, "sp/r1", {{"b", "1", Tag("sp")}});
  Cwd cwd(r);
  // Four texts for one directory: relative, absolute, with extra "./" and slash, and repeated.
  SetShared({"sp", r + "/sp", "./sp/", "sp"});
  BdReposMan man;
  EXPECT_EQ(Dirs(man.GetBdSearchPathSeqRef()),
            (Strings{r + "/sp", "/dev/null/tlk_user_repository", "/dev/null/unset/board"}));
  EXPECT_EQ(man.AddBdSearchPath("sp"), 2);
  // One board and not four, so the repository below sp is not scanned once per name.
  EXPECT_EQ(man.ParsePsfFiles(nullptr), 1);
  std::vector<BdCore*> cores;
  EXPECT_EQ(man.GetBdCoreSeqRef(cores), 1);
}

// The user repository is beside the installation directory, the
// installation's boards inside it, whatever form VARDEN_TLK takes.
TEST_F(ReposMan, InstallationDirectoryRelativeOrEmpty) {
  const std::string& r = m_root;
  // Lies beside a/b, so just the values that lead to a/b as the installation directory can reach
  // the board "u".
  MakeRepo(m_t, "a/tlk_user_repository/ru", {{"u", "1", Tag("user")}});
  m_t.MakeDir("a/b");
  const std::string absolute = r + "/x/tlk";
  struct Case {
    const char* value;  // null: unset
    std::string user;
    std::string install;
  };
  // The working directory is a/b. For "..", the installation is a, so its boards are in a/board
  // and the user repository is one level higher, beside a. "tlk" names a directory that does not
  // exist and still gives both paths. An empty value counts as unset.
  const Case cases[] = {
      {".", r + "/a/tlk_user_repository", r + "/a/b/board"},
      {"./", r + "/a/tlk_user_repository", r + "/a/b/board"},
      {"..", r + "/tlk_user_repository", r + "/a/board"},
      {"../b/.", r + "/a/tlk_user_repository", r + "/a/b/board"},
      {"tlk", r + "/a/b/tlk_user_repository", r + "/a/b/tlk/board"},
      {absolute.c_str(), r + "/x/tlk_user_repository", r + "/x/tlk/board"},
      {"", "/dev/null/tlk_user_repository", "/dev/null/unset/board"},
      {nullptr, "/dev/null/tlk_user_repository", "/dev/null/unset/board"},
  };
  Cwd cwd(r + "/a/b");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value ? std::string("VARDEN_TLK=") + c.value : "unset");
    if (c.value)
      setenv("VARDEN_TLK", c.value, 1);
    else
      unsetenv("VARDEN_TLK");
    // Made after the variable is set, and anew in each row, so each row sees its own value.
    BdReposMan man;
    EXPECT_EQ(Dirs(man.GetBdSearchPathSeqRef()), (Strings{c.user, c.install}));
    // True for ".", "./" and "../b/.", the three texts that mean a/b.
    const bool beside = c.user == r + "/a/tlk_user_repository";
    EXPECT_EQ(CoreTag(man.GetCoreByName("u", "1", 0)), beside ? "user" : "null");
  }
}

// Boards and repositories outlive the manager; their documents do not.
TEST_F(ReposMan, HeldPointersOutliveTheManager) {
  // The tags say "old" because the files are rewritten after the manager is gone; a "new" tag then
  // shows a fresh reading.
  const std::string direct = MakeRepo(m_t, "direct", {{"abc", "1", Tag("direct old")}});
  MakeRepo(m_t, "s/r", {{"xyz", "1", Tag("searched old")}});
  BdRepos* directRepos = nullptr;
  BdRepos* searchedRepos = nullptr;
  BdCore* fromDirect = nullptr;
  BdCore* fromSearched = nullptr;
  {
    BdReposMan man;
    ASSERT_EQ(man.AddBdRepos(direct.c_str()), 0);
    ASSERT_EQ(man.AddBdSearchPath((m_root + "/s").c_str()), 0);
    fromDirect = man.GetCoreByName("abc", "1", 0);
    fromSearched = man.GetCoreByName("xyz", "1", 0);
    // These checks also load both documents, so there is something for the manager to release when
    // its scope ends.
    ASSERT_EQ(CoreTag(fromDirect), "direct old");
    ASSERT_EQ(CoreTag(fromSearched), "searched old");
    directRepos = man.GetBdReposSeqRef().at(0);
    // Index 0 is the direct repository, so the one below the search path s is at 1; the shared
    // list is empty in this test.
    searchedRepos = man.GetAllBdReposSeqCopy().at(1);
  }
  m_t.Write(BoardFile("direct", {"abc", "1", ""}), Tag("direct new"));
  m_t.Write(BoardFile("s/r", {"xyz", "1", ""}), Tag("searched new"));

  // Returns 0 because the document was already released with the manager, while the board itself
  // can still be used and reads its file again below.
  EXPECT_EQ(fromDirect->Destroy(BdCore::PSF_FILE_NODE), 0);
  EXPECT_EQ(fromSearched->Destroy(BdCore::PSF_FILE_NODE), 0);
  EXPECT_EQ(CoreTag(fromDirect), "direct new");
  EXPECT_EQ(CoreTag(fromSearched), "searched new");
  // The repositories still hold their boards, so the lookup gives the same pointers as before.
  EXPECT_EQ(Lookup(*directRepos, "abc", "1"), fromDirect);
  EXPECT_EQ(Lookup(*searchedRepos, "xyz", "1"), fromSearched);

  // A caller may still delete a left-over repository itself; the other one,
  // holding a document again, goes when the library is unloaded.
  delete directRepos;
}

// A repository the caller deletes leaves the lists that held it: the manager's
// own, its search paths', and a search path made by the caller. Without that,
// the lookups and destructors below read freed memory (the sanitizer build
// reports it).
TEST_F(ReposMan, RepositoryDeletedByTheCallerIsForgotten) {
  const std::string direct = MakeRepo(m_t, "direct", {{"abc", "1", Tag("direct")}});
  MakeRepo(m_t, "s/r1", {{"abc", "1", Tag("r1")}});
  MakeRepo(m_t, "s/r2", {{"abc", "1", Tag("r2")}, {"xyz", "1", Tag("r2")}});
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos(direct.c_str()), 0);
  ASSERT_EQ(man.AddBdSearchPath((m_root + "/s").c_str()), 0);
  ASSERT_EQ(CoreTag(man.GetCoreByName("abc", "1", 0)), "direct");

  // The index goes into a temporary copy of the list, so the deletion does not disturb a list that
  // is being used here. At 0 stands the direct repository.
  delete man.GetAllBdReposSeqCopy()[0];
  EXPECT_TRUE(man.GetBdReposSeqRef().empty());
  // With the direct one gone, the next in order answers; the repository deleted after that is r1,
  // which has moved up to index 0.
  EXPECT_EQ(CoreTag(man.GetCoreByName("abc", "1", 0)), "r1");
  delete man.GetAllBdReposSeqCopy()[0];
  EXPECT_EQ(Dirs(man.GetAllBdReposSeqCopy()), Strings{m_root + "/s/r2"});
  EXPECT_EQ(CoreTag(man.GetCoreByName("abc", "1", 0)), "r2");
  std::vector<BdCore*> cores;
  EXPECT_EQ(man.GetBdCoreSeqRef(cores), 1);
  // r2 held just abc until here, as the count of 1 shows; the full scan adds xyz.
  EXPECT_EQ(man.ParsePsfFiles(nullptr), 2);

  // Scans the disk again and makes repositories of its own, so r1 is there although the manager's
  // object for it was deleted.
  BdSearchPath path((m_root + "/s").c_str());
  ASSERT_EQ(path.GetBdReposSeqRef().size(), 2u);
  delete path.GetBdReposSeqRef()[1];
  EXPECT_EQ(Dirs(path.GetBdReposSeqRef()), Strings{m_root + "/s/r1"});
  // The scan covers the remaining r1 with its single board and does not touch the deleted r2.
  EXPECT_EQ(path.ParsePsfFiles(nullptr), 1);
}

}  // namespace
