// Runs the built kelboard's fmt and new on files of their own: what fmt
// prints, the diff and status of --check, the in-place rewrite, and a board
// that new creates, which find and check then accept.

#include "ToolRun.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace KelToolTest;

// Ten lines; the second and the ninth are not canonical.
const char* const kMessy = "ATTRIBUTE BOARD_NAME = wren\n"
                           "ATTRIBUTE  DESC=Wren board\n"
                           "BEGIN FPGA\n"
                           "  ATTRIBUTE INSTANCE = fpga_0\n"
                           "  ATTRIBUTE FAMILY = ventra5\n"
                           "  ATTRIBUTE DEVICE = vt5l50\n"
                           "  ATTRIBUTE PACKAGE = ff668\n"
                           "  ATTRIBUTE SPEED_GRADE = -11\n"
                           "\tPORT clk=CLK,DIR=I\n"
                           "END";
const char* const kMessyFormatted = "ATTRIBUTE BOARD_NAME = wren\n"
                                    "ATTRIBUTE DESC = Wren board\n"
                                    "BEGIN FPGA\n"
                                    "  ATTRIBUTE INSTANCE = fpga_0\n"
                                    "  ATTRIBUTE FAMILY = ventra5\n"
                                    "  ATTRIBUTE DEVICE = vt5l50\n"
                                    "  ATTRIBUTE PACKAGE = ff668\n"
                                    "  ATTRIBUTE SPEED_GRADE = -11\n"
                                    "  PORT clk = CLK, DIR = I\n"
                                    "END";
// Already canonical, so fmt must leave it alone. Unlike kMessy it ends with a line feed, so both
// kinds of file end are covered.
const char* const kClean =
    "ATTRIBUTE BOARD_NAME = wren\nBEGIN FPGA\n  ATTRIBUTE INSTANCE = f\nEND\n";

TEST(Fmt, PrintsTheCanonicalFormAndChangesNothing) {
  TempDir dir;
  const std::string messy = dir.Write("messy.vbd", kMessy);
  const std::string clean = dir.Write("clean.vbd", kClean);
  const Result run = Kelboard({"fmt", messy, clean});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  // The files come out in argument order with nothing put between them. As the first has no final
  // line feed, its END runs straight into the ATTRIBUTE of the second.
  EXPECT_EQ(run.out, std::string(kMessyFormatted) + kClean);
  EXPECT_EQ(Slurp(messy), kMessy);
}

TEST(Fmt, CheckPrintsAUnifiedDiffOfWhatWouldChangeAndExits1) {
  TempDir dir;
  const std::string messy = dir.Write("messy.vbd", kMessy);
  const std::string clean = dir.Write("clean.vbd", kClean);
  // The clean file goes first, so status 1 has to come from the later file, and the diff below
  // must hold nothing about the clean one.
  const Result run = Kelboard({"fmt", "--check", clean, messy});
  EXPECT_EQ(run.status, 1) << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "--- " + messy + "\n+++ " + messy +
                "\n"
                "@@ -1,5 +1,5 @@\n"
                " ATTRIBUTE BOARD_NAME = wren\n"
                "-ATTRIBUTE  DESC=Wren board\n"
                "+ATTRIBUTE DESC = Wren board\n"
                " BEGIN FPGA\n"
                "   ATTRIBUTE INSTANCE = fpga_0\n"
                "   ATTRIBUTE FAMILY = ventra5\n"
                "@@ -6,5 +6,5 @@\n"
                "   ATTRIBUTE DEVICE = vt5l50\n"
                "   ATTRIBUTE PACKAGE = ff668\n"
                "   ATTRIBUTE SPEED_GRADE = -11\n"
                "-\tPORT clk=CLK,DIR=I\n"
                "+  PORT clk = CLK, DIR = I\n"
                " END\n"
                "\\ No newline at end of file\n");
  EXPECT_EQ(Slurp(messy), kMessy);

  const Result ok = Kelboard({"fmt", "--check", clean});
  EXPECT_EQ(ok.status, 0) << ok.err;
  EXPECT_EQ(ok.out, "");
  EXPECT_EQ(ok.err, "");
}

TEST(Fmt, InPlaceRenamesAFormattedCopyOverTheFileWithItsMode) {
  TempDir dir;
  const std::string messy = dir.Write("messy.vbd", kMessy);
  const std::string clean = dir.Write("clean.vbd", kClean);
  // The mode is set by hand so that the check below does not hang on the umask. With the common
  // umask 022 a newly created file would get at most 0644, so 0640 shows that the mode was carried
  // over.
  ASSERT_EQ(::chmod(messy.c_str(), 0640), 0);
  struct stat before {};
  struct stat cleanBefore {};
  ASSERT_EQ(::stat(messy.c_str(), &before), 0);
  ASSERT_EQ(::stat(clean.c_str(), &cleanBefore), 0);

  const Result run = Kelboard({"fmt", "-i", messy, clean});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(Slurp(messy), kMessyFormatted);
  struct stat after {};
  struct stat cleanAfter {};
  ASSERT_EQ(::stat(messy.c_str(), &after), 0);
  ASSERT_EQ(::stat(clean.c_str(), &cleanAfter), 0);
  // The mask drops the file type bits of st_mode and leaves the permission bits.
  EXPECT_EQ(after.st_mode & 07777, 0640u);
  // Writing into the existing file would keep its inode number. The old file still exists while
  // the new one is made, so the two numbers must differ.
  EXPECT_NE(after.st_ino, before.st_ino) << "a new file renamed over the old one";
  EXPECT_EQ(cleanAfter.st_ino, cleanBefore.st_ino) << "a file that does not change is not written";
  Strings names;
  for (const auto& e : fs::directory_iterator(dir.Path()))
    names.push_back(e.path().filename().string());
  // A directory is listed in no fixed order, so the names are sorted before they are compared.
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (Strings{"clean.vbd", "messy.vbd"})) << "no temporary file is left";

  // The rewritten file has to pass --check, so formatting a second time finds nothing to change.
  const Result again = Kelboard({"fmt", "--check", messy});
  EXPECT_EQ(again.status, 0) << again.out;
}

