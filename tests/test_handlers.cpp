// The four statement handlers of the reader: system attributes, block
// parameters, block attributes and block ports. Each table row is a piece of a
// board file; the nodes it yields are compared in a compact text form:
//   name@line=VALUE (sub=VALUE; sub=VALUE)
// where VALUE is Str'text', ListStr[a|b], ListInt[1|2] or Nodes'text'{...}.

#include "NodeText.h"

#include <KelBase/Value.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/Msg.h>

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <typeinfo>
#include <vector>

namespace {

using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelBase::Value;
using KelBase::ValueKind;
using KelBoard::BdParam;
using KelBoard::BdPin;
using KelBoard::ParseVbd;
using KelBoard::Vbd;
using KelBoard::VbdBlock;
using KelTest::Parsed;
using KelTest::ParseText;
using KelTest::Str;
using KelTest::Strings;

// Sub-properties are plain PsfComp nodes stamped with their statement's place.
void ExpectSubsLikeParent(const Property* p) {
  // Each sub-property is checked for exact type, line and file. A statement with no sub-properties
  // passes without a single check, so the callers rely on the rendered text to notice a missing
  // one.
  for (const PsfComp* sub : p->GetPsfCompSeqRef()) {
    // typeid gives the run-time type only for a reference to a polymorphic object. Applied to the
    // pointer it would give the pointer's static type, and the comparison would say nothing about
    // the node.
    const PsfComp& node = *sub;
    EXPECT_EQ(typeid(node), typeid(PsfComp)) << Str(sub->GetName());
    EXPECT_EQ(sub->GetLineNum(), p->GetLineNum()) << Str(sub->GetName());
    EXPECT_EQ(Str(sub->GetFileNameStr()), Str(p->GetFileNameStr())) << Str(sub->GetName());
  }
}

// `body` inside an FPGA block (no SPEED entry), so its first line is line 2.
Parsed ParseInBlock(const std::string& body) {
  return ParseText("BEGIN FPGA\n" + body + "\nEND\n");
}

// Returns null when there is no block or when the first node is not a VbdBlock, so every caller
// asserts on the result before using it. The size check is an EXPECT because ASSERT can only stand
// in a function that returns void. The pointer leads into the document of r, so callers keep r in
// a local for as long as they use the block.
VbdBlock* OnlyBlock(const Parsed& r) {
  const auto& blocks = r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE);
  EXPECT_EQ(blocks.size(), 1u);
  return blocks.empty() ? nullptr : dynamic_cast<VbdBlock*>(blocks[0]);
}

struct Case {
  const char* text;
  Strings nodes;
  Strings msgs;
};

// ---------------------------------------------------------------------------
// System attributes (outside every block)

