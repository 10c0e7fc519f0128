// The reader's driver: line preparation, block framing, BLOCKTYPE and SPEED,
// keyword dispatch, the result, and the place recorded in every node.

#include "NodeText.h"

#include <KelBase/Value.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using KelBase::Property;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelBase::ValueKind;
using KelBoard::BdParam;
using KelBoard::BdPin;
using KelBoard::ParseVbd;
using KelBoard::Vbd;
using KelBoard::VbdBlock;
using KelTest::Str;
using KelTest::Strings;

// name=value, where value is the StrVal text ("?" for any other kind).
std::string NameValue(const PsfComp* c) {
  // The cast also gives null for a null pointer, so a node without a value prints as "?" too.
  const auto* v = dynamic_cast<const StrVal*>(c->GetKelValuePtr());
  return Str(c->GetName()) + "=" + (v ? Str(v->GetText()) : std::string("?"));
}

std::string Join(const KelBase::PropertySeq& list) {
  std::string out;
  // The separator goes before each entry but the first, so an empty list gives an empty string and
  // one entry gives no comma.
  for (std::size_t i = 0; i < list.size(); ++i)
    out += (i ? ", " : "") + NameValue(list[i]);
  return out;
}

// "name@line: attributes | P: parameters | Q: ports"; empty lists are left out.
std::string Summary(const PsfComp* comp) {
  // A null pointer or a node of another class fails the cast and gives a text that matches no
  // expected block, so the comparison fails instead of the test crashing.
  const auto* b = dynamic_cast<const VbdBlock*>(comp);
  if (!b)
    return "?not a block";
  std::string out = Str(b->GetName()) + "@" + std::to_string(b->GetLineNum()) + ": " +
                    Join(b->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE));
  if (!b->GetPropSeqRef(VbdBlock::PARAMETER_NODE).empty())
    out += " | P: " + Join(b->GetPropSeqRef(VbdBlock::PARAMETER_NODE));
  if (!b->GetPropSeqRef(VbdBlock::PORT_NODE).empty())
    out += " | Q: " + Join(b->GetPropSeqRef(VbdBlock::PORT_NODE));
  return out;
}

// Everything one reading leaves for a test to check. The document is held through a pointer, so
// moving a Parsed leaves the nodes at their addresses; the type can be moved but not copied.
struct Parsed {
  std::string path;
  int rc = 0;
  std::size_t errors = 0;
  Strings msgs;  // "line: error|warning: text"
  // The same messages as in msgs, with the file name and the severity as separate fields.
  std::vector<KelTest::Msg> raw;
  std::unique_ptr<Vbd> doc = std::make_unique<Vbd>();

  // One Summary() text per block in document order, so a table row can state a whole document as
  // plain strings.
  Strings Blocks() const {
    Strings out;
    for (const PsfComp* b : doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE))
      out.push_back(Summary(b));
    return out;
  }
  // Gives "name=value@line". The line is part of the text, so a wrong place fails a row just as a
  // wrong value does.
  Strings SysAttributes() const {
    Strings out;
    for (const PsfComp* a : doc->GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
      out.push_back(NameValue(a) + "@" + std::to_string(a->GetLineNum()));
    return out;
  }
};

// Despite its name this goes through a file and ParseVbd::Parse, not through ParseVbd::ParseText.
// The capture is made before the read and emptied into the result before it goes; the path is kept
// for comparing the names in messages and nodes.
Parsed ParseText(const std::string& text) {
  KelTest::TempDir dir;
  KelTest::MsgCapture cap;
  Parsed r;
  r.path = dir.Write("board.vbd", text);
  r.rc = ParseVbd::Parse(r.path.c_str(), r.doc.get());
  r.msgs = cap.Lines();
  r.raw = cap.All();
  r.errors = cap.Errors();
  return r;
}

// One table row: the text to read and everything it must produce. An empty list means that nothing
// of that kind may appear, so rows without messages also check for silence.
struct Case {
  std::string text;
  Strings sys;     // system attributes, "name=value@line"
  Strings blocks;  // Summary() of each block
  Strings msgs;
};

