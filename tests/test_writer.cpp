// The document writer: what it writes reads back into an equal document (the
// samples, generated boards, small documents), its layout, the quotes and
// parentheses it adds, and what it refuses, naming the node.

#include "DocText.h"
#include "NodeText.h"

#include <BoardGen.h>
#include <KelBase/Value.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelBoard/VbdFormat.h>
#include <KelBoard/VbdWriter.h>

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
using KelBase::ListBaseNodePtrVal;
using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelBoard::Vbd;
using KelBoard::VbdBlock;
using KelBoard::VbdWriter;

const std::string kExamples = std::string(KEL_SOURCE_DIR) + "/examples";

// Searches all of examples/, so unlike the search-path test it also returns the faulty board;
// callers must expect a file that does not read clean.
std::vector<std::string> SampleFiles() {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kExamples)) {
    if (e.is_regular_file() && e.path().extension() == ".vbd")
      files.push_back(e.path().string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// Writes `doc`, reads the text back and expects the same document; the text
// is returned. Writing what was read back gives the same text (comments are
// not read), and the text is already in the formatter's canonical form.
std::string ExpectRoundTrip(const Vbd& doc, bool comments = false) {
  // The checks in here are EXPECTs, so a failure is recorded and the text is still returned;
  // callers can go on to compare it.
  VbdWriter writer;
  std::string text;
  EXPECT_TRUE(writer.WriteString(doc, text)) << writer.GetError();
  // Success must also leave the error state empty: an empty string, not null, and no node.
  EXPECT_STREQ(writer.GetError(), "");
  EXPECT_EQ(writer.GetErrorNode(), nullptr);
  const KelTest::Parsed back = KelTest::ParseText(text);
  EXPECT_EQ(KelTest::DocText(*back.doc, false), KelTest::DocText(doc, false)) << text;
  // The same writer is used a second time, so anything left over from the first call could show up
  // in this text.
  std::string again;
  EXPECT_TRUE(writer.WriteString(*back.doc, again)) << writer.GetError();
  // Comments are lost on reading, so a document that has them gives a shorter second text; the
  // caller says so through the flag.
  if (!comments) {
    EXPECT_EQ(again, text);
  }
  KelBoard::VbdFormat format;
  std::string formatted;
  // The format check runs on the first text, which still has its comments, so their layout is
  // covered too.
  EXPECT_EQ(format.FormatText(text, formatted), 0u) << text;
  return text;
}

// A small board that uses every kind of value the writer must get right.
const char* const kWren =
    "ATTRIBUTE BOARD_NAME = wren\n"
    "ATTRIBUTE DESC = Wren board\n"
    "BEGIN IO_INTERFACE\n"
    "  ATTRIBUTE INSTANCE = uart_0\n"
    "  ATTRIBUTE IOTYPE = VRD_UART_V1\n"
    "  ATTRIBUTE CONNECTOR = J2, POSITION = LEFT\n"
    "  ATTRIBUTE EXCLUDE_IO_IF = leds\tbuttons\n"
    "  PARAMETER C_BAUD = 115200, RANGE = (9600:115200, 8), MEMORY_TYPE = FLASH\n"
    "  PORT tx = TXD, DIR = O, RANGE = (0:3), CLOCK_FREQ_HZ = (100:200), "
    "UCF_NET_STRING = (P1, P2), IO_IS = tx[3:0]\n"
    "END\n"
    "BEGIN FPGA\n"
    "  ATTRIBUTE INSTANCE = fpga_0\n"
    "END\n";

// Gives the tests short access to the nodes of kWren, by position in the text. sys(0) is
// BOARD_NAME and sys(1) is DESC; block(0) is uart_0 and block(1) is fpga_0. Below param(), sub 0
// is RANGE and 1 is MEMORY_TYPE; below port(), 0 is DIR, 1 RANGE, 2 CLOCK_FREQ_HZ, 3
// UCF_NET_STRING and 4 IO_IS. Reordering or adding lines in kWren shifts these indices, and also
// the line numbers that the refusal cases expect.
struct Wren {
  KelTest::Parsed parsed = KelTest::ParseText(kWren);
  Vbd& doc() { return *parsed.doc; }
  // at() throws on a wrong index, which fails the test instead of reading past the list.
  PsfComp* sys(std::size_t i) { return doc().GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE).at(i); }
  VbdBlock* block(std::size_t i) {
    // Gives null for an entry that is not a VbdBlock; both blocks of kWren are one, so the callers
    // use the result directly.
    return dynamic_cast<VbdBlock*>(doc().GetPsfCompSeqRef(Vbd::BLOCK_NODE).at(i));
  }
  // Looks in the first block only, and by the name the node has now: after a SetName the old name
  // no longer finds it.
  Property* attr(const char* name) {
    return block(0)->GetPropertyByName(VbdBlock::ATTRIBUTE_NODE, name);
  }
  Property* param() { return block(0)->GetPropSeqRef(VbdBlock::PARAMETER_NODE).at(0); }
  Property* port() { return block(0)->GetPropSeqRef(VbdBlock::PORT_NODE).at(0); }
  static PsfComp* sub(Property* p, std::size_t i) { return p->GetPsfCompSeqRef().at(i); }
};

TEST(Writer, SamplesReadBackEqualAndClean) {
  const std::vector<std::string> files = SampleFiles();
  // Keeps the test from passing on a folder that has lost its samples.
  ASSERT_GE(files.size(), 6u);
  std::size_t written = 0;
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    KelTest::MsgCapture cap;
    Vbd doc;
    // Parse is called directly, not through a round trip, because the number of errors decides
    // whether the sample takes part.
    const int errors = KelBoard::ParseVbd::Parse(file.c_str(), &doc);
    if (errors > 0)
      continue;  // the faulty sample; its refusal is a case below
    const std::string text = ExpectRoundTrip(doc);
    // ExpectRoundTrip compares documents, not messages, so the text is read once more here to see
    // that the reader has nothing to say about it.
    const KelTest::Parsed back = KelTest::ParseText(text);
    EXPECT_EQ(back.msgs, KelTest::Strings{}) << "a clean board is written clean";
    ++written;
  }
  // Exactly one sample may be skipped. If another board began to read with errors, the continue
  // above would pass over it in silence, and this count would then fall short.
  EXPECT_EQ(written, files.size() - 1);
}