TEST(SysAttributes, Table) {
  // The renderer does not escape quotes, so Str''Acme' is the value 'Acme with its opening quote
  // still on it: the text was cut at the comma and the quote was kept as an ordinary character. A
  // missing value still yields a node with empty text next to its error, while a missing name
  // yields no node at all. Equal names are not merged; both stay, in order.
  const Case cases[] = {
      {"ATTRIBUTE BOARD_NAME = X", {"BOARD_NAME@1=Str'X'"}, {}},
      // Only descriptions know quotes; other values stop at the first comma.
      {"ATTRIBUTE BOARD_VENDOR = Acme, Inc", {"BOARD_VENDOR@1=Str'Acme'"}, {}},
      {"ATTRIBUTE BOARD_VENDOR = 'Acme, Inc'", {"BOARD_VENDOR@1=Str''Acme'"}, {}},
      {"ATTRIBUTE desc = 'a, b'", {"desc@1=Str''a'"}, {}},
      {"ATTRIBUTE DESCRIPTION = 'a, b'", {"DESCRIPTION@1=Str''a'"}, {}},
      {"ATTRIBUTE DESC = 'x' , ignored", {"DESC@1=Str'x'"}, {}},
      {"ATTRIBUTE DESC = 'never closed, at all",
       {"DESC@1=Str'never closed, at all'"},
       {"1: error: Missing closing quote (') Error parsing system attribute in VBD file; the "
        "value runs to the end of the line"}},
      {"ATTRIBUTE = prototype", {}, {"1: error: ATTRIBUTE name is not specified"}},
      {"ATTRIBUTE", {}, {"1: error: ATTRIBUTE name is not specified"}},
      {"ATTRIBUTE BOARD_REVISION =",
       {"BOARD_REVISION@1=Str''"},
       {"1: error: ATTRIBUTE value is not specified"}},
      {"ATTRIBUTE BOARD_REVISION",
       {"BOARD_REVISION@1=Str''"},
       {"1: error: ATTRIBUTE value is not specified"}},
      {"ATTRIBUTE DESC = ''", {"DESC@1=Str''"}, {"1: error: ATTRIBUTE value is not specified"}},
      // The keyword is a prefix: the name starts right after it.
      {"ATTRIBUTEX = 1", {"X@1=Str'1'"}, {}},
      {"PARAMETER C_REV = 3\nPORT a = b\nattribute A = 1",
       {},
       {"1: error: Syntax error. Expecting ATTRIBUTE",
        "2: error: Syntax error. Expecting ATTRIBUTE",
        "3: error: Syntax error. Expecting ATTRIBUTE"}},
      {"ATTRIBUTE A = 1\nATTRIBUTE A = 2", {"A@1=Str'1'", "A@2=Str'2'"}, {}},
  };
  for (const Case& c : cases) {
    // The trace adds the row's text to each failure below, since the line number alone is the same
    // for every row.
    SCOPED_TRACE(c.text);
    const Parsed r = ParseText(c.text);
    Strings nodes;
    for (const PsfComp* comp : r.doc->GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE)) {
      // A failed cast has to end the test here, because the following lines read through param.
      // The cast also settles the type: system attributes are BdParam nodes, unlike the attributes
      // of a block.
      const auto* param = dynamic_cast<const BdParam*>(comp);
      ASSERT_NE(param, nullptr);
      EXPECT_EQ(Str(param->GetFileNameStr()), r.path);
      EXPECT_TRUE(param->GetPsfCompSeqRef().empty());
      nodes.push_back(KelTest::RenderNode(param));
    }
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(r.msgs, c.msgs);
    // The return code is the number of errors, so the row with three misplaced statements must
    // give 3. The cast avoids comparing a signed with an unsigned number.
    EXPECT_EQ(static_cast<std::size_t>(r.rc), r.errors);
    // A statement outside a block must not bring a block into being, not even a PARAMETER or PORT
    // that is refused.
    EXPECT_TRUE(r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
  }
}

