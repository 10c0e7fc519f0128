// The formatter: the canonical form of each kind of line, the lines it must
// leave alone, and on every input the three promises: the text read from its
// output gives the same document (line numbers included) and the same reader
// messages, no line is added or removed, and formatting again changes nothing.

#include "DocText.h"
#include "NodeText.h"

#include <BoardGen.h>
#include <KelBoard/VbdFormat.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using KelTest::Strings;

// Binary mode keeps carriage returns as they are, which the line-end checks depend on. A file that
// can't be opened gives an empty text, so a test that needs content has to check for it.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

std::string Format(const std::string& text, std::size_t* changed = nullptr) {
  KelBoard::VbdFormat format;
  // Starts with old content to show that FormatText replaces the output and does not append to it,
  // even when the input is empty.
  std::string out = "stale";
  const std::size_t n = format.FormatText(text, out);
  if (changed)
    *changed = n;
  return out;
}

// Counts line feeds, plus one for a last line without one: "a\nb" gives 2, "a\n" gives 1 and an
// empty text 0.
std::size_t Lines(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) +
         (text.empty() || text.back() == '\n' ? 0 : 1);
}

// The three promises, on any text.
void ExpectSameMeaning(const std::string& text) {
  const std::string out = Format(text);
  const KelTest::Parsed before = KelTest::ParseText(text);
  const KelTest::Parsed after = KelTest::ParseText(out);
  EXPECT_EQ(KelTest::DocText(*after.doc, true), KelTest::DocText(*before.doc, true));
  EXPECT_EQ(after.msgs, before.msgs);
  EXPECT_EQ(after.rc, before.rc);
  EXPECT_EQ(Lines(out), Lines(text));
  // Starts at 1, so the 0 expected below has to come from the second formatting.
  std::size_t changed = 1;
  EXPECT_EQ(Format(out, &changed), out) << "not idempotent";
  EXPECT_EQ(changed, 0u);
}

// `what` labels a failure, `in` goes to the formatter and `out` is the exact text expected back.
// Equal `in` and `out` mean that nothing may be reported as changed.
struct Case {
  const char* what;
  std::string in;
  std::string out;
};

void RunCases(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::size_t changed = 0;
    EXPECT_EQ(Format(c.in, &changed), c.out);
    // Ties the count to the text in both directions: 0 when the output equals the input, and above
    // 0 as soon as a byte differs.
    EXPECT_EQ(changed == 0, c.in == c.out);
    // The exact output alone would not show that a case keeps its meaning, so each input also goes
    // through the reader before and after formatting.
    ExpectSameMeaning(c.in);
  }
}