TEST(Fmt, WrongUseAndFilesThatCannotBeRead) {
  TempDir dir;
  const std::string messy = dir.Write("messy.vbd", kMessy);
  ExpectRefusal(Kelboard({"fmt", "-i", "--check", messy}), 2, "do not go together");
  ExpectRefusal(Kelboard({"fmt", "--check", dir.Path() + "/none.vbd"}), 2, "cannot be read");
  // A directory exists, unlike none.vbd above, and on Linux it can even be opened for reading; the
  // failure shows when it is read.
  ExpectRefusal(Kelboard({"fmt", dir.Path()}), 2, "cannot be read");
  EXPECT_EQ(Kelboard({"fmt"}).status, 2);
  // The other files are still done.
  const Result some = Kelboard({"fmt", "-i", dir.Path() + "/none.vbd", messy});
  // The missing file is named first, so fmt has to go on after a failure, and the success of the
  // second file must not hide the status.
  EXPECT_EQ(some.status, 2);
  EXPECT_EQ(Slurp(messy), kMessyFormatted);
}

TEST(New, CreatesABoardThatFindFindsAndCheckAndFmtAccept) {
  TempDir dir;
  const std::string repo = dir.Path() + "/repo";
  fs::create_directories(repo);
  const Result run = Kelboard({"new", "tern_eval", "1_00_a", "--repo", repo});
  // The directory is built from both arguments as name, "_v" and version. The file name repeats
  // the board name but ends in 2_2_0, which does not depend on the arguments.
  const std::string file = repo + "/boards/tern_eval_v1_00_a/data/tern_eval_v2_2_0.vbd";
  ASSERT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.out, file + "\n");
  EXPECT_EQ(run.err, "");
  const std::string text = Slurp(file);
  EXPECT_NE(text.find("ATTRIBUTE BOARD_NAME = tern_eval\n"), std::string::npos) << text;
  // The line feed in front makes the match start at a line's beginning, so "# BEGIN FPGA" in a
  // comment would not count.
  EXPECT_NE(text.find("\nBEGIN FPGA\n"), std::string::npos) << text;
  EXPECT_EQ(text.rfind("# ", 0), 0u) << "a commented skeleton";

  const Result found = Kelboard({"find", "tern_eval", "1_00_a", "--repo", repo});
  EXPECT_EQ(found.status, 0) << found.err;
  EXPECT_NE(found.out.find(file), std::string::npos) << found.out;
  const Result checked = Kelboard({"check", file});
  EXPECT_EQ(checked.status, 0) << checked.out;
  EXPECT_EQ(checked.out, file + ": ok\n");
  EXPECT_EQ(Kelboard({"fmt", "--check", file}).status, 0);

  // The same arguments again give status 1, not the 2 of wrong use, and the comparison after it
  // shows that the first file was not overwritten.
  ExpectRefusal(Kelboard({"new", "tern_eval", "1_00_a", "--repo", repo}), 1, "already exists");
  EXPECT_EQ(Slurp(file), text);
}

TEST(New, RefusesNamesThatAreNoPathComponentAndWrongUse) {
  TempDir dir;
  const std::string repo = dir.Path() + "/repo";
  fs::create_directories(repo);
  // The arguments of one run and a piece of the message it must give. The trace below reads
  // args[1] and args[2], so each case needs at least three arguments.
  struct Case {
    Strings args;
    const char* what;
  };
  // "." and ".." hold no slash but would still lead to another directory, and "#" starts a comment
  // in a board file. The last three cases have a good name and version and fail on --repo alone:
  // absent, given twice, or naming no directory.
  const std::vector<Case> cases = {
      {{"new", "a/b", "1_00_a", "--repo", repo}, "one path component"},
      {{"new", "..", "1_00_a", "--repo", repo}, "one path component"},
      {{"new", ".", "1_00_a", "--repo", repo}, "one path component"},
      {{"new", "", "1_00_a", "--repo", repo}, "one path component"},
      {{"new", "tern", "1/0", "--repo", repo}, "one path component"},
      {{"new", "tern", "..", "--repo", repo}, "one path component"},
      {{"new", "tern#2", "1_00_a", "--repo", repo}, "holds '#'"},
      {{"new", "tern", "1_00_a"}, "one --repo DIR"},
      {{"new", "tern", "1_00_a", "--repo", repo, "--repo", dir.Path()}, "one --repo DIR"},
      {{"new", "tern", "1_00_a", "--repo", dir.Path() + "/none"}, "not a directory"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[1] + " " + c.args[2]);
    ExpectRefusal(Kelboard(c.args), 2, c.what);
  }
  // Looked at once after the loop, so a directory left behind by one of the refused runs fails the
  // test here.
  EXPECT_TRUE(fs::is_empty(repo)) << "nothing was created";
}

}  // namespace