TEST(SysAttributes, EveryDescriptionNameTakesQuotedValue) {
  for (const char* name : {"SHORT_DESC", "DESC", "LONG_DESC", "NOTE", "TEXT"}) {
    SCOPED_TRACE(name);
    const std::string n = name;
    const Parsed r = ParseText("ATTRIBUTE " + n + " = 'Quoted, with comma', tail\n" + "ATTRIBUTE " +
                               n + " = plain, tail\n");
    Strings nodes;
    for (const PsfComp* comp : r.doc->GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
      nodes.push_back(KelTest::RenderNode(dynamic_cast<const Property*>(comp)));
    EXPECT_EQ(nodes, (Strings{n + "@1=Str'Quoted, with comma'", n + "@2=Str'plain'"}));
    EXPECT_TRUE(r.msgs.empty());
  }
}

// ---------------------------------------------------------------------------
// Block parameters

TEST(BlockParameters, Table) {
  // Rows add ", found '...'" when there is a piece of text to quote. A bare PARAMETER has none, so
  // its message ends here. The leading 2 ties the constant to statements on the first line of a
  // body.
  const char* const kLabelError = "2: error: Syntax error in PARAMETER. Expecting name = value";
  // Commas inside parentheses do not separate sub-properties: C_A = (x, y), C_B = 1 gives the
  // value "(x, y)" and one sub-property. For a RANGE, ((0:3),(4:7)) first has its parentheses
  // turned into blanks and its ends trimmed, giving "0:3 , 4:7", then is split at commas and at
  // colons into [0|3] and [4|7]. A refused value is reported but still stored, as SRAM is, and a
  // piece without "=" is skipped while the pieces after it are still read.
  const Case cases[] = {
      {"PARAMETER C_BASEADDR = 0x8000_0000", {"C_BASEADDR@2=Str'0x8000_0000'"}, {}},
      {"PARAMETER\tC_A = 1", {"C_A@2=Str'1'"}, {}},
      {"PARAMETER C_WIDTH =", {"C_WIDTH@2=Str''"}, {"2: error: PARAMETER value is not specified"}},
      // The parameter's own value is taken as written, parentheses and all.
      {"PARAMETER C_A = (x, y), C_B = 1", {"C_A@2=Str'(x, y)' (C_B=Str'1')"}, {}},
      {"PARAMETER C_MEM = 1, MEMORY_TYPE = FLASH, MEMORY_TYPE = ZBT",
       {"C_MEM@2=Str'1' (MEMORY_TYPE=Str'FLASH'; MEMORY_TYPE=Str'ZBT')"},
       {}},
      {"PARAMETER C_MEM = 1, MEMORY_TYPE = SRAM, C_X = 2",
       {"C_MEM@2=Str'1' (MEMORY_TYPE=Str'SRAM'; C_X=Str'2')"},
       {"2: error: MEMORY_TYPE can be either FLASH or ZBT"}},
      {"PARAMETER C_MEM = 1, MEMORY_TYPE = flash",
       {"C_MEM@2=Str'1' (MEMORY_TYPE=Str'flash')"},
       {"2: error: MEMORY_TYPE can be either FLASH or ZBT"}},
      {"PARAMETER C_ADDR = 0, RANGE = (0:31,64:127)",
       {"C_ADDR@2=Str'0' (RANGE=Nodes'0:31,64:127'{ListStr[0|31],ListStr[64|127]})"},
       {}},
      {"PARAMETER C_ADDR = 0, RANGE = ( 0 : 31 , 8 )",
       {"C_ADDR@2=Str'0' (RANGE=Nodes'0 : 31 , 8'{ListStr[0|31],ListStr[8]})"},
       {}},
      // Every parenthesis of a RANGE becomes a blank, inner ones too.
      {"PARAMETER C_ADDR = 0, RANGE = ((0:3),(4:7))",
       {"C_ADDR@2=Str'0' (RANGE=Nodes'0:3 , 4:7'{ListStr[0|3],ListStr[4|7]})"},
       {}},
      {"PARAMETER C_ADDR = 0, RANGE = ( ), RANGE =",
       {"C_ADDR@2=Str'0' (RANGE=Nodes''{}; RANGE=Nodes''{})"},
       {}},
      {"PARAMETER C_ADDR = 0, RANGE = (0:3, 4:7",
       {"C_ADDR@2=Str'0' (RANGE=Nodes'0:3, 4:7'{ListStr[0|3],ListStr[4|7]})"},
       {"2: error: Missing closing parenthesis in PARAMETER; the value runs to the end of the "
        "line"}},
      // Other sub-properties keep parentheses and their order.
      {"PARAMETER C_A = 1, C_B = x (y), C_C = 2",
       {"C_A@2=Str'1' (C_B=Str'x (y)'; C_C=Str'2')"},
       {}},
      // RANGE and MEMORY_TYPE mean something only as sub-properties.
      {"PARAMETER RANGE = (0:3)\nPARAMETER MEMORY_TYPE = SRAM",
       {"RANGE@2=Str'(0:3)'", "MEMORY_TYPE@3=Str'SRAM'"},
       {}},
      {"PARAMETER C_A = 1, junk, C_B = 2",
       {"C_A@2=Str'1' (C_B=Str'2')"},
       {std::string(kLabelError) + ", found 'junk'"}},
      {"PARAMETER C_A = 1,", {"C_A@2=Str'1'"}, {}},
      {"PARAMETER junk", {}, {std::string(kLabelError) + ", found 'junk'"}},
      {"PARAMETER", {}, {kLabelError}},
      {"PARAMETER C_A = 1\nPARAMETER C_A = 2", {"C_A@2=Str'1'", "C_A@3=Str'2'"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed r = ParseInBlock(c.text);
    const VbdBlock* block = OnlyBlock(r);
    ASSERT_NE(block, nullptr);
    Strings nodes;
    for (const Property* p : block->GetPropSeqRef(VbdBlock::PARAMETER_NODE)) {
      // The sequence hands out Property pointers, so the cast is what shows that a BdParam was
      // built. Rendered text would look the same for another node type.
      EXPECT_NE(dynamic_cast<const BdParam*>(p), nullptr);
      ExpectSubsLikeParent(p);
      nodes.push_back(KelTest::RenderNode(p));
    }
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(r.msgs, c.msgs);
    EXPECT_EQ(static_cast<std::size_t>(r.rc), r.errors);
    EXPECT_TRUE(block->GetPropSeqRef(VbdBlock::PORT_NODE).empty());
    // The BEGIN line itself contributes the BLOCKTYPE attribute, so a count of 1 means that no
    // PARAMETER was filed as an attribute.
    EXPECT_EQ(block->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE).size(), 1u);  // BLOCKTYPE
  }
}

// ---------------------------------------------------------------------------
// Block attributes

struct AttrCase {
  const char* text;
  Strings nodes;  // after the BLOCKTYPE entry
  // Expected name of the block after the whole body is read. INSTANCE and INSTANCE_ALT both set
  // it, INSTANC does not, and the last one wins: a followed by b gives "b", and a followed by an
  // empty INSTANCE gives "" again.
  const char* blockName;
  Strings msgs;
};

TEST(BlockAttributes, Table) {
  // Issued when text follows the comma after an ALERT value, even if that value was properly
  // quoted. The pieces after the comma are still read as sub-properties, which is why LEVEL =
  // CAUTION appears in the node beside the warning. Being a warning, it adds nothing to the return
  // code.
  const char* const kAlertWarning =
      "2: warning: There is text after comma (',') which will be ignored. If ALERT string "
      "contains comma, it must be specified within single quotes (')";
  // EXCLUDE_IO_IF, also with a suffix such as _2, is split at runs of blanks and tabs into a list;
  // EXCLUDE_IO is too short to count and stays one string. In a sub-value each parenthesis becomes
  // a blank and the ends are trimmed, so (a(b)c) reads "a b c". RANGE gets no special treatment
  // here: (0:3) is the string "0:3", not a list of bounds. An ALERT whose quote never closes takes
  // the rest of the line, which leaves nothing after a comma to warn about.
  const AttrCase cases[] = {
      {"ATTRIBUTE INSTANCE = u0", {"INSTANCE@2=Str'u0'"}, "u0", {}},
      {"ATTRIBUTE INSTANCE_ALT = u1", {"INSTANCE_ALT@2=Str'u1'"}, "u1", {}},
      {"ATTRIBUTE INSTANC = u2", {"INSTANC@2=Str'u2'"}, "", {}},
      {"ATTRIBUTE INSTANCE = a\nATTRIBUTE INSTANCE = b",
       {"INSTANCE@2=Str'a'", "INSTANCE@3=Str'b'"},
       "b",
       {}},
      {"ATTRIBUTE INSTANCE = a\nATTRIBUTE INSTANCE =",
       {"INSTANCE@2=Str'a'", "INSTANCE@3=Str''"},
       "",
       {"3: error: ATTRIBUTE value is not specified"}},
      {"ATTRIBUTE EXCLUDE_IO_IF = LEDS_8BIT", {"EXCLUDE_IO_IF@2=ListStr[LEDS_8BIT]"}, "", {}},
      {"ATTRIBUTE EXCLUDE_IO_IF = LEDS \t DIP_SW  POT",
       {"EXCLUDE_IO_IF@2=ListStr[LEDS|DIP_SW|POT]"},
       "",
       {}},
      {"ATTRIBUTE EXCLUDE_IO_IF_2 = A B", {"EXCLUDE_IO_IF_2@2=ListStr[A|B]"}, "", {}},
      {"ATTRIBUTE EXCLUDE_IO = A B", {"EXCLUDE_IO@2=Str'A B'"}, "", {}},
      {"ATTRIBUTE ALERT = 'Close J3, then power up'",
       {"ALERT@2=Str'Close J3, then power up'"},
       "",
       {}},
      {"ATTRIBUTE ALERT = Close J3, LEVEL = CAUTION",
       {"ALERT@2=Str'Close J3' (LEVEL=Str'CAUTION')"},
       "",
       {kAlertWarning}},
      {"ATTRIBUTE ALERT = Close J3, then power up",
       {"ALERT@2=Str'Close J3'"},
       "",
       {kAlertWarning,
        "2: error: Syntax error in ATTRIBUTE. Expecting name = value, found 'then power up'"}},
      {"ATTRIBUTE ALERT = 'a, b', LEVEL = HIGH",
       {"ALERT@2=Str'a, b' (LEVEL=Str'HIGH')"},
       "",
       {kAlertWarning}},
      {"ATTRIBUTE ALERT = 'a, b",
       {"ALERT@2=Str'a, b'"},
       "",
       {"2: error: Missing closing quote (') while parsing ATTRIBUTE; the value runs to the end "
        "of the line"}},
      // Only ALERT, by its whole name, knows quotes and warns.
      {"ATTRIBUTE ALERTS = x, LEVEL = z", {"ALERTS@2=Str'x' (LEVEL=Str'z')"}, "", {}},
      {"ATTRIBUTE NOTE = 'a, b'",
       {"NOTE@2=Str''a'"},
       "",
       {"2: error: Syntax error in ATTRIBUTE. Expecting name = value, found 'b''"}},
      {"ATTRIBUTE = RS232_DB9", {}, "", {"2: error: ATTRIBUTE name is not specified"}},
      {"ATTRIBUTE", {}, "", {"2: error: ATTRIBUTE name is not specified"}},
      {"ATTRIBUTE CONNECTOR =",
       {"CONNECTOR@2=Str''"},
       "",
       {"2: error: ATTRIBUTE value is not specified"}},
      {"ATTRIBUTE CONNECTOR",
       {"CONNECTOR@2=Str''"},
       "",
       {"2: error: ATTRIBUTE value is not specified"}},
      // Sub-values lose every parenthesis; all of them stay strings.
      {"ATTRIBUTE IOTYPE = X, S1 = (a(b)c), S2 = ( w ), RANGE = (0:3)",
       {"IOTYPE@2=Str'X' (S1=Str'a b c'; S2=Str'w'; RANGE=Str'0:3')"},
       "",
       {}},
      {"ATTRIBUTE A = v, S = (x",
       {"A@2=Str'v' (S=Str'x')"},
       "",
       {"2: error: Missing closing parenthesis in ATTRIBUTE; the value runs to the end of the "
        "line"}},
      {"ATTRIBUTE A = v, junk, S = 1",
       {"A@2=Str'v' (S=Str'1')"},
       "",
       {"2: error: Syntax error in ATTRIBUTE. Expecting name = value, found 'junk'"}},
      {"ATTRIBUTE A = v,", {"A@2=Str'v'"}, "", {}},
      {"ATTRIBUTEA = 1\nATTRIBUTE A = 2", {"A@2=Str'1'", "A@3=Str'2'"}, "", {}},
  };
  for (const AttrCase& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed r = ParseInBlock(c.text);
    const VbdBlock* block = OnlyBlock(r);
    ASSERT_NE(block, nullptr);
    const auto& attrs = block->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE);
    // The next line reads attrs[0], so an empty sequence must stop the test here.
    ASSERT_FALSE(attrs.empty());
    EXPECT_EQ(Str(attrs[0]->GetName()), "BLOCKTYPE");
    Strings nodes;
    // Index 0 is the BLOCKTYPE entry just checked; the attributes written in the body start at 1,
    // which is why the rows leave BLOCKTYPE out.
    for (std::size_t i = 1; i < attrs.size(); ++i) {
      // As with the sub-properties, the reference is needed for typeid to see the real type. Block
      // attributes must be exactly Property; a class derived from it, which a dynamic_cast would
      // let through, fails.
      const Property& attr = *attrs[i];
      EXPECT_EQ(typeid(attr), typeid(Property)) << Str(attr.GetName());
      ExpectSubsLikeParent(attrs[i]);
      nodes.push_back(KelTest::RenderNode(attrs[i]));
    }
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(Str(block->GetName()), c.blockName);
    EXPECT_EQ(r.msgs, c.msgs);
    // The rows with kAlertWarning alone have one message and a return code of 0, so this must
    // compare with the error count and not with the number of messages.
    EXPECT_EQ(static_cast<std::size_t>(r.rc), r.errors);
    EXPECT_TRUE(block->GetPropSeqRef(VbdBlock::PARAMETER_NODE).empty());
  }
}

// ---------------------------------------------------------------------------
// Block ports

TEST(BlockPorts, Table) {
  // A port sub-value loses one "(" at its start and one ")" at its end, so a)b) becomes "a)b" and
  // ((a)b) becomes "(a)b". That is why RANGE = ((0:3),(4:7)) keeps its inner parentheses and
  // splits into "(0|3)" and "(4|7)", unlike the same text in a PARAMETER. UCF_NET_STRING and RANGE
  // also act on longer names, such as RANGE_X, while IO_IS and the names with allowed values must
  // match whole. For IO_IS one bracket is enough for the error: a>b is reported, and gpio<3:0> is
  // reported once, not twice.
  const Case cases[] = {
      {"PORT clk = sys_clk", {"clk@2=Str'sys_clk'"}, {}},
      {"PORT clk =", {"clk@2=Str''"}, {"2: error: PORT connector value is not specified"}},
      // The connector is taken as written.
      {"PORT p = (c",
       {"p@2=Str'(c'"},
       {"2: error: Missing closing parenthesis in PORT; the value runs to the end of the line"}},
      {"PORT tx = TXD, UCF_NET_STRING = (LOC=A1, IOSTANDARD=LVCMOS33)",
       {"tx@2=Str'TXD' (UCF_NET_STRING=ListStr[LOC=A1|IOSTANDARD=LVCMOS33])"},
       {}},
      {"PORT led = LED, UCF_NET_STRING = (A1 B2\tC3), UCF_NET_STRINGS = x y",
       {"led@2=Str'LED' (UCF_NET_STRING=ListStr[A1|B2|C3]; UCF_NET_STRINGS=ListStr[x|y])"},
       {}},
      {"PORT d = D, RANGE = (0:7,8:15)",
       {"d@2=Str'D' (RANGE=Nodes'0:7,8:15'{ListStr[0|7],ListStr[8|15]})"},
       {}},
      {"PORT d = D, RANGE_X = (0:3)", {"d@2=Str'D' (RANGE_X=Nodes'0:3'{ListStr[0|3]})"}, {}},
      // Only the first "(" and the last ")" go.
      {"PORT d = D, RANGE = ((0:3),(4:7))",
       {"d@2=Str'D' (RANGE=Nodes'(0:3),(4:7)'{ListStr[(0|3)],ListStr[(4|7)]})"},
       {}},
      {"PORT s = S, A = x), B = ((a)b), C = a)b)",
       {"s@2=Str'S' (A=Str'x'; B=Str'(a)b'; C=Str'a)b')"},
       {}},
      {"PORT s = S, A = (x, B = y",
       {"s@2=Str'S' (A=Str'x, B = y')"},
       {"2: error: Missing closing parenthesis in PORT sub-property; the value runs to the end of "
        "the line"}},
      {"PORT c = C, CLOCK_FREQ_HZ = 100000000",
       {"c@2=Str'C' (CLOCK_FREQ_HZ=Nodes'100000000'{ListInt[100000000]})"},
       {}},
      {"PORT c = C, CLOCK_FREQ_HZ = (25000000:50000000, 66000000)",
       {"c@2=Str'C' (CLOCK_FREQ_HZ=Nodes'25000000:50000000, "
        "66000000'{ListInt[25000000|50000000],ListInt[66000000]})"},
       {}},
      {"PORT c = C, CLOCK_FREQ_HZ = fast",
       {"c@2=Str'C' (CLOCK_FREQ_HZ=Nodes'fast'{ListInt[0]})"},
       {}},
      {"PORT g = G, IO_IS = gpio<3:0>",
       {"g@2=Str'G' (IO_IS=Str'gpio<3:0>')"},
       {"2: error: You must use [] brackets instead of <> brackets"}},
      {"PORT g = G, IO_IS = gpio[3:0], IO_IS = a>b, IO_IS_ALT = x<y",
       {"g@2=Str'G' (IO_IS=Str'gpio[3:0]'; IO_IS=Str'a>b'; IO_IS_ALT=Str'x<y')"},
       {"2: error: You must use [] brackets instead of <> brackets"}},
      {"PORT i = I, SENSITIVITY = EDGE",
       {"i@2=Str'I' (SENSITIVITY=Str'EDGE')"},
       {"2: error: Unknown SENSITIVITYvalue EDGE"}},
      {"PORT i = I, SIGIS = EDGE, DIR = O",
       {"i@2=Str'I' (SIGIS=Str'EDGE'; DIR=Str'O')"},
       {"2: error: Unknown SIGISvalue EDGE"}},
      {"PORT i = I, INTERRUPT_PRIORITY = high, INITIALVAL = 1",
       {"i@2=Str'I' (INTERRUPT_PRIORITY=Str'high'; INITIALVAL=Str'1')"},
       {"2: error: Unknown INTERRUPT_PRIORITYvalue high", "2: error: Unknown INITIALVALvalue 1"}},
      // Allowed values are looked up by the whole name.
      {"PORT i = I, SIGISX = EDGE, SENSITIVITY_2 = x",
       {"i@2=Str'I' (SIGISX=Str'EDGE'; SENSITIVITY_2=Str'x')"},
       {}},
      {"PORT p = P, DIR = O, PULLUP, IOSTANDARD = LVCMOS33",
       {"p@2=Str'P' (DIR=Str'O'; IOSTANDARD=Str'LVCMOS33')"},
       {"2: error: Syntax error in PORT sub-property. Expecting name = value, found 'PULLUP'"}},
      {"PORT a = b, c",
       {"a@2=Str'b'"},
       {"2: error: Syntax error in PORT sub-property. Expecting name = value, found 'c'"}},
      {"PORT a = b,", {"a@2=Str'b'"}, {}},
      {"PORT a", {}, {"2: error: Syntax error in PORT. Expecting name = value, found 'a'"}},
      {"PORT", {}, {"2: error: Syntax error in PORT. Expecting name = value"}},
      {"PORT p = c, Z = 1, A = 2\nPORT p = d",
       {"p@2=Str'c' (Z=Str'1'; A=Str'2')", "p@3=Str'd'"},
       {}},
  };
  // Values that fail a check stay in the node, so a row can expect both the sub-property and an
  // error about it. Only a piece without "=" is left out, and if that piece is the port itself, as
  // in "PORT a", there is no node.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const Parsed r = ParseInBlock(c.text);
    const VbdBlock* block = OnlyBlock(r);
    ASSERT_NE(block, nullptr);
    Strings nodes;
    for (const Property* p : block->GetPropSeqRef(VbdBlock::PORT_NODE)) {
      // Ports must be BdPin nodes; as the sequence is typed as Property, nothing but this cast
      // tells them from other properties.
      EXPECT_NE(dynamic_cast<const BdPin*>(p), nullptr);
      ExpectSubsLikeParent(p);
      nodes.push_back(KelTest::RenderNode(p));
    }
    EXPECT_EQ(nodes, c.nodes);
    EXPECT_EQ(r.msgs, c.msgs);
    EXPECT_EQ(static_cast<std::size_t>(r.rc), r.errors);
    // Sub-properties such as RANGE are known to PARAMETER too, so this makes sure that a PORT
    // leaves nothing among the parameters.
    EXPECT_TRUE(block->GetPropSeqRef(VbdBlock::PARAMETER_NODE).empty());
  }
}