// Reads each row on its own and compares all three lists whole, so an extra node or message fails
// as well as a missing one. The row's text is the trace, as the rows have no names.
void RunTable(const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed r = ParseText(c.text);
    EXPECT_EQ(r.SysAttributes(), c.sys);
    EXPECT_EQ(r.Blocks(), c.blocks);
    EXPECT_EQ(r.msgs, c.msgs);
    // The result is the number of errors and leaves warnings out; the document must carry the same
    // number.
    EXPECT_EQ(static_cast<std::size_t>(r.rc), r.errors);
    EXPECT_EQ(r.doc->GetErrorCode(), r.rc);
  }
}

TEST(ReaderLines, Preparation) {
  RunTable({
      {"", {}, {}, {}},
      {"\n   \n\t\n# comment\n\t  # indented comment\n", {}, {}, {}},
      {"ATTRIBUTE A = 1 # the rest is a comment, B = 2", {"A=1@1"}, {}, {}},
      // "#" ends the line even inside quotes.
      {"ATTRIBUTE DESC = 'a # b'",
       {"DESC=a@1"},
       {},
       {"1: error: Missing closing quote (') Error parsing system attribute in VBD file; the "
        "value runs to the end of the line"}},
      // Double quotes are blanks: they neither quote nor protect a comma.
      {"ATTRIBUTE A = \"x y\"\nATTRIBUTE DESC = \"a, b\"", {"A=x y@1", "DESC=a@2"}, {}, {}},
      {"\t \tATTRIBUTE A = 1 \t", {"A=1@1"}, {}, {}},
      {"\t\tBEGIN FPGA\n\t\tPARAMETER P = 1\n\t\tPORT p = c\n\t\tATTRIBUTE INSTANCE = u0\n  END\t",
       {},
       {"u0@1: BLOCKTYPE=FPGA, INSTANCE=u0 | P: P=1 | Q: p=c"},
       {}},
      {"\xEF\xBB\xBF"
       "BEGIN FPGA\nEND",
       {},
       {"@1: BLOCKTYPE=FPGA"},
       {}},
      {"BEGIN FPGA\r\nATTRIBUTE INSTANCE = u0\r\nATTRIBUTE ALERT = 'a, b'\r\nEND\r\n"
       "ATTRIBUTE NOTE = n\r\n",
       {"NOTE=n@5"},
       {"u0@1: BLOCKTYPE=FPGA, INSTANCE=u0, ALERT=a, b"},
       {}},
      {"BEGIN FPGA\nEND # closing comment\nATTRIBUTE A = 1", {"A=1@3"}, {"@1: BLOCKTYPE=FPGA"}, {}},
      // Case matters for keywords.
      {"begin FPGA\nBEGIN FPGA\nport p = c\nend",
       {},
       {"@2: BLOCKTYPE=FPGA"},
       {"1: error: Syntax error. Expecting ATTRIBUTE",
        "3: error: Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT",
        "4: error: Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT",
        "4: error: END missing before end of file. Component begun at line 2 is kept"}},
  });
}

