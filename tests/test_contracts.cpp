// The sibling-library layer the board library stands on: strings, file names,
// streams and messages (KelSys); nodes, values, parser helpers, list and
// directory utilities (KelBase).
#include "TestSupport.h"

#include <KelBase/BaseParser.h>
#include <KelBase/BaseUtils.h>
#include <KelBase/Node.h>
#include <KelBase/NodeUtil.h>
#include <KelBase/Value.h>
#include <KelSys/File.h>
#include <KelSys/FileName.h>
#include <KelSys/Msg.h>
#include <KelSys/StringBase.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <limits>
#include <optional>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;
using KelBase::BaseParser;
using KelBase::BaseUtils;
using KelSys::FileName;
using KelSys::RangeXL;
using KelSys::RangeXX;
using KelSys::StringBase;

namespace {

using KelTest::Str;

// Copies each library string into a std::string, in order, so that whole lists can be compared in
// one expectation and printed readably when they differ.
std::vector<std::string> Strs(const std::vector<StringBase>& v) {
  std::vector<std::string> out;
  for (const StringBase& s : v)
    out.push_back(Str(s));
  return out;
}

// ---------------------------------------------------------------- StringBase

TEST(StringBase, KeepsNulBytesAsOrdinaryCharacters) {
  // The explicit length 5 is needed because the text constructor of std::string stops at the first
  // NUL and would hold only "a".
  const std::string raw("a\0b\0c", 5);
  StringBase s(raw.data(), raw.size());
  EXPECT_EQ(s.GetLength(), 5u);
  EXPECT_EQ(s.View(), raw);
  EXPECT_STREQ(s.c_str(), "a");  // the C text ends at the first NUL

  StringBase copy(s);
  // The view's length of 2 carries the leading NUL into the append. From a plain C text starting
  // with NUL nothing would be appended, and the 7-byte result below would stay at 5.
  copy += StringBase(std::string_view("\0d", 2));
  EXPECT_EQ(copy.View(), std::string("a\0b\0c\0d", 7));
  // The append went to the copy, so the source must still have its 5 characters. This fails if the
  // two strings share one buffer that is changed in place.
  EXPECT_EQ(s.GetLength(), 5u);

  // The two texts differ only in the fifth byte, after both NULs. A comparison that ended at a NUL
  // would see "a" against "a" and call them equal.
  EXPECT_NE(s.Compare(StringBase(std::string_view("a\0b\0x", 5))), 0);
  EXPECT_EQ(s.Compare(StringBase(raw)), 0);
  EXPECT_EQ(s.GetCount('\0'), 2u);
  // The NULs stand at indexes 1 and 3, which gives the count of 2 and the last index 3.
  EXPECT_EQ(s.GetIndexOfLastChar('\0'), 3u);

  // The cast selects the constructor that takes a C text, since a bare nullptr names no pointer
  // type. A null text is expected to give an empty string.
  StringBase empty(static_cast<const char*>(nullptr));
  EXPECT_TRUE(empty.IsEmpty());
  EXPECT_EQ(empty.GetLength(), 0u);
}

// The range is given as start and length, so {2, 4} covers indexes 2 to 5. The field equal says
// whether that part of text must match the whole of other.
struct RangeCompareCase {
  std::string text;
  RangeXL range;
  std::string other;
  bool equal;
};
// Printed by its text: the raw bytes would show padding.
void PrintTo(const RangeCompareCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

// Carries one table row into the test; the comparison needs no shared state.
class StringBaseRangeCompare : public ::testing::TestWithParam<RangeCompareCase> {};

// Runs each row through both overloads of the range comparison, the one taking a library string
// and the one taking C text, so that they can't drift apart. Only equality is checked, not the
// sign of an unequal result.
TEST_P(StringBaseRangeCompare, ComparesRangeWithWholeOther) {
  const RangeCompareCase& c = GetParam();
  const StringBase s(c.text);
  const StringBase other(c.other);
  EXPECT_EQ(s.Compare(c.range, other, 1) == 0, c.equal) << "string form";
  // The text overload can't be told about bytes after a NUL: for "a\0b" it would receive just "a".
  // Such rows are therefore checked in the string form alone.
  if (c.other.find('\0') == std::string::npos) {
    EXPECT_EQ(s.Compare(c.range, c.other.c_str(), 1) == 0, c.equal) << "text form";
  }
}

// A match needs the full range to exist in the text. "BEGI" with {0, 5} must not equal "BEGI",
// because the range asks for 5 characters and only 4 are there, and "xxPOR" with {2, 4} fails the
// same way at an offset. An empty range that starts past the end, {3, 0} on "ab", doesn't equal
// the empty string either. Text after the range is ignored, so "BEGINX" still matches "BEGIN".
INSTANTIATE_TEST_SUITE_P(
    Cases,
    StringBaseRangeCompare,
    ::testing::Values(
        RangeCompareCase{"BEGIN IO_INTERFACE", {0, 5}, "BEGIN", true},
        RangeCompareCase{"BEGINX", {0, 5}, "BEGIN", true},
        RangeCompareCase{"BEGI", {0, 5}, "BEGI", false},  // too short
        RangeCompareCase{"BEG", {0, 5}, "BEGIN", false},
        RangeCompareCase{"", {0, 1}, "", false},
        RangeCompareCase{"END", {0, 3}, "END", true},
        RangeCompareCase{"ENDX", {0, 3}, "ENDX", false},  // other is longer
        RangeCompareCase{"begin", {0, 5}, "BEGIN", false},
        RangeCompareCase{"xxPORT", {2, 4}, "PORT", true},
        RangeCompareCase{"xxPOR", {2, 4}, "POR", false},
        RangeCompareCase{"ab", {3, 0}, "", false},
        RangeCompareCase{std::string("a\0b", 3), {0, 3}, std::string("a\0b", 3), true},
        RangeCompareCase{std::string("a\0b", 3), {0, 3}, std::string("a\0c", 3), false}));

// Mirrors every change on std::string; front removals move an offset and are
// folded away later, so appends, inner removals and trims after them must
// still see exactly the live text.
TEST(StringBase, InterleavedFrontRemovalsMatchAPlainString) {
  // The model starts with 600 letters in a repeating alphabet. Neighbouring characters differ, so
  // a view that is off by one position shows up in the comparison.
  std::string model;
  for (int i = 0; i < 600; ++i)
    model += static_cast<char>('a' + i % 26);
  StringBase s(model);
  // The fixed seed makes the pseudo-random steps repeat from run to run, so a step number printed
  // by a failure can be reached again.
  unsigned seed = 12345;
  // A linear congruential generator whose unsigned overflow wraps by definition. The low 8 bits
  // are dropped because they repeat with short periods in such a generator. The argument is a
  // divisor, so it must not be 0.
  auto next = [&seed](unsigned n) {
    seed = seed * 1103515245u + 12345u;
    return (seed >> 8) % n;
  };
  for (int step = 0; step < 3000; ++step) {
    const std::size_t len = model.size();
    switch (next(6)) {
    case 0:
    case 1: {  // front removal, the common case
      // Removes 0 to 8 characters, which can be more than the string still has. The library call
      // is expected to stop at the end just as the clamped erase on the model does.
      const std::size_t n = next(9);
      s.Remove(RangeXL{0, n});
      model.erase(0, std::min(n, len));
      break;
    }
    case 2: {
      // Adds 0 to 11 equal capitals, so the empty append is covered as well. Capitals can be told
      // from the lower-case letters of the starting text.
      const std::string add(next(12), static_cast<char>('A' + next(26)));
      s += add.c_str();
      model += add;
      break;
    }
    case 3: {
      // An empty string has no position to choose, and next(0) would divide by zero.
      if (len == 0)
        break;
      // The start lies inside the text, but at + n can reach up to 4 past it, so the end of a
      // start-and-end range is clamped here too. erase on the model clamps its count by itself.
      const std::size_t at = next(static_cast<unsigned>(len));
      const std::size_t n = next(5);
      s.Remove(RangeXX{at, at + n});
      model.erase(at, n);
      break;
    }
    case 4: {
      // The index runs from 0 to len + 1, which takes in the position at the end and the one
      // beyond it. Removing there must change nothing. The model needs its own check because
      // std::string::erase throws for a start beyond the length.
      const std::size_t at = next(static_cast<unsigned>(len + 2));
      s.Remove(at);
      if (at < len)
        model.erase(at, 1);
      break;
    }
    case 5:
      s += 'z';
      model += 'z';
      break;
    }
    // View checks the live bytes and their length, while c_str checks that a terminating NUL
    // follows them. Stopping at the first failure keeps one wrong step from filling the log with
    // thousands of later ones.
    ASSERT_EQ(s.View(), model) << "after step " << step;
    ASSERT_STREQ(s.c_str(), model.c_str()) << "after step " << step;
    // There is no first character to read in an empty string. Otherwise the first occurrence of
    // model[0] is by definition at index 0, which shows that indexing and searching both count
    // from the moved front.
    if (!model.empty()) {
      ASSERT_EQ(s[0], model[0]);
      ASSERT_EQ(s.GetIndexOfFirstChar(model[0]), 0u);
    }
  }

  // Trim and ReplaceChars after the front has moved.
  StringBase t("  xx  hello, world  ");
  // Drops "  xx" and leaves "  hello, world  ", so the trim that follows has blanks at both ends
  // and begins at a front that has already moved.
  t.Remove(RangeXL{0, 4});
  t.Trim(" ", 2);
  t.ReplaceChars('l', 'L');
  EXPECT_EQ(Str(t), "heLLo, worLd");
  t += StringBase("!");
  EXPECT_EQ(Str(t), "heLLo, worLd!");
  StringBase joined = t + " " + StringBase("ok");
  EXPECT_EQ(Str(joined), "heLLo, worLd! ok");
  EXPECT_EQ(Str(t), "heLLo, worLd!");  // joining copies
  // Here the source of the append is the string being changed. If it has to grow, the old
  // characters must still be readable while they are copied, or the second half is lost.
  t += t;
  EXPECT_EQ(Str(t), "heLLo, worLd!heLLo, worLd!");
}

// Covers removals that reach past the end or select nothing, in all three forms: start with
// length, start with end, and a single index.
TEST(StringBase, RemoveStopsAtTheEnd) {
  StringBase s("abcdef");
  // Only "ef" lies in the range, so a length of 100 removes 2 characters.
  s.Remove(RangeXL{4, 100});
  EXPECT_EQ(Str(s), "abcd");
  // These four removals select no character of "abcd": a start past the end, a length of 0, an end
  // before the start, and the index equal to the length.
  s.Remove(RangeXL{10, 2});
  s.Remove(RangeXL{1, 0});
  s.Remove(RangeXX{3, 1});  // end before start: nothing
  // The typed value picks the overload that removes one character. Index 4 is one past the last
  // character, so the string stays as it is.
  s.Remove(std::size_t{4});
  EXPECT_EQ(Str(s), "abcd");
  // The end of this range is exclusive: {1, 3} takes "b" and "c" out of "abcd" and leaves "ad".
  s.Remove(RangeXX{1, 3});
  EXPECT_EQ(Str(s), "ad");
  s.Remove(RangeXL{0, 99});
  EXPECT_TRUE(s.IsEmpty());
  // A string whose whole text was removed must accept new text, with nothing of the old text
  // coming back.
  s += "new";
  EXPECT_EQ(Str(s), "new");
}

// The field set lists the characters to strip, and kind chooses the ends: 0 the front, 1 the back,
// 2 both.
struct TrimCase {
  const char* text;
  const char* set;
  int kind;
  const char* expected;
};
void PrintTo(const TrimCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class StringBaseTrim : public ::testing::TestWithParam<TrimCase> {};

// Trims in place. The length is compared separately, so that the stored length is known to agree
// with the text after either end has moved.
TEST_P(StringBaseTrim, RemovesSetCharactersFromTheChosenEnds) {
  const TrimCase& c = GetParam();
  StringBase s(c.text);
  s.Trim(c.set, c.kind);
  EXPECT_EQ(Str(s), c.expected);
  EXPECT_EQ(s.GetLength(), std::strlen(c.expected));
}

// Characters of the set inside the text stay, as the blank in "ab c" shows. A text made only of
// set characters becomes empty for every kind, so a trim from one end must stop when nothing is
// left.
INSTANTIATE_TEST_SUITE_P(Cases,
                         StringBaseTrim,
                         ::testing::Values(TrimCase{" \t ab c \t", " \t", 0, "ab c \t"},
                                           TrimCase{" \t ab c \t", " \t", 1, " \t ab c"},
                                           TrimCase{" \t ab c \t", " \t", 2, "ab c"},
                                           TrimCase{"   ", " ", 0, ""},
                                           TrimCase{"   ", " ", 1, ""},
                                           TrimCase{"   ", " ", 2, ""},
                                           TrimCase{"abc", " ", 2, "abc"},
                                           TrimCase{"", " ", 2, ""},
                                           TrimCase{"xxaxx", "x", 2, "a"},
                                           TrimCase{"\r\nline\r\n", KelBase::SPACESET, 2, "line"}));

// The text has its commas at indexes 1, 3 and 4. A start index for the forward search and for the
// count means from there to the end; for the backward search it means from there to the front.
TEST(StringBase, IndexSearchesAndCount) {
  const StringBase s("a,b,,c");
  EXPECT_EQ(s.GetIndexOfFirstChar(','), 1u);
  // Starting at 2 skips the comma at 1 and finds the one at 3.
  EXPECT_EQ(s.GetIndexOfFirstChar(',', 2), 3u);
  EXPECT_EQ(s.GetIndexOfLastChar(','), 4u);
  // Searching back from index 2 passes over the commas at 3 and 4 and finds the one at 1.
  EXPECT_EQ(s.GetIndexOfLastChar(',', 2), 1u);
  EXPECT_EQ(s.GetIndexOfFirstChar('x'), StringBase::npos);
  EXPECT_EQ(s.GetIndexOfLastChar('x'), StringBase::npos);
  // A start beyond the end is no error; it finds nothing.
  EXPECT_EQ(s.GetIndexOfFirstChar(',', 100), StringBase::npos);
  EXPECT_EQ(StringBase::npos, static_cast<std::size_t>(-1));
  EXPECT_EQ(s.GetCount(','), 3u);
  // From index 2 on, only the commas at 3 and 4 are counted.
  EXPECT_EQ(s.GetCount(',', 2), 2u);
  EXPECT_EQ(s.GetCount('q'), 0u);
  EXPECT_EQ(StringBase().GetIndexOfLastChar('a'), StringBase::npos);

  // Indexes are relative to the live text after front removal.
  StringBase cut("xxxx:y:z");
  // What is left is ":y:z", with colons at 0 and 2. Positions in the original storage would be 4
  // and 6, so this catches a search that forgets to subtract the removed front.
  cut.Remove(RangeXL{0, 4});
  EXPECT_EQ(cut.GetIndexOfFirstChar(':'), 0u);
  EXPECT_EQ(cut.GetIndexOfLastChar(':'), 2u);
  EXPECT_EQ(cut.GetIndexOfFirstChar('x'), StringBase::npos);
}

// Also covers a doubled percent sign, which prints as one, and an empty result.
TEST(StringBase, DoFormatIsPrintfStyle) {
  EXPECT_EQ(Str(StringBase::doFormat("%s=%d%%", "n", 42)), "n=42%");
  EXPECT_EQ(Str(StringBase::doFormat("%s", "")), "");
  // The result is 5002 characters long, so formatting can't rely on a small fixed buffer and must
  // size its output from the text.
  const std::string big(5000, 'q');
  EXPECT_EQ(Str(StringBase::doFormat("<%s>", big.c_str())), "<" + big + ">");
}

// ------------------------------------------------------------------ FileName

struct SplitCase {
  // The three expected parts join up again to the name: dir keeps its closing separator and ext
  // keeps its dot.
  const char* text;
  const char* dir;
  const char* base;
  const char* ext;
};
void PrintTo(const SplitCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FileNameSplit : public ::testing::TestWithParam<SplitCase> {};

// Checks the split done by the constructor, then assigns the same text to an empty name and
// compares the results, so both ways in must follow the same rules.
TEST_P(FileNameSplit, SplitsIntoDirBaseAndExtension) {
  const SplitCase& c = GetParam();
  const FileName f(c.text);
  EXPECT_EQ(Str(f.GetDir()), c.dir);
  EXPECT_EQ(Str(f.GetBase()), c.base);
  EXPECT_EQ(Str(f.GetExtension()), c.ext);
  FileName assigned;
  assigned = c.text;
  EXPECT_EQ(Str(assigned.GetName()), Str(f.GetName()));
}

// The last dot of the last component starts the extension, so "a.tar.gz" gives "a.tar" and ".gz".
// A leading dot doesn't count, which keeps ".hidden" whole, and neither does a dot in a directory,
// as in "d.x/file". A last component of "." or ".." is a directory and gets a separator added.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    FileNameSplit,
    ::testing::Values(
        SplitCase{"/r/boards/b_v1/data/b_v2_2_0.vbd", "/r/boards/b_v1/data/", "b_v2_2_0", ".vbd"},
        SplitCase{"/r/boards/", "/r/boards/", "", ""},  // a directory's full name
        SplitCase{"/", "/", "", ""},
        SplitCase{"rel/dir/..", "rel/dir/../", "", ""},
        SplitCase{".", "./", "", ""},
        SplitCase{"name", "", "name", ""},
        SplitCase{"a.tar.gz", "", "a.tar", ".gz"},
        SplitCase{"d/.hidden", "d/", ".hidden", ""},
        SplitCase{"d.x/file", "d.x/", "file", ""},
        SplitCase{"", "", "", ""}));

// After a push, base and extension are empty and what they held has become a directory component,
// even when it looks like a file name, as "b_v1.vbd" does. New base and extension parts can then
// be set on top.
TEST(FileName, PushPathEndFoldsTheWholePathIntoTheDirectory) {
  FileName f("/r/boards/b_v1.vbd");
  f.PushPathEnd("data");
  EXPECT_EQ(Str(f.GetDir()), "/r/boards/b_v1.vbd/data/");
  EXPECT_EQ(Str(f.GetBase()), "");
  EXPECT_EQ(Str(f.GetFullName()), "/r/boards/b_v1.vbd/data/");

  f.SetBase("b_v2_2_0");
  f.SetExtension(".vbd");
  EXPECT_EQ(Str(f.GetName()), "/r/boards/b_v1.vbd/data/b_v2_2_0.vbd");
  EXPECT_EQ(Str(f.GetFullName()), "/r/boards/b_v1.vbd/data/b_v2_2_0.vbd");
  f.SetExtension("");
  EXPECT_EQ(Str(f.GetName()), "/r/boards/b_v1.vbd/data/b_v2_2_0");
  f.SetExtension(".x");
  // A null extension clears it in the same way as an empty text.
  f.SetExtension(nullptr);
  EXPECT_EQ(Str(f.GetExtension()), "");

  // Pushing onto an empty name must not put a separator in front, since that would turn a relative
  // path into an absolute one. A pushed part that already ends in a separator gets no second one,
  // and an empty part adds nothing.
  FileName rel;
  rel.PushPathEnd("a");
  rel.PushPathEnd("b/");
  rel.PushPathEnd("");
  EXPECT_EQ(Str(rel.GetName()), "a/b/");
  EXPECT_TRUE(FileName().IsEmpty());
  EXPECT_FALSE(rel.IsEmpty());
}

// Each call takes the last directory component off and returns it, while base and extension stay.
// The file "f.txt" thus climbs from /a/bb/c/ up to the root.
TEST(FileName, PopPathEndTakesDirectoryComponentsBackToTheRoot) {
  FileName f("/a/bb/c/f.txt");
  EXPECT_EQ(Str(f.PopPathEnd()), "c");
  EXPECT_EQ(Str(f.GetName()), "/a/bb/f.txt");
  EXPECT_EQ(Str(f.PopPathEnd()), "bb");
  EXPECT_EQ(Str(f.PopPathEnd()), "a");
  EXPECT_EQ(Str(f.GetName()), "/f.txt");
  // At the root there is nothing left to take, so the call returns an empty string and the name
  // stays as it is. A loop that pops until it gets an empty string therefore ends.
  EXPECT_EQ(Str(f.PopPathEnd()), "");
  EXPECT_EQ(Str(f.GetName()), "/f.txt");

  // A relative directory has no root to stop at. After its last component is gone the name is
  // empty, and further calls return empty strings.
  FileName rel("x/y/");
  EXPECT_EQ(Str(rel.PopPathEnd()), "y");
  EXPECT_EQ(Str(rel.PopPathEnd()), "x");
  EXPECT_TRUE(rel.IsEmpty());
  EXPECT_EQ(Str(rel.PopPathEnd()), "");

  // Components of the lexical form: no empty or "." components, ".." folded.
  FileName doubled("r//x/./");
  EXPECT_EQ(Str(doubled.PopPathEnd()), "x");
  EXPECT_EQ(Str(doubled.PopPathEnd()), "r");
  EXPECT_TRUE(doubled.IsEmpty());
  // The path is first folded to /a/c/f.vbd, so the component taken is "c" and what remains is
  // "/a/f.vbd". Working on the raw text would leave "b/.." in the name.
  FileName folded("/a/b/../c/f.vbd");
  EXPECT_EQ(Str(folded.PopPathEnd()), "c");
  EXPECT_EQ(Str(folded.GetName()), "/a/f.vbd");
  // This folds to "/a/"; the call must return "a" and not "..".
  FileName upToRoot("/a/b/../");
  EXPECT_EQ(Str(upToRoot.PopPathEnd()), "a");
  EXPECT_EQ(Str(upToRoot.GetDir()), "/");
}

// With dropTrailing set, a closing separator is removed from the result, except for the root
// itself.
struct NormalizeCase {
  const char* text;
  bool dropTrailing;
  const char* expected;
};
void PrintTo(const NormalizeCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class FileNameNormalize : public ::testing::TestWithParam<NormalizeCase> {};

// Expects the free function and the member of FileName to give the same text. The work is on the
// text alone: the paths in the table need not exist.
TEST_P(FileNameNormalize, GivesTheLexicalForm) {
  const NormalizeCase& c = GetParam();
  EXPECT_EQ(KelSys::NormalizePathText(c.text, c.dropTrailing), c.expected);
  EXPECT_EQ(Str(FileName(c.text).Normalize(c.dropTrailing)), c.expected);
}

// A ".." cancels the component before it. In a relative path one with nothing to cancel is kept,
// so "a/../.." gives "..", while at the root it is dropped and "/../a" gives "/a". A path that
// folds away completely becomes ".", and repeated separators count as one, even at the start.
INSTANTIATE_TEST_SUITE_P(Cases,
                         FileNameNormalize,
                         ::testing::Values(NormalizeCase{"a/./b//c/", true, "a/b/c"},
                                           NormalizeCase{"a/./b//c/", false, "a/b/c/"},
                                           NormalizeCase{"/r/x/../boards/", true, "/r/boards"},
                                           NormalizeCase{
                                               "/r/x/../boards/f.vbd", true, "/r/boards/f.vbd"},
                                           NormalizeCase{"../up/x", true, "../up/x"},
                                           NormalizeCase{"a/../..", true, ".."},
                                           NormalizeCase{"a/b/../../c", true, "c"},
                                           NormalizeCase{"/..", true, "/"},
                                           NormalizeCase{"/../a", true, "/a"},
                                           NormalizeCase{"/", true, "/"},
                                           NormalizeCase{"/", false, "/"},
                                           NormalizeCase{"", true, "."},
                                           NormalizeCase{"./", true, "."},
                                           NormalizeCase{"a/..", true, "."},
                                           NormalizeCase{"//a//b", true, "/a/b"}));

// Covers building a full name with some parts replaced, and turning relative names into absolute
// ones.
TEST(FileName, FullNameOfADirectoryEndsInSeparator) {
  const FileName dir("/r/boards/");
  EXPECT_EQ(Str(dir.GetFullName()), "/r/boards/");
  // The given directory has no closing separator, and one is put in before the base.
  EXPECT_EQ(Str(dir.GetFullName(true, "/other", "f", ".vbd")), "/other/f.vbd");
  const FileName file("/r/boards/f.vbd");
  EXPECT_EQ(Str(file.GetFullName(false)), "f.vbd");
  // A null part keeps the name's own one: only the base is replaced by "g", while "/r/boards/" and
  // ".vbd" remain. In the next call all parts are null and the last flag asks for an absolute
  // path, which this name already is.
  EXPECT_EQ(Str(file.GetFullName(true, nullptr, "g")), "/r/boards/g.vbd");
  EXPECT_EQ(Str(file.GetFullName(true, nullptr, nullptr, nullptr, nullptr, true)),
            "/r/boards/f.vbd");

  const std::string cwd = Str(KelSys::File::getcwd());
  ASSERT_FALSE(cwd.empty());
  // If the tests run in the root directory, cwd is already "/", and adding another separator would
  // make the expectation wrong.
  const std::string cwdSlash = cwd.back() == '/' ? cwd : cwd + "/";
  EXPECT_EQ(Str(FileName("rel/f.vbd").GetFullName(true, nullptr, nullptr, nullptr, nullptr, true)),
            cwdSlash + "rel/f.vbd");

  FileName relFile("x/../y/f.vbd");
  // "x/.." folds away, which leaves y/f.vbd under the working directory. The expected text goes
  // through the normaliser as well, so a working directory of "/" doesn't leave two separators at
  // the front.
  EXPECT_EQ(Str(relFile.GetAbsolutePath(true)), KelSys::NormalizePathText(cwd + "/y/f.vbd"));
  EXPECT_EQ(Str(relFile.GetBase()), "f");
  FileName relDir("x/./y/");
  const std::string abs = Str(relDir.GetAbsolutePath(true));
  // The name was given as a directory, so its absolute form must end in a separator; otherwise "y"
  // would be read as the base from then on.
  EXPECT_EQ(abs, KelSys::NormalizePathText(cwd + "/x/y") + "/");
  EXPECT_EQ(Str(relDir.GetBase()), "");  // still wholly a directory
}

// -------------------------------------------------------------- Stream, File

std::vector<std::string> ReadAll(const std::string& path, bool* eofAfterLast = nullptr) {
  // Opens a file, reads it to the end and returns its lines. Each caller thereby also checks that
  // geteof turns true right after the last line and that one further read fails and empties the
  // line.
  StringBase reason;
  std::unique_ptr<KelSys::Stream> in = KelSys::Stream::Open(path.c_str(), reason);
  EXPECT_TRUE(in != nullptr) << Str(reason);
  std::vector<std::string> lines;
  // The check for null only records a failure, because the fatal form of a gtest check can't be
  // used in a function that returns a value. This return keeps the null stream from being used.
  if (!in)
    return lines;
  StringBase line;
  // The loop asks for the end before each read, so an empty file must report it before anything
  // has been read, and a read must succeed whenever the end isn't reported.
  while (!in->geteof()) {
    EXPECT_TRUE(in->readline(line));
    lines.push_back(Str(line));
  }
  if (eofAfterLast)
    *eofAfterLast = in->geteof();
  EXPECT_FALSE(in->readline(line));
  EXPECT_TRUE(line.IsEmpty());
  return lines;
}

// The name is used as the test's name, so it must be unique in the table and made of letters,
// digits or underscores.
struct LinesCase {
  const char* name;
  std::string content;
  std::vector<std::string> lines;
};
void PrintTo(const LinesCase& c, std::ostream* os) { *os << '"' << c.name << '"'; }

class StreamLines : public ::testing::TestWithParam<LinesCase> {};

// Writes the bytes to a temporary file and reads them back, so the whole way through the file
// system is covered, not just the line splitting.
TEST_P(StreamLines, ReadsLinesWithoutTheirEnds) {
  KelTest::TempDir dir;
  const std::string path = dir.Write("f.vbd", GetParam().content);
  bool eof = false;
  EXPECT_EQ(ReadAll(path, &eof), GetParam().lines);
  EXPECT_TRUE(eof);
}

// One "\r" directly before the line end or at the end of the file belongs to the line end;
// elsewhere it is text. A final "\n" doesn't open another empty line, so "a\nb\n" has two lines.
// The three-byte UTF-8 mark is skipped only at the start of the file, and a file holding nothing
// else has no lines.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    StreamLines,
    ::testing::Values(LinesCase{"lf", "a\nb\n", {"a", "b"}},
                      LinesCase{"crlf", "a\r\nb\r\n", {"a", "b"}},
                      LinesCase{"lastLineWithoutEnd", "a\nlast", {"a", "last"}},
                      LinesCase{"lastLineCrOnly", "a\nlast\r", {"a", "last"}},
                      LinesCase{"blankLines", "\n\r\n\n", {"", "", ""}},
                      LinesCase{"innerCrKept", "a\rb\n", {"a\rb"}},
                      LinesCase{"empty", "", {}},
                      LinesCase{"bom",
                                "\xEF\xBB\xBF"
                                "BEGIN\nEND\n",
                                {"BEGIN", "END"}},
                      LinesCase{"bomOnly", "\xEF\xBB\xBF", {}},
                      LinesCase{"bomNotAtStart", "x\n\xEF\xBB\xBFy\n", {"x", "\xEF\xBB\xBFy"}},
                      LinesCase{"nulInLine", std::string("a\0b\n", 4), {std::string("a\0b", 3)}}),
    [](const ::testing::TestParamInfo<LinesCase>& p) { return std::string(p.param.name); });

TEST(Stream, LinesLongerThanTheBufferAreReadWhole) {
  // The positions in this test are computed from this size. It tests the boundary only while the
  // stream reads in blocks of 256 KiB, or of a size that divides it, counted from the start of the
  // file.
  constexpr std::size_t kBuf = 256 * 1024;
  // At 1048583 bytes this line fills four blocks and 7 bytes more, so it must be put together from
  // several reads.
  std::string big(1024 * 1024 + 7, 'x');
  // A changing letter every 997 bytes breaks the uniform text. As 997 doesn't divide the block
  // size, a lost, repeated or swapped block changes the pattern and is noticed.
  for (std::size_t i = 0; i < big.size(); i += 997)
    big[i] = static_cast<char>('a' + (i / 997) % 26);
  // The second line's "\r" is the last byte of the first buffer load (after
  // the 3-byte mark), so its "\n" only arrives with the next read.
  const std::string second(kBuf - 3 - big.size() % kBuf - 1 - 1 + kBuf, 'y');
  std::string content = "\xEF\xBB\xBF" + big + "\n" + second + "\r\n" + "tail";
  // The parts up to and including the "\r" are 3 + 1048583 + 1 + 524276 + 1 = 1572864 bytes,
  // exactly 6 times 262144. The "\r" therefore closes one block and its "\n" opens the next.
  // Changing the length of the first line keeps this true, since the second line's length is
  // derived from it.
  ASSERT_EQ((3 + big.size() + 1 + second.size() + 1) % kBuf, 0u);
  KelTest::TempDir dir;
  const std::string path = dir.Write("big.vbd", content);
  const std::vector<std::string> lines = ReadAll(path);
  ASSERT_EQ(lines.size(), 3u);
  // Comparing inside EXPECT_TRUE reports only a length on failure; EXPECT_EQ would print a
  // megabyte of text.
  EXPECT_TRUE(lines[0] == big) << "first line has " << lines[0].size() << " bytes";
  EXPECT_TRUE(lines[1] == second) << "second line has " << lines[1].size() << " bytes";
  EXPECT_EQ(lines[2], "tail");
}

// A failed open returns null and explains itself in the reason. Where the system gave an error
// number, the reason is exactly its standard text.
TEST(Stream, OpenFailsWithAReason) {
  KelTest::TempDir dir;
  StringBase reason;
  EXPECT_EQ(KelSys::Stream::Open((dir.Path() + "/missing.vbd").c_str(), reason).get(), nullptr);
  EXPECT_EQ(Str(reason), std::strerror(ENOENT));
  // The reason is emptied between the cases so that text left by the previous failure can't
  // satisfy the next check.
  reason = "";
  // On Linux, opening a directory for reading succeeds and only the read fails. Open is
  // nevertheless expected to refuse it at once.
  EXPECT_EQ(KelSys::Stream::Open(dir.Path().c_str(), reason).get(), nullptr);
  EXPECT_EQ(Str(reason), std::strerror(EISDIR));
  reason = "";
  EXPECT_EQ(KelSys::Stream::Open("", reason).get(), nullptr);
  EXPECT_FALSE(reason.IsEmpty());
}

// The answer describes what a link leads to, not the link. A link to nowhere is neither a
// directory nor a file.
TEST(File, TellsDirectoriesFromFilesThroughLinks) {
  KelTest::TempDir dir;
  const std::string d = dir.MakeDir("d");
  const std::string f = dir.Write("f.txt", "x");
  fs::create_directory_symlink(d, dir.Path() + "/ld");
  fs::create_symlink(f, dir.Path() + "/lf");
  fs::create_symlink(dir.Path() + "/nowhere", dir.Path() + "/dangling");
  using KelSys::File;
  EXPECT_TRUE(File::isdir(d.c_str()));
  EXPECT_TRUE(File::isdir((dir.Path() + "/ld").c_str()));
  EXPECT_FALSE(File::isdir(f.c_str()));
  EXPECT_FALSE(File::isdir((dir.Path() + "/dangling").c_str()));
  // A null path is accepted and is no directory. The cast names the overload, as the functions are
  // also called with library strings.
  EXPECT_FALSE(File::isdir(static_cast<const char*>(nullptr)));
  EXPECT_TRUE(File::isfile(StringBase(f.c_str())));
  EXPECT_TRUE(File::isfile((dir.Path() + "/lf").c_str()));
  EXPECT_FALSE(File::isfile(d.c_str()));
  EXPECT_FALSE(File::isfile((dir.Path() + "/dangling").c_str()));

  StringBase reason;
  // The raw pointer comes from release because close takes over the stream. It sets the caller's
  // pointer to null, which the last check relies on, so nothing else may own the stream here.
  KelSys::Stream* s = KelSys::Stream::Open(f.c_str(), reason).release();
  ASSERT_NE(s, nullptr);
  EXPECT_EQ(File::close(s), 0);
  EXPECT_EQ(s, nullptr);
}

// Sets and clears a variable used only here, so the result doesn't depend on the environment the
// tests are started in. A null name is answered with null too.
TEST(File, GetEnvIsNullWhenUnset) {
  ASSERT_EQ(::setenv("KEL_TEST_ENV_PROBE", "v1", 1), 0);
  EXPECT_STREQ(KelSys::GetEnv("KEL_TEST_ENV_PROBE"), "v1");
  ASSERT_EQ(::unsetenv("KEL_TEST_ENV_PROBE"), 0);
  EXPECT_EQ(KelSys::GetEnv("KEL_TEST_ENV_PROBE"), nullptr);
  EXPECT_EQ(KelSys::GetEnv(nullptr), nullptr);
}

// ------------------------------------------------------------------ Messages

struct Recorded {
  std::vector<std::string> seen;
};

// Copies the text with a letter in front. The two handlers differ only in that letter, which later
// shows which of them got a message.
void RecordA(const KelSys::MsgRecord& m, void* u) {
  static_cast<Recorded*>(u)->seen.push_back(std::string("A:") + m.text);
}
void RecordB(const KelSys::MsgRecord& m, void* u) {
  static_cast<Recorded*>(u)->seen.push_back(std::string("B:") + m.text);
}

// Replacing a handler returns the function together with its user pointer, so callers can nest
// replacements and put back what they found. The test does so twice and reads the order from the
// recorded letters.
TEST(Msg, SetMsgHandlerReturnsTheOneItReplaces) {
  Recorded rec;
  // The handler present at the start is kept for two uses: it is put back at the end, and it is
  // compared with the default further down. The second use needs the test to begin with the
  // default installed.
  const KelSys::MsgHandler original = KelSys::SetMsgHandler({&RecordA, &rec});
  ASSERT_NE(original.fn, nullptr);
  const KelSys::MsgHandler wasA = KelSys::SetMsgHandler({&RecordB, &rec});
  EXPECT_EQ(wasA.fn, &RecordA);
  EXPECT_EQ(wasA.user, &rec);
  KelSys::DispatchMsg({KelSys::MsgSeverity::Error, "", "", "", 0, "one"});
  // Putting the saved pair back makes the first handler active again with its own user pointer, so
  // "two" is recorded with "A:".
  const KelSys::MsgHandler wasB = KelSys::SetMsgHandler(wasA);
  EXPECT_EQ(wasB.fn, &RecordB);
  KelSys::DispatchMsg({KelSys::MsgSeverity::Error, "", "", "", 0, "two"});
  EXPECT_EQ(rec.seen, (std::vector<std::string>{"B:one", "A:two"}));

  // A null handler brings the default back, which writes the formatted line.
  KelSys::SetMsgHandler({});
  EXPECT_EQ(KelSys::GetMsgHandler().fn, original.fn);
  ::testing::internal::CaptureStderr();
  KelSys::DispatchMsg({KelSys::MsgSeverity::Warning, "TLK", "src", "f.vbd", 3, "careful\n"});
  // The text already ends in a newline, and only one is written. With a file name present, the
  // tool and the source are left out of the line.
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "f.vbd:3: warning: careful\n");
  // The handler belongs to the whole process; leaving another one in place would redirect the
  // messages of later tests.
  KelSys::SetMsgHandler(original);
}

// Pairs a record with the one line it must become, written without a newline.
struct FormatCase {
  KelSys::MsgRecord rec;
  const char* expected;
};
void PrintTo(const FormatCase& c, std::ostream* os) { *os << '"' << c.expected << '"'; }

class MsgFormat : public ::testing::TestWithParam<FormatCase> {};

TEST_P(MsgFormat, FormatsOneLine) {
  EXPECT_EQ(Str(KelSys::FormatMsg(GetParam().rec)), GetParam().expected);
}

// A record with a file starts with that file, and the line number follows only if it isn't 0.
// Without a file the severity comes first, then the tool in brackets and the source if they are
// given. A newline at the end of the text is dropped.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    MsgFormat,
    ::testing::Values(
        FormatCase{{KelSys::MsgSeverity::Error, "", "BaseParser", "b.vbd", 12, "Bad line\n"},
                   "b.vbd:12: error: Bad line"},
        FormatCase{{KelSys::MsgSeverity::Warning, "", "", "b.vbd", 2, "w"}, "b.vbd:2: warning: w"},
        FormatCase{{KelSys::MsgSeverity::Error, "", "", "b.vbd", 0, "cannot open"},
                   "b.vbd: error: cannot open"},
        FormatCase{{KelSys::MsgSeverity::Error, "TLK", "KelBoard_BdCore", "", 0, "text\n"},
                   "error: [TLK] KelBoard_BdCore: text"},
        FormatCase{{KelSys::MsgSeverity::Warning, "TLK", "KelBoard_BdSearchPath", "", 0, "w"},
                   "warning: [TLK] KelBoard_BdSearchPath: w"},
        FormatCase{{KelSys::MsgSeverity::Error, "", "", "", 0, "bare"}, "error: bare"}));

// A message object fixes tool and source once, and its issue calls format their text in printf
// style. The capture is created first so that both messages land in it.
TEST(Msg, MessageObjectCarriesToolAndSource) {
  KelTest::MsgCapture cap;
  const KelSys::MsgManData msg =
      KelSys::MsgManData::createObject("TLK", "KelBoard_BdCore", __LINE__, "1.0");
  EXPECT_EQ(Str(msg.GetTool()), "TLK");
  EXPECT_EQ(Str(msg.GetSource()), "KelBoard_BdCore");
  msg.issueError("Errors while parsing VBD file %s\n", "/r/b.vbd");
  msg.issueWarning("%d left", 2);
  ASSERT_EQ(cap.All().size(), 2u);
  const KelTest::Msg& e = cap.All()[0];
  EXPECT_EQ(e.severity, KelSys::MsgSeverity::Error);
  EXPECT_EQ(e.tool, "TLK");
  EXPECT_EQ(e.source, "KelBoard_BdCore");
  // Messages sent through such an object have no place in an input file. The line given at
  // creation is not reported as one, so the record's line stays 0.
  EXPECT_EQ(e.file, "");
  EXPECT_EQ(e.line, 0u);
  // The record keeps the closing newline of the text, because removing it is left to the
  // formatting step.
  EXPECT_EQ(e.text, "Errors while parsing VBD file /r/b.vbd\n");
  EXPECT_EQ(cap.All()[1].severity, KelSys::MsgSeverity::Warning);
  EXPECT_EQ(cap.All()[1].text, "2 left");
}

// ---------------------------------------------------------------- BaseParser

// Resets the reader state that the helpers count into.
class BaseParserTest : public ::testing::Test {
protected:
  // The counters are static and keep their values from test to test. The line is set to 7 so that
  // an error stamped with the current line can be told from one with a default of 0.
  void SetUp() override {
    BaseParser::s_numerr = 0;
    BaseParser::s_lineno = 7;
  }
  KelTest::MsgCapture cap;
};

// The scan starts at from, and first says whether this is the first pair of the line. The field
// restStart is where the next call should continue; name and value are expected only where ok is
// true.
struct NameValueCase {
  const char* line;
  bool first;
  std::size_t from;
  bool ok;
  const char* name;
  const char* value;
  std::size_t restStart;
  std::vector<std::string> errors;  // texts, in order
};
void PrintTo(const NameValueCase& c, std::ostream* os) { *os << '"' << c.line << '"'; }

class GetNameValue : public BaseParserTest, public ::testing::WithParamInterface<NameValueCase> {};

// Checks the outcome of one call completely: the result, the pair, the place to continue, and the
// messages with their severity, line and count.
TEST_P(GetNameValue, ReadsOnePair) {
  const NameValueCase& c = GetParam();
  const StringBase line(c.line);
  // The value 999 lies beyond every line in the table, so a call that leaves the rest unset is
  // noticed, also when it returns false.
  RangeXX rest{999, 999};
  StringBase name("old"), value("old");
  const bool ok = BaseParser::GetNameValue(
      c.first, line, RangeXX{c.from, line.GetLength()}, "PARAMETER", rest, name, value, ',');
  EXPECT_EQ(ok, c.ok);
  if (c.ok) {
    EXPECT_EQ(Str(name), c.name);
    EXPECT_EQ(Str(value), c.value);
  }
  EXPECT_EQ(rest.start, c.restStart);
  std::vector<std::string> texts;
  for (const KelTest::Msg& m : cap.All()) {
    EXPECT_EQ(m.severity, KelSys::MsgSeverity::Error);
    EXPECT_EQ(m.line, 7u);
    texts.push_back(m.text);
  }
  EXPECT_EQ(texts, c.errors);
  // Each reported error must raise the counter by exactly one.
  EXPECT_EQ(BaseParser::s_numerr, static_cast<int>(c.errors.size()));
}

// Shared by the rows that expect this error. If the faulty piece holds any text, the message goes
// on to quote it; for a blank piece it ends here.
const char* const kNoPair = "Syntax error in PARAMETER. Expecting name = value";

// In the first row the comma is at index 14, so the rest starts at 15. Commas inside nested
// parentheses don't end a value, which puts the rest of the RANGE row at 22. A piece without a
// pair still moves the rest past its comma: "NOEQ " ends at 5 and the next starts at 6. A blank
// piece is an error only when first is true. With a start beyond the text, 40 for 5 characters,
// the rest is the end of the text.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    GetNameValue,
    ::testing::Values(
        NameValueCase{"C_BASE = 0x100, IO_IS = x", true, 0, true, "C_BASE", "0x100", 15, {}},
        NameValueCase{"C_BASE = 0x100, IO_IS = x", false, 15, true, "IO_IS", "x", 25, {}},
        NameValueCase{
            "RANGE = (0x0, (1,2)) , X = y", true, 0, true, "RANGE", "(0x0, (1,2))", 22, {}},
        NameValueCase{"A = x), B = 2", true, 0, true, "A", "x)", 7, {}},  // stray ")"
        NameValueCase{"A =", true, 0, true, "A", "", 3, {}},
        NameValueCase{"A = b = c", true, 0, true, "A", "b = c", 9, {}},
        NameValueCase{"A = 1,   \t ", false, 6, false, "", "", 11, {}},
        NameValueCase{"A = 1,", false, 6, false, "", "", 6, {}},
        NameValueCase{"A = 1", false, 40, false, "", "", 5, {}},
        NameValueCase{
            "NOEQ , b = 1", false, 0, false, "", "", 6, {std::string(kNoPair) + ", found 'NOEQ'"}},
        NameValueCase{
            " = 3, b = 1", true, 0, false, "", "", 5, {std::string(kNoPair) + ", found '= 3'"}},
        NameValueCase{"", true, 0, false, "", "", 0, {kNoPair}},
        NameValueCase{"   ", true, 0, false, "", "", 3, {kNoPair}},
        NameValueCase{"R = (a, (b, c), D = 1",
                      true,
                      0,
                      true,
                      "R",
                      "(a, (b, c), D = 1",
                      21,
                      {"Missing closing parenthesis in PARAMETER; the value runs to the end of "
                       "the line"}}));