// A line of more sub-properties than the reader keeps at hand: every one in
// order, blanks passed over, errors at their place, the room made exact.
TEST(BlockPorts, LongLinesReadLikeShortOnes) {
  // 63, 64 and 65 lie on both sides of 64 and 200 is far beyond it, so a slip of one at that size
  // shows up as well as a failure on truly long lines.
  for (const int count : {63, 64, 65, 200}) {
    SCOPED_TRACE(count);
    std::string line = "PORT p = c";
    std::string subs;
    for (int i = 0; i < count; ++i) {
      line += ", S" + std::to_string(i) + " = " + std::to_string(i);
      // The line and its expected rendering grow together. The separator comes before each entry
      // but the first: S0=Str'0', then "; S1=Str'1'".
      subs += (i ? "; S" : "S") + std::to_string(i) + "=Str'" + std::to_string(i) + "'";
      // Placed after the last but one entry, so that a good sub-property still follows. This shows
      // that neither the blank piece nor the error ends the reading. For 63 the insertion comes
      // after S61, and S62 must still arrive.
      if (i == count - 2)
        line += ", , NOPAIR";  // a blank piece and an error, near the end
    }
    // This must come last: an open parenthesis takes in the rest of the line, and any sub-property
    // added after it would become part of the value of R.
    line += ", R = (open";
    const Parsed r = ParseInBlock(line);
    const VbdBlock* block = OnlyBlock(r);
    ASSERT_NE(block, nullptr);
    const auto& ports = block->GetPropSeqRef(VbdBlock::PORT_NODE);
    // ASSERT, because ports[0] is read several times below.
    ASSERT_EQ(ports.size(), 1u);
    EXPECT_EQ(KelTest::RenderNode(ports[0]), "p@2=Str'c' (" + subs + "; R=Str'open')");
    // Room for every piece that is not blank, the error's too.
    EXPECT_EQ(ports[0]->GetPsfCompSeqRef().capacity(), static_cast<std::size_t>(count) + 2);
    // Pieces are read from left to right, so the error about NOPAIR comes before the one about the
    // parenthesis. The blank piece gives no message.
    EXPECT_EQ(r.msgs,
              (Strings{"2: error: Syntax error in PORT sub-property. Expecting name = value, "
                       "found 'NOPAIR'",
                       "2: error: Missing closing parenthesis in PORT sub-property; the value "
                       "runs to the end of the line"}));
  }
}