// Most framing errors are reported and reading goes on: an unknown type is kept as written, a
// second BEGIN starts a new block, and text after END still closes the open one. A stray END adds
// nothing to the document.
TEST(ReaderFraming, BeginEndAndTheirErrors) {
  const char* const kBeginInBlock =
      "error: Using BEGIN when previous component has not END. Use END for the previous "
      "instance. Assuming you want to start a new instance";
  const char* const kTypeError =
      "error: Unknown blocktype. BEGIN must be followed with IO_INTERFACE, IO_ADAPTER, or FPGA";
  const char* const kEndAlone = "error: Using END without BEGINNING a component. Line ignored";
  const char* const kEndText = "error: Any thing after keyword END on the same line is ignored";
  // Puts the line in front of a shared message text, in the form MsgCapture::Lines gives: at(3,
  // kEndText) is "3: error: Any thing after ...".
  const auto at = [](int line, const char* text) { return std::to_string(line) + ": " + text; };
  RunTable({
      {"BEGIN IO_ADAPTER\nEND\nBEGIN FPGA\nEND",
       {},
       {"@1: BLOCKTYPE=IO_ADAPTER", "@3: BLOCKTYPE=FPGA"},
       {}},
      {"BEGIN   FPGA   \nEND", {}, {"@1: BLOCKTYPE=FPGA"}, {}},
      {"BEGIN\tFPGA\nEND", {}, {"@1: BLOCKTYPE=FPGA"}, {}},
      {"END", {}, {}, {at(1, kEndAlone)}},
      // The trailing text of a stray END is not reported again.
      {"END of nothing\nATTRIBUTE A = 1", {"A=1@2"}, {}, {at(1, kEndAlone)}},
      {"BEGIN FPGA\nEND\nEND", {}, {"@1: BLOCKTYPE=FPGA"}, {at(3, kEndAlone)}},
      {"BEGIN FPGA\nATTRIBUTE INSTANCE = u0\nEND u0\nATTRIBUTE A = 1",
       {"A=1@4"},
       {"u0@1: BLOCKTYPE=FPGA, INSTANCE=u0"},
       {at(3, kEndText)}},
      // A keyword is a prefix: ENDX closes the block.
      {"BEGIN IO_INTERFACE\nENDX",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE, SPEED=LOW"},
       {at(2, kEndText)}},
      // A second BEGIN closes the open block as it is: no SPEED.
      {"BEGIN IO_INTERFACE\nATTRIBUTE INSTANCE = a\nBEGIN IO_INTERFACE\nATTRIBUTE INSTANCE = "
       "b\nEND",
       {},
       {"a@1: BLOCKTYPE=IO_INTERFACE, INSTANCE=a",
        "b@3: BLOCKTYPE=IO_INTERFACE, INSTANCE=b, SPEED=LOW"},
       {at(3, kBeginInBlock)}},
      {"BEGIN IO_BRIDGE\nEND", {}, {"@1: BLOCKTYPE=IO_BRIDGE"}, {at(1, kTypeError)}},
      {"BEGIN io_interface\nEND", {}, {"@1: BLOCKTYPE=io_interface"}, {at(1, kTypeError)}},
      {"BEGIN\nEND", {}, {"@1: BLOCKTYPE="}, {at(1, kTypeError)}},
      // The whole rest of the line is the type; such a block gets no SPEED.
      {"BEGIN IO_INTERFACE uart\nEND",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE uart"},
       {at(1, kTypeError)}},
      // BEGIN and the character after it are cut, whatever that character is.
      {"BEGINIO_INTERFACE\nEND", {}, {"@1: BLOCKTYPE=O_INTERFACE"}, {at(1, kTypeError)}},
      {"BEGIN FPGA\nFOO = 1\nPARAMTER C = 1\nEND",
       {},
       {"@1: BLOCKTYPE=FPGA"},
       {"2: error: Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT",
        "3: error: Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT"}},
      // A file that ends inside a block keeps it, without SPEED, and says so at the last line.
      {"BEGIN IO_INTERFACE\nATTRIBUTE INSTANCE = a\n\n# trailing comment\n",
       {},
       {"a@1: BLOCKTYPE=IO_INTERFACE, INSTANCE=a"},
       {"4: error: END missing before end of file. Component begun at line 1 is kept"}},
      {"BEGIN FPGA\nBEGIN IO_ADAPTER",
       {},
       {"@1: BLOCKTYPE=FPGA", "@2: BLOCKTYPE=IO_ADAPTER"},
       {at(2, kBeginInBlock),
        "2: error: END missing before end of file. Component begun at line 2 is kept"}},
      // System attributes may stand around blocks and keep file order.
      {"ATTRIBUTE A = 1\nBEGIN FPGA\nEND\nATTRIBUTE B = 2\nBEGIN FPGA\nEND\nATTRIBUTE C = 3",
       {"A=1@1", "B=2@4", "C=3@7"},
       {"@2: BLOCKTYPE=FPGA", "@5: BLOCKTYPE=FPGA"},
       {}},
  });
}