TEST(Format, CanonicalFormOfEachKindOfLine) {
  // Neighbouring string literals join into one text. Spacing changes around = and after commas,
  // but not within quotes or parentheses, and a tab inside a value stays. Of "C_X = 1,, RANGE =
  // (0:3)," the empty pieces go, while "DIR =" keeps its place because it has a name.
  RunCases({
      {"system attribute", "ATTRIBUTE  BOARD_NAME=tern\n", "ATTRIBUTE BOARD_NAME = tern\n"},
      {"a block: indented statements, pairs with one blank around = and after ,",
       "BEGIN   FPGA\n"
       "\tATTRIBUTE INSTANCE=fpga_0\n"
       "PORT  clk=CLK ,DIR=I,\tCLOCK_FREQ_HZ = (100000000)\n"
       "        PARAMETER C_X =  0x1 , RANGE=(0:31,\t64:127)\n"
       "END\n",
       "BEGIN FPGA\n"
       "  ATTRIBUTE INSTANCE = fpga_0\n"
       "  PORT clk = CLK, DIR = I, CLOCK_FREQ_HZ = (100000000)\n"
       "  PARAMETER C_X = 0x1, RANGE = (0:31,\t64:127)\n"
       "END\n"},
      {"comments: own lines indented like statements, one blank before a trailing one",
       "  # top\nBEGIN FPGA   # the fpga\n# inside\n\tATTRIBUTE INSTANCE = f   # trailing \t\n"
       "END\t# done\n",
       "# top\nBEGIN FPGA # the fpga\n  # inside\n  ATTRIBUTE INSTANCE = f # trailing\n"
       "END # done\n"},
      {"blank lines lose their blanks", "  \t \n\n", "\n\n"},
      {"a value keeps its inner tabs and blanks",
       "ATTRIBUTE BOARD_VENDOR =  Saltmarsh\t  Devices  \n",
       "ATTRIBUTE BOARD_VENDOR = Saltmarsh\t  Devices\n"},
      {"double quotes stay where they are",
       "ATTRIBUTE BOARD_VENDOR =\t\"Saltmarsh Devices\"\nBEGIN FPGA\n"
       "PORT rst = RST,IOSTANDARD= \"LVCMOS33\"  ,INITIALVAL=GND\nEND\n",
       "ATTRIBUTE BOARD_VENDOR = \"Saltmarsh Devices\"\nBEGIN FPGA\n"
       "  PORT rst = RST, IOSTANDARD = \"LVCMOS33\", INITIALVAL = GND\nEND\n"},
      {"single quotes keep what they hold; what a system attribute ignores stays",
       "ATTRIBUTE DESC='a,\tb'  ,  ignored\nATTRIBUTE BOARD_VENDOR = Saltmarsh , Ltd.\n",
       "ATTRIBUTE DESC = 'a,\tb', ignored\nATTRIBUTE BOARD_VENDOR = Saltmarsh, Ltd.\n"},
      {"a quoted ALERT",
       "BEGIN IO_ADAPTER\n\tATTRIBUTE ALERT =   'Fit J2, then power up' ,\nEND\n",
       "BEGIN IO_ADAPTER\n  ATTRIBUTE ALERT = 'Fit J2, then power up'\nEND\n"},
      {"empty pieces between commas go, an empty sub-value stays",
       "BEGIN FPGA\n\tPARAMETER C_X = 1,, RANGE = (0:3),\n\tPORT a = A, DIR =\n"
       "\tATTRIBUTE NOTE = n,\nEND\n",
       "BEGIN FPGA\n  PARAMETER C_X = 1, RANGE = (0:3)\n  PORT a = A, DIR =\n"
       "  ATTRIBUTE NOTE = n\nEND\n"},
      {"attribute sub-properties",
       "BEGIN IO_INTERFACE\n\tATTRIBUTE CONNECTOR=J2,POSITION=(LEFT EDGE) , GENDER=F\nEND\n",
       "BEGIN IO_INTERFACE\n  ATTRIBUTE CONNECTOR = J2, POSITION = (LEFT EDGE), GENDER = F\nEND\n"},
      {"a value holding = and a name holding a comma",
       "BEGIN FPGA\n\tATTRIBUTE a,b=c = d\n\tPORT p=x=y\nEND\n",
       "BEGIN FPGA\n  ATTRIBUTE a,b = c = d\n  PORT p = x=y\nEND\n"},
      {"allowed port values, also in parentheses",
       "BEGIN FPGA\n\tPORT irq=IRQ,SIGIS=(INTERRUPT),SENSITIVITY=EDGE_RISING,IO_IS=a[3:0]\nEND\n",
       "BEGIN FPGA\n  PORT irq = IRQ, SIGIS = (INTERRUPT), SENSITIVITY = EDGE_RISING, "
       "IO_IS = a[3:0]\nEND\n"},
  });
}

TEST(Format, LineEndsAndByteOrderMarkStay) {
  // The expected text with the byte order mark is split after \xBF because a hex escape takes in
  // all hex digits that follow, and the A of ATTRIBUTE is one. In the case of the blank last line
  // the tab must stay: without it "BEGIN FPGA\n\t" would drop from two lines to one.
  RunCases({
      {"CRLF",
       "BEGIN FPGA\r\n\tATTRIBUTE INSTANCE=f\r\nEND\r\n",
       "BEGIN FPGA\r\n  ATTRIBUTE INSTANCE = f\r\nEND\r\n"},
      {"mixed line ends and no line end at the end",
       "ATTRIBUTE A=1\nATTRIBUTE B=2\r\nATTRIBUTE C=3",
       "ATTRIBUTE A = 1\nATTRIBUTE B = 2\r\nATTRIBUTE C = 3"},
      {"a carriage return ending the last line", "ATTRIBUTE A=1\r", "ATTRIBUTE A = 1\r"},
      {"a byte order mark",
       "\xEF\xBB\xBF  ATTRIBUTE A=1\n",
       "\xEF\xBB\xBF"
       "ATTRIBUTE A = 1\n"},
      {"only a byte order mark", "\xEF\xBB\xBF", "\xEF\xBB\xBF"},
      {"a blank last line without a line end stays a line", "BEGIN FPGA\n\t", "BEGIN FPGA\n\t"},
      {"nothing", "", ""},
  });
}