TEST(BlockPorts, EveryAllowedValuePasses) {
  // Each pair is tried alone on a port of its own, so a refused value shows up as one message with
  // its own line number. A value newly accepted by the reader needs a row here, as the test cannot
  // find it by itself.
  const char* const allowed[][2] = {
      {"INTERRUPT_PRIORITY", "LOW"},
      {"INTERRUPT_PRIORITY", "MEDIUM"},
      {"INTERRUPT_PRIORITY", "HIGH"},
      {"SENSITIVITY", "LEVEL_HIGH"},
      {"SENSITIVITY", "LEVEL_LOW"},
      {"SENSITIVITY", "EDGE_RISING"},
      {"SENSITIVITY", "EDGE_FALLING"},
      {"SIGIS", "INTERRUPT"},
      {"INITIALVAL", "GND"},
      {"INITIALVAL", "VCC"},
  };
  std::string body;
  Strings expected;
  int line = 2;
  for (const auto& nv : allowed) {
    // Every row ends its own line and ParseInBlock adds one more break, so a blank line stands
    // before END. It must pass without a message too.
    body += std::string("PORT p = c, ") + nv[0] + " = " + nv[1] + "\n";
    expected.push_back("p@" + std::to_string(line++) + "=Str'c' (" + nv[0] + "=Str'" + nv[1] +
                       "')");
  }
  const Parsed r = ParseInBlock(body);
  const VbdBlock* block = OnlyBlock(r);
  ASSERT_NE(block, nullptr);
  Strings nodes;
  for (const Property* p : block->GetPropSeqRef(VbdBlock::PORT_NODE))
    nodes.push_back(KelTest::RenderNode(p));
  EXPECT_EQ(nodes, expected);
  EXPECT_TRUE(r.msgs.empty());
  EXPECT_EQ(r.rc, 0);
}