// After the keyword's letters are cut, the rest is the statement: "ATTRIBUTEX = 1" leaves "X = 1"
// and so an attribute X. No blank is needed between the keyword and the name.
TEST(ReaderFraming, KeywordsArePrefixes) {
  RunTable({
      {"ATTRIBUTEX = 1", {"X=1@1"}, {}, {}},
      {"BEGIN FPGA\nPORTX = y\nATTRIBUTEY = 2\nEND", {}, {"@1: BLOCKTYPE=FPGA, Y=2 | Q: X=y"}, {}},
      // Outside a block only ATTRIBUTE is a statement.
      {"PORT p = c\nPARAMETER P = 1",
       {},
       {},
       {"1: error: Syntax error. Expecting ATTRIBUTE",
        "2: error: Syntax error. Expecting ATTRIBUTE"}},
  });
}

// SPEED is added by END, and just for blocks of type IO_INTERFACE. It is HIGH for certain IOTYPE
// values, compared with case, and LOW otherwise, so vrd_ddr_v1 gives LOW where VRD_DDR_V1 gives
// HIGH. FPGA and IO_ADAPTER blocks with the same IOTYPE get none.
TEST(ReaderSpeed, BlockTypeFirstSpeedLast) {
  // Not const, because the loop below appends one row for each IOTYPE that must give HIGH.
  std::vector<Case> cases = {
      {"BEGIN IO_INTERFACE\nEND", {}, {"@1: BLOCKTYPE=IO_INTERFACE, SPEED=LOW"}, {}},
      {"BEGIN IO_INTERFACE\nATTRIBUTE IOTYPE = VRD_UART_V1\nEND",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE, IOTYPE=VRD_UART_V1, SPEED=LOW"},
       {}},
      {"BEGIN IO_INTERFACE\nATTRIBUTE IOTYPE = vrd_ddr_v1\nEND",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE, IOTYPE=vrd_ddr_v1, SPEED=LOW"},
       {}},
      {"BEGIN IO_INTERFACE\nATTRIBUTE IOTYPE = VRD_DDR_V1, BURST = 8\nEND",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE, IOTYPE=VRD_DDR_V1, SPEED=HIGH"},
       {}},
      // Any HIGH_SPEED attribute, whatever its value, stops the speed entry.
      {"BEGIN IO_INTERFACE\nATTRIBUTE IOTYPE = VRD_DDR_V1\nATTRIBUTE HIGH_SPEED = FALSE\nEND",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE, IOTYPE=VRD_DDR_V1, HIGH_SPEED=FALSE"},
       {}},
      // A SPEED given in the file is not looked at.
      {"BEGIN IO_INTERFACE\nATTRIBUTE SPEED = FAST\nEND",
       {},
       {"@1: BLOCKTYPE=IO_INTERFACE, SPEED=FAST, SPEED=LOW"},
       {}},
      {"BEGIN FPGA\nATTRIBUTE IOTYPE = VRD_DDR_V1\nEND\n"
       "BEGIN IO_ADAPTER\nATTRIBUTE IOTYPE = VRD_DDR_V1\nEND",
       {},
       {"@1: BLOCKTYPE=FPGA, IOTYPE=VRD_DDR_V1", "@4: BLOCKTYPE=IO_ADAPTER, IOTYPE=VRD_DDR_V1"},
       {}},
  };
  // These five values each give HIGH. A value added to the reader's set needs an entry here to be
  // covered.
  for (const std::string t :
       {"VRD_EMC_V1", "VRD_DDR_V1", "VRD_SDRAM_V1", "VRD_ETHERNET_V1", "VRD_GIGABIT_ETHERNET_V1"}) {
    cases.push_back({"BEGIN IO_INTERFACE\nATTRIBUTE IOTYPE = " + t + "\nEND",
                     {},
                     {"@1: BLOCKTYPE=IO_INTERFACE, IOTYPE=" + t + ", SPEED=HIGH"},
                     {}});
  }
  RunTable(cases);

  // BLOCKTYPE is a BdParam stamped with the BEGIN line, SPEED a plain Property with no place.
  const Parsed r = ParseText("\nBEGIN IO_INTERFACE\nEND\n");
  ASSERT_EQ(r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE).size(), 1u);
  const auto* b = dynamic_cast<const VbdBlock*>(r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE)[0]);
  ASSERT_NE(b, nullptr);
  const auto& attrs = b->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE);
  // The block has no statements of its own, so its two attributes are the ones the reader adds:
  // BLOCKTYPE first and SPEED last.
  ASSERT_EQ(attrs.size(), 2u);
  EXPECT_NE(dynamic_cast<const BdParam*>(attrs[0]), nullptr);
  EXPECT_EQ(attrs[0]->GetLineNum(), 2u);
  EXPECT_EQ(attrs[0]->GetKelValuePtr()->GetValueKind(), ValueKind::Str);
  const Property& speed = *attrs[1];
  // typeid through a reference gives the object's exact class, so a derived class such as BdParam
  // fails here, where a dynamic_cast to Property would let it pass.
  EXPECT_EQ(typeid(speed), typeid(Property));
  EXPECT_EQ(attrs[1]->GetLineNum(), 0u);
  EXPECT_EQ(Str(attrs[1]->GetFileNameStr()), "");
  EXPECT_EQ(attrs[1]->GetKelValuePtr()->GetValueKind(), ValueKind::Str);
}

