// The lookups that the tool and other callers share: the newest board of a
// name, and names close to a mistyped one.
#include "TestSupport.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/CloseNames.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

using KelBoard::BdCore;
using KelBoard::BdReposMan;
using KelBoard::CloseNames;
using KelSys::StringBase;
using KelTest::TempDir;
using Strings = std::vector<std::string>;

Strings Texts(const std::vector<StringBase>& names) {
  // Converted to std::string so that whole lists can be compared with == and printed readably when
  // they differ.
  Strings out;
  for (const StringBase& n : names)
    out.emplace_back(n.c_str());
  return out;
}

TEST(CloseNames, ClosestFirstCaseAsideWithinTheAllowedEdits) {
  const std::vector<StringBase> commands = {"check", "show", "list", "find", "paths", "help"};
  struct Case {
    const char* name;
    int max;
    Strings want;
  };
  // Distances count single-letter edits: "lst" needs one insertion to become "list", while "pth"
  // needs two, an a and an s, to become "paths". With a limit of 0 nothing comes back, although
  // "find" is one edit from "fnd".
  const std::vector<Case> cases = {
      {"lst", 3, {"list"}},
      {"LIST", 3, {"list"}},  // letter case is no edit
      {"shw", 3, {"show"}},
      {"chek", 3, {"check"}},
      {"hel", 3, {"help"}},
      {"xyz", 3, {}},
      {"show", 3, {}},  // the name itself is no suggestion
      {"fnd", 0, {}},
      {"pth", 3, {}},  // two edits, but a short name tolerates one
  };
  for (const Case& c : cases)
    EXPECT_EQ(Texts(CloseNames::Find(c.name, commands, c.max)), c.want) << c.name;

  // Holds the searched name itself, the same name in capitals and one name twice. For kestrel_s100
  // the exact entry is left out, KESTREL_S100 has distance 0 and comes first, and kestrel_s10
  // follows with one edit.
  const std::vector<StringBase> boards = {
      "pipit_mini", "kestrel_s100", "kestrel_s10", "KESTREL_S100", "pipit_mini", "marlin_ddr_dev"};
  // The case-only match first, then by distance, repeats once.
  EXPECT_EQ(Texts(CloseNames::Find("kestrel_s100", boards, 3)),
            (Strings{"KESTREL_S100", "kestrel_s10"}));
  EXPECT_EQ(Texts(CloseNames::Find("pipt_mini", boards, 3)), (Strings{"pipit_mini"}));
  EXPECT_EQ(Texts(CloseNames::Find("kestrel_s1", boards, 1)), (Strings{"kestrel_s10"}));
  EXPECT_EQ(CloseNames::Distance("Kestrel", "kestrel"), 0);
  // Against an empty name the distance is the length of the other one, here three deletions.
  EXPECT_EQ(CloseNames::Distance("abc", ""), 3);
}

class Lookup : public testing::Test {
protected:
  void SetUp() override {
    // The variable is removed and the shared search paths are set to an empty list, so that the
    // results depend only on the repositories a test adds itself.
    unsetenv("VARDEN_TLK");
    const std::vector<StringBase> none;
    KelBase::BaseUtils::SetListOfSharedSearchPaths(&none);
  }
  // The list is set through a static call and would outlive the fixture, so it is reset for later
  // tests in the same process.
  void TearDown() override { KelBase::BaseUtils::SetListOfSharedSearchPaths(nullptr); }
  // Board("a", "wren_v1_9_a", "wren") writes a/boards/wren_v1_9_a/data/wren_v2_2_0.vbd. The
  // board's version is the one in the directory name; the suffix of the file is the same for all
  // boards.
  void Board(const std::string& repo, const std::string& dir, const std::string& name) {
    m_t.Write(repo + "/boards/" + dir + "/data/" + name + "_v2_2_0.vbd",
              "ATTRIBUTE BOARD_NAME = x\n");
  }
  TempDir m_t;
};

