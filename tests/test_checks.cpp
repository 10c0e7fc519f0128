// The checks over a read document: one table row per check with a fixture
// that triggers it and a near miss that does not, how findings reach the
// message handler, switching checks, feeding blocks one at a time, and the
// sample boards, which must pass every check.

#include "NodeText.h"

#include <KelBase/Value.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelBoard/VbdChecks.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using KelBoard::BdCore;
using KelBoard::ParseVbd;
using KelBoard::Vbd;
using KelBoard::VbdBlock;
using KelBoard::VbdChecks;
using KelTest::Str;
using KelTest::Strings;

// "line: [check] text" per finding.
Strings Render(const std::vector<VbdChecks::Finding>& findings, const char* only = nullptr) {
  // Builds one line per finding in the order given, so tests that compare whole lists also pin the
  // order of the findings. With `only` set, findings of other checks are left out; a null `only`
  // keeps them all.
  Strings out;
  for (const VbdChecks::Finding& f : findings) {
    // The comparison goes through std::string so that it looks at the characters; two plain char
    // pointers would be compared by address, and equal names kept in different places would not
    // match.
    if (only && std::string(f.check) != only)
      continue;
    out.push_back(std::to_string(f.line) + ": [" + f.check + "] " + Str(f.text));
  }
  return out;
}

// Outcome of one CheckText call, with the reader's messages kept apart from the findings so that a
// test can ask for a board that reads cleanly and still has findings.
struct Checked {
  int rc = 0;
  Strings reader;    // the reader's messages, "line: error|warning: text"
  Strings findings;  // "line: [check] text"
};

// Reads `text` with every check on (board-name-mismatch against `board`).
Checked
CheckText(const std::string& text, const char* board = nullptr, const char* only = nullptr) {
  // ReadAndCheck takes a path, so the fixture is first written to a directory made for this call;
  // the checks object, the capture and the document are new each time too, so nothing carries over
  // from one fixture to the next.
  KelTest::TempDir dir;
  const std::string path = dir.Write("board.vbd", text);
  VbdChecks checks;
  if (board)
    checks.SetBoardName(board);
  Checked out;
  // The capture is in place before ReadAndCheck is called, as the loop below picks the reader's
  // messages from what arrived during that call.
  KelTest::MsgCapture cap;
  Vbd doc;
  out.rc = checks.ReadAndCheck(path.c_str(), &doc);
  for (const KelTest::Msg& m : cap.All()) {
    // Findings come through the same handler with their check's name as source, so the source
    // tells the two apart. Without this test each finding would turn up in `reader` as well. A
    // severity other than Error is written as a warning.
    if (m.source == "BaseParser")
      out.reader.push_back(
          std::to_string(m.line) +
          (m.severity == KelSys::MsgSeverity::Error ? ": error: " : ": warning: ") + m.text);
  }
  // The filter applies to the findings alone; `reader` holds the reader's messages whatever `only`
  // says.
  out.findings = Render(checks.GetFindings(), only);
  return out;
}

// One row of the table. A check may have several rows, as duplicate-attribute does for an ordinary
// attribute and for a second INSTANCE. The fixtures may set off other checks too, because the test
// looks only at the findings of `check`.
struct Case {
  const char* check;
  const char* board;     // the board's directory name, or null
  const char* trigger;   // a fixture that gives exactly `expected`
  Strings expected;      // the check's findings, "line: [check] text"
  const char* nearMiss;  // a fixture that this check finds nothing in
};