TEST(ReaderResult, CountsErrorsNotWarningsAndRestartsPerFile) {
  const Parsed bad = ParseText("PARAMETER P = 1\n"
                               "BEGIN FPGA\n"
                               "ATTRIBUTE ALERT = a, b = c\n"
                               "PORT p =\n"
                               "END x\n");
  EXPECT_EQ(bad.rc, 3);
  EXPECT_EQ(bad.errors, 3u);
  EXPECT_EQ(bad.raw.size(), 4u);  // and one warning
  EXPECT_EQ(bad.doc->GetErrorCode(), 3);
  for (const KelTest::Msg& m : bad.raw)
    EXPECT_EQ(m.file, bad.path);

  // The next file starts from line 1 and no errors.
  const Parsed good = ParseText("\nATTRIBUTE A = 1\n");
  EXPECT_EQ(good.rc, 0);
  EXPECT_EQ(good.doc->GetErrorCode(), 0);
  // The first text has five lines. A line counter carried over from it would place this attribute
  // at 7 instead of 2.
  EXPECT_EQ(good.SysAttributes(), Strings{"A=1@2"});
  EXPECT_TRUE(good.raw.empty());
}

// Covers a path that does not exist and one that exists but is a directory. Both must give a
// result other than 0 and one error naming the path.
TEST(ReaderResult, UnopenableFileLeavesDocumentAlone) {
  KelTest::TempDir dir;
  const std::string missing = dir.Path() + "/missing.vbd";
  const std::string directory = dir.MakeDir("a_dir.vbd");
  for (const std::string& path : {missing, directory}) {
    SCOPED_TRACE(path);
    Vbd doc;
    // The name and the code are set to values a fresh document would not have, so that any write
    // by the failed Parse shows up below.
    doc.SetFileName("kept.vbd");
    doc.SetErrorCode(42);
    Vbd other;
    // The static pointer is set to a second document; a failed Parse must neither redirect it to
    // doc nor clear it.
    ParseVbd::s_vbd = &other;
    KelTest::MsgCapture cap;
    EXPECT_NE(ParseVbd::Parse(path.c_str(), &doc), 0);
    EXPECT_EQ(Str(doc.GetFileNameStr()), "kept.vbd");
    EXPECT_EQ(doc.GetErrorCode(), 42);
    EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
    EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE).empty());
    EXPECT_EQ(ParseVbd::s_vbd, &other);
    ASSERT_EQ(cap.Errors(), 1u);
    EXPECT_EQ(cap.All()[0].file, path);
  }
  // The pointer still names a document whose scope ended with the loop round, so it is cleared
  // before another test can follow it.
  ParseVbd::s_vbd = nullptr;
}