// ---------------------------------------------------------------------------
// When each handler puts its node into the block, seen from the messages
// issued while the statement is read.

struct BlockAtMessage {
  // The bare text of the message, without the line number and severity that the strings in the
  // tables carry.
  std::string text;
  // Sizes at the moment of the message, not after the parse. lastPortSubs counts the
  // sub-properties of the port added last and is 0 while the block has no port.
  std::size_t params, ports, attrs, lastPortSubs;
};

// Runs inside the parse each time a message is issued, which makes half-built blocks visible. The
// user pointer must be the vector of BlockAtMessage that was registered with the handler; the cast
// below takes that on faith.
void Snapshot(const KelSys::MsgRecord& rec, void* user) {
  // The block being read at this moment. It is used without a null check, so this handler fits
  // only messages issued between BEGIN and END, as all those in the test below are.
  const VbdBlock* b = ParseVbd::s_cur_per;
  const auto& ports = b->GetPropSeqRef(VbdBlock::PORT_NODE);
  static_cast<std::vector<BlockAtMessage>*>(user)->push_back(
      {rec.text,
       b->GetPropSeqRef(VbdBlock::PARAMETER_NODE).size(),
       ports.size(),
       b->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE).size(),
       ports.empty() ? 0 : ports.back()->GetPsfCompSeqRef().size()});
}

