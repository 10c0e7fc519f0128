// The sample boards under examples/: every board of the search path reads
// clean, one of them in full detail, and the faulty board gives exactly the
// messages listed beside it.

#include "NodeText.h"

#include <KelBase/Value.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelBase::Value;
using KelBase::ValueKind;
using KelBoard::ParseVbd;
using KelBoard::Vbd;
using KelBoard::VbdBlock;
using KelTest::Str;
using KelTest::Strings;

// The macro is wrapped in std::string first, so that + joins text; two string literals side by
// side with + would not compile.
const std::string kExamples = std::string(KEL_SOURCE_DIR) + "/examples";

// One line per system attribute ("S "), block ("BLOCK "), and each block's
// attributes ("  A "), parameters ("  P ") and ports ("  Q ").
Strings Dump(const Vbd& doc) {
  // The lines come out in the order of the document's own lists, and the caller compares them as a
  // whole vector, so a change in that order fails the test just as a wrong value does.
  Strings out;
  for (const PsfComp* a : doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
    out.push_back("S " + KelTest::RenderNode(a));
  for (const PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    // The block list holds PsfComp pointers, so the type is checked here. An entry of another type
    // becomes a marker line, which fails the caller's comparison and lets the rest of the document
    // still be shown.
    const auto* b = dynamic_cast<const VbdBlock*>(comp);
    if (!b) {
      out.push_back("?not a block");
      continue;
    }
    out.push_back("BLOCK " + Str(b->GetName()) + "@" + std::to_string(b->GetLineNum()));
    // Each std::pair deduces const char* for its tag, which gives the three entries one type, as a
    // braced list in a range-for needs. The order fixed here is the order of the expected lines:
    // attributes, parameters, ports.
    for (const auto& [tag, type] : {std::pair{"  A ", VbdBlock::ATTRIBUTE_NODE},
                                    std::pair{"  P ", VbdBlock::PARAMETER_NODE},
                                    std::pair{"  Q ", VbdBlock::PORT_NODE}}) {
      for (const Property* p : b->GetPropSeqRef(type)) {
        out.push_back(tag + KelTest::RenderNode(p));
        // The expected lines show a line number for the property but none for its sub-properties,
        // so this is where theirs are checked: each must carry the line of the property it belongs
        // to.
        for (const PsfComp* sub : p->GetPsfCompSeqRef())
          EXPECT_EQ(sub->GetLineNum(), p->GetLineNum()) << Str(sub->GetName());
      }
    }
  }
  return out;
}

TEST(Samples, EverySearchPathBoardReadsClean) {
  std::vector<std::string> files;
  for (const auto& e : fs::recursive_directory_iterator(kExamples + "/search")) {
    if (e.is_regular_file() && e.path().extension() == ".vbd")
      files.push_back(e.path().string());
  }
  // Directory iteration has no specified order; sorting makes the boards run, and failures appear,
  // in the same order everywhere.
  std::sort(files.begin(), files.end());
  // With no file found the loop below would check nothing and the test would pass.
  ASSERT_FALSE(files.empty());
  for (const std::string& file : files) {
    SCOPED_TRACE(file);
    // The capture and the document are made anew for each board, and the capture before the call
    // to Parse, so that messages and nodes of one board cannot count for the next.
    KelTest::MsgCapture cap;
    Vbd doc;
    EXPECT_EQ(ParseVbd::Parse(file.c_str(), &doc), 0);
    EXPECT_EQ(doc.GetErrorCode(), 0);
    // A zero result is not enough: the return value counts errors, as the faulty board's test
    // shows, so a message of another kind would be seen only here.
    EXPECT_EQ(cap.Lines(), Strings{});
    // A reader that reports no error but fills in nothing would pass the checks above; these two
    // lists show that something was read.
    EXPECT_FALSE(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
    EXPECT_FALSE(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE).empty());
  }
}

TEST(Samples, KestrelRevAInFull) {
  const std::string file =
      kExamples + "/search/demo_repo/boards/kestrel_s100_v1_00_a/data/kestrel_s100_v2_2_0.vbd";
  KelTest::MsgCapture cap;
  Vbd doc;
  // ASSERT rather than EXPECT: after a failed read the long comparison below would only bury the
  // cause.
  ASSERT_EQ(ParseVbd::Parse(file.c_str(), &doc), 0);
  EXPECT_TRUE(cap.All().empty());
  EXPECT_EQ(Str(doc.GetFileNameStr()), file);
  // An entry reads name@line=kind'text', with sub-properties in parentheses. BLOCKTYPE has the
  // line of its block because it comes from BEGIN. SPEED@0 has no source line: the reader adds it
  // to interface blocks, HIGH for VRD_EMC_V1 and LOW for the other types here, while the FPGA
  // block gets none. In a RANGE, commas part the lists and a colon parts the items of one list:
  // '0:3' gives one list of two items, '9600, 19200, ...' gives five lists of one.
  const Strings expected = {
      "S BOARD_NAME@5=Str'kestrel_s100'",
      "S BOARD_VENDOR@6=Str'Tallowmere Electronics'",
      "S BOARD_REVISION@7=Str'A'",
      "S SHORT_DESC@8=Str'Kestrel S100 starter board'",
      "S DESC@9=Str'Kestrel S100 starter board, rev A with 1 MB parallel flash'",
      "S LONG_DESC@10=Str'Low-cost starter board with a VT3S100 device, a 50 MHz oscillator, "
      "1 MB of parallel flash, an RS-232 port, four LEDs and two push buttons.'",
      "S NOTE@11=Str'On rev A the LEDs share pins with the flash data bus, so a design can use "
      "only one of them.'",

      "BLOCK fpga_0@14",
      "  A BLOCKTYPE@14=Str'FPGA'",
      "  A INSTANCE@15=Str'fpga_0'",
      "  A FAMILY@16=Str'ventra3'",
      "  A DEVICE@17=Str'vt3s100'",
      "  A PACKAGE@18=Str'tq144'",
      "  A SPEED_GRADE@19=Str'-4'",
      "  P C_CONFIG_BASEADDR@21=Str'0x20000000' (MEMORY_TYPE=Str'FLASH')",
      "  P C_IO_BANKS_3V3@23=Str'0xF' (RANGE=Nodes'0:3'{ListStr[0|3]})",
      "  Q sys_clk@24=Str'CLK_50MHZ' (DIR=Str'I'; UCF_NET_STRING=ListStr[P55]; "
      "CLOCK_FREQ_HZ=Nodes'50000000'{ListInt[50000000]})",
      "  Q sys_rst_n@25=Str'RESET_N' (DIR=Str'I'; UCF_NET_STRING=ListStr[P57]; "
      "INITIALVAL=Str'VCC')",

      "BLOCK rs232_port@29",
      "  A BLOCKTYPE@29=Str'IO_INTERFACE'",
      "  A INSTANCE@30=Str'rs232_port'",
      "  A IOTYPE@31=Str'VRD_UART_V1'",
      "  A CONNECTOR@32=Str'J2' (POSITION=Str'LEFT EDGE')",
      "  A SPEED@0=Str'LOW'",
      "  P C_BAUDRATE@33=Str'9600' (RANGE=Nodes'9600, 19200, 38400, 57600, 115200'"
      "{ListStr[9600],ListStr[19200],ListStr[38400],ListStr[57600],ListStr[115200]})",
      "  P C_DATA_BITS@34=Str'8'",
      "  Q uart_rx@35=Str'RS232_RXD' (DIR=Str'I'; UCF_NET_STRING=ListStr[P88]; "
      "IO_IS=Str'serial_in')",
      "  Q uart_tx@36=Str'RS232_TXD' (DIR=Str'O'; UCF_NET_STRING=ListStr[P87]; "
      "IO_IS=Str'serial_out')",

      "BLOCK parallel_flash@40",
      "  A BLOCKTYPE@40=Str'IO_INTERFACE'",
      "  A INSTANCE@41=Str'parallel_flash'",
      "  A IOTYPE@42=Str'VRD_EMC_V1'",
      "  A SPEED@0=Str'HIGH'",
      "  P C_MEM0_BASEADDR@43=Str'0x20000000' "
      "(RANGE=Nodes'0x20000000:0x200FFFFF'{ListStr[0x20000000|0x200FFFFF]})",
      "  P C_MEM0_WIDTH@44=Str'8' (MEMORY_TYPE=Str'FLASH')",
      "  Q mem_a@45=Str'FLASH_A' (DIR=Str'O'; RANGE=Nodes'0:19'{ListStr[0|19]}; "
      "IO_IS=Str'mem_a[19:0]')",
      "  Q mem_dq@46=Str'FLASH_DQ' (DIR=Str'IO'; RANGE=Nodes'0:7'{ListStr[0|7]}; "
      "IO_IS=Str'mem_dq[7:0]')",
      "  Q mem_ce_n@47=Str'FLASH_CE_N' (DIR=Str'O'; UCF_NET_STRING=ListStr[P12]; "
      "INITIALVAL=Str'VCC')",
      "  Q mem_oe_n@48=Str'FLASH_OE_N' (DIR=Str'O'; UCF_NET_STRING=ListStr[P13]; "
      "INITIALVAL=Str'VCC')",
      "  Q mem_we_n@49=Str'FLASH_WE_N' (DIR=Str'O'; UCF_NET_STRING=ListStr[P14]; "
      "INITIALVAL=Str'VCC')",

      "BLOCK user_leds@53",
      "  A BLOCKTYPE@53=Str'IO_INTERFACE'",
      "  A INSTANCE@54=Str'user_leds'",
      "  A IOTYPE@55=Str'VRD_GPIO_V1'",
      "  A EXCLUDE_IO_IF@57=ListStr[parallel_flash]",
      "  A ALERT@58=Str'The LEDs blink while the flash is being read'",
      "  A SPEED@0=Str'LOW'",
      "  P C_GPIO_WIDTH@59=Str'4'",
      "  Q led@60=Str'LED' (DIR=Str'O'; RANGE=Nodes'0:3'{ListStr[0|3]}; IO_IS=Str'gpio_out[3:0]'; "
      "UCF_NET_STRING=ListStr[P40|P41|P42|P43])",

      "BLOCK push_buttons@64",
      "  A BLOCKTYPE@64=Str'IO_INTERFACE'",
      "  A INSTANCE@65=Str'push_buttons'",
      "  A IOTYPE@66=Str'VRD_GPIO_V1'",
      "  A SPEED@0=Str'LOW'",
      "  P C_GPIO_WIDTH@67=Str'2'",
      "  P C_INTERRUPT_PRESENT@68=Str'1'",
      "  Q btn@69=Str'BTN' (DIR=Str'I'; RANGE=Nodes'0:1'{ListStr[0|1]}; IO_IS=Str'gpio_in[1:0]'; "
      "UCF_NET_STRING=ListStr[P60|P61])",
      "  Q btn_irq@71=Str'gpio_irq' (DIR=Str'O'; SIGIS=Str'INTERRUPT'; "
      "SENSITIVITY=Str'EDGE_FALLING'; "
      "INTERRUPT_PRIORITY=Str'LOW')",
  };
  EXPECT_EQ(Dump(doc), expected);
}

TEST(Samples, FaultyBoardGivesTheListedMessages) {
  Strings expected;
  std::ifstream in(kExamples + "/faulty/EXPECTED.txt");
  ASSERT_TRUE(in) << "EXPECTED.txt missing";
  // Kept apart from the number of lines, since the list may also hold messages that are not
  // errors.
  std::size_t expectedErrors = 0;
  for (std::string line; std::getline(in, line);) {
    // getline removes the '\n' alone, so a list saved with CRLF line ends would leave a '\r' on
    // every line and match no message.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty())
      continue;
    // The comparison yields 0 or 1, so a line adds at most one error. Lines without this mark are
    // still pushed and must still appear among the messages.
    expectedErrors += line.find(": error: ") != std::string::npos;
    expected.push_back(line);
  }
  ASSERT_FALSE(expected.empty());

  const std::string file = kExamples + "/faulty/faulty_board.vbd";
  KelTest::MsgCapture cap;
  Vbd doc;
  const int rc = ParseVbd::Parse(file.c_str(), &doc);
  // Compares text, number and order of the messages in one step.
  EXPECT_EQ(cap.Lines(), expected);
  // The cast avoids comparing signed with unsigned; a negative result would turn into a huge
  // number and fail as well.
  EXPECT_EQ(static_cast<std::size_t>(rc), expectedErrors);
  EXPECT_EQ(doc.GetErrorCode(), rc);
  // Messages must name the file by the very path given to Parse, not by a shortened or rewritten
  // form of it.
  for (const KelTest::Msg& m : cap.All())
    EXPECT_EQ(m.file, file);

  // Every block is kept: the one cut short by BEGIN and the one cut short by
  // the end of the file too.
  Strings blocks;
  // Reading goes on after an error, so the blocks are expected in file order even though Parse
  // reports errors.
  for (const PsfComp* b : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE))
    blocks.push_back(Str(b->GetName()));
  EXPECT_EQ(blocks,
            (Strings{"level_shifter_0", "uart_0", "flash_0", "push_buttons", "exp_adapter"}));
}

}  // namespace