const Case kCases[] = {
    {"duplicate-instance",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\n",
     {"5: [duplicate-instance] block name 'j1' is already taken by the block named at line 2; "
      "give each block its own INSTANCE name, as other blocks refer to it by name"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j2\nEND\n"},
    {"missing-instance",
     nullptr,
     "BEGIN IO_ADAPTER\n\tPORT p = P, DIR = IO\nEND\n",
     {"1: [missing-instance] block has no INSTANCE, so no other block can refer to it; add "
      "ATTRIBUTE INSTANCE = <name>"},
     "BEGIN IO_ADAPTER\n\tPORT p = P, DIR = IO\n\tATTRIBUTE INSTANCE = j1\nEND\n"},
    {"instance-renamed",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE INSTANCE_COMMENT = spare\nEND\n",
     {"3: [instance-renamed] attribute INSTANCE_COMMENT renames the block from 'j1' to 'spare': "
      "every attribute whose name begins with INSTANCE does; give it a name that does not begin "
      "with INSTANCE"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE COMMENT_INSTANCE = spare\nEND\n"},
    {"duplicate-attribute",
     nullptr,
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = u0\n\tATTRIBUTE IOTYPE = VRD_UART_V1\n"
     "\tATTRIBUTE IOTYPE = VRD_DDR_V1\nEND\n",
     {"4: [duplicate-attribute] attribute IOTYPE is given again (first at line 3); lookups by "
      "name see only the first; keep one"},
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = u0\n\tATTRIBUTE IOTYPE = VRD_UART_V1\n"
     "\tATTRIBUTE IOTYPE_NOTE = VRD_DDR_V1\nEND\n"},
    {"duplicate-attribute",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE INSTANCE = j2\nEND\n",
     {"3: [duplicate-attribute] INSTANCE is given again (first at line 2) and renames the block "
      "from 'j1' to 'j2'; keep one INSTANCE"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\nBEGIN IO_ADAPTER\n"
     "\tATTRIBUTE INSTANCE = j2\nEND\n"},
    {"duplicate-speed",
     nullptr,
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = leds\n\tATTRIBUTE IOTYPE = VRD_GPIO_V1\n"
     "\tATTRIBUTE SPEED = HIGH\nEND\n",
     {"4: [duplicate-speed] SPEED is written by hand, and the reader adds SPEED = LOW at END, so "
      "the block holds two; remove this line and let IOTYPE decide, or add HIGH_SPEED for a fast "
      "interface of another type"},
     // With HIGH_SPEED the reader adds no SPEED, so the block holds one.
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = leds\n\tATTRIBUTE IOTYPE = VRD_GPIO_V1\n"
     "\tATTRIBUTE HIGH_SPEED = TRUE\n\tATTRIBUTE SPEED = HIGH\nEND\n"},
    {"missing-iotype",
     nullptr,
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = leds\nEND\n",
     {"1: [missing-iotype] interface block 'leds' has no IOTYPE, so the tools cannot tell what "
      "it is and its SPEED is LOW; add ATTRIBUTE IOTYPE = <type>"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = leds\nEND\n"},
    {"high-speed-false",
     nullptr,
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = spi\n\tATTRIBUTE IOTYPE = VRD_SPI_V1\n"
     "\tATTRIBUTE HIGH_SPEED = FALSE\nEND\n",
     {"4: [high-speed-false] HIGH_SPEED = FALSE still marks the interface as fast: the reader "
      "looks only for the name HIGH_SPEED, not its value; remove the line for an interface that "
      "is not fast"},
     "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = spi\n\tATTRIBUTE IOTYPE = VRD_SPI_V1\n"
     "\tATTRIBUTE HIGH_SPEED = TRUE\nEND\n"},
    {"dangling-exclude",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE EXCLUDE_IO_IF = j1 ghost\nEND\n",
     {"3: [dangling-exclude] EXCLUDE_IO_IF names 'ghost', which is the INSTANCE of no block in "
      "this file; write the INSTANCE name of a block of this board, or remove the item"},
     // A block named further down the file counts.
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE EXCLUDE_IO_IF = j2\nEND\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j2\nEND\n"},
    {"number-with-unit",
     nullptr,
     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n"
     "\tPORT clk = CLK, DIR = I, CLOCK_FREQ_HZ = (24MHz, 0x10:auto, 2.5 kHz, 25e6)\nEND\n",
     {"3: [number-with-unit] CLOCK_FREQ_HZ item '24MHz' is read as 24; write the frequency in Hz "
      "as a plain decimal number (24000000)",
      "3: [number-with-unit] CLOCK_FREQ_HZ item '0x10' is read as 0; write the frequency in Hz "
      "as a plain decimal number",
      "3: [number-with-unit] CLOCK_FREQ_HZ item 'auto' starts with no digit and is read as 0; "
      "write the frequency in Hz as a plain decimal number",
      "3: [number-with-unit] CLOCK_FREQ_HZ item '2.5 kHz' is read as 2; write the frequency in "
      "Hz as a plain decimal number (2500)",
      "3: [number-with-unit] CLOCK_FREQ_HZ item '25e6' is read as 25; write the frequency in Hz "
      "as a plain decimal number (25000000)"},
     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n"
     "\tPORT clk = CLK, DIR = I, CLOCK_FREQ_HZ = (24000000, 1000 : 2000)\nEND\n"},
    {"unknown-direction",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tPORT p = P, DIR = Q\nEND\n",
     {"3: [unknown-direction] DIR = Q of port p is none of I, O and IO; write I (into the FPGA), "
      "O (out of it) or IO (both ways)"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tPORT p = P, DIR = IO\n"
     "\tPORT q = Q, DIRECTION = Q\nEND\n"},
    {"range-parentheses",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tPORT p = P, DIR = IO, RANGE = ((0:3), "
     "(8:11))\nEND\n",
     {"3: [range-parentheses] RANGE of port p keeps parentheses in '(0:3), (8:11)': a port "
      "sub-value loses only its first ( and its last ), so the items hold them; write one pair: "
      "RANGE = (0:3, 8:11)"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tPORT p = P, DIR = IO, RANGE = (0:3, 8:11)\n"
     "END\n"},
    {"name-case",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE Alert = mind J3\n"
     "\tPORT p = P, Dir = IO\nEND\n",
     {"3: [name-case] attribute 'Alert' is not ALERT: names are case-sensitive, so it is read as "
      "an ordinary name; write ALERT",
      "4: [name-case] sub-property 'Dir' is not DIR: names are case-sensitive, so it is read as "
      "an ordinary name; write DIR"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tATTRIBUTE Alerts = mind J3\n"
     "\tPORT p = P, DIR = IO, Dir_Note = x\nEND\n"},
    {"duplicate-port",
     nullptr,
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tPORT p = P1, DIR = IO\n"
     "\tPORT p = P2, DIR = IO\nEND\n",
     {"4: [duplicate-port] port p is declared again in this block (first at line 3); rename one "
      "of them or remove it"},
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n\tPORT p = P1, DIR = IO\nEND\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j2\n\tPORT p = P2, DIR = IO\nEND\n"},
    {"duplicate-parameter",
     nullptr,
     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n\tPARAMETER C_W = 8\n\tPARAMETER C_W = 16\nEND\n",
     {"4: [duplicate-parameter] parameter C_W is given again in this block (first at line 3); "
      "lookups by name see only the first; keep one"},
     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n\tPARAMETER C_W = 8\nEND\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j\n\tPARAMETER C_W = 16\nEND\n"},
    {"duplicate-system-attribute",
     nullptr,
     "ATTRIBUTE BOARD_VENDOR = Saltmarsh\nATTRIBUTE BOARD_VENDOR = Tallowmere\n",
     {"2: [duplicate-system-attribute] system attribute BOARD_VENDOR is given again (first at "
      "line 1); lookups by name see only the first; keep one"},
     "ATTRIBUTE BOARD_VENDOR = Saltmarsh\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j\n\tATTRIBUTE BOARD_VENDOR = Tallowmere\nEND\n"},
    {"dropped-text",
     nullptr,
     "ATTRIBUTE BOARD_VENDOR = Saltmarsh Devices, Ltd.\n"
     "ATTRIBUTE DESC = 'Tern board, rev 2', VT3S200\n"
     "ATTRIBUTE NOTE = Jumper J5, not J6\n",
     {"1: [dropped-text] BOARD_VENDOR keeps only 'Saltmarsh Devices': the text 'Ltd.' after the "
      "comma is dropped without a word; write the value without a comma (only SHORT_DESC, DESC, "
      "LONG_DESC, NOTE and TEXT may be quoted)",
      "2: [dropped-text] DESC keeps only 'Tern board, rev 2': the text 'VT3S200' after the "
      "closing quote is dropped without a word; put it inside the quotes",
      "3: [dropped-text] NOTE keeps only 'Jumper J5': the text 'not J6' after the comma is "
      "dropped without a word; put the whole value between single quotes"},
     // A quoted comma, a comma with nothing after it, and a block attribute,
     // whose text after the comma is read as sub-properties.
     "ATTRIBUTE DESC = 'Tern board, rev 2'\nATTRIBUTE BOARD_REVISION = 2,\n"
     "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1, POSITION = TOP\nEND\n"},
    {"keyword-typo",
     nullptr,
     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n\tPARAMTER C_W = 8\nEND\nattribute BOARD_NAME = t\n"
     "BEGN IO_ADAPTER\n",
     {"3: [keyword-typo] 'PARAMTER' is not a keyword, so the line was ignored; did you mean "
      "PARAMETER?",
      "5: [keyword-typo] 'attribute' is not a keyword, so the line was ignored; did you mean "
      "ATTRIBUTE? Keywords are upper case",
      "6: [keyword-typo] 'BEGN' is not a keyword, so the line was ignored; did you mean BEGIN?"},
     // Rejected too, but for their place or a word far from any keyword.
     "PARAMETER C_W = 8\nBEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n\tWIDTH = 8\nEND\n"},
    {"keyword-glued",
     nullptr,
     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = f\n\tPORTS = x\n\tPARAMETER_C_W = 8\n"
     "\tATTRIBUTEDIR = y\nEND\nATTRIBUTES = z\n",
     {"3: [keyword-glued] 'PORTS' begins with the keyword PORT, so the line is read as port 'S'; "
      "write a blank between PORT and the name",
      "4: [keyword-glued] 'PARAMETER_C_W' begins with the keyword PARAMETER, so the line is read "
      "as parameter 'C_W'; write a blank between PARAMETER and the name",
      "5: [keyword-glued] 'ATTRIBUTEDIR' begins with the keyword ATTRIBUTE, so the line is read "
      "as attribute 'DIR'; write a blank between ATTRIBUTE and the name",
      "7: [keyword-glued] 'ATTRIBUTES' begins with the keyword ATTRIBUTE, so the line is read as "
      "attribute 'S'; write a blank between ATTRIBUTE and the name"},
     // A tab is a blank; a rejected line outside blocks is keyword-typo's.
     "PORTS = x\nBEGIN FPGA\n\tATTRIBUTE\tINSTANCE = f\n\tPORT\tS = x\n\tPARAMETER C_W = 8\n"
     "END\n"},
    {"board-name-mismatch",
     "tern_eval",
     "ATTRIBUTE BOARD_NAME = tern_evel\n",
     {"1: [board-name-mismatch] BOARD_NAME is 'tern_evel' but the board's directory names it "
      "'tern_eval'; write BOARD_NAME = tern_eval, or rename the board's directory and file"},
     "ATTRIBUTE BOARD_NAME = tern_eval\nATTRIBUTE BOARD_VENDOR = tern_evel\n"},
};

// Runs both fixtures of each row through CheckText, filtered to the row's check, then turns the
// question round and asks whether each registered check had a row.
TEST(Checks, EachCheckFindsItsFixtureAndNotItsNearMiss) {
  std::set<std::string> covered;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.check);
    covered.insert(c.check);
    // A misspelt name in the table would filter out every finding, and the near miss would then
    // pass without testing anything, so an unknown name stops the test here.
    ASSERT_GE(VbdChecks::FindCheck(c.check), 0);
    const Checked hit = CheckText(c.trigger, c.board, c.check);
    EXPECT_EQ(hit.findings, c.expected);
    // The near miss gets the same board name as the trigger. This matters for board-name-mismatch:
    // its near miss must stay silent because BOARD_NAME agrees with tern_eval, not because there
    // was no name to compare with.
    const Checked miss = CheckText(c.nearMiss, c.board, c.check);
    EXPECT_EQ(miss.findings, Strings{});
  }
  // `covered` is a set, so a check with two rows still counts as 1; a count of 0 means that a
  // check was added without a fixture, and the message names it.
  for (int i = 0; i < VbdChecks::GetNumChecks(); ++i)
    EXPECT_EQ(covered.count(VbdChecks::GetCheckName(i)), 1u) << VbdChecks::GetCheckName(i);
}

// Walks the list by index and holds names to a fixed form, as users type them to switch checks:
// lower-case letters and hyphens, with no hyphen at either end.
TEST(Checks, ListNamesEachCheckOnceWithAOneLineDescription) {
  std::set<std::string> names;
  const int n = VbdChecks::GetNumChecks();
  ASSERT_GT(n, 0);
  for (int i = 0; i < n; ++i) {
    const std::string name = VbdChecks::GetCheckName(i);
    const std::string description = VbdChecks::GetCheckDescription(i);
    SCOPED_TRACE(name);
    // insert returns false in `second` when the set already holds the name, which is how a
    // repeated name shows up.
    EXPECT_TRUE(names.insert(name).second) << "named twice";
    EXPECT_EQ(name.find_first_not_of("abcdefghijklmnopqrstuvwxyz-"), std::string::npos);
    EXPECT_NE(name.front(), '-');
    EXPECT_NE(name.back(), '-');
    EXPECT_FALSE(description.empty());
    EXPECT_EQ(description.find('\n'), std::string::npos);
    // Index to name and back to index must give the same number, so the lookup and the list cannot
    // drift apart.
    EXPECT_EQ(VbdChecks::FindCheck(name.c_str()), i);
  }
  // Valid indexes run from 0 to n - 1, so -1 and n are the nearest ones outside at each end. They
  // must give null rather than read past the list.
  EXPECT_EQ(VbdChecks::GetCheckName(-1), nullptr);
  EXPECT_EQ(VbdChecks::GetCheckName(n), nullptr);
  EXPECT_EQ(VbdChecks::GetCheckDescription(n), nullptr);
  // Enable and SetError take "all" to mean the whole list, so it must not be found as a check of
  // its own. Unknown and null names give -1 as well, which is never a valid index.
  EXPECT_EQ(VbdChecks::FindCheck("all"), -1);
  EXPECT_EQ(VbdChecks::FindCheck("no-such-check"), -1);
  EXPECT_EQ(VbdChecks::FindCheck(nullptr), -1);
}

// The board of the issue that first asked for the checks: one finding for
// each fault its comments point at, and nothing else.
const char* const kNewUserBoard =
    "BEGIN IO_INTERFACE\n"
    "  ATTRIBUTE INSTANCE = leds\n"
    "  ATTRIBUTE INSTANCE_NOTE = first      # a longer name that begins with INSTANCE renames "
    "the block\n"
    "  ATTRIBUTE IOTYPE = VRD_GPIO_V1\n"
    "  ATTRIBUTE SPEED = HIGH               # the block ends with two SPEED entries, HIGH and "
    "the reader's LOW\n"
    "  PORT led = LED, DIR = Q, CLOCK_FREQ_HZ = (24MHz)   # DIR Q means nothing; 24MHz is read "
    "as 24\n"
    "END\n"
    "BEGIN IO_ADAPTER                       # no INSTANCE\n"
    "  ATTRIBUTE EXCLUDE_IO_IF = no_such_block\n"
    "END\n";

// Counterpart to the table, which looks at one check at a time: here nothing is filtered, so a
// check that speaks up where it should not makes the list longer and fails the test.
TEST(Checks, TheNewUserBoardGivesOneFindingPerFault) {
  const Checked c = CheckText(kNewUserBoard);
  // The board reads without error and without one message from the reader, so everything reported
  // about it comes from the checks.
  EXPECT_EQ(c.rc, 0);
  EXPECT_EQ(c.reader, Strings{});
  Strings got;
  // Cuts each finding after its first ']', so "3: [instance-renamed] attribute ..." becomes "3:
  // [instance-renamed]" and rewording a message does not break this test. A line with no ']' would
  // give an empty string, as npos + 1 wraps round to 0.
  for (const std::string& f : c.findings)
    got.push_back(f.substr(0, f.find(']') + 1));
  EXPECT_EQ(got,
            (Strings{"3: [instance-renamed]",
                     "5: [duplicate-speed]",
                     "6: [unknown-direction]",
                     "6: [number-with-unit]",
                     "8: [missing-instance]",
                     "9: [dangling-exclude]"}))
      << ::testing::PrintToString(c.findings);
}

// Pairs the captured messages with the findings one to one and compares them field by field, so
// that the handler and GetFindings cannot tell different stories.
TEST(Checks, FindingsReachTheHandlerAsWarningsWithTheCheckName) {
  KelTest::TempDir dir;
  const std::string path = dir.Write("board.vbd", kNewUserBoard);
  VbdChecks checks;
  KelTest::MsgCapture cap;
  Vbd doc;
  ASSERT_EQ(checks.ReadAndCheck(path.c_str(), &doc), 0);
  EXPECT_EQ(doc.GetErrorCode(), 0) << "findings are not reader errors";
  const std::vector<VbdChecks::Finding>& findings = checks.GetFindings();
  // Equal sizes are asserted, not just expected, because the loop uses one index for both lists.
  // It also shows that the reader added no message of its own, which would shift the pairs.
  ASSERT_EQ(cap.All().size(), findings.size());
  // With no findings the loop below would run zero times and prove nothing.
  ASSERT_FALSE(findings.empty());
  for (std::size_t i = 0; i < findings.size(); ++i) {
    const KelTest::Msg& m = cap.All()[i];
    const VbdChecks::Finding& f = findings[i];
    EXPECT_EQ(m.severity, KelSys::MsgSeverity::Warning);
    EXPECT_EQ(f.severity, KelSys::MsgSeverity::Warning);
    EXPECT_EQ(m.tool, "TLK");
    EXPECT_EQ(m.source, f.check);
    EXPECT_EQ(m.file, path);
    EXPECT_EQ(Str(f.file), path);
    EXPECT_EQ(m.line, f.line);
    // The handler's text has the check name added at its end in brackets, while the finding keeps
    // its bare text and holds the name in `check`. Code that prints a finding itself must add the
    // name if it wants the same line.
    EXPECT_EQ(m.text, Str(f.text) + " [" + f.check + "]");
  }
}

// Raises a single check to an error and verifies that only the severity changes: the return code
// and the document's error code both stay 0, so a caller that wants to stop on such errors has to
// look at the findings or the messages.
TEST(Checks, SetErrorMakesFindingsErrorsButNotReaderErrors) {
  KelTest::TempDir dir;
  const std::string path = dir.Write("board.vbd", kNewUserBoard);
  VbdChecks checks;
  ASSERT_TRUE(checks.SetError("unknown-direction", true));
  EXPECT_TRUE(checks.IsError("unknown-direction"));
  EXPECT_FALSE(checks.IsError("missing-instance"));
  KelTest::MsgCapture cap;
  Vbd doc;
  EXPECT_EQ(checks.ReadAndCheck(path.c_str(), &doc), 0);
  EXPECT_EQ(doc.GetErrorCode(), 0);
  Strings errors;
  for (const KelTest::Msg& m : cap.All()) {
    if (m.severity == KelSys::MsgSeverity::Error)
      errors.push_back(m.source);
  }
  // The fixture has one DIR = Q, so exactly one error is due. A second entry would mean that the
  // setting had spread to another check or that a finding was issued twice.
  EXPECT_EQ(errors, Strings{"unknown-direction"});
  for (const VbdChecks::Finding& f : checks.GetFindings()) {
    // Comparing the two conditions with each other tests both directions at once: the chosen check
    // must be an error, and each other one must not be.
    EXPECT_EQ(f.severity == KelSys::MsgSeverity::Error, std::string(f.check) == "unknown-direction")
        << f.check;
  }

  // "all" also reaches missing-instance, which was not an error before. The unknown name is then
  // passed with false on purpose: were it taken for "all", missing-instance would fall back to a
  // warning and the last line would catch it.
  EXPECT_TRUE(checks.SetError("all", true));
  EXPECT_TRUE(checks.IsError("missing-instance"));
  EXPECT_FALSE(checks.SetError("no-such-check", false));
  EXPECT_TRUE(checks.IsError("missing-instance")) << "an unknown name changes nothing";
}

// Drives one VbdChecks object through a chain of switches, reading the same board after most
// steps. The steps build on each other, so moving or removing one changes what the later ones
// should find.
TEST(Checks, EnableSwitchesChecksByNameOrAll) {
  auto run = [](VbdChecks& checks) {
    KelTest::TempDir dir;
    const std::string path = dir.Write("board.vbd", kNewUserBoard);
    KelTest::MsgCapture cap;
    Vbd doc;
    // The capture is new in each run, so the findings must start empty as well; leftovers from an
    // earlier run would upset the count compared below and the set of names returned.
    checks.ClearFindings();
    checks.ReadAndCheck(path.c_str(), &doc);
    EXPECT_EQ(cap.All().size(), checks.GetFindings().size()) << "a disabled check issues nothing";
    std::set<std::string> names;
    for (const VbdChecks::Finding& f : checks.GetFindings())
      names.insert(f.check);
    // A set drops repeats, so callers see which checks spoke and not how often.
    return names;
  };
  // Nothing is set on the new object before the first question, so this also pins the default:
  // checks are on until switched off.
  VbdChecks checks;
  EXPECT_TRUE(checks.IsEnabled("dangling-exclude"));
  EXPECT_EQ(run(checks).count("dangling-exclude"), 1u);

  EXPECT_TRUE(checks.Enable("dangling-exclude", false));
  EXPECT_FALSE(checks.IsEnabled("dangling-exclude"));
  // missing-instance serves as the control: switching one check off must leave its neighbours
  // running.
  const std::set<std::string> without = run(checks);
  EXPECT_EQ(without.count("dangling-exclude"), 0u);
  EXPECT_EQ(without.count("missing-instance"), 1u);

  // Everything off and then one back on is the way to run a single check; in the opposite order
  // "all" would switch the chosen one off again.
  EXPECT_TRUE(checks.Enable("all", false));
  EXPECT_EQ(run(checks), std::set<std::string>{});
  EXPECT_TRUE(checks.Enable("unknown-direction", true));
  EXPECT_EQ(run(checks), std::set<std::string>{"unknown-direction"});
  EXPECT_FALSE(checks.Enable("no-such-check", true));
  EXPECT_FALSE(checks.IsEnabled("no-such-check"));
  EXPECT_TRUE(checks.Enable("all", true));
  // Six is the number of different checks that this board sets off. Reaching it again shows that
  // "all" also brings back dangling-exclude, which had been switched off by its own name.
  EXPECT_EQ(run(checks).size(), 6u);
}

// A streaming reader hands each block over and drops it: the cross-block
// checks must work from what they kept, and must find the same as Run.
TEST(Checks, BlockByBlockFindsWhatTheWholeDocumentGives) {
  const std::string board = "ATTRIBUTE BOARD_NAME = a\n"
                            "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\n"
                            "\tATTRIBUTE EXCLUDE_IO_IF = j2 ghost\nEND\n"
                            "ATTRIBUTE BOARD_NAME = b\n"
                            "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j2\nEND\n"
                            "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\n";
  KelTest::TempDir dir;
  const std::string path = dir.Write("board.vbd", board);
  KelTest::MsgCapture cap;

  // The reference side: the document is parsed in one go and handed to Run, which needs no Finish
  // call from here before its findings are read.
  VbdChecks whole;
  whole.SetBoardName("a");
  Vbd doc1;
  ASSERT_EQ(ParseVbd::Parse(path.c_str(), &doc1), 0);
  whole.Run(doc1);

  VbdChecks streamed;
  streamed.SetBoardName("a");
  Vbd doc2;
  // The file is parsed a second time because the loop below empties its document as it goes.
  ASSERT_EQ(ParseVbd::Parse(path.c_str(), &doc2), 0);
  for (const KelBase::PsfComp* attr : doc2.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
    streamed.CheckSysAttribute(*attr);
  // The list is fetched anew on each turn and its front taken, because each turn deletes from it;
  // an iterator kept across the deletion could not be relied on.
  while (!doc2.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty()) {
    KelBase::PsfComp* first = doc2.GetPsfCompSeqRef(Vbd::BLOCK_NODE).front();
    streamed.CheckBlock(*dynamic_cast<VbdBlock*>(first));
    // The block is deleted only after CheckBlock has returned, and `first` is not used again. The
    // assertion also guards the loop: were the deletion to fail, the same block would stay at the
    // front and the loop would not end.
    ASSERT_EQ(doc2.DelPsfComp(Vbd::BLOCK_NODE, first), 0);
  }
  // The caller must say when the file has ended, for only then is it certain that ghost names no
  // block.
  streamed.Finish();

  const Strings expected = {
      "6: [duplicate-system-attribute] system attribute BOARD_NAME is given again (first at "
      "line 1); lookups by name see only the first; keep one",
      "11: [duplicate-instance] block name 'j1' is already taken by the block named at line 3; "
      "give each block its own INSTANCE name, as other blocks refer to it by name",
      "4: [dangling-exclude] EXCLUDE_IO_IF names 'ghost', which is the INSTANCE of no block in "
      "this file; write the INSTANCE name of a block of this board, or remove the item",
      "6: [board-name-mismatch] BOARD_NAME is 'b' but the board's directory names it 'a'; write "
      "BOARD_NAME = a, or rename the board's directory and file",
  };
  // Both sides are held to one written list instead of to each other, so a finding lost by both
  // would still be noticed.
  EXPECT_EQ(Render(whole.GetFindings()), expected);
  EXPECT_EQ(Render(streamed.GetFindings()), expected);
}

// Nodes made by a program carry no file position: they are checked all the
// same, and only the reader's own SPEED is told apart from written ones.
TEST(Checks, ADocumentBuiltInMemoryIsCheckedToo) {
  auto attr = [](const char* name, const char* value) {
    auto* p = new KelBase::Property(name);
    p->SetKelValuePtr(new KelBase::StrVal(value));
    return p;
  };
  Vbd doc;
  auto* block = new VbdBlock();
  // The block is put together by hand, including what a program must supply itself: BLOCKTYPE as
  // an attribute, and the name both as INSTANCE and through SetName.
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, attr("BLOCKTYPE", "IO_INTERFACE"));
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, attr("INSTANCE", "u0"));
  block->SetName("u0");
  // HIGH plays the written entry and LOW the one that the reader would add at END. The pair must
  // come out as duplicate-speed and not also as duplicate-attribute, although the same name is
  // given twice.
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, attr("SPEED", "HIGH"));
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, attr("SPEED", "LOW"));
  doc.AddPsfComp(Vbd::BLOCK_NODE, block);

  KelTest::MsgCapture cap;
  VbdChecks checks;
  checks.Run(doc);
  EXPECT_EQ(
      Render(checks.GetFindings()),
      (Strings{"0: [duplicate-speed] SPEED is written by hand, and the reader adds SPEED = LOW "
               "at END, so the block holds two; remove this line and let IOTYPE decide, or "
               "add HIGH_SPEED for a fast interface of another type",
               "0: [missing-iotype] interface block 'u0' has no IOTYPE, so the tools cannot "
               "tell what it is and its SPEED is LOW; add ATTRIBUTE IOTYPE = <type>"}));
}

// Reads two files with one object to separate what belongs to a file, meaning the block names seen
// and the board name, from what belongs to the object, meaning which checks are on.
TEST(Checks, FinishForgetsTheFileAndKeepsTheSettings) {
  KelTest::TempDir dir;
  const std::string a = dir.Write("a.vbd", "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\n");
  // Each line of this file would give a finding if something were left over from the first: j1
  // would be a duplicate, and BOARD_NAME x would disagree with the y set earlier.
  const std::string b = dir.Write("b.vbd",
                                  "BEGIN IO_ADAPTER\n\tATTRIBUTE INSTANCE = j1\nEND\n"
                                  "ATTRIBUTE BOARD_NAME = x\n");
  KelTest::MsgCapture cap;
  VbdChecks checks;
  checks.SetBoardName("y");
  // Switched off before the first read so that the last line can tell whether the setting outlived
  // both files.
  checks.Enable("missing-iotype", false);
  Vbd docA;
  Vbd docB;
  checks.ReadAndCheck(a.c_str(), &docA);
  checks.ReadAndCheck(b.c_str(), &docB);
  EXPECT_EQ(Render(checks.GetFindings()), Strings{}) << "no duplicate across files; the board "
                                                        "name was for the first file only";
  EXPECT_FALSE(checks.IsEnabled("missing-iotype"));
}

TEST(Checks, KeywordTypoTakesGivenTextsAndSkipsUnreadableFiles) {
  KelTest::MsgCapture cap;
  // No document is involved here: the object is fed notes directly, as a caller with its own
  // reader would do.
  VbdChecks checks;
  // Given with its text, the line is not read: the file need not exist.
  checks.NoteRejectedStatement("gone.vbd", 7, "\tPROT p = P   # a comment");
  // A reader message for a line of a file that cannot be read: no finding.
  checks.NoteReaderMessage({KelSys::MsgSeverity::Error,
                            "",
                            "BaseParser",
                            "gone.vbd",
                            3,
                            "Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT"});
  // Other messages are not about rejected statements.
  checks.NoteReaderMessage({KelSys::MsgSeverity::Error,
                            "",
                            "BaseParser",
                            "gone.vbd",
                            4,
                            "PORT connector value is "
                            "not specified"});
  checks.Finish();
  EXPECT_EQ(Render(checks.GetFindings()),
            Strings{"7: [keyword-typo] 'PROT' is not a keyword, so the line was ignored; did you "
                    "mean PORT?"});
  ASSERT_EQ(checks.GetFindings().size(), 1u);
  // The finding carries the file name exactly as it was passed in, so it can be reported even
  // though no such file was opened.
  EXPECT_EQ(Str(checks.GetFindings()[0].file), "gone.vbd");
}

// Guards against false alarms: boards meant as good examples must come through with all checks at
// their defaults, so a check that becomes stricter shows its effect here first.
TEST(Checks, SampleBoardsPassEveryCheck) {
  const std::string search = std::string(KEL_SOURCE_DIR) + "/examples/search";
  std::vector<fs::path> files;
  for (const auto& e : fs::recursive_directory_iterator(search)) {
    if (e.is_regular_file() && e.path().extension() == ".vbd")
      files.push_back(e.path());
  }
  // Directory iteration has no set order, so sorting makes failures appear in the same order on
  // each machine.
  std::sort(files.begin(), files.end());
  // A moved or empty examples directory would leave the loop with nothing to do and the test would
  // pass; the lower limit of six files prevents that.
  ASSERT_GE(files.size(), 6u);
  for (const fs::path& file : files) {
    SCOPED_TRACE(file.string());
    // boards/<name>_v<version>/data/<file>: the board core names the board.
    BdCore core;
    // Two steps up from the file and then the last part: boards/demo_v1_0/data/demo.vbd gives
    // boards/demo_v1_0 and from it "demo_v1_0", which the core splits into name and version.
    core.SetNameVersion(file.parent_path().parent_path().filename().string().c_str());
    // An empty name would mean that the directory did not follow the expected pattern, and the
    // board name could then not be compared as intended.
    ASSERT_FALSE(core.GetName().IsEmpty());
    VbdChecks checks;
    checks.SetBoard(core);
    KelTest::MsgCapture cap;
    Vbd doc;
    EXPECT_EQ(checks.ReadAndCheck(file.string().c_str(), &doc), 0);
    EXPECT_EQ(Render(checks.GetFindings()), Strings{});
    // Stricter than the line above, since the capture also holds the reader's own messages: a
    // sample board may not cause even a reader warning.
    EXPECT_EQ(cap.Lines(), Strings{});
  }
}

}  // namespace