TEST(Handlers, PortIsInBlockBeforeItsSubPropertiesOthersOnlyAfter) {
  KelTest::TempDir dir;
  // Each statement is chosen to cause one message while it is read: SIGIS in the middle of a port,
  // with a sub-property before and after it, then MEMORY_TYPE, then the comma after ALERT. Their
  // order decides which index of seen belongs to which statement.
  const std::string path = dir.Write("board.vbd",
                                     "BEGIN FPGA\n"
                                     "PORT p = c, DIR = O, SIGIS = EDGE, X = 1\n"
                                     "PARAMETER C_M = 1, MEMORY_TYPE = SRAM\n"
                                     "ATTRIBUTE ALERT = a, K = v\n"
                                     "END\n");
  std::vector<BlockAtMessage> seen;
  // Must be installed before the parse, since the states of interest are gone once it returns. The
  // call hands back the handler that was in place, to be restored afterwards.
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&Snapshot, &seen});
  Vbd doc;
  const int rc = ParseVbd::Parse(path.c_str(), &doc);
  // Restored before the first check. A failing ASSERT leaves the function at once, and the handler
  // would then keep a pointer to the destroyed vector and receive the messages of later tests.
  KelSys::SetMsgHandler(previous);

  // Three messages but two errors: SIGIS and MEMORY_TYPE count, the ALERT warning does not.
  EXPECT_EQ(rc, 2);
  ASSERT_EQ(seen.size(), 3u);
  // The port is stored with DIR, and SIGIS is not attached yet.
  EXPECT_EQ(seen[0].text, "Unknown SIGISvalue EDGE");
  EXPECT_EQ(seen[0].ports, 1u);
  // The check of a value runs before the value is attached, so only DIR is there. If the order
  // were turned round this would be 2, and X is still unread in either case.
  EXPECT_EQ(seen[0].lastPortSubs, 1u);
  // A parameter and an attribute reach the block only when complete.
  EXPECT_EQ(seen[1].text, "MEMORY_TYPE can be either FLASH or ZBT");
  EXPECT_EQ(seen[1].params, 0u);
  EXPECT_EQ(seen[2].attrs, 1u);  // BLOCKTYPE only
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(seen[2].text.rfind("There is text after comma", 0), 0u);

  const VbdBlock* block = dynamic_cast<const VbdBlock*>(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)[0]);
  ASSERT_NE(block, nullptr);
  // The same port once the parse is over: the refused SIGIS was attached after its message, and X,
  // which follows it, was not lost.
  EXPECT_EQ(KelTest::RenderNode(block->GetPropSeqRef(VbdBlock::PORT_NODE)[0]),
            "p@2=Str'c' (DIR=Str'O'; SIGIS=Str'EDGE'; X=Str'1')");
}

}  // namespace