TEST_F(Lookup, NewestIsTheHighestVersionOfTheFirstRepositoryThatHoldsOne) {
  // Compared as text, 1_9 would beat 1_10, so this pair shows whether versions are ordered by
  // number. Repository b holds the higher 2_00_a, which must lose because a is added first and
  // already has a wren.
  Board("a", "wren_v1_9_a", "wren");
  Board("a", "wren_v1_10_a", "wren");
  Board("a", "wren_mini_v9_00_a", "wren_mini");  // another board, same prefix
  Board("b", "wren_v2_00_a", "wren");
  Board("b", "owl_v1_00_a", "owl");
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos((m_t.Path() + "/a").c_str()), 0);
  ASSERT_EQ(man.AddBdRepos((m_t.Path() + "/b").c_str()), 0);
  // Held before the scan, the newest is not the one the scan adds last.
  ASSERT_NE(man.GetCoreByName("wren", "1_10_a", 0), nullptr);

  BdCore* wren = man.GetNewestCoreByName("wren");
  ASSERT_NE(wren, nullptr);
  EXPECT_STREQ(wren->GetVersion().c_str(), "1_10_a");  // natural order: 1_9 < 1_10
  EXPECT_NE(wren->GetPsfFileObj(BdCore::PSF_FILE_NODE), nullptr);
  // Repository a has no owl, so the search has to go on to b.
  BdCore* owl = man.GetNewestCoreByName("owl");
  ASSERT_NE(owl, nullptr);
  EXPECT_STREQ(owl->GetVersion().c_str(), "1_00_a");
  EXPECT_EQ(man.GetNewestCoreByName("heron"), nullptr);
  EXPECT_EQ(man.GetNewestCoreByName(""), nullptr);
  EXPECT_EQ(man.GetNewestCoreByName("w*"), nullptr);  // a name, not a pattern

  // The name occurs in three directories but is suggested once, and wren_mini is five edits too
  // far.
  EXPECT_EQ(Texts(man.GetCloseBoardNames("Wren", 3)), (Strings{"wren"}));
  EXPECT_EQ(Texts(man.GetCloseBoardNames("ow", 3)), (Strings{"owl"}));
  EXPECT_EQ(Texts(man.GetCloseBoardNames("zzzzzz", 3)), Strings{});
}

TEST_F(Lookup, ABoardNameIsMatchedAsItIsNotAsAPattern) {
  // Characters with a meaning in a file pattern get a backslash, the backslash included, and the
  // closing * stands for the version. In C++ source each backslash is doubled, so "w\\[1\\]*" is
  // the pattern w\[1\]*.
  const struct {
    const char* name;
    const char* pattern;
  } patterns[] = {{"wren", "wren*"},
                  {"w[1]", "w\\[1\\]*"},
                  {"a*b?", "a\\*b\\?*"},
                  {"x\\y", "x\\\\y*"},
                  {"", "*"}};
  for (const auto& p : patterns)
    EXPECT_STREQ(BdCore::GetBoardDirPattern(p.name).c_str(), p.pattern) << p.name;

  // Used as a pattern, w[1] would match the directory of w1 and bring up version 2_00_a. Getting
  // 1_00_a shows that the brackets were taken literally.
  Board("a", "w[1]_v1_00_a", "w[1]");
  Board("a", "w1_v2_00_a", "w1");
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos((m_t.Path() + "/a").c_str()), 0);
  BdCore* bracketed = man.GetNewestCoreByName("w[1]");
  ASSERT_NE(bracketed, nullptr);
  EXPECT_STREQ(bracketed->GetVersion().c_str(), "1_00_a");
  // As a pattern this would match w1; as a plain name it belongs to no board.
  EXPECT_EQ(man.GetNewestCoreByName("w?"), nullptr);
}

TEST_F(Lookup, AddOnlyScanReadsNoFile) {
  Board("a", "wren_v1_00_a", "wren");
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos((m_t.Path() + "/a").c_str()), 0);
  KelBoard::BdRepos* repos = man.GetBdReposSeqRef()[0];
  EXPECT_EQ(repos->ParsePsfFiles(KelBoard::BdRepos::ADD_ONLY_NODE, nullptr), 1);
  // Guards the access to element 0 in the last check.
  ASSERT_EQ(repos->GetBdCoreSeqRef().size(), 1u);
  // The document is not held until asked for.
  EXPECT_EQ(repos->GetBdCoreSeqRef()[0]->Destroy(BdCore::PSF_FILE_NODE), 0);
}

}  // namespace