TEST(Writer, GeneratedBoardsReadBackEqual) {
  KelTest::TempDir dir;
  struct Gen {
    const char* what;
    std::function<void(std::FILE*)> write;
  };
  // As the labels tell, the first two numbers are the size of the board and the fourth is the
  // seed; the third is 0 in the first case and 24 in the one with many parameters. The wide boards
  // are written twice with the same size argument, once on one line and once on many, so that long
  // lines and long lists are both covered.
  const std::vector<Gen> gens = {
      {"board 4x40 seed 1",
       [](std::FILE* f) {
         kelbench::WriteBoard(f, {4, 40, 0, 1, "gen_a"});
       }},
      {"board 3x64 seed 7, many parameters",
       [](std::FILE* f) {
         kelbench::WriteBoard(f, {3, 64, 24, 7, "gen_b"});
       }},
      {"wide, one line", [](std::FILE* f) { kelbench::WriteWideBoard(f, 64 * 1024, true); }},
      {"wide, many lines", [](std::FILE* f) { kelbench::WriteWideBoard(f, 64 * 1024, false); }},
  };
  for (const Gen& gen : gens) {
    SCOPED_TRACE(gen.what);
    // Every case uses the same path; opening with "wb" empties the file, so nothing of the board
    // before it remains.
    const std::string path = dir.Path() + "/gen.vbd";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    gen.write(f);
    // Must come before Parse: until the stream is closed, part of the board may still be in its
    // buffer and the reader would see a cut-off file.
    std::fclose(f);
    KelTest::MsgCapture cap;
    Vbd doc;
    // A generated board must read without errors, or the round trip would compare only what the
    // reader managed to keep. ASSERT ends the whole test here, not just this case.
    ASSERT_EQ(KelBoard::ParseVbd::Parse(path.c_str(), &doc), 0);
    ASSERT_FALSE(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
    ExpectRoundTrip(doc);
  }
}

TEST(Writer, LayoutCommentsAndTheSpeedEntryLeftOut) {
  Wren w;
  // Comments are added through the nodes because the reader does not keep those in a text. The
  // empty one stands for a blank comment line, which must come out as a bare '#' with no blank
  // after it.
  w.doc().AddCommentStr("Wren board.");
  w.doc().AddCommentStr("");
  w.doc().AddCommentStr("Written by a test.");
  w.block(1)->AddCommentStr("The FPGA.");
  w.port()->AddCommentStr("Serial out.");
  const std::string text = ExpectRoundTrip(w.doc(), true);
  // A blank line follows the opening comment and parts the blocks from what comes before them. A
  // comment goes right above its node, with that node's indent. The tab in kWren between leds and
  // buttons comes out as one blank. uart_0 has a SPEED entry that the reader added at END; it is
  // not written, since reading the text adds it again.
  EXPECT_EQ(text,
            "# Wren board.\n"
            "#\n"
            "# Written by a test.\n"
            "\n"
            "ATTRIBUTE BOARD_NAME = wren\n"
            "ATTRIBUTE DESC = Wren board\n"
            "\n"
            "BEGIN IO_INTERFACE\n"
            "  ATTRIBUTE INSTANCE = uart_0\n"
            "  ATTRIBUTE IOTYPE = VRD_UART_V1\n"
            "  ATTRIBUTE CONNECTOR = J2, POSITION = LEFT\n"
            "  ATTRIBUTE EXCLUDE_IO_IF = leds buttons\n"
            "  PARAMETER C_BAUD = 115200, RANGE = (9600:115200, 8), MEMORY_TYPE = FLASH\n"
            "  # Serial out.\n"
            "  PORT tx = TXD, DIR = O, RANGE = (0:3), CLOCK_FREQ_HZ = (100:200), "
            "UCF_NET_STRING = (P1, P2), IO_IS = tx[3:0]\n"
            "END\n"
            "\n"
            "# The FPGA.\n"
            "BEGIN FPGA\n"
            "  ATTRIBUTE INSTANCE = fpga_0\n"
            "END\n");
}

TEST(Writer, AnEmptyDocumentIsAnEmptyText) {
  Vbd doc;
  // Runs the full round trip, so the empty text must also read back as a document with nothing in
  // it.
  EXPECT_EQ(ExpectRoundTrip(doc), "");
}

// Values that need quotes or parentheses get them, and read back the same.
TEST(Writer, QuotesAndParenthesesWhereTheValueNeedsThem) {
  struct Case {
    const char* what;
    std::function<void(Wren&)> change;
    const char* line;  // the line the text must hold
  };
  auto str = [](const char* text) { return new StrVal(text); };
  // Two ways of protecting a value are covered. A whole DESC or ALERT value goes in single quotes;
  // elsewhere a leading quote is just a character, as in 'wren for BOARD_NAME. Sub-property values
  // go in parentheses, of which the reader takes off one pair: for "x)," the text is x)(,) and
  // without its '(' and last ')' that is "x)," again. A line that ends in '\n' or ',' also pins
  // that nothing more follows the value.
  const std::vector<Case> cases = {
      {"a description with a comma",
       [&](Wren& w) { w.sys(1)->SetKelValuePtr(str("Wren board, rev 2")); },
       "ATTRIBUTE DESC = 'Wren board, rev 2'"},
      {"a description with blanks at its ends",
       [&](Wren& w) { w.sys(1)->SetKelValuePtr(str(" padded ")); },
       "ATTRIBUTE DESC = ' padded '"},
      {"a leading quote elsewhere is a plain character",
       [&](Wren& w) { w.sys(0)->SetKelValuePtr(str("'wren")); },
       "ATTRIBUTE BOARD_NAME = 'wren"},
      {"an empty value",
       [&](Wren& w) { w.sys(0)->SetKelValuePtr(str("")); },
       "ATTRIBUTE BOARD_NAME =\n"},
      {"an ALERT with a comma, before a sub-property",
       [&](Wren& w) {
         // The second lookup must use the new name. POSITION stays below the node, so the closing
         // quote has to come before the comma that starts it.
         w.attr("CONNECTOR")->SetName("ALERT");
         w.attr("ALERT")->SetKelValuePtr(str("Fit J2, then power up"));
       },
       "ATTRIBUTE ALERT = 'Fit J2, then power up', POSITION = LEFT"},
      {"an attribute sub-value with a comma",
       [&](Wren& w) { Wren::sub(w.attr("CONNECTOR"), 0)->SetKelValuePtr(str("LEFT, TOP")); },
       "POSITION = (LEFT, TOP)"},
      {"an empty attribute sub-value",
       [&](Wren& w) { Wren::sub(w.attr("CONNECTOR"), 0)->SetKelValuePtr(str("")); },
       "ATTRIBUTE CONNECTOR = J2, POSITION =\n"},
      {"a port sub-value with blanks at its ends",
       [&](Wren& w) { Wren::sub(w.port(), 0)->SetKelValuePtr(str(" O ")); },
       "DIR = ( O )"},
      {"a port sub-value with parentheses",
       [&](Wren& w) { Wren::sub(w.port(), 0)->SetKelValuePtr(str("a(b)c")); },
       "DIR = (a(b)c)"},
      {"a port sub-value with a comma",
       [&](Wren& w) { Wren::sub(w.port(), 0)->SetKelValuePtr(str("I, O")); },
       "DIR = (I, O)"},
      {"a parameter sub-value in parentheses stays as it is",
       [&](Wren& w) { Wren::sub(w.param(), 1)->SetKelValuePtr(str("(a, b)")); },
       "MEMORY_TYPE = (a, b)"},
      {"an empty range list",
       [&](Wren& w) {
         // A list with no items and an empty text. The parentheses keep it a list in the written
         // line, where MEMORY_TYPE still follows.
         auto* list = new ListBaseNodePtrVal();
         list->SetValue("");
         Wren::sub(w.param(), 0)->SetKelValuePtr(list);
       },
       "RANGE = ()"},
      {"pin names with parentheses are split by blanks",
       [&](Wren& w) { Wren::sub(w.port(), 3)->SetKelValuePtr(new ListStrVal("A1, S)R (0:7, 6")); },
       "UCF_NET_STRING = (A1 S)R (0:7 6)"},
      {"a port sub-value whose parentheses open after a comma",
       [&](Wren& w) { Wren::sub(w.port(), 0)->SetKelValuePtr(str("x),")); },
       "DIR = x)(,)"},
      {"a port sub-property name that leaves a parenthesis open",
       [&](Wren& w) { Wren::sub(w.port(), 0)->SetName("DIR(a"); },
       "DIR(a = O)"},
      {"an attribute sub-property name that leaves a parenthesis open",
       [&](Wren& w) { Wren::sub(w.attr("CONNECTOR"), 0)->SetName("POSITION(x"); },
       "POSITION(x = LEFT)"},
      {"one pin",
       [&](Wren& w) { Wren::sub(w.port(), 3)->SetKelValuePtr(new ListStrVal("P9")); },
       "UCF_NET_STRING = P9,"},
      {"a block without INSTANCE is unnamed",
       [&](Wren& w) {
         // Both steps are needed: a block's name has to agree with its last INSTANCE attribute, so
         // removing the attribute alone would leave a name that the text cannot give.
         w.block(1)->DelProperty(VbdBlock::ATTRIBUTE_NODE, "INSTANCE");
         w.block(1)->SetName("");
       },
       "BEGIN FPGA\nEND\n"},
      {"a BLOCKTYPE the reader does not know",
       [&](Wren& w) {
         // The first attribute of a block that was read is its BLOCKTYPE, taken from the BEGIN
         // line. The FPGA block is used because it has no SPEED entry, which belongs to interface
         // blocks.
         w.block(1)
             ->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE)
             .front()
             ->SetKelValuePtr(str("IO_BRIDGE"));
       },
       "BEGIN IO_BRIDGE\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new board for every case, so a change made by one is not there in the next.
    Wren w;
    c.change(w);
    const std::string text = ExpectRoundTrip(w.doc());
    // The line is searched for anywhere in the text and may span several lines; whether the rest
    // is right is left to the round trip above.
    EXPECT_NE(text.find(c.line), std::string::npos) << text;
  }
}

// What the format cannot hold is refused; the error names the node and why.
TEST(Writer, RefusesWhatTheFormatCannotHold) {
  // `names` must be the start of the error text and `why` may stand anywhere in it, so a case can
  // give as much or as little of the message as matters to it.
  struct Case {
    const char* what;
    std::function<const PsfComp*(Wren&)> change;  // returns the node to refuse
    const char* names;                            // the node as the error names it
    const char* why;
  };
  // Changes the value and hands back the same node, since in these cases the changed node is the
  // one to be refused. A null value is passed through as it is, for the case of a node with no
  // value object.
  auto set = [](PsfComp* node, KelBase::Value* value) {
    node->SetKelValuePtr(value);
    return node;
  };
  // A C string ends at its first NUL, so the case with a NUL byte cannot use this and builds its
  // value from a StringBase with the length 3.
  auto str = [](const char* text) { return new StrVal(text); };
  const std::vector<Case> cases = {
      {"a comment character",
       [&](Wren& w) { return set(w.sys(0), str("wren #2")); },
       "system attribute 'BOARD_NAME' (line 1)",
       "holds '#', which starts a comment"},
      {"a double quote",
       [&](Wren& w) { return set(w.sys(0), str("wren \"2\"")); },
       "system attribute 'BOARD_NAME'",
       "double quote"},
      {"a line end",
       [&](Wren& w) { return set(w.sys(1), str("two\nlines")); },
       "system attribute 'DESC'",
       "holds a line end"},
      {"a NUL byte",
       [&](Wren& w) { return set(w.sys(1), new StrVal(KelSys::StringBase("a\0b", 3))); },
       "system attribute 'DESC'",
       "NUL byte"},
      {"a comma in a value that cannot be quoted",
       [&](Wren& w) { return set(w.sys(0), str("wren, ltd")); },
       "system attribute 'BOARD_NAME'",
       "holds ','"},
      {"a comma in a description that holds a quote",
       [&](Wren& w) { return set(w.sys(1), str("it's, here")); },
       "system attribute 'DESC'",
       "holds a single quote"},
      {"a description that starts with a quote",
       [&](Wren& w) { return set(w.sys(1), str("'quoted")); },
       "system attribute 'DESC'",
       "holds a single quote itself"},
      {"white space at the end",
       [&](Wren& w) { return set(w.sys(0), str("wren ")); },
       "system attribute 'BOARD_NAME'",
       "white space"},
      {"an empty name",
       [&](Wren& w) {
         // Without a name the error has to fall back on the position, counted from 1, so sys(0) is
         // reported as system attribute 1.
         w.sys(0)->SetName("");
         return w.sys(0);
       },
       "system attribute 1 (line 1)",
       "no name"},
      {"a name with '='",
       [&](Wren& w) {
         // In the text '=' parts the name from the value, so this name would not come back whole.
         // The error gives the port under its changed name and also the block that holds it, each
         // with its line.
         w.port()->SetName("tx=1");
         return w.port();
       },
       "port 'tx=1' (line 9) of block 'uart_0' (line 3)",
       "holds '='"},
      {"a comma in a block attribute",
       [&](Wren& w) { return set(w.attr("IOTYPE"), str("A, B")); },
       "attribute 'IOTYPE' (line 5) of block 'uart_0'",
       "holds ','"},
      {"a parameter value that would end early",
       [&](Wren& w) { return set(w.param(), str("1, 2")); },
       "parameter 'C_BAUD' (line 8)",
       "back as one pair"},
      {"a port sub-value with a parenthesis left open",
       [&](Wren& w) { return set(Wren::sub(w.port(), 0), str("a), (b")); },
       "sub-property 'DIR' (line 9) of port 'tx'",
       "back as one pair"},
      {"parentheses in an attribute sub-value",
       [&](Wren& w) { return set(Wren::sub(w.attr("CONNECTOR"), 0), str("(LEFT)")); },
       "sub-property 'POSITION' (line 6) of attribute 'CONNECTOR'",
       "parenthesis"},
      {"a block renamed away from its INSTANCE",
       [&](Wren& w) {
         // The name of a block is not written by itself; the reader takes it from the last
         // INSTANCE attribute. The text would give uart_0 again and the new name would be lost.
         w.block(0)->SetName("uart_1");
         return w.block(0);
       },
       "block 'uart_1' (line 3)",
       "last INSTANCE attribute, which gives 'uart_0'"},
      {"an interface block without its SPEED entry",
       [&](Wren& w) {
         // At END the reader adds SPEED = LOW to this block, so a block without it would come back
         // with one attribute more. The property is gone, so the block is the node to blame.
         w.block(0)->DelProperty(VbdBlock::ATTRIBUTE_NODE, "SPEED");
         return w.block(0);
       },
       "block 'uart_0'",
       "SPEED = LOW, which is not its last attribute"},
      {"a block without BLOCKTYPE",
       [&](Wren& w) {
         // BEGIN is written with the value of BLOCKTYPE; without that attribute there is no word
         // to put after it.
         w.block(1)->DelProperty(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE");
         return w.block(1);
       },
       "block 'fpga_0' (line 11)",
       "BLOCKTYPE"},
      {"a string where the reader makes a list of ranges",
       [&](Wren& w) { return set(Wren::sub(w.param(), 0), str("0:3")); },
       "sub-property 'RANGE' (line 8) of parameter 'C_BAUD'",
       "the reader makes a list of ranges of it"},
      {"a string where the reader makes a list of names",
       [&](Wren& w) {
         // The new name alone causes the refusal. The value is still the string J2, but under a
         // name like this the reader builds a list of names, so another kind of value would come
         // back. The node is looked up again under its new name.
         w.attr("CONNECTOR")->SetName("EXCLUDE_IO_IF_2");
         return w.attr("EXCLUDE_IO_IF_2");
       },
       "attribute 'EXCLUDE_IO_IF_2'",
       "a list of names"},
      {"ranges that are not what the text gives",
       [&](Wren& w) {
         // Only the text of the list is set and no item is added, while reading 0:3 gives a list
         // with the items 0 and 3. Text and items disagree, so the document would not come back
         // the same.
         auto* list = new ListBaseNodePtrVal();
         list->SetValue("0:3");
         return set(Wren::sub(w.port(), 1), list);
       },
       "sub-property 'RANGE' (line 9) of port 'tx'",
       "ranges are not the items"},
      {"a pin name with a blank",
       [&](Wren& w) { return set(Wren::sub(w.port(), 3), new ListStrVal("P1 P2", ":")); },
       "sub-property 'UCF_NET_STRING'",
       "an item of its list is empty or holds a blank"},
      {"no value object",
       [&](Wren& w) { return set(Wren::sub(w.port(), 0), nullptr); },
       "sub-property 'DIR'",
       "it has no value"},
      {"a comment with a carriage return",
       [&](Wren& w) {
         // The value of the parameter is in order; its comment alone makes the writer refuse the
         // node, because a comment has to stay on its line.
         w.param()->AddCommentStr("a\rb");
         return w.param();
       },
       "parameter 'C_BAUD'",
       "comment"},
      {"a system attribute with sub-properties",
       [&](Wren& w) {
         // sys() returns the base type, so the cast is needed to add a sub-property. It is
         // unchecked and relies on system attributes being Property objects.
         static_cast<Property*>(w.sys(0))->AddPsfComp(new PsfComp("X"));
         return w.sys(0);
       },
       "system attribute 'BOARD_NAME'",
       "no sub-properties"},
      {"something else in the block list",
       [&](Wren& w) {
         // A plain PsfComp put where blocks belong. The error still calls it a block, after the
         // list it stands in, and gives the reason that its type is wrong.
         auto* stray = new PsfComp("stray");
         w.doc().AddPsfComp(Vbd::BLOCK_NODE, stray);
         return stray;
       },
       "block 'stray'",
       "not a VbdBlock"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Wren w;
    // Kept as a pointer, since the writer must report this very node and not just one with the
    // same name.
    const PsfComp* refused = c.change(w);
    VbdWriter writer;
    // Filled beforehand to show that a refusal empties the caller's string, so neither old text
    // nor half a document can be mistaken for a result.
    std::string text = "stale";
    EXPECT_FALSE(writer.WriteString(w.doc(), text));
    EXPECT_EQ(text, "");
    EXPECT_EQ(writer.GetErrorNode(), refused);
    const std::string error = writer.GetError();
    // rfind with start position 0 can match only at the very beginning, so this tests for a
    // prefix.
    EXPECT_EQ(error.rfind(c.names, 0), 0u) << error;
    EXPECT_NE(error.find(c.why), std::string::npos) << error;
  }
}

TEST(Writer, BlocksTheReaderClosedWithoutEndAreRefused) {
  // The reader keeps such blocks without SPEED; a written END would add it.
  const KelTest::Parsed p = KelTest::ParseText("BEGIN IO_INTERFACE\n"
                                               "  ATTRIBUTE INSTANCE = a\n"
                                               "BEGIN IO_INTERFACE\n"
                                               "  ATTRIBUTE INSTANCE = b\n"
                                               "END\n");
  VbdWriter writer;
  std::string text;
  EXPECT_FALSE(writer.WriteString(*p.doc, text));
  // The first block is the one cut short by the second BEGIN. The second block has its END, so it
  // is not the one to be named.
  EXPECT_EQ(writer.GetErrorNode(), p.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE).front());
}

TEST(Writer, WriteFileWritesTheTextOrSaysWhy) {
  KelTest::TempDir dir;
  Wren w;
  VbdWriter writer;
  const std::string path = dir.Path() + "/wren.vbd";
  ASSERT_TRUE(writer.WriteFile(w.doc(), path.c_str())) << writer.GetError();
  // Opened in binary so that the bytes are compared as they are on disk, without any change of
  // line ends.
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  std::string expected;
  ASSERT_TRUE(writer.WriteString(w.doc(), expected));
  EXPECT_EQ(text.str(), expected);

  // The writer is expected to fail here and not to create the missing directories.
  const std::string missing = dir.Path() + "/no/such/dir/wren.vbd";
  EXPECT_FALSE(writer.WriteFile(w.doc(), missing.c_str()));
  // The document itself is fine, so no node is named; a null node with an error text means that
  // the file was the trouble.
  EXPECT_EQ(writer.GetErrorNode(), nullptr);
  EXPECT_EQ(std::string(writer.GetError()),
            "cannot write " + missing + ": No such file or directory");

  // A refused document leaves the file alone.
  w.sys(0)->SetKelValuePtr(new StrVal("#"));
  // The path still holds the board written at the start of this test. The document must be checked
  // before the file is opened for writing, or the refusal would leave it cut to nothing; the
  // unchanged size below shows that it was not.
  EXPECT_FALSE(writer.WriteFile(w.doc(), path.c_str()));
  EXPECT_TRUE(fs::exists(path));
  EXPECT_EQ(fs::file_size(path), expected.size());
}

}  // namespace
