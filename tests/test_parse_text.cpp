// Reading text in memory: for any bytes, ParseText gives what Parse gives for
// a file holding them (messages, lines, document, result), under the name
// given.
#include "NodeText.h"
#include "TestSupport.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

using KelBoard::ParseVbd;
using KelBoard::Vbd;
using KelTest::Strings;

// Holds copies and rendered text, so a reading can still be compared after its document and its
// message capture are gone.
struct Reading {
  int rc = 0;
  std::vector<KelTest::Msg> msgs;
  Strings nodes;
  bool readFailed = false;
};

// Runs one read into a fresh document with its own capture, so the messages and nodes of two
// readings cannot mix. The capture must exist before the read starts, or its messages would be
// missed.
template <typename Read> Reading Take(Read read) {
  Reading r;
  KelTest::MsgCapture cap;
  Vbd doc;
  r.rc = read(&doc);
  r.msgs = cap.All();
  r.nodes = KelTest::RenderDoc(doc);
  r.readFailed = doc.GetReadFailed();
  EXPECT_EQ(doc.GetErrorCode(), r.rc);
  return r;
}

void ExpectSame(const std::string& bytes) {
  KelTest::TempDir dir;
  const std::string path = dir.Write("board.vbd", bytes);
  const Reading file = Take([&](Vbd* doc) { return ParseVbd::Parse(path.c_str(), doc); });
  // The same name, so that messages and nodes compare whole.
  const Reading text = Take(
      [&](Vbd* doc) { return ParseVbd::ParseText(bytes.data(), bytes.size(), path.c_str(), doc); });
  EXPECT_EQ(text.rc, file.rc);
  EXPECT_EQ(text.nodes, file.nodes);
  // Checked against false and not against the file's flag: a reading from memory has to end
  // without a failed read.
  EXPECT_FALSE(text.readFailed);
  // Stops here when the counts differ, because the loop below runs to the file's count and would
  // index past a shorter text list.
  ASSERT_EQ(text.msgs.size(), file.msgs.size());
  for (std::size_t i = 0; i < file.msgs.size(); ++i) {
    EXPECT_EQ(text.msgs[i].line, file.msgs[i].line) << i;
    EXPECT_EQ(text.msgs[i].text, file.msgs[i].text) << i;
    EXPECT_EQ(text.msgs[i].file, file.msgs[i].file) << i;
    EXPECT_EQ(text.msgs[i].severity, file.msgs[i].severity) << i;
  }
}

// Binary mode leaves line ends as stored. A file that does not open gives an empty string, which
// the caller has to test for.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

TEST(ParseText, ReadsAsAFileOfTheSameBytes) {
  const std::string faulty =
      ReadFile(std::string(KEL_SOURCE_DIR) + "/examples/faulty/faulty_board.vbd");
  ASSERT_FALSE(faulty.empty());
  // Puts a carriage return before each line feed and copies other bytes as they are: "a\nb"
  // becomes "a\r\nb".
  std::string crlf;
  for (char c : faulty)
    crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  // A line across the stream's 256 KiB buffer, and one over it.
  const std::string longLine =
      "ATTRIBUTE DESC = " + std::string(300 * 1024, 'x') + "\nBEGIN FPGA\nEND\n";
  // The NUL row passes its length, 27, because a string built from the bare literal would stop
  // after the "a", at 24 characters.
  const struct {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"the faulty sample", faulty},
      {"CRLF line ends", crlf},
      {"behind a byte order mark", "\xEF\xBB\xBF" + faulty},
      {"no line end at the end", "BEGIN FPGA\n ATTRIBUTE INSTANCE = f\nEND"},
      {"an open block at the end", "BEGIN IO_INTERFACE\n ATTRIBUTE INSTANCE = x\n"},
      {"a NUL byte", std::string("ATTRIBUTE BOARD_NAME = a\0b\n", 27)},
      {"nothing", ""},
      {"a long line", longLine},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectSame(c.bytes);
  }
}

TEST(ParseText, MessagesAndNodesCarryTheNameGiven) {
  const std::string text = "BEGIN FPGA\n  ATTRIBUTE INSTANCE = f\nPORTX\nEND\n";
  KelTest::MsgCapture cap;
  Vbd doc;
  EXPECT_EQ(ParseVbd::ParseText(text.data(), text.size(), "<stdin>", &doc), 1);
  ASSERT_EQ(cap.All().size(), 1u);
  EXPECT_EQ(cap.All()[0].file, "<stdin>");
  EXPECT_EQ(cap.All()[0].line, 3u);
  const auto& blocks = doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_STREQ(blocks[0]->GetLocInFile().GetFileName(), "<stdin>");
  EXPECT_EQ(KelTest::Str(doc.GetFileNameStr()), "<stdin>");
}

}  // namespace