// The numbers at the right margin are the lines the checks expect. Blank lines and comment lines
// are in the text so that a counter that skips them gives wrong places.
TEST(ReaderPlaces, EveryNodeCarriesFileAndLine) {
  const Parsed r = ParseText("# header\n"                                        // 1
                             "ATTRIBUTE BOARD_NAME = b\n"                        // 2
                             "\n"                                                // 3
                             "BEGIN IO_INTERFACE\n"                              // 4
                             "\t# note\n"                                        // 5
                             "\tATTRIBUTE INSTANCE = u0, S = v\n"                // 6
                             "\tPARAMETER P = 1, RANGE = (0:1)\n"                // 7
                             "\n"                                                // 8
                             "\tPORT p = c, SIGIS = INTERRUPT, RANGE = (0:1)\n"  // 9
                             "END\n"                                             // 10
                             "ATTRIBUTE NOTE = after\n");                        // 11
  ASSERT_EQ(r.rc, 0);
  EXPECT_EQ(Str(r.doc->GetFileNameStr()), r.path);

  std::vector<std::pair<const PsfComp*, unsigned>> expected;
  const auto& sys = r.doc->GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE);
  ASSERT_EQ(sys.size(), 2u);
  expected.push_back({sys[0], 2});
  expected.push_back({sys[1], 11});
  ASSERT_EQ(r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE).size(), 1u);
  const auto* b = dynamic_cast<const VbdBlock*>(r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE)[0]);
  ASSERT_NE(b, nullptr);
  expected.push_back({b, 4});
  const auto& attrs = b->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE);
  // SPEED is counted here but not added to the expected places, because the reader gives it
  // neither a file nor a line.
  ASSERT_EQ(attrs.size(), 3u);  // BLOCKTYPE, INSTANCE, SPEED
  expected.push_back({attrs[0], 4});
  // The entries that carry sub-properties. at(0) throws on an empty list, which fails the test
  // instead of reading past the end.
  const std::pair<const Property*, unsigned> withSubs[] = {
      {attrs[1], 6},
      {b->GetPropSeqRef(VbdBlock::PARAMETER_NODE).at(0), 7},
      {b->GetPropSeqRef(VbdBlock::PORT_NODE).at(0), 9},
  };
  for (const auto& [prop, line] : withSubs) {
    expected.push_back({prop, line});
    // Without this check a property that lost its sub-properties would pass, as the loop below
    // would have nothing to look at.
    EXPECT_FALSE(prop->GetPsfCompSeqRef().empty());
    for (const PsfComp* sub : prop->GetPsfCompSeqRef())
      expected.push_back({sub, line});
  }
  for (const auto& [comp, line] : expected) {
    SCOPED_TRACE(Str(comp->GetName()));
    EXPECT_EQ(comp->GetLineNum(), line);
    EXPECT_EQ(Str(comp->GetFileNameStr()), r.path);
  }
  EXPECT_NE(dynamic_cast<const BdPin*>(withSubs[2].first), nullptr);
}

// ---------------------------------------------------------------------------
// ParseBlocks: each finished block goes to a handler that keeps or drops it.