// Other separators: a plain one is found past the commas; a parenthesis
// as separator keeps its meaning as a parenthesis first.
TEST_F(BaseParserTest, GetNameValueWithOtherSeparators) {
  // In the first row the ";" at 11 lies inside parentheses, so the one at 15 ends the value and
  // the rest starts at 16. In the second, the ")" at 6 closes the opened one and only the next, at
  // 7, separates. In the third, the "(" opens a group that never closes, so the value runs to the
  // end with one error.
  struct {
    const char* line;
    char sep;
    const char* value;
    std::size_t restStart;
    int errors;
  } const cases[] = {
      {"A = 1, 2 (3; 4); B = 2", ';', "1, 2 (3; 4)", 16, 0},
      {"A = (x)), B", ')', "(x)", 8, 0},
      {"A = x(y", '(', "x(y", 7, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    // The fixture clears the counter once for the test, so each row of this loop must clear it
    // again to see its own errors.
    BaseParser::s_numerr = 0;
    const StringBase line(c.line);
    RangeXX rest{999, 999};
    StringBase name, value;
    EXPECT_TRUE(BaseParser::GetNameValue(
        true, line, RangeXX{0, line.GetLength()}, "PARAMETER", rest, name, value, c.sep));
    EXPECT_EQ(Str(name), "A");
    EXPECT_EQ(Str(value), c.value);
    EXPECT_EQ(rest.start, c.restStart);
    EXPECT_EQ(BaseParser::s_numerr, c.errors);
  }
}

// Walks a line with faulty and blank pieces in the way a caller would, feeding each rest into the
// next call. The line has six pieces, of which two give a pair.
TEST_F(BaseParserTest, GetNameValueAlwaysMovesForward) {
  const StringBase line("a, =b, c = d, , e ,f=(g");
  RangeXX from{0, line.GetLength()};
  std::vector<std::string> pairs;
  int calls = 0;
  bool first = true;
  while (from.start < line.GetLength()) {
    RangeXX rest;
    StringBase name, value;
    if (BaseParser::GetNameValue(first, line, from, "ATTRIBUTE", rest, name, value, ','))
      pairs.push_back(Str(name) + "=" + Str(value));
    // Every call must advance, including one that returns false, because a loop like this has no
    // other way to end. The limit of 20 calls is a second stop.
    ASSERT_GT(rest.start, from.start) << "stuck at " << from.start;
    from = rest;
    // Only the first piece counts as first. This is why the blank piece later in the line is
    // passed over without an error.
    first = false;
    ASSERT_LT(++calls, 20);
  }
  EXPECT_EQ(calls, 6);
  EXPECT_EQ(pairs, (std::vector<std::string>{"c=d", "f=(g"}));
  // "a", "=b", "e" and the unclosed "(" are counted; the blank piece is not.
  EXPECT_EQ(BaseParser::s_numerr, 4);
  ASSERT_EQ(cap.All().size(), 4u);
  EXPECT_EQ(cap.All()[0].text, "Syntax error in ATTRIBUTE. Expecting name = value, found 'a'");
  EXPECT_EQ(cap.All()[1].text, "Syntax error in ATTRIBUTE. Expecting name = value, found '=b'");
}

// Here c is the separator, and rest is what must remain in the text after the cut.
struct WordCase {
  const char* text;
  char c;
  const char* word;
  const char* rest;
};
void PrintTo(const WordCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class GetWordTillChar : public BaseParserTest, public ::testing::WithParamInterface<WordCase> {};

// The call changes its argument: the word and the separator are taken off the front, and what
// follows is left for the next call. A text without the separator is taken whole, and that is no
// error.
TEST_P(GetWordTillChar, CutsTheWordAndTheCharacter) {
  StringBase text(GetParam().text);
  EXPECT_EQ(Str(BaseParser::GetWordTillChar(text, GetParam().c, "PORT")), GetParam().word);
  EXPECT_EQ(Str(text), GetParam().rest);
  EXPECT_TRUE(cap.All().empty());
  EXPECT_EQ(BaseParser::s_numerr, 0);
}

// The word is trimmed at both ends, but the blank after the separator stays in the rest. Only the
// first separator is used, so "a==b" leaves "=b".
INSTANTIATE_TEST_SUITE_P(
    Cases,
    GetWordTillChar,
    ::testing::Values(WordCase{"  CLK = sys_clk, DIR = I", '=', "CLK", " sys_clk, DIR = I"},
                      WordCase{" lonely \t", '=', "lonely", ""},
                      WordCase{"=x", '=', "", "x"},
                      WordCase{"a==b", '=', "a", "=b"},
                      WordCase{"", '=', "", ""}));

// The texts begin with or without a quote; errors is the number of messages expected.
struct QuotedCase {
  const char* text;
  const char* value;
  const char* rest;
  int errors;
};
void PrintTo(const QuotedCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class GetWordSurroundedByChar : public BaseParserTest,
                                public ::testing::WithParamInterface<QuotedCase> {};

// After reading the value the text must begin behind the next separator. The error text is
// searched only for the place passed in by the caller, so its wording may change without breaking
// this test.
TEST_P(GetWordSurroundedByChar, ReadsQuotedOrPlainValue) {
  StringBase text(GetParam().text);
  EXPECT_EQ(Str(BaseParser::GetWordSurroundedByChar(text, '"', ',', "in ALERT")), GetParam().value);
  EXPECT_EQ(Str(text), GetParam().rest);
  EXPECT_EQ(BaseParser::s_numerr, GetParam().errors);
  ASSERT_EQ(cap.All().size(), static_cast<std::size_t>(GetParam().errors));
  if (GetParam().errors) {
    EXPECT_NE(cap.All()[0].text.find("in ALERT"), std::string::npos) << cap.All()[0].text;
    EXPECT_EQ(cap.All()[0].line, 7u);
  }
}

// Between quotes a separator is text and blanks are kept, as in "a, b" and "  padded  ". An
// unquoted value ends at the separator and is trimmed. A quote that never closes takes everything
// up to the end, separators included, trims it and counts one error.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    GetWordSurroundedByChar,
    ::testing::Values(QuotedCase{"  \"a, b\" , next", "a, b", " next", 0},
                      QuotedCase{"\"  padded  \"", "  padded  ", "", 0},
                      QuotedCase{"\"\",x", "", "x", 0},
                      QuotedCase{" plain , next", "plain", " next", 0},
                      QuotedCase{"plain", "plain", "", 0},
                      QuotedCase{"\"never closed, x = 1 ", "never closed, x = 1", "", 1}));

// Cuts at the first mark and leaves out the mark itself. The blank before it stays, so a caller
// that wants none has to trim.
TEST_F(BaseParserTest, GetLineUntilChar) {
  EXPECT_EQ(Str(BaseParser::GetLineUntilChar(StringBase("PORT a = b # note"), '#')), "PORT a = b ");
  EXPECT_EQ(Str(BaseParser::GetLineUntilChar(StringBase("no comment"), '#')), "no comment");
  EXPECT_EQ(Str(BaseParser::GetLineUntilChar(StringBase("#all"), '#')), "");
}

// Cutting a long line word by word from its front: the text moves through
// many compactions of the removed front.
TEST_F(BaseParserTest, CutsAMegabyteLineWordByWord) {
  // Each word takes 3 bytes with its comma, 750000 bytes in all. Moving the remaining text for
  // every cut would make the work grow with the square of the length.
  std::string raw;
  const int kWords = 250000;
  for (int i = 0; i < kWords; ++i)
    raw += "w" + std::to_string(i % 10) + ",";
  StringBase text(raw);
  int words = 0;
  int sevens = 0;
  while (!text.IsEmpty()) {
    const StringBase w = BaseParser::GetWordTillChar(text, ',', "list");
    ++words;
    // The comparison adds 1 when it holds. The digit runs through 0 to 9 evenly, so a tenth of the
    // words are "w7". A count that is off points to words that were cut in the wrong place.
    sevens += w.Compare("w7") == 0;
  }
  EXPECT_EQ(words, kWords);
  EXPECT_EQ(sevens, kWords / 10);
}

// A failed start must leave the parser's shared state as it was, since a caller may be in the
// middle of another file. The counters begin at 5 and 9, where a reset to 0 would show.
TEST_F(BaseParserTest, InitDataOnAMissingFileReportsAndChangesNothing) {
  KelTest::TempDir dir;
  const std::string missing = dir.Path() + "/none.vbd";
  BaseParser::s_numerr = 5;
  BaseParser::s_lineno = 9;
  KelSys::Stream* stream = nullptr;
  // Kept as a std::string, so the later comparison is by content and doesn't depend on the
  // returned pointer.
  const std::string before = BaseParser::GetFileName();
  EXPECT_EQ(BaseParser::InitData(missing.c_str(), stream, nullptr), 1);
  EXPECT_EQ(stream, nullptr);
  // The failure is reported as an error message and through the return value, but it isn't added
  // to the count of parse errors.
  EXPECT_EQ(BaseParser::s_numerr, 5);
  EXPECT_EQ(BaseParser::s_lineno, 9u);
  EXPECT_EQ(BaseParser::GetFileName(), before);
  ASSERT_EQ(cap.Errors(), 1u);
  ASSERT_EQ(cap.All().size(), 1u);
  // Puts the captured fields together into a record, so that the check is on the line a user would
  // read. It must name both the file and the system's reason, whichever fields carry them.
  const std::string line = Str(KelSys::FormatMsg({cap.All()[0].severity,
                                                  cap.All()[0].tool.c_str(),
                                                  cap.All()[0].source.c_str(),
                                                  cap.All()[0].file.c_str(),
                                                  cap.All()[0].line,
                                                  cap.All()[0].text.c_str()}));
  EXPECT_NE(line.find(missing), std::string::npos) << line;
  EXPECT_NE(line.find(std::strerror(ENOENT)), std::string::npos) << line;

  cap.Clear();
  // A directory is refused in the same way as a file that doesn't exist. The capture was cleared
  // before, so the one error counted is from this call.
  EXPECT_EQ(BaseParser::InitData(dir.Path().c_str(), stream, nullptr), 1);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(cap.Errors(), 1u);
  EXPECT_EQ(BaseParser::s_numerr, 5);
}

// A successful start clears both counters and remembers the file name. Nodes and messages are then
// stamped from this state, which outlives the stream: the stream is closed before any of them is
// stamped.
TEST_F(BaseParserTest, InitDataStampsOneSharedFileNameAndCountsErrors) {
  KelTest::TempDir dir;
  const std::string path = dir.Write("b.vbd", "first\nsecond\n");
  BaseParser::s_numerr = 3;
  KelSys::Stream* stream = nullptr;
  ASSERT_EQ(BaseParser::InitData(path.c_str(), stream, nullptr), 0);
  ASSERT_NE(stream, nullptr);
  EXPECT_EQ(BaseParser::s_numerr, 0);
  EXPECT_EQ(BaseParser::s_lineno, 0u);
  EXPECT_STREQ(BaseParser::GetFileName(), path.c_str());
  StringBase line;
  ASSERT_TRUE(stream->readline(line));
  EXPECT_EQ(Str(line), "first");
  KelSys::File::close(stream);

  KelBase::PsfComp a("a"), b("b");
  BaseParser::s_lineno = 4;
  BaseParser::SetFileInfo(&a);
  // The line number is copied into a node when it is stamped. The first node keeps 4 although the
  // parser has moved on to 11.
  BaseParser::s_lineno = 11;
  BaseParser::SetFileInfo(&b);
  // A null node is accepted and ignored.
  BaseParser::SetFileInfo(nullptr);
  EXPECT_EQ(a.GetLineNum(), 4u);
  EXPECT_EQ(b.GetLineNum(), 11u);
  EXPECT_EQ(Str(a.GetFileNameStr()), path);
  ASSERT_NE(a.GetLocInFile().GetSharedFileName(), nullptr);
  // Comparing the pointers, not the texts, shows that both nodes hold the same name object, so
  // many nodes of one file don't each store its path.
  EXPECT_EQ(a.GetLocInFile().GetSharedFileName(), b.GetLocInFile().GetSharedFileName());

  BaseParser::PARSEERR("bad thing");
  BaseParser::PARSEWARN("odd thing");
  // Only the error is counted; the warning is reported but leaves the counter alone. Both carry
  // the current file and line.
  EXPECT_EQ(BaseParser::s_numerr, 1);
  ASSERT_EQ(cap.All().size(), 2u);
  EXPECT_EQ(cap.All()[0].file, path);
  EXPECT_EQ(cap.All()[0].line, 11u);
  EXPECT_EQ(cap.All()[0].text, "bad thing");
  EXPECT_EQ(cap.All()[1].severity, KelSys::MsgSeverity::Warning);
  EXPECT_EQ(cap.Lines(),
            (std::vector<std::string>{"11: error: bad thing", "11: warning: odd thing"}));
}

// -------------------------------------------------------------------- Values

struct ListCase {
  const char* text;
  const char* separators;  // null: the defaults
  std::vector<std::string> items;
  const char* joined;
};
void PrintTo(const ListCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ListStrValItems : public ::testing::TestWithParam<ListCase> {};

// Builds the list from a C text and again from a view of it, and expects the same items from both.
TEST_P(ListStrValItems, CutsTrimsAndDropsEmptyItems) {
  const ListCase& c = GetParam();
  const KelBase::ListStrVal v =
      c.separators ? KelBase::ListStrVal(c.text, c.separators) : KelBase::ListStrVal(c.text);
  EXPECT_EQ(Strs(v.GetItems()), c.items);
  EXPECT_EQ(Str(v.GetValueStr()), c.joined);
  EXPECT_EQ(v.GetValueKind(), KelBase::ValueKind::ListStr);
  // The room made is the room needed, short list or long.
  EXPECT_EQ(v.GetItems().capacity(), c.items.size());
  // From a text of known length, the same items.
  const KelBase::ListStrVal w(std::string_view(c.text), c.separators);
  EXPECT_EQ(Strs(w.GetItems()), c.items);
  EXPECT_EQ(w.GetItems().capacity(), c.items.size());
}

// The default separators include blank, tab and comma, and the joined text uses one blank between
// items. With ":" as the only separator, "SSTL 2" keeps its inner blank and the items are joined
// with ":" again. Runs of separators produce no empty items.
INSTANTIATE_TEST_SUITE_P(
    Cases,
    ListStrValItems,
    ::testing::Values(
        ListCase{"a, b", nullptr, {"a", "b"}, "a b"},
        ListCase{"a,b", nullptr, {"a", "b"}, "a b"},
        ListCase{" \tio0 ,, io1\tio2 , ", nullptr, {"io0", "io1", "io2"}, "io0 io1 io2"},
        ListCase{"", nullptr, {}, ""},
        ListCase{" , ,", nullptr, {}, ""},
        ListCase{
            "LVCMOS33 : LVDS::SSTL 2", ":", {"LVCMOS33", "LVDS", "SSTL 2"}, "LVCMOS33:LVDS:SSTL 2"},
        ListCase{"a, b", ":", {"a, b"}, "a, b"},
        ListCase{"a b c d e f g h i j k l m n o p q r s t",
                 nullptr,
                 {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j",
                  "k", "l", "m", "n", "o", "p", "q", "r", "s", "t"},
                 "a b c d e f g h i j k l m n o p q r s t"}));

TEST(Values, ListsFromATextOfKnownLengthKeepNulBytes) {
  const std::string text("a\0b:c", 5);
  const KelBase::ListStrVal s(std::string_view(text), ":");
  EXPECT_EQ(Strs(s.GetItems()), (std::vector<std::string>{std::string("a\0b", 3), "c"}));
  // The view covers only the first 3 bytes of a longer text. Reading on to the NUL would add a 6
  // to the list.
  KelBase::ListIntVal n(std::string_view("4:5:6", 3), ":");  // "4:5"
  EXPECT_EQ(n.GetItems(), (std::vector<std::int64_t>{4, 5}));
  // The new text is cut by the ":" given at construction. It holds the numbers 7 to 23, which are
  // 17 items.
  n.SetItems("7:8:9:10:11:12:13:14:15:16:17:18:19:20:21:22:23");
  EXPECT_EQ(n.GetItems().size(), 17u);
  EXPECT_EQ(n.GetItems().capacity(), 17u);
  EXPECT_EQ(n.GetItems().back(), 23);
}

// Setting a value discards the previous items instead of adding to them, and a null text leaves
// the list empty.
TEST(Values, SetValueReplacesTheItems) {
  KelBase::ListStrVal v("a b c");
  v.SetValue("x");
  EXPECT_EQ(Strs(v.GetItems()), std::vector<std::string>{"x"});
  v.SetValue(nullptr);
  EXPECT_TRUE(v.GetItems().empty());
  KelBase::ListIntVal n("1 2", " ");
  // The only separator here is the blank, so "5,6" is one item. Number reading stops at the comma
  // and gives 5.
  n.SetValue("5,6");  // its own separators stay: one item
  EXPECT_EQ(n.GetItems(), (std::vector<std::int64_t>{5}));
}

class ListIntValItem : public ::testing::TestWithParam<const char*> {};

// Takes strtoll with base 10 as the reference, so the expected numbers aren't written out a second
// time in the table.
TEST_P(ListIntValItem, ReadsLikeStrtoll) {
  errno = 0;
  const long long expected = std::strtoll(GetParam(), nullptr, 10);
  EXPECT_EQ(KelBase::ListIntVal::ParseItem(GetParam()), static_cast<std::int64_t>(expected));
}

// Reading stops at the first character that doesn't fit, so "12abc" gives 12 and "0x1F" gives 0; a
// text without digits gives 0. Numbers outside the 64-bit range stay at its limit:
// 9223372036854775808 becomes 9223372036854775807. The rows on both sides of each limit catch an
// overflow in the last digit.
INSTANTIATE_TEST_SUITE_P(Cases,
                         ListIntValItem,
                         ::testing::Values("12",
                                           "-7",
                                           "+5",
                                           "007",
                                           "12abc",
                                           "3.9",
                                           "abc",
                                           "-",
                                           "+",
                                           "",
                                           "0x1F",
                                           "--1",
                                           "-0",
                                           "9223372036854775807",
                                           "9223372036854775808",
                                           "99999999999999999999999",
                                           "-9223372036854775808",
                                           "-9223372036854775809",
                                           "-99999999999999999999999",
                                           "922337203685477580 7"));

// The item "0x10" reads as 0 and "17mhz" as 17, the blank item is dropped, and the last is held at
// the maximum. The joined text is made from the numbers, so none of the original spelling returns.
TEST(Values, ListIntValCutsItemsAndJoinsByTheFirstSeparator) {
  const KelBase::ListIntVal v("0x10, -2 ,,17mhz, 99999999999999999999", ",");
  EXPECT_EQ(v.GetItems(),
            (std::vector<std::int64_t>{0, -2, 17, std::numeric_limits<std::int64_t>::max()}));
  EXPECT_EQ(Str(v.GetValueStr()), "0,-2,17,9223372036854775807");
  EXPECT_EQ(v.GetValueKind(), KelBase::ValueKind::ListInt);
  const KelBase::ListIntVal d("1 2\t3,4", nullptr);
  EXPECT_EQ(d.GetItems(), (std::vector<std::int64_t>{1, 2, 3, 4}));
}

// Nodes and values that count their destructions.
struct Tally {
  std::vector<std::string> gone;
};

class CountedNode : public KelBase::BaseNode {
public:
  CountedNode(Tally& t, std::string n) : m_t(t), m_n(std::move(n)) {}
  ~CountedNode() override { m_t.gone.push_back(m_n); }

private:
  Tally& m_t;
  std::string m_n;
};

class CountedVal : public KelBase::StrVal {
public:
  CountedVal(Tally& t, const char* text) : StrVal(text), m_t(t), m_n(text) {}
  ~CountedVal() override { m_t.gone.push_back(m_n); }

private:
  Tally& m_t;
  std::string m_n;
};

class CountedComp : public KelBase::Property {
public:
  CountedComp(Tally& t, const char* name) : Property(name), m_t(t) {}
  // Reading the name here is allowed because a derived destructor's body runs before the base
  // parts, which hold the name, are destroyed.
  ~CountedComp() override { m_t.gone.push_back(std::string(GetName().View())); }

private:
  Tally& m_t;
};

// Adding a node hands it over to the value, which destroys its nodes when it goes away itself.
// Each must appear exactly once in the tally.
TEST(Values, ListBaseNodePtrValOwnsItsNodes) {
  Tally t;
  {
    KelBase::ListBaseNodePtrVal v;
    v.AddBaseNodePtr(new CountedNode(t, "r0"));
    // A null node is not stored; the size of 2 below depends on it.
    v.AddBaseNodePtr(nullptr);
    v.AddBaseNodePtr(new CountedNode(t, "r1"));
    // Sets the text of the value and must leave the nodes alone, as the still empty tally shows.
    v.SetValue("(0:1)");
    EXPECT_EQ(v.GetBaseNodePtrs().size(), 2u);
    EXPECT_EQ(Str(v.GetValueStr()), "(0:1)");
    EXPECT_TRUE(t.gone.empty());
  }
  EXPECT_EQ(t.gone, (std::vector<std::string>{"r0", "r1"}));
}

// Follows a named node through several values and checks at each step who is destroyed and when.
// Everything handed over is created with new and never deleted by the test.
TEST(Values, NamedNodesOwnTheirValueAndSubComponents) {
  Tally t;
  {
    KelBase::Property p("P");
    EXPECT_EQ(p.GetKelValuePtr(), nullptr);
    EXPECT_EQ(Str(p.GetValueStr()), "");
    p.SetValueStr("first");  // no value yet: becomes a StrVal
    ASSERT_NE(p.GetKelValuePtr(), nullptr);
    EXPECT_EQ(p.GetKelValuePtr()->GetValueKind(), KelBase::ValueKind::Str);
    p.SetKelValuePtr(new CountedVal(t, "old"));
    // Setting a new value destroys the one it replaces at once, so "old" is in the tally before
    // the node itself ends.
    p.SetKelValuePtr(new KelBase::ListStrVal("a b"));
    EXPECT_EQ(t.gone, std::vector<std::string>{"old"});
    // An existing value is given the new text instead of being exchanged. It is still a list and
    // cuts "x,y" into two items, which read back as "x y".
    p.SetValueStr("x,y");  // kept value kind, new text
    EXPECT_EQ(p.GetKelValuePtr()->GetValueKind(), KelBase::ValueKind::ListStr);
    EXPECT_EQ(Str(p.GetValueStr()), "x y");
    p.SetKelValuePtr(new CountedVal(t, "last"));
    // The result is the number of sub-components after the addition.
    EXPECT_EQ(p.AddPsfComp(new CountedComp(t, "s1")), 1);
    EXPECT_EQ(p.AddPsfComp(new CountedComp(t, "s2")), 2);
    EXPECT_EQ(p.GetPsfCompSeqRef().size(), 2u);
  }
  // The sub-components are destroyed in the order they were added, and before the value. A change
  // to the order of the members would show here.
  EXPECT_EQ(t.gone, (std::vector<std::string>{"old", "s1", "s2", "last"}));
}

// Adding a node with a tag returns 0 and stores the tag. A null node or a null tag gives -1, and
// the earlier tag stays.
TEST(Nodes, TagsCommentsAndPlaceInFile) {
  KelBase::PsfComp c(" padded ");
  EXPECT_STREQ(c.GetNodeTag(), "");
  EXPECT_EQ(KelBase::BaseNode::AddBaseNode(&c, "Tag"), 0);
  EXPECT_STREQ(c.GetNodeTag(), "Tag");
  EXPECT_EQ(KelBase::BaseNode::AddBaseNode(nullptr, "Tag"), -1);
  EXPECT_EQ(KelBase::BaseNode::AddBaseNode(&c, nullptr), -1);
  EXPECT_STREQ(c.GetNodeTag(), "Tag");
  // The normalised name is trimmed for reading only; the stored name keeps its blanks.
  EXPECT_EQ(Str(c.GetNormalizedName()), "padded");
  EXPECT_EQ(Str(c.GetName()), " padded ");

  EXPECT_EQ(c.GetKelComment(), nullptr);
  c.AddCommentStr("# one");
  c.AddCommentStr("# two");
  // Comments collect in order with a newline between them and none at the end.
  EXPECT_EQ(Str(c.GetCommentStr()), "# one\n# two");

  c.SetFileName(FileName("/r/b.vbd"));
  c.SetLineNum(3);
  EXPECT_EQ(Str(c.GetFileNameStr()), "/r/b.vbd");
  EXPECT_EQ(c.GetLineNum(), 3u);
  // An empty file name drops the shared name object altogether, so a null pointer is the sign of
  // an unknown file.
  c.SetFileName("");
  EXPECT_EQ(Str(c.GetFileNameStr()), "");
  EXPECT_EQ(c.GetLocInFile().GetSharedFileName(), nullptr);
}

TEST(Nodes, NameFromATextOfKnownLengthIsTakenWhole) {
  // The view takes the first 4 bytes, including the NUL, and stops before the comma.
  const KelBase::PsfComp c(std::string_view("io\0x, rest", 4));
  EXPECT_EQ(c.GetName().View(), std::string_view("io\0x", 4));
  // With round brackets this line would declare a function, so braces are used. The default view
  // has a null data pointer and must give an empty name.
  const KelBase::NameValue empty{std::string_view()};
  EXPECT_TRUE(empty.GetName().IsEmpty());
}

// ----------------------------------------------------------------- NodeUtil

TEST(NodeUtil, LookupsTakeTheFirstOrLastOfAName) {
  Tally t;
  KelBase::PropertySeq props{
      new CountedComp(t, "A"), new CountedComp(t, "B"), new CountedComp(t, "A")};
  // The second list holds the same pointers as the first, not copies of the nodes. Neither list
  // owns them, so they are deleted once, through the first, at the end.
  KelBase::PsfCompSeq comps(props.begin(), props.end());
  using KelBase::PropertyUtil;
  using KelBase::PsfCompUtil;
  EXPECT_EQ(PropertyUtil::GetPropertyByName(props, "A", 0), props[0]);
  EXPECT_EQ(PropertyUtil::GetPropertyByName(props, "A", 1), props[2]);
  EXPECT_EQ(PsfCompUtil::GetPsfCompByName(comps, "A", 0), comps[0]);
  EXPECT_EQ(PsfCompUtil::GetPsfCompByName(comps, "A", 1), comps[2]);
  EXPECT_EQ(PsfCompUtil::GetPsfCompByName(comps, "B", 1), comps[1]);
  EXPECT_EQ(PsfCompUtil::GetPsfCompByName(comps, "a", 0), nullptr);  // exact case
  EXPECT_EQ(PsfCompUtil::GetPsfCompByName(comps, "C", 0), nullptr);
  EXPECT_EQ(PsfCompUtil::GetPsfCompByName(comps, nullptr, 0), nullptr);
  EXPECT_EQ(PropertyUtil::GetPropertyByName({}, "A", 0), nullptr);
  for (KelBase::Property* p : props)
    delete p;
}

// The last argument of the delete calls decides whether the node is also destroyed, 1, or only
// taken out of the list, 0. They return 0 when a node was found and -1 otherwise.
TEST(NodeUtil, DeletesUnlinkAndOptionallyDestroy) {
  Tally t;
  KelBase::Property* a1 = new CountedComp(t, "A");
  KelBase::Property* b = new CountedComp(t, "B");
  KelBase::Property* a2 = new CountedComp(t, "A");
  // This node lives on the stack and is in no list. Destroying it would be an error, so the calls
  // with it also show that a node that isn't found is left alone.
  KelBase::Property outsider("X");
  KelBase::PropertySeq props{a1, b, a2};
  using KelBase::PropertyUtil;
  EXPECT_EQ(PropertyUtil::DelPropertyByPtr(props, &outsider, 1), -1);
  EXPECT_EQ(PropertyUtil::DelPropertyByPtr(props, nullptr, 1), -1);
  EXPECT_EQ(props.size(), 3u);
  EXPECT_EQ(PropertyUtil::DelPropertyByPtr(props, b, 0), 0);  // unlinked only
  EXPECT_TRUE(t.gone.empty());
  EXPECT_EQ(props, (KelBase::PropertySeq{a1, a2}));
  // After being taken out without destruction, the node belongs to the test again. The tally is
  // emptied so that this deletion doesn't disturb the counts below.
  delete b;
  t.gone.clear();

  // The first list still holds these two pointers, and they dangle once the calls below destroy
  // the nodes. It must not be followed from here on.
  KelBase::PsfCompSeq comps{a1, a2};
  using KelBase::PsfCompUtil;
  // Of the two nodes named "A" the last is removed, so the first remains in the list.
  EXPECT_EQ(PsfCompUtil::DelPsfCompByName(comps, "A", 1, 1), 0);  // the last A
  EXPECT_EQ(comps, (KelBase::PsfCompSeq{a1}));
  EXPECT_EQ(t.gone.size(), 1u);
  EXPECT_EQ(PsfCompUtil::DelPsfCompByName(comps, "Z", 0, 1), -1);
  EXPECT_EQ(PsfCompUtil::DelPsfCompByName(comps, nullptr, 0, 1), -1);
  EXPECT_EQ(PsfCompUtil::DelPsfCompByPtr(comps, &outsider, 1), -1);
  EXPECT_EQ(PsfCompUtil::DelPsfCompByPtr(comps, a1, 1), 0);
  EXPECT_TRUE(comps.empty());
  EXPECT_EQ(t.gone.size(), 2u);
}

TEST(NodeUtil, AllowedValuesMap) {
  // The table is a flat sequence of names and value lists in turn. The count passed below is the
  // number of such pairs, 3, not the number of strings, 6.
  const char* const table[] = {"IOSTANDARD",
                               "LVCMOS33:LVDS_25 : SSTL",  //
                               "DIR",
                               "I:O:IO",  //
                               "IOSTANDARD",
                               "OTHER"};
  KelBase::AllowedValuesMap map;
  KelBase::PropertyUtil::InitAllowedValuesMap(table, 3, map);
  // Three pairs give two entries because a name that repeats keeps its first list: "OTHER" is not
  // allowed for IOSTANDARD.
  ASSERT_EQ(map.size(), 2u);
  EXPECT_EQ(Strs(map.at(StringBase("IOSTANDARD"))->GetItems()),
            (std::vector<std::string>{"LVCMOS33", "LVDS_25", "SSTL"}));

  // The field ok is the expected answer to whether the value may be used for that name.
  struct Check {
    const char* name;
    const char* value;
    bool ok;
  };
  // A value must equal one whole item with exact case, so "I:O" is refused although it is part of
  // the list's text. A name without an entry is not restricted and accepts anything.
  const Check checks[] = {{"IOSTANDARD", "LVDS_25", true},
                          {"IOSTANDARD", "SSTL", true},
                          {"IOSTANDARD", "lvds_25", false},
                          {"IOSTANDARD", "OTHER", false},
                          {"IOSTANDARD", "", false},
                          {"DIR", "IO", true},
                          {"DIR", "I:O", false},
                          {"SLEW", "anything", true}};
  for (const Check& c : checks)
    EXPECT_EQ(KelBase::PropertyUtil::CheckValueMatch(map, StringBase(c.name), c.value) != 0, c.ok)
        << c.name << " = " << c.value;

  // A second fill keeps what is there and adds the rest.
  const char* const more[] = {"DIR", "X", "SLEW", "FAST:SLOW"};
  KelBase::PropertyUtil::InitAllowedValuesMap(more, 2, map);
  // DIR was already present, so its second list "X" is ignored and "IO" is still allowed. SLEW is
  // new, and from now on it refuses "anything", which it accepted before.
  EXPECT_NE(KelBase::PropertyUtil::CheckValueMatch(map, StringBase("DIR"), "IO"), 0);
  EXPECT_EQ(KelBase::PropertyUtil::CheckValueMatch(map, StringBase("SLEW"), "anything"), 0);
  // The map holds pointers, so it is emptied through this call and not by simply letting it go out
  // of scope.
  KelBase::PropertyUtil::ReleaseAllowedValuesMap(map);
  EXPECT_TRUE(map.empty());
}

// ---------------------------------------------------------------- BaseUtils

TEST(BaseUtils, VersionDirectorySuffix) {
  EXPECT_EQ(Str(BaseUtils::GetVerDir(StringBase(""))), "");
  EXPECT_EQ(Str(BaseUtils::GetVerDir(StringBase("1_00_a"))), "_v1_00_a");
}

struct SplitVerCase {
  const char* dir;
  const char* name;
  const char* version;
};
void PrintTo(const SplitVerCase& c, std::ostream* os) { *os << '"' << c.dir << '"'; }

class SeperateDirAndVer : public ::testing::TestWithParam<SplitVerCase> {};

// Both outputs begin as "stale", so a version left untouched for a name without one is noticed.
// Joining the parts again must give the original text for every row.
TEST_P(SeperateDirAndVer, SplitsAtTheLastVersionMarkAndRoundTrips) {
  StringBase name("stale"), version("stale");
  BaseUtils::SeperateDirAndVer(StringBase(GetParam().dir), name, version);
  EXPECT_EQ(Str(name), GetParam().name);
  EXPECT_EQ(Str(version), GetParam().version);
  EXPECT_EQ(Str(name + BaseUtils::GetVerDir(version)), GetParam().dir);
}

// The mark is "_v" followed by a digit, and the last one counts: "a_v1_v2" splits into "a_v1" and
// "2". In "a_v1_vx" the later "_v" has no digit behind it, so the split is at the earlier one. The
// same rule keeps "my_vhdl" and "board_vb" whole.
INSTANTIATE_TEST_SUITE_P(Cases,
                         SeperateDirAndVer,
                         ::testing::Values(SplitVerCase{"ml505_v1_00_a", "ml505", "1_00_a"},
                                           SplitVerCase{"my_vhdl_v2_1", "my_vhdl", "2_1"},
                                           SplitVerCase{"a_v1_v2", "a_v1", "2"},
                                           SplitVerCase{"a_v1_vx", "a", "1_vx"},
                                           SplitVerCase{"board", "board", ""},
                                           SplitVerCase{"board_v", "board_v", ""},
                                           SplitVerCase{"board_vb", "board_vb", ""},
                                           SplitVerCase{"_v3", "", "3"},
                                           SplitVerCase{"", "", ""}));

// Runs of digits compare as numbers, so version 1_9 comes before 1_10, which plain text order
// would reverse. Elsewhere upper case sorts before lower case, and a name sorts before its own
// longer forms.
TEST(BaseUtils, NaturalOrder) {
  std::vector<StringBase> names{StringBase("abc_v1_10_a"),
                                StringBase("abc_v1_9_a"),
                                StringBase("abc_v2_0_a"),
                                StringBase("abc"),
                                StringBase("abc_v1_9_b"),
                                StringBase("Abc_v1_1_a")};
  std::sort(names.begin(), names.end(), BaseUtils::NaturalLess);
  EXPECT_EQ(Strs(names),
            (std::vector<std::string>{
                "Abc_v1_1_a", "abc", "abc_v1_9_a", "abc_v1_9_b", "abc_v1_10_a", "abc_v2_0_a"}));
  // std::sort requires that no element is less than itself; an ordering that breaks this gives
  // undefined behaviour.
  for (const StringBase& n : names)
    EXPECT_FALSE(BaseUtils::NaturalLess(n, n));
}

// Lists the names of direct subdirectories in natural order. Plain files, links to files and
// dangling links are left out, while a link to a directory counts as one.
TEST(BaseUtils, ListSubDirs) {
  KelTest::TempDir dir;
  dir.MakeDir("abc_v1_10_a");
  dir.MakeDir("abc_v1_9_a");
  dir.MakeDir("abc_v1_2_a/inner");
  dir.Write("abc_v1_1_a", "a plain file");
  const std::string elsewhere = dir.MakeDir("elsewhere/target");
  fs::create_directory_symlink(elsewhere, dir.Path() + "/link_v1");
  fs::create_symlink(dir.Path() + "/abc_v1_1_a", dir.Path() + "/filelink");
  fs::create_symlink(dir.Path() + "/nowhere", dir.Path() + "/dangling");

  // The list begins with an old entry and is used again by each call below, so it must be cleared
  // before it is filled.
  std::vector<StringBase> names{StringBase("stale")};
  ASSERT_TRUE(BaseUtils::ListSubDirs(StringBase(dir.Path().c_str()), names, nullptr));
  EXPECT_EQ(Strs(names),
            (std::vector<std::string>{
                "abc_v1_2_a", "abc_v1_9_a", "abc_v1_10_a", "elsewhere", "link_v1"}));
  ASSERT_TRUE(BaseUtils::ListSubDirs(StringBase((dir.Path() + "/").c_str()), names, "abc_*"));
  EXPECT_EQ(Strs(names), (std::vector<std::string>{"abc_v1_2_a", "abc_v1_9_a", "abc_v1_10_a"}));
  // The pattern has to match the whole name: "abc_v1_2_a" contains "_v1" but doesn't end in it, so
  // only the link remains.
  ASSERT_TRUE(BaseUtils::ListSubDirs(StringBase(dir.Path().c_str()), names, "*_v1"));
  EXPECT_EQ(Strs(names), std::vector<std::string>{"link_v1"});

  names = {StringBase("stale")};
  // A directory that can't be listed gives false and an empty list. A caller that ignores the
  // result then sees no names from an earlier call.
  EXPECT_FALSE(BaseUtils::ListSubDirs(StringBase((dir.Path() + "/none").c_str()), names, nullptr));
  EXPECT_TRUE(names.empty());
  EXPECT_FALSE(
      BaseUtils::ListSubDirs(StringBase((dir.Path() + "/abc_v1_1_a").c_str()), names, nullptr));
}

struct NameMatchCase {
  const char* name;
  const char* dirText;
  bool match;
};
// Streaming a null char pointer is undefined, and one row of the table has a null name.
void PrintTo(const NameMatchCase& c, std::ostream* os) {
  *os << '"' << (c.name ? c.name : "<null>") << '"';
}

class NameMatch : public ::testing::TestWithParam<NameMatchCase> {};

// The name is taken relative to the base unless it is absolute, and both sides are brought to one
// form before they are compared.
TEST_P(NameMatch, ComparesNormalisedPathsRelativeToBase) {
  const FileName base("/r/x/");
  EXPECT_EQ(BaseUtils::NameMatch(GetParam().name, StringBase(GetParam().dirText), base),
            GetParam().match);
}

// With the base /r/x/, "../x/boards" leads back to /r/x/boards. An empty name stands for the base
// itself, while a null name matches nothing. Case counts, and a closing or doubled separator
// doesn't.
INSTANTIATE_TEST_SUITE_P(Cases,
                         NameMatch,
                         ::testing::Values(NameMatchCase{"boards", "/r/x/boards", true},
                                           NameMatchCase{"./boards/", "/r/x/boards", true},
                                           NameMatchCase{"../x/boards", "/r/x/boards/", true},
                                           NameMatchCase{"/r/x/boards", "/r/x//boards", true},
                                           NameMatchCase{"/r/boards", "/r/x/boards", false},
                                           NameMatchCase{"Boards", "/r/x/boards", false},
                                           NameMatchCase{"", "/r/x", true},
                                           NameMatchCase{nullptr, "/r/x", false}));

// The directory the file system reaches, for every form of text; a part that
// does not exist is folded by name below the part that does.
TEST(BaseUtils, CreateResolvedDirFollowsLinksAsFarAsThePathExists) {
  KelTest::TempDir t;
  // The temporary directory may itself be reached through a link. The expected paths are built
  // from its real location, since that is what resolving returns.
  const std::string r = fs::canonical(t.Path()).string();
  t.MakeDir("real/sub");
  t.MakeDir("w");
  t.Write("w/file", "x");
  // The target of a relative link is looked up from the directory that holds the link, so w/L
  // leads to real/sub.
  fs::create_directory_symlink("../real/sub", r + "/w/L");
  const std::string cwd = fs::current_path().string();
  // The rows use relative paths, so the test has to move into w. The working directory belongs to
  // the whole process and is put back at the end.
  fs::current_path(r + "/w");
  struct Case {
    const char* path;
    std::string dir;
  };
  // "L/.." is the parent of the link's target, real, and not w, which folding by name would give.
  // In "L/missing/../gone" only L exists, so the remainder is folded by name below real/sub.
  // Nothing can lie below the plain file in "file/below", so that part is simply appended. A null
  // path gives a directory that can't exist.
  const Case cases[] = {
      {"L/..", r + "/real/"},
      {"L/../", r + "/real/"},
      {"./L", r + "/real/sub/"},
      {"", r + "/w/"},
      {".", r + "/w/"},
      {"..//w/./L/../sub", r + "/real/sub/"},
      {"L/missing/../gone", r + "/real/sub/gone/"},
      {"missing/..", r + "/w/"},
      {"file/below", r + "/w/file/below/"},
      {"/dev/null/unset", "/dev/null/unset/"},
      {nullptr, "/dev/null/unset/"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path ? c.path : "null");
    const FileName dir = BaseUtils::CreateResolvedDir(c.path);
    EXPECT_EQ(Str(dir.GetName()), c.dir);
    EXPECT_EQ(Str(dir.GetBase()), "");
  }
  EXPECT_TRUE(BaseUtils::NameMatch("L/..", StringBase((r + "/real").c_str()), FileName()));
  // The name starts from the base w/L/, which is real/sub, so "../sub" leads back to real/sub. The
  // other text, "L", is taken from the working directory and reaches the same place.
  EXPECT_TRUE(BaseUtils::NameMatch("../sub", StringBase("L"), FileName((r + "/w/L/").c_str())));
  EXPECT_FALSE(BaseUtils::NameMatch("L/..", StringBase((r + "/w").c_str()), FileName()));
  fs::current_path(cwd);
}

// Restores the variable and the process-wide list that the test changes.
class SharedSearchPaths : public ::testing::Test {
protected:
  void SetUp() override {
    // The text is copied because a later setenv may invalidate the pointer from getenv. The
    // optional tells a variable that wasn't set from one that was set to an empty text.
    if (const char* v = std::getenv(BaseUtils::kSharedSearchPathsVar))
      m_saved = v;
  }
  void TearDown() override {
    // A null list removes the one set by a test, so later tests read the variable again.
    BaseUtils::SetListOfSharedSearchPaths(nullptr);
    if (m_saved)
      ::setenv(BaseUtils::kSharedSearchPathsVar, m_saved->c_str(), 1);
    else
      ::unsetenv(BaseUtils::kSharedSearchPathsVar);
  }
  std::optional<std::string> m_saved;
};

// A list set by the program takes precedence over the variable. The variable is read again on each
// call without such a list, as each change to it here is seen at once.
TEST_F(SharedSearchPaths, ComeFromTheVariableOrTheSetList) {
  EXPECT_STREQ(BaseUtils::kSharedSearchPathsVar, "KEL_SHARED_SEARCH_PATHS");
  ::unsetenv(BaseUtils::kSharedSearchPathsVar);
  EXPECT_TRUE(BaseUtils::GetListOfSharedSearchPaths().empty());

  ::setenv(BaseUtils::kSharedSearchPathsVar, ":/a/one::rel/two:", 1);
  // The colons at the start, at the end and doubled in the middle yield no empty entries. Relative
  // entries are returned as they are written.
  EXPECT_EQ(Strs(BaseUtils::GetListOfSharedSearchPaths()),
            (std::vector<std::string>{"/a/one", "rel/two"}));

  const std::vector<StringBase> set{StringBase("/s/1"), StringBase("/s/2")};
  // The variable still holds the two earlier paths at this point, so the result shows that the set
  // list wins over it.
  BaseUtils::SetListOfSharedSearchPaths(&set);
  EXPECT_EQ(Strs(BaseUtils::GetListOfSharedSearchPaths()),
            (std::vector<std::string>{"/s/1", "/s/2"}));
  const std::vector<StringBase> none;
  BaseUtils::SetListOfSharedSearchPaths(&none);
  EXPECT_TRUE(BaseUtils::GetListOfSharedSearchPaths().empty());  // set, even if empty

  BaseUtils::SetListOfSharedSearchPaths(nullptr);
  ::setenv(BaseUtils::kSharedSearchPathsVar, "/only", 1);
  EXPECT_EQ(Strs(BaseUtils::GetListOfSharedSearchPaths()), std::vector<std::string>{"/only"});
}

// The last component always becomes part of the directory, even if it has a dot: "board.d" must
// not be split into a base and an extension.
TEST(BaseUtils, CreateFileNameDirIsWhollyADirectory) {
  const FileName unset = BaseUtils::CreateFileNameDir(nullptr);
  // The path lies below /dev/null, which is a device and not a directory, so nothing can exist
  // there. A null setting thus gives a name that every later file test answers with no.
  EXPECT_EQ(Str(unset.GetFullName()), "/dev/null/unset/");
  EXPECT_FALSE(KelSys::File::isdir(unset.GetFullName()));
  const FileName dotted = BaseUtils::CreateFileNameDir("/opt/tool/board.d");
  EXPECT_EQ(Str(dotted.GetFullName()), "/opt/tool/board.d/");
  EXPECT_EQ(Str(dotted.GetBase()), "");
  EXPECT_EQ(Str(dotted.GetExtension()), "");
  EXPECT_EQ(Str(BaseUtils::CreateFileNameDir("/opt/tool/").GetFullName()), "/opt/tool/");
}

}  // namespace