// Each line here is reported by the reader, or one that fmt cannot be sure
// of: it stays byte for byte, and so do its messages.
TEST(Format, LinesTheReaderReportsOrFmtIsUnsureOfStay) {
  // Tried outside any block. The entry with a NUL gives its length, 17, because a plain literal
  // would be cut at the NUL and lose the byte under test.
  const std::vector<std::string> outside = {
      "ATTRIBUTE  =  x",
      "ATTRIBUTE B  =",
      "ATTRIBUTE  B",
      "attribute X=1",
      "PARAMETER  X=1",
      "ATTRIBUTE DESC =  'never closed, x",
      "END  ",
      "ATTRIBUTEX = 1",
      "ATTRIBUTE  A =\f1",
      std::string("ATTRIBUTE  A = 1\0", 17),
      "ATTRIBUTE  A = a\rb",
  };
  // Tried inside an open block. Most begin with a tab and hold doubled blanks, so even a change of
  // indentation alone would be noticed.
  const std::vector<std::string> inside = {
      "\tPARAMTER X=1",
      "\tPARAMETER  C =",
      "\tPARAMETER  =  1",
      "\tPARAMETER",
      "\tPARAMETER  C=1,  MEMORY_TYPE = SRAM",
      "\tPARAMETER  C=1,  RANGE = (1, 2",
      "\tPARAMETER  C=1,  LONELY",
      "\tPORT  p =",
      "\tPORT",
      "\tPORT  p=P,  SIGIS=IRQ",
      "\tPORT  p = P,  IO_IS = a<3:0>",
      "\tPORT  p = P,  DIR = (O",
      "\tPORTS  = x",
      "\tATTRIBUTE  ALERT = a,  b = c",
      "\tATTRIBUTE  ALERT = 'a', b = c",
      "\tATTRIBUTE  ALERT = 'never closed",
      "\tATTRIBUTE  =  J2",
      "\tATTRIBUTE  CONNECTOR",
      "\tATTRIBUTE  CONNECTOR = J2,  LEFT EDGE",
      "\tATTRIBUTEX = 1",
      "\tBEGIN  FPGA",
      "\tEND  now",
      "\tENDING",
  };
  for (const std::string& line : outside) {
    SCOPED_TRACE(line);
    // The lines around it are already in canonical form, so the whole output must equal the input.
    // They also show that the odd line does not disturb its neighbours.
    const std::string text = "ATTRIBUTE A = 1\n" + line + "\nATTRIBUTE B = 2\n";
    EXPECT_EQ(Format(text), text);
    ExpectSameMeaning(text);
  }
  // These open a block all the same.
  for (const char* line : {"BEGIN  IO_BRIDGE", "BEGIN", "BEGINS  FPGA", "BEGIN \"FPGA"}) {
    SCOPED_TRACE(line);
    const std::string text = std::string(line) + "\nATTRIBUTE A=1\nEND\n";
    // The first line stays as it is, but the next is indented by two blanks, which happens only if
    // the formatter counts the block as open.
    EXPECT_EQ(Format(text), std::string(line) + "\n  ATTRIBUTE A = 1\nEND\n");
    ExpectSameMeaning(text);
  }
  for (const std::string& line : inside) {
    SCOPED_TRACE(line);
    // The block is canonical apart from the line under test, and its END must still close it at
    // the left edge.
    const std::string text = "BEGIN FPGA\n  ATTRIBUTE INSTANCE = f\n" + line + "\nEND\n";
    const std::string out = Format(text);
    EXPECT_EQ(out, text);
    ExpectSameMeaning(text);
  }
}

// Indentation shows the state: two blanks within a block, none outside. The NUL is built with
// std::string(1, '\0') because a literal beginning with it would convert to an empty string.
TEST(Format, TheBlockStateFollowsTheReaderOverKeptLines) {
  // The BEGIN behind a NUL byte opens a block although fmt keeps the line.
  RunCases({{"a kept BEGIN still opens a block",
             std::string(1, '\0') + "BEGIN FPGA\nATTRIBUTE INSTANCE=f\nEND\n",
             std::string(1, '\0') + "BEGIN FPGA\n  ATTRIBUTE INSTANCE = f\nEND\n"},
            {"an END with no block open closes nothing",
             "END\nATTRIBUTE A=1\n",
             "END\nATTRIBUTE A = 1\n"},
            {"a file that ends inside a block",
             "BEGIN FPGA\n\tATTRIBUTE INSTANCE=f",
             "BEGIN FPGA\n  ATTRIBUTE INSTANCE = f"}});
}