// Every block as Summary() gives it, then every property of it with its
// sub-properties and values (KelTest::RenderNode).
Strings Everything(const Vbd& doc) {
  Strings out;
  for (const PsfComp* a : doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
    out.push_back(KelTest::RenderNode(a));
  for (const PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    out.push_back(Summary(comp) + " type " + std::to_string(comp->GetNodeType()));
    const auto* b = dynamic_cast<const VbdBlock*>(comp);
    // The lists are taken in a fixed order of kinds, so two documents compare entry by entry. How
    // parameters, ports and attributes were mixed in the file does not show.
    for (auto type : {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE, VbdBlock::ATTRIBUTE_NODE}) {
      // A node that is not a block gives an empty list here. The expression yields a temporary
      // list, which the range-for keeps alive until its loop ends.
      for (const Property* p : b ? b->GetPropSeqRef(type) : KelBase::PropertySeq())
        out.push_back(KelTest::RenderNode(p) + " type " + std::to_string(p->GetNodeType()));
    }
  }
  return out;
}

// What a handler saw: Summary() of each block and its node type, and how
// many messages had been issued when it was called.
struct Seen {
  Strings blocks;
  std::vector<std::size_t> msgsBefore;
  // Borrowed from ParseStreamed and set just while it runs; Record must not be called with it
  // null.
  const KelTest::MsgCapture* cap = nullptr;
  // Decides by the block's index in hand-over order, counted from 0, and not by its content.
  bool (*keep)(std::size_t index) = nullptr;
};

// The handler given to ParseBlocks. The user pointer must be the Seen that was passed along with
// it, since the cast back from void* checks nothing.
bool Record(VbdBlock* block, void* user) {
  auto* seen = static_cast<Seen*>(user);
  // The text is taken during the call, before the decision, so that blocks which are then dropped
  // are recorded too.
  seen->blocks.push_back(Summary(block) + " type " + std::to_string(block->GetNodeType()));
  seen->msgsBefore.push_back(seen->cap->All().size());
  // The block just recorded is the last entry, so its index is the size less one: the first call
  // asks keep(0).
  return seen->keep(seen->blocks.size() - 1);
}

// Filled in place by ParseStreamed, whose handler writes to seen through its address while the
// reading runs.
struct Streamed {
  int rc = 0;
  Strings msgs;
  Seen seen;
  Vbd doc;
};

void ParseStreamed(const std::string& path, bool (*keep)(std::size_t), Streamed& out) {
  KelTest::MsgCapture cap;
  out.seen.cap = &cap;
  out.seen.keep = keep;
  // The handler and its Seen travel together: ParseBlocks passes the last argument back to Record
  // as user for each finished block.
  out.rc = ParseVbd::ParseBlocks(path.c_str(), &out.doc, Record, &out.seen);
  out.msgs = cap.Lines();
  // The capture is local to this function, so the pointer is cleared before it would be left
  // dangling in the caller's result.
  out.seen.cap = nullptr;
}

bool KeepAll(std::size_t) { return true; }
bool KeepNone(std::size_t) { return false; }
// Keeps the blocks with index 0, 2, 4 and so on; of three blocks the middle one is dropped.
bool KeepEven(std::size_t i) { return i % 2 == 0; }

TEST(ReaderStreaming, HandlerSeesEachFinishedBlockAndDecides) {
  struct Row {
    const char* what;
    std::string text;
    std::vector<std::size_t> msgsBefore;  // messages issued before each block was handed over
  };
  // The counts show the order of report and hand-over. "END x" hands its block over first and
  // reports the extra text afterwards, hence 0. A second BEGIN and the end of the file report
  // first: in the second row the two BEGINs and the missing END give 1, 2 and 3.
  const Row rows[] = {
      {"blocks closed by END, SPEED added first",
       "ATTRIBUTE A = 1\nBEGIN IO_INTERFACE\nATTRIBUTE INSTANCE = u0\nEND\n"
       "ATTRIBUTE B = 2\nBEGIN FPGA\nPORT p = c\nEND x\nPORT q = d\n",
       {0, 0}},
      {"a block closed by the next BEGIN, and one by the end of the file",
       "BEGIN IO_ADAPTER\nATTRIBUTE INSTANCE = a\nBEGIN IO_INTERFACE\nATTRIBUTE INSTANCE = b\n"
       "PARAMETER P = 1, RANGE = (0:1)\nBEGIN FPGA\nATTRIBUTE INSTANCE = c",
       {1, 2, 3}},
      {"no block at all, END without BEGIN", "ATTRIBUTE A = 1\nEND\nBLAH\n", {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    // An ordinary Parse of the same text is the reference for all three ways of keeping.
    const Parsed whole = ParseText(row.text);
    KelTest::TempDir dir;
    const std::string path = dir.Write("board.vbd", row.text);
    const Strings wholeBlocks = Everything(*whole.doc);
    Strings handed;  // each block as the handler must see it: typed as a block already
    for (const std::string& b : whole.Blocks())
      handed.push_back(b + " type 1");

    using Keep = bool (*)(std::size_t);
    const std::pair<const char*, Keep> keeps[] = {
        {"keep all", KeepAll}, {"keep none", KeepNone}, {"keep every other", KeepEven}};
    // Dropping blocks may change the document but not the result, the messages or what the handler
    // sees, so those checks are the same for each choice.
    for (auto [name, keep] : keeps) {
      SCOPED_TRACE(name);
      Streamed s;
      ParseStreamed(path, keep, s);
      EXPECT_EQ(s.rc, whole.rc);
      EXPECT_EQ(s.doc.GetErrorCode(), whole.rc);
      EXPECT_EQ(s.msgs, whole.msgs);
      EXPECT_EQ(s.seen.blocks, handed);
      EXPECT_EQ(s.seen.msgsBefore, row.msgsBefore);
      EXPECT_EQ(Str(s.doc.GetFileNameStr()), path);
      // The document holds the system attributes and the kept blocks, in order.
      Strings kept;
      // Repeats the handler's decision over the reference document. The index also advances past
      // dropped blocks, as it did in Record, or the two selections would drift apart.
      std::size_t index = 0;
      for (const PsfComp* b : whole.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
        if (keep(index++))
          kept.push_back(Summary(b));
      }
      EXPECT_EQ(s.doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).size(), kept.size());
      Strings got;
      for (const PsfComp* b : s.doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE))
        got.push_back(Summary(b));
      EXPECT_EQ(got, kept);
      Strings sys;
      for (const PsfComp* a : s.doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
        sys.push_back(NameValue(a) + "@" + std::to_string(a->GetLineNum()));
      EXPECT_EQ(sys, whole.SysAttributes());
      // The full rendering, with parameters, ports and their sub-properties, can equal the
      // reference just when no block was dropped.
      if (keep == KeepAll) {
        EXPECT_EQ(Everything(s.doc), wholeBlocks);
      }
    }
  }
}

TEST(ReaderStreaming, KeepingEveryBlockIsParseOnTheSamples) {
  const std::string root = std::string(KEL_SOURCE_DIR) + "/examples";
  std::size_t files = 0;
  for (const char* rel :
       {"/faulty/faulty_board.vbd",
        "/search/demo_repo/boards/kestrel_s100_v1_00_a/data/kestrel_s100_v2_2_0.vbd",
        "/search/demo_repo/boards/marlin_ddr_dev_v2_00_b/data/marlin_ddr_dev_v2_2_0.vbd",
        "/search/vendor_repo/boards/heron_eth_kit_v1_00_a/data/heron_eth_kit_v2_2_0.vbd"}) {
    const std::string path = root + rel;
    SCOPED_TRACE(path);
    Vbd whole;
    KelTest::MsgCapture wholeCap;
    const int rc = ParseVbd::Parse(path.c_str(), &whole);
    // Copied before the next reading starts, because this capture is still alive while the later
    // ones run.
    const Strings wholeMsgs = wholeCap.Lines();
    // A sample that gave no blocks, or did not open, would make the comparisons below agree on
    // nothing.
    ASSERT_FALSE(whole.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());

    Streamed s;
    ParseStreamed(path, KeepAll, s);
    EXPECT_EQ(s.rc, rc);
    EXPECT_EQ(s.msgs, wholeMsgs);
    EXPECT_EQ(Everything(s.doc), Everything(whole));
    Vbd plain;
    KelTest::MsgCapture nullCap;
    EXPECT_EQ(ParseVbd::ParseBlocks(path.c_str(), &plain, nullptr, nullptr), rc);
    EXPECT_EQ(Everything(plain), Everything(whole)) << "a null handler keeps every block";
    ++files;
  }
  // Guards the sample list itself: a file dropped from it fails here.
  EXPECT_EQ(files, 4u);
}

TEST(ReaderStreaming, UnopenableFileCallsNoHandler) {
  KelTest::TempDir dir;
  Streamed s;
  ParseStreamed(dir.Path() + "/missing.vbd", KeepAll, s);
  // Compares the exact value: a file that cannot be opened gives 1, with one message and no call
  // of the handler.
  EXPECT_EQ(s.rc, 1);
  EXPECT_TRUE(s.seen.blocks.empty());
  ASSERT_EQ(s.msgs.size(), 1u);
}

}  // namespace