TEST(Format, FaultySampleKeepsEveryReportedLine) {
  const std::string path = std::string(KEL_SOURCE_DIR) + "/examples/faulty/faulty_board.vbd";
  const std::string text = Slurp(path);
  // Stops at once if the sample could not be read, since an empty text would pass the later
  // comparisons without testing anything.
  ASSERT_FALSE(text.empty());
  const KelTest::Parsed parsed = KelTest::ParseText(text);
  // Makes sure that the sample still draws a good number of messages, so the loop below has lines
  // to compare.
  ASSERT_GT(parsed.raw.size(), 10u);
  const std::string out = Format(text);
  std::istringstream a(text);
  std::istringstream b(out);
  std::vector<std::string> in;
  std::vector<std::string> formatted;
  for (std::string l; std::getline(a, l);)
    in.push_back(l);
  for (std::string l; std::getline(b, l);)
    formatted.push_back(l);
  // The lines are compared by position, which makes sense only if none was added or removed.
  ASSERT_EQ(formatted.size(), in.size());
  const unsigned last = static_cast<unsigned>(in.size());
  for (const KelTest::Msg& m : parsed.raw) {
    // The missing END is reported at the last line, which is not itself at fault.
    if (m.line == last)
      continue;
    // Message lines count from 1 and the vector from 0. at() throws on a number outside the text,
    // where plain indexing would read past the end.
    EXPECT_EQ(formatted.at(m.line - 1), in.at(m.line - 1)) << m.line << ": " << m.text;
  }
  ExpectSameMeaning(text);
}

TEST(Format, TheReferencePageShowsWhatFmtMakesOfItsExample) {
  const std::string page = Slurp(std::string(KEL_SOURCE_DIR) + "/docs/board-files.md");
  // The sentence on the page is the anchor for both code blocks, so rewording it there makes this
  // test fail at the next line.
  const std::size_t said = page.find("\n`kelboard fmt` makes of it:\n");
  ASSERT_NE(said, std::string::npos);
  // Searches backwards from the sentence for the nearest vbd block. The 7 skips the opening fence
  // with its line end, as the 8 below does for the longer "text" fence.
  const std::size_t in = page.rfind("```vbd\n", said) + 7;
  const std::size_t out = page.find("```text\n", said) + 8;
  // Each block runs up to its closing fence, and the two must match byte for byte, final line end
  // included.
  EXPECT_EQ(Format(page.substr(in, page.find("```", in) - in)),
            page.substr(out, page.find("```", out) - out));
}

// Every file at hand: the samples, the fuzz seeds, the examples of the
// authors' reference and generated boards.
TEST(Format, SameMeaningOnEveryFileAtHand) {
  std::vector<std::string> files;
  for (const char* dir : {"/examples", "/fuzz/corpus/fuzz_parse"}) {
    for (const auto& e : fs::recursive_directory_iterator(std::string(KEL_SOURCE_DIR) + dir)) {
      // Under examples just the .vbd files count. The seed directory is taken whole, whatever the
      // file extensions.
      if (e.is_regular_file() &&
          (e.path().extension() == ".vbd" || std::string(dir) != "/examples"))
        files.push_back(e.path().string());
    }
  }
  // A lower limit, so that a moved or emptied directory fails here and does not leave the loop
  // with nothing to do.
  ASSERT_GE(files.size(), 20u);
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    ExpectSameMeaning(Slurp(file));
  }

  const std::string page = Slurp(std::string(KEL_SOURCE_DIR) + "/docs/board-files.md");
  std::size_t examples = 0;
  // Walks from one vbd fence to the next. Starting one past the last hit keeps the search from
  // finding the same fence again.
  for (std::size_t at = page.find("```vbd\n"); at != std::string::npos;
       at = page.find("```vbd\n", at + 1)) {
    const std::size_t from = at + 7;
    SCOPED_TRACE("docs/board-files.md example at byte " + std::to_string(at));
    ExpectSameMeaning(page.substr(from, page.find("```", from) - from));
    ++examples;
  }
  // Guards against a change in how the page marks its examples, which would otherwise let the loop
  // pass without running.
  EXPECT_GE(examples, 20u);

  KelTest::TempDir dir;
  // Fixed seeds, so a failing board can be generated again from the number in the trace.
  for (std::uint64_t seed : {1, 2, 3}) {
    SCOPED_TRACE("generated board, seed " + std::to_string(seed));
    const std::string path = dir.Path() + "/gen.vbd";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    kelbench::WriteBoard(f, {3, 48, 0, seed, "gen"});
    // Closing writes out what is still buffered, so it has to come before the file is read back.
    std::fclose(f);
    const std::string text = Slurp(path);
    std::size_t changed = 0;
    // Just the count is wanted here. It shows that the generated board was not canonical already,
    // so the check after it tests real changes.
    Format(text, &changed);
    EXPECT_GT(changed, 0u) << "the generator indents with tabs";
    ExpectSameMeaning(text);
  }
}

}  // namespace
