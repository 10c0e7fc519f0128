// Bad input of every kind, one small fixture per row: what the reader reports
// (text and line), what it counts, and what it still reads; what the
// repository classes make of broken trees and of names that try to leave
// them; and that the big inputs take time linear in their size.
#include "NodeText.h"
#include "TestSupport.h"

#include <KelBase/BaseParser.h>
#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>
#include <KelSys/FileName.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using KelBase::BaseUtils;
using KelBase::PsfComp;
using KelBoard::BdCore;
using KelBoard::BdRepos;
using KelBoard::BdReposMan;
using KelBoard::BdSearchPath;
using KelBoard::ParseVbd;
using KelBoard::Vbd;
using KelBoard::VbdBlock;
using KelTest::MsgCapture;
using KelTest::Parsed;
using KelTest::ParseText;
using KelTest::RenderDoc;
using KelTest::RenderNode;
using KelTest::Str;
using KelTest::Strings;
using KelTest::TempDir;

struct Row {
  const char* what;
  std::string text;
  Strings msgs;  // "line: error|warning: text"
  Strings read;  // RenderDoc() of the document
};

void RunRows(const std::vector<Row>& rows) {
  for (const Row& row : rows) {
    SCOPED_TRACE(row.what);
    const Parsed r = ParseText(row.text);
    EXPECT_EQ(r.msgs, row.msgs);
    EXPECT_EQ(RenderDoc(*r.doc), row.read);
    EXPECT_EQ(r.rc, static_cast<int>(r.errors)) << "the result is the number of errors reported";
    EXPECT_EQ(r.doc->GetErrorCode(), r.rc);
    EXPECT_EQ(Str(r.doc->GetFileNameStr()), r.path);
  }
}

const char* const kExpectAttribute = "error: Syntax error. Expecting ATTRIBUTE";
const char* const kExpectStatement = "error: Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT";
const char* const kNulWarning = "warning: NUL byte read as a blank";

std::string At(unsigned line, const std::string& msg) { return std::to_string(line) + ": " + msg; }

// ===========================================================================
// The reader

TEST(BadText, BlankEmptyAndGarbage) {
  RunRows({
      {"empty file", "", {}, {}},
      {"only blanks and comments",
       "\n  \n\t\t\n# comment\n   # indented # twice\n\r\n\t#\n",
       {},
       {}},
      {"binary garbage, each line one error; the good line after it is read",
       std::string("\x01\x02\xff\xfe\x7f\n\x80\x81 = \x82, \x1b[31m\nATTRIBUTE A = 1\n"),
       {At(1, kExpectAttribute), At(2, kExpectAttribute)},
       {"A@3=Str'1'"}},
      {"binary garbage inside a block; the block is kept",
       "BEGIN FPGA\n\xc3\x28\xa0\xa1\n\xf0\x28\x8c\x28 = 1\nATTRIBUTE INSTANCE = u0\nEND\n",
       {At(2, kExpectStatement), At(3, kExpectStatement)},
       {"u0@1: BLOCKTYPE@1=Str'FPGA'; INSTANCE@4=Str'u0'"}},
  });
}

TEST(BadText, NulBytesAreReadAsBlanks) {
  // Without this, every name and connector would end at its NUL.
  RunRows({
      {"NUL in values, names, sub-properties and a comment",
       "ATTRIBUTE A = x\0y\n"
       "BEGIN FPGA\n"
       "PORT p\0q = c\0d, S = (0\0:1)\n"
       "ATTRIBUTE INSTANCE = u\0\n"
       "END # \0 in a comment\n"s,
       {At(1, kNulWarning), At(3, kNulWarning), At(4, kNulWarning)},
       {"A@1=Str'x y'",
        "u@2: BLOCKTYPE@2=Str'FPGA'; INSTANCE@4=Str'u' | Q: p q@3=Str'c d' (S=Str'0 :1')"}},
      {"a line of NULs only is blank",
       "\0\0\0\nATTRIBUTE A = 1"s,
       {At(1, kNulWarning)},
       {"A@2=Str'1'"}},
  });
}

TEST(BadText, ByteOrderMarkAndLineEnds) {
  const Strings read = {"A@1=Str'1'", "@2: BLOCKTYPE@2=Str'FPGA'; N@3=Str'x'"};
  RunRows({
      {"UTF-8 byte order mark",
       "\xEF\xBB\xBF"
       "ATTRIBUTE A = 1\nBEGIN FPGA\nATTRIBUTE N = x\nEND\n",
       {},
       read},
      {"LF", "ATTRIBUTE A = 1\nBEGIN FPGA\nATTRIBUTE N = x\nEND\n", {}, read},
      {"CRLF", "ATTRIBUTE A = 1\r\nBEGIN FPGA\r\nATTRIBUTE N = x\r\nEND\r\n", {}, read},
      {"mixed", "ATTRIBUTE A = 1\r\nBEGIN FPGA\nATTRIBUTE N = x\r\nEND\n", {}, read},
      {"no final line end", "ATTRIBUTE A = 1\nBEGIN FPGA\nATTRIBUTE N = x\nEND", {}, read},
      {"no final line end after CR",
       "ATTRIBUTE A = 1\r\nBEGIN FPGA\r\nATTRIBUTE N = x\r\nEND\r",
       {},
       read},
      // Only the first three bytes of the file can be a mark.
      {"a mark after the start is garbage",
       "ATTRIBUTE A = 1\n\xEF\xBB\xBF"
       "ATTRIBUTE B = 2\n",
       {At(2, kExpectAttribute)},
       {"A@1=Str'1'"}},
      {"a file ending inside a block without line end",
       "ATTRIBUTE A = 1\nBEGIN FPGA\nATTRIBUTE N = x",
       {"3: error: END missing before end of file. Component begun at line 2 is kept"},
       read},
  });
}

TEST(BadText, UnbalancedQuotesAndParentheses) {
  const std::string kParen = "error: Missing closing parenthesis in ";
  const std::string kValueRuns = "; the value runs to the end of the line";
  RunRows({
      {"unclosed parenthesis in a RANGE: the items up to the end of the line are kept",
       "BEGIN FPGA\nPARAMETER P = 1, RANGE = (0:1, 2:3, MEMORY_TYPE = ZBT\nEND\n",
       {At(2, kParen + "PARAMETER" + kValueRuns)},
       {"@1: BLOCKTYPE@1=Str'FPGA' | P: P@2=Str'1' (RANGE=Nodes'0:1, 2:3, MEMORY_TYPE = "
        "ZBT'{ListStr[0|1],ListStr[2|3],ListStr[MEMORY_TYPE = ZBT]})"}},
      {"unclosed parenthesis in a port's first pair and in an attribute's sub-property",
       "BEGIN FPGA\nPORT p = (c, DIR = I\nATTRIBUTE A = 1, S = (x, T = y\nEND\n",
       {At(2, kParen + "PORT" + kValueRuns), At(3, kParen + "ATTRIBUTE" + kValueRuns)},
       {"@1: BLOCKTYPE@1=Str'FPGA'; A@3=Str'1' (S=Str'x, T = y') | Q: p@2=Str'(c, DIR = I'"}},
      {"a stray closing parenthesis is text; the next pair is read",
       "BEGIN FPGA\nPARAMETER P = 1), X = 2)\nEND\n",
       {},
       {"@1: BLOCKTYPE@1=Str'FPGA' | P: P@2=Str'1)' (X=Str'2)')"}},
      {"unclosed single quote in a description: the value runs to the end of the line",
       "ATTRIBUTE DESC = 'first, second\nATTRIBUTE B = 2\n",
       {"1: error: Missing closing quote (') Error parsing system attribute in VBD file; the "
        "value runs to the end of the line"},
       {"DESC@1=Str'first, second'", "B@2=Str'2'"}},
      {"unclosed single quote in an ALERT",
       "BEGIN FPGA\nATTRIBUTE ALERT = 'mind, the gap\nEND\n",
       {"2: error: Missing closing quote (') while parsing ATTRIBUTE; the value runs to the end "
        "of the line"},
       {"@1: BLOCKTYPE@1=Str'FPGA'; ALERT@2=Str'mind, the gap'"}},
      // A quote anywhere but first is plain text.
      {"a quote inside an unquoted value",
       "ATTRIBUTE NOTE = it's fine\n",
       {},
       {"NOTE@1=Str'it's fine'"}},
  });
}

TEST(BadText, HashAlwaysStartsAComment) {
  RunRows({
      {"unquoted value holding #: cut there", "ATTRIBUTE A = x#y, B = 1\n", {}, {"A@1=Str'x'"}},
      // Inside quotes too; the quote is then left open, and said so.
      {"quoted value holding #",
       "ATTRIBUTE DESC = 'a # b'\n",
       {"1: error: Missing closing quote (') Error parsing system attribute in VBD file; the "
        "value runs to the end of the line"},
       {"DESC@1=Str'a'"}},
      {"# in a RANGE",
       "BEGIN FPGA\nPARAMETER P = 1, RANGE = (0:1 # , 2:3)\nEND\n",
       {At(2,
           "error: Missing closing parenthesis in PARAMETER; the value runs to the end of the "
           "line")},
       {"@1: BLOCKTYPE@1=Str'FPGA' | P: P@2=Str'1' (RANGE=Nodes'0:1'{ListStr[0|1]})"}},
  });
}

TEST(BadText, TabsEverywhere) {
  RunRows({
      {"tabs around and between every word",
       "\tATTRIBUTE\tBOARD_NAME\t=\tb\t\n"
       "\tBEGIN\tIO_INTERFACE\t\n"
       "\t\tATTRIBUTE\tINSTANCE\t=\tu0\t,\tS\t=\t(\tv\t)\t\n"
       "\t\tPARAMETER\tP\t=\t1\t,\tRANGE\t=\t(\t0\t:\t1\t,\t2\t:\t3\t)\t\n"
       "\t\tPORT\tp\t=\tc\t,\tSIGIS\t=\tINTERRUPT\t,\tCLOCK_FREQ_HZ\t=\t(\t100\t:\t200\t)\t\n"
       "\tEND\t\n",
       {},
       {"BOARD_NAME@1=Str'b'",
        "u0@2: BLOCKTYPE@2=Str'IO_INTERFACE'; INSTANCE@3=Str'u0' (S=Str'v'); SPEED@0=Str'LOW'"
        " | P: P@4=Str'1' (RANGE=Nodes'0\t:\t1\t,\t2\t:\t3'{ListStr[0|1],ListStr[2|3]})"
        " | Q: p@5=Str'c' (SIGIS=Str'INTERRUPT'; "
        "CLOCK_FREQ_HZ=Nodes'\t100\t:\t200\t'{ListInt[100|200]})"}},
  });
}

// ---------------------------------------------------------------------------
// Big inputs: read whole, in time linear in their size. Each is timed against
// a plain file of the same byte size read in the same test, so a slow machine
// slows both; a quadratic step (cutting a line item by item from its front,
// say) makes the big input hundreds of times slower than the plain file.

// Reads the file `path` once, timed.
double ParseTimed(const std::string& path, Parsed& r) {
  r = Parsed();
  r.path = path;
  MsgCapture cap;
  const auto start = std::chrono::steady_clock::now();
  r.rc = ParseVbd::Parse(path.c_str(), r.doc.get());
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.msgs = cap.Lines();
  r.errors = cap.Errors();
  return seconds;
}

// Short system attribute lines, `bytes` long in all.
std::string PlainFile(std::size_t bytes) {
  std::string out;
  out.reserve(bytes + 16);
  while (out.size() + 16 <= bytes)
    out += "ATTRIBUTE A = 1\n";
  out.append(bytes - out.size(), '\n');
  return out;
}

constexpr double kSlowerAtMost = 10.0;

// Reads `text` and expects it read within kSlowerAtMost times the plain file
// of its size; a hiccup of the machine gets two more tries. Returns what the
// first reading gave, for the caller's checks.
Parsed ParseLinear(const std::string& text) {
  TempDir dir;
  const std::string big = dir.Write("big.vbd", text);
  const std::string plain = dir.Write("plain.vbd", PlainFile(text.size()));
  Parsed first;
  Parsed again;
  double ratio = 0;
  std::string figures;
  for (int attempt = 0; attempt < 3; ++attempt) {
    const double bigSeconds = ParseTimed(big, attempt ? again : first);
    const double plainSeconds = ParseTimed(plain, again);
    EXPECT_EQ(again.rc, 0);
    ratio = bigSeconds / plainSeconds;
    figures = std::to_string(bigSeconds) + " s against " + std::to_string(plainSeconds) +
              " s for a plain file of " + std::to_string(text.size()) + " bytes";
    if (ratio < kSlowerAtMost)
      break;
  }
  EXPECT_LT(ratio, kSlowerAtMost) << figures;
  return first;
}

const VbdBlock& OnlyBlock(const Parsed& r) {
  const auto& blocks = r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE);
  EXPECT_EQ(blocks.size(), 1u);
  return dynamic_cast<const VbdBlock&>(*blocks.at(0));
}

TEST(BigInput, OneMegabyteLine) {
  const std::size_t kBytes = 1 << 20;
  const std::string head = "ATTRIBUTE NOTE = '";
  std::string value;
  for (std::size_t i = 0; value.size() + head.size() + 2 < kBytes; ++i)
    value += "word" + std::to_string(i % 10) + ", ";
  value.resize(kBytes - head.size() - 2, 'x');
  const std::string text = head + value + "'\n";
  ASSERT_EQ(text.size(), kBytes);

  const Parsed r = ParseLinear(text);
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.msgs.empty());
  EXPECT_EQ(Str(r.doc->GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, "NOTE")), value);
}

TEST(BigInput, OneMegabyteLineOfPortSubProperties) {
  const std::size_t kSubs = 80000;
  std::string text = "BEGIN FPGA\nPORT p = c";
  for (std::size_t i = 0; i < kSubs; ++i)
    text += ", S" + std::to_string(100000 + i) + " = v";
  text += "\nEND\n";
  ASSERT_GT(text.size(), 1000000u);

  const Parsed r = ParseLinear(text);
  EXPECT_EQ(r.rc, 0);
  const auto& ports = OnlyBlock(r).GetPropSeqRef(VbdBlock::PORT_NODE);
  ASSERT_EQ(ports.size(), 1u);
  const auto& subs = ports[0]->GetPsfCompSeqRef();
  ASSERT_EQ(subs.size(), kSubs);
  EXPECT_EQ(Str(subs.front()->GetName()), "S100000");
  EXPECT_EQ(Str(subs.back()->GetName()), "S" + std::to_string(100000 + kSubs - 1));
}

TEST(BigInput, OneMegabyteRangeOfAHundredThousandItems) {
  const std::size_t kItems = 100000;
  std::string items;
  char item[16];
  for (std::size_t i = 0; i < kItems; ++i) {
    std::snprintf(item, sizeof item, "%s%06zu:9", i ? ", " : "", i);
    items += item;
  }
  const std::string line = "PARAMETER P = 0, RANGE = (" + items + ")";
  ASSERT_GT(line.size(), 1000000u);
  const std::string text = "BEGIN FPGA\n" + line + "\nEND\n";

  const Parsed r = ParseLinear(text);
  EXPECT_EQ(r.rc, 0);
  EXPECT_TRUE(r.msgs.empty());
  const auto& params = OnlyBlock(r).GetPropSeqRef(VbdBlock::PARAMETER_NODE);
  ASSERT_EQ(params.size(), 1u);
  ASSERT_EQ(params[0]->GetPsfCompSeqRef().size(), 1u);
  const auto* range = dynamic_cast<const KelBase::ListBaseNodePtrVal*>(
      params[0]->GetPsfCompSeqRef()[0]->GetKelValuePtr());
  ASSERT_NE(range, nullptr);
  EXPECT_EQ(Str(range->GetValueStr()), items);
  const auto& nodes = range->GetBaseNodePtrs();
  ASSERT_EQ(nodes.size(), kItems);
  EXPECT_EQ(KelTest::RenderValue(dynamic_cast<const KelBase::Value*>(nodes.front())),
            "ListStr[000000|9]");
  EXPECT_EQ(KelTest::RenderValue(dynamic_cast<const KelBase::Value*>(nodes.back())),
            "ListStr[099999|9]");
}

TEST(BigInput, AHundredThousandBlocks) {
  const unsigned kBlocks = 100000;
  std::string text;
  for (unsigned i = 0; i < kBlocks; ++i)
    text += "BEGIN IO_INTERFACE\nATTRIBUTE INSTANCE = u" + std::to_string(i) + "\nEND\n";

  const Parsed r = ParseLinear(text);
  EXPECT_EQ(r.rc, 0);
  ASSERT_EQ(r.doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE).size(), kBlocks);
  EXPECT_EQ(RenderDoc(*r.doc).back(),
            "u99999@299998: BLOCKTYPE@299998=Str'IO_INTERFACE'; INSTANCE@299999=Str'u99999'; "
            "SPEED@0=Str'LOW'");
}

// The address space of this process in bytes (VmSize), 0 when unknown.
std::size_t AddressSpaceBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0)
      return std::stoull(line.substr(7)) * 1024;
  }
  return 0;
}

// Reads `path` under an address-space limit of what this process holds now
// plus `headroom`. 0 when it was read clean into one block with one property
// of `subs` sub-properties; 3 when read otherwise, 4 when no limit could be
// set, 5 on std::bad_alloc.
int ReadUnderLimit(const std::string& path, std::size_t headroom, std::size_t subs) {
  const std::size_t now = AddressSpaceBytes();
  const rlimit limit{now + headroom, RLIM_INFINITY};
  if (now == 0 || ::setrlimit(RLIMIT_AS, &limit) != 0)
    return 4;
  try {
    Vbd doc;
    MsgCapture cap;
    const int rc = ParseVbd::Parse(path.c_str(), &doc);
    const auto& blocks = doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE);
    if (rc != 0 || !cap.All().empty() || blocks.size() != 1)
      return 3;
    const auto* b = dynamic_cast<const VbdBlock*>(blocks[0]);
    if (!b)
      return 3;
    std::vector<const KelBase::Property*> props;
    for (auto type : {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE}) {
      for (const KelBase::Property* p : b->GetPropSeqRef(type))
        props.push_back(p);
    }
    return props.size() == 1 && props[0]->GetPsfCompSeqRef().size() == subs ? 0 : 3;
  } catch (const std::bad_alloc&) {
    return 5;
  }
}

TEST(BigInput, SeparatorsReserveNothingAheadOfTheirItems) {
  if (KelTest::UnderAddressSanitizer())
    GTEST_SKIP() << "AddressSanitizer reserves terabytes of address space";
  if (KelTest::UnderValgrind())
    GTEST_SKIP() << "valgrind keeps its own memory in the address space";
  // 32 MB of separators; the line itself and its buffer need about 3 times
  // that, while 8 bytes reserved per separator would need 256 MB more.
  const std::size_t kSeps = 32u << 20;
  const std::size_t kHeadroom = 200u << 20;
  struct Case {
    const char* what;
    const char* head;
    const char* tail;
    char sep;
    std::size_t subs;  // sub-properties of the one property read
  };
  const Case cases[] = {
      {"port sub-properties", "PORT p = c", "", ',', 0},
      {"parameter sub-properties", "PARAMETER P = 1", "", ',', 0},
      {"a list of strings", "PORT p = c, UCF_NET_STRING = (", ")", ',', 1},
      {"a range's items", "PORT p = c, RANGE = (a", ")", ':', 1},
      {"a list of integers", "PORT p = c, CLOCK_FREQ_HZ = (1", ")", ':', 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    std::string path;
    {
      std::string text = std::string("BEGIN FPGA\n") + c.head;
      text.append(kSeps, c.sep);
      text += std::string(c.tail) + "\nEND\n";
      path = dir.Write("seps.vbd", text);
    }
    // In a child: exit 0 when the file was read clean with its one property.
    EXPECT_EXIT(
        std::_Exit(ReadUnderLimit(path, kHeadroom, c.subs)), ::testing::ExitedWithCode(0), "");
  }
}

// ---------------------------------------------------------------------------
// Files that cannot be read: one error naming the file and the reason, the
// result of InitData, and the document untouched.

bool IsRoot() { return ::geteuid() == 0; }

void ExpectUnreadable(const std::string& path, const std::string& reason) {
  Vbd doc;
  MsgCapture cap;
  EXPECT_EQ(ParseVbd::Parse(path.c_str(), &doc), 1);
  ASSERT_EQ(cap.Lines(), Strings{"0: error: cannot open file: " + reason});
  EXPECT_EQ(cap.All()[0].file, path);
  EXPECT_EQ(Str(doc.GetFileNameStr()), "");
  EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
  EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE).empty());
}

TEST(BadFile, MissingDirectoryAndSelfLink) {
  TempDir t;
  {
    SCOPED_TRACE("missing file");
    ExpectUnreadable(t.Path() + "/missing.vbd", "No such file or directory");
  }
  {
    SCOPED_TRACE("a directory given as the file");
    ExpectUnreadable(t.MakeDir("dir.vbd"), "Is a directory");
  }
  {
    SCOPED_TRACE("a symbolic link to itself");
    const std::string self = t.Path() + "/self.vbd";
    fs::create_symlink(self, self);
    ExpectUnreadable(self, "Too many levels of symbolic links");
  }
}

TEST(BadFile, NoReadPermission) {
  if (IsRoot())
    GTEST_SKIP() << "running as root: permissions do not keep root from reading";
  TempDir t;
  const std::string path = t.Write("locked.vbd", "ATTRIBUTE A = 1\n");
  ASSERT_EQ(::chmod(path.c_str(), 0), 0);
  ExpectUnreadable(path, "Permission denied");
}

// ---------------------------------------------------------------------------
// Files that are not what they seem, and reads that fail. The cases that could
// hang or run out of memory run in a child process with a time limit.

// Runs `body` in a child process that SIGALRM ends after `seconds`; returns
// what the body returned ("" when all was as expected), or how the child ended.
std::string InChild(const std::function<std::string()>& body, unsigned seconds = 20) {
  int fds[2];
  if (::pipe(fds) != 0)
    return "pipe failed";
  std::fflush(nullptr);
  const pid_t pid = ::fork();
  if (pid < 0)
    return "fork failed";
  if (pid == 0) {
    ::close(fds[0]);
    ::alarm(seconds);
    std::string out;
    try {
      out = body();
    } catch (const std::exception& e) {
      out = std::string("exception left the call: ") + e.what();
    }
    const ssize_t n = ::write(fds[1], out.data(), out.size());
    ::_exit(n == static_cast<ssize_t>(out.size()) ? 0 : 1);
  }
  ::close(fds[1]);
  std::string got;
  char buf[4096];
  for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    got.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (WIFSIGNALED(status))
    return got + "child killed by signal " + std::to_string(WTERMSIG(status)) +
           (WTERMSIG(status) == SIGALRM ? " (it hung)" : "");
  return got;
}

// What differs between the messages expected and those given, or "".
std::string Differ(const Strings& got, const Strings& want) {
  if (got == want)
    return "";
  std::string out = "messages:";
  for (const std::string& m : got)
    out += "\n  " + m;
  out += "\nexpected:";
  for (const std::string& m : want)
    out += "\n  " + m;
  return out;
}

TEST(BadFile, FifoIsRefusedAtOnce) {
  TempDir t;
  const std::string fifo = t.Path() + "/board.vbd";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // No writer ever opens it: a blocking open would wait forever.
  EXPECT_EQ(InChild([&] {
              Vbd doc;
              MsgCapture cap;
              const int rc = ParseVbd::Parse(fifo.c_str(), &doc);
              return Differ(cap.Lines(), {"0: error: cannot open file: not a regular file"}) +
                     (rc == 1 ? "" : " result " + std::to_string(rc));
            }),
            "");
}

// A board that a scan found as a regular file is a FIFO when it is read: the
// type is tested on what is opened, not on the name tested before.
TEST(BadFile, BoardSwappedForAFifoAfterTheExistenceTest) {
  TempDir t;
  const std::string repo = t.MakeDir("repo");
  const std::string file = repo + "/boards/b_v1/data/b_v2_2_0.vbd";
  t.Write("repo/boards/b_v1/data/b_v2_2_0.vbd", "ATTRIBUTE A = 1\n");
  EXPECT_EQ(InChild([&] {
              BdRepos r;
              r.SetReposDir(repo.c_str());
              // Any type but the two that read files: the board is only added.
              if (r.ParsePsfFiles(static_cast<BdRepos::NodeType>(2), nullptr) != 1)
                return std::string("the scan did not add the board");
              if (::unlink(file.c_str()) != 0 || ::mkfifo(file.c_str(), 0600) != 0)
                return std::string("cannot swap the file");
              MsgCapture cap;
              r.GetCoreByName(BdRepos::CORE_NODE, "b", "1", 0);
              for (const KelTest::Msg& m : cap.All()) {
                if (m.file == file && m.text == "cannot open file: not a regular file")
                  return std::string();
              }
              return Differ(cap.Lines(), {"0: error: cannot open file: not a regular file"});
            }),
            "");
}

TEST(BadFile, ReadErrorIsOneCountedError) {
  // Reading /proc/self/mem at its start fails (nothing is mapped there), although
  // the file opens and says it is a regular file.
  Vbd doc;
  MsgCapture cap;
  EXPECT_EQ(ParseVbd::Parse("/proc/self/mem", &doc), 1);
  EXPECT_EQ(cap.Lines(), Strings{"1: error: cannot read file: Input/output error"});
  ASSERT_EQ(cap.All().size(), 1u);
  EXPECT_EQ(cap.All()[0].file, "/proc/self/mem");
  EXPECT_EQ(doc.GetErrorCode(), 1);
  // Callers tell a file that was not all read from one with errors by this.
  EXPECT_TRUE(doc.GetReadFailed());
}

// Runs the helper that reads one file, with `env` added to the environment;
// its standard output.
std::string RunParseOne(const std::string& file, const Strings& env) {
  std::vector<std::string> vars = env;
  bool asan = false;
  for (char** e = environ; *e; ++e) {
    std::string v = *e;
    const std::string name = v.substr(0, v.find('=') + 1);
    // What the test sets wins; a preload of the test's own (valgrind's) is not passed on.
    const bool set = std::any_of(
        env.begin(), env.end(), [&](const std::string& x) { return x.rfind(name, 0) == 0; });
    if (set || name == "LD_PRELOAD=")
      continue;
    if (name == "ASAN_OPTIONS=") {
      // A preloaded library comes before the sanitizer runtime; let it.
      v += ":verify_asan_link_order=0";
      asan = true;
    }
    vars.push_back(v);
  }
  if (!asan)
    vars.push_back("ASAN_OPTIONS=verify_asan_link_order=0");
  std::vector<char*> envp;
  for (std::string& v : vars)
    envp.push_back(v.data());
  envp.push_back(nullptr);
  std::string prog = KEL_PARSE_ONE;
  std::string arg = file;
  char* argv[] = {prog.data(), arg.data(), nullptr};

  int fds[2];
  if (::pipe(fds) != 0)
    return "pipe failed";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  pid_t pid = 0;
  const int rc = ::posix_spawn(&pid, prog.c_str(), &actions, nullptr, argv, envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  std::string out;
  char buf[4096];
  for (ssize_t n; rc == 0 && (n = ::read(fds[0], buf, sizeof buf)) > 0;)
    out.append(buf, static_cast<std::size_t>(n));
  ::close(fds[0]);
  int status = 0;
  if (rc == 0)
    ::waitpid(pid, &status, 0);
  if (rc != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    out += "helper failed (status " + std::to_string(status) + ")";
  return out;
}

// A file whose only fault is on line 20,001, read through a read() that an
// LD_PRELOAD shim makes fail, or interrupt, on that file alone.
TEST(BadFile, ReadFailingMidFile) {
  const std::size_t kLines = 30000;
  const std::size_t kFailAfter = 256 * 1024;
  std::string text;
  char line[32];
  for (std::size_t i = 1; i <= kLines; ++i) {
    std::snprintf(line, sizeof line, "ATTRIBUTE A%05zu = 1\n", i);  // 21 bytes
    text += i == 20001 ? "not an attribute   \n" : line;
  }
  TempDir t;
  const std::string file = t.Write("big.vbd", text);
  // The lines wholly inside the part that reads; the next one is cut by the failure.
  const std::size_t whole = kFailAfter / 21;
  const std::string fault = "20001: error: Syntax error. Expecting ATTRIBUTE\n";
  const std::string shim = std::string("LD_PRELOAD=") + KEL_READ_SHIM;
  struct Case {
    const char* what;
    Strings env;
    std::string out;
  };
  const Case cases[] = {
      {"no shim: the fault is found", {}, "result 1\n" + fault + "attributes 29999\n"},
      {"every other read interrupted: read again, the same document",
       {shim, "KEL_SHIM_FILE=" + file, "KEL_SHIM_EINTR=1"},
       "result 1\n" + fault + "attributes 29999\n"},
      {"reads failing after 256 KiB: one error where the reading stopped",
       {shim, "KEL_SHIM_FILE=" + file, "KEL_SHIM_FAIL_AFTER=" + std::to_string(kFailAfter)},
       "result 1\n" + std::to_string(whole + 1) +
           ": error: cannot read file: Input/output error\nattributes " + std::to_string(whole) +
           "\nread failed\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(RunParseOne(file, c.env), c.out);
  }
}

// The process's address space now, in bytes.
std::size_t AddressSpace() {
  std::ifstream statm("/proc/self/statm");
  std::size_t pages = 0;
  statm >> pages;
  return pages * static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
}

// Lines of NUL bytes in a sparse file: one at the limit (kept, and read as
// blanks), one a byte over it and one of 2 GiB (each skipped with one error),
// then a good line. Read with 512 MiB of address space to spare, which holds
// a line at the limit but not the 2 GiB one (under a sanitizer without the
// limit, which it cannot work with: only what is read is checked then).
TEST(BadFile, LineOverTheLimitIsSkipped) {
  if (KelTest::UnderValgrind())
    GTEST_SKIP() << "2.5 GB read under valgrind would take minutes";
  const std::size_t kMax = KelSys::Stream::kMaxLineLength;
  TempDir t;
  const std::string path = t.Path() + "/sparse.vbd";
  {
    std::ofstream out(path, std::ios::binary);
    out << "ATTRIBUTE A = 1\n";
    for (const std::size_t zeros : {kMax, kMax + 1, std::size_t(2) << 30}) {
      out.seekp(static_cast<std::streamoff>(zeros), std::ios::cur);
      out << '\n';
    }
    out << "ATTRIBUTE B = 2\n";
    ASSERT_TRUE(out.good());
  }
  EXPECT_EQ(InChild(
                [&] {
                  const rlimit limit{AddressSpace() + (std::size_t(512) << 20), RLIM_INFINITY};
                  if (!KelTest::UnderAddressSanitizer() && ::setrlimit(RLIMIT_AS, &limit) != 0)
                    return std::string("setrlimit failed");
                  Vbd doc;
                  MsgCapture cap;
                  const int rc = ParseVbd::Parse(path.c_str(), &doc);
                  std::string out = Differ(
                      cap.Lines(),
                      {At(2, kNulWarning), "3: error: line too long", "4: error: line too long"});
                  if (rc != 2)
                    out += " result " + std::to_string(rc);
                  if (RenderDoc(doc) != Strings{"A@1=Str'1'", "B@5=Str'2'"})
                    out += " the lines around were not read";
                  return out;
                },
                120),
            "");
}

// ===========================================================================
// Repositories, search paths and the manager

std::string
BoardFile(const std::string& repo, const std::string& name, const std::string& version) {
  return repo + "/boards/" + name + (version.empty() ? "" : "_v" + version) + "/data/" + name +
         "_v2_2_0.vbd";
}

const char* const kBoard = "ATTRIBUTE BOARD_NAME = good\n";

// The repository `repo` below `t` with one good board "good" 1, which every
// broken layout keeps finding.
std::string GoodRepo(const TempDir& t, const std::string& repo) {
  const std::string dir = t.MakeDir(repo);
  t.Write(BoardFile(repo, "good", "1"), kBoard);
  return dir;
}

std::string Tag(BdCore* core) {
  if (!core)
    return "null";
  const auto* doc = dynamic_cast<const Vbd*>(core->GetPsfFileObj(BdCore::PSF_FILE_NODE));
  return doc ? Str(doc->GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, "BOARD_NAME")) : "?";
}

// A manager without shared search paths, whose defaults point nowhere.
class Repos : public ::testing::Test {
protected:
  void SetUp() override {
    const std::vector<KelSys::StringBase> none;
    BaseUtils::SetListOfSharedSearchPaths(&none);
    ::setenv("VARDEN_TLK", (t.Path() + "/no_install/tlk").c_str(), 1);
  }
  void TearDown() override {
    BaseUtils::SetListOfSharedSearchPaths(nullptr);
    ::unsetenv("VARDEN_TLK");
  }

  TempDir t;
  MsgCapture cap;
};

TEST_F(Repos, BoardsDirectoryThatCannotBeListed) {
  if (IsRoot())
    GTEST_SKIP() << "running as root: permissions do not keep root from listing";
  const std::string locked = GoodRepo(t, "sp/locked");
  GoodRepo(t, "sp/open");
  ASSERT_EQ(::chmod((locked + "/boards").c_str(), 0), 0);
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos(locked.c_str()), 0);
  ASSERT_EQ(man.AddBdSearchPath((t.Path() + "/sp").c_str()), 0);
  // The locked repository counts -1 twice (added, and found below the search
  // path); the open one counts its board.
  EXPECT_EQ(man.ParsePsfFiles(nullptr), -1 + -1 + 1);
  EXPECT_EQ(Tag(man.GetCoreByName("good", "1", 0)), "good");
  BdRepos direct;
  direct.SetReposDir(locked.c_str());
  EXPECT_EQ(direct.GetCoreByName(BdRepos::CORE_NODE, "good", "1", 0), nullptr);
  EXPECT_TRUE(cap.All().empty());
}

TEST_F(Repos, BoardsThatIsAPlainFile) {
  t.Write("sp/plain/boards", "not a directory\n");
  const std::string good = GoodRepo(t, "sp/open");
  BdSearchPath sp((t.Path() + "/sp").c_str());
  ASSERT_EQ(sp.GetBdReposSeqRef().size(), 1u) << "a plain 'boards' makes no repository";
  EXPECT_EQ(Str(sp.GetBdReposSeqRef()[0]->GetReposDir()), good);

  BdRepos plain;
  plain.SetReposDir((t.Path() + "/sp/plain").c_str());
  EXPECT_EQ(plain.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr), -1);
  EXPECT_EQ(plain.GetCoreByName(BdRepos::CORE_NODE, "boards", "", 0), nullptr);
  EXPECT_TRUE(cap.All().empty());
}

TEST_F(Repos, SearchPathThatIsAFile) {
  const std::string file = t.Write("file_path", "x\n");
  BdReposMan man;
  EXPECT_EQ(man.AddBdSearchPath(file.c_str()), 1);
  EXPECT_EQ(man.AddBdRepos(file.c_str()), 1);
  EXPECT_EQ(man.GetBdSearchPathSeqRef().size(), 2u);
  EXPECT_TRUE(man.GetBdReposSeqRef().empty());
  BdSearchPath direct(file.c_str());
  EXPECT_TRUE(direct.GetBdReposSeqRef().empty());
  EXPECT_EQ(direct.ParsePsfFiles(nullptr), 0);
  EXPECT_TRUE(cap.All().empty());
}

TEST_F(Repos, SymlinkLoopsBelowASearchPath) {
  const std::string sp = t.Path() + "/sp";
  GoodRepo(t, "sp/open");
  t.MakeDir("sp/cycle/boards");
  // Links that never resolve, and links back up the tree that resolve forever.
  fs::create_symlink(sp + "/self", sp + "/self");
  fs::create_symlink(sp + "/ping", sp + "/pong");
  fs::create_symlink(sp + "/pong", sp + "/ping");
  fs::create_symlink(sp, sp + "/up");
  fs::create_symlink(sp + "/cycle/boards", sp + "/cycle/boards/again_v1");
  fs::create_symlink(sp + "/cycle", sp + "/cycle/boards/again_v1/data");

  BdReposMan man;
  ASSERT_EQ(man.AddBdSearchPath(sp.c_str()), 0);
  // "up" leads back to the search path, whose sub-directories hold no
  // "boards" of their own at that depth: cycle, open and nothing else.
  Strings dirs;
  for (BdRepos* r : man.GetAllBdReposSeqCopy())
    dirs.push_back(Str(r->GetReposDir()));
  EXPECT_EQ(dirs, (Strings{sp + "/cycle", sp + "/open"}));
  EXPECT_EQ(man.ParsePsfFiles(nullptr), 0 + 1);
  EXPECT_EQ(Tag(man.GetCoreByName("good", "1", 0)), "good");
  EXPECT_EQ(man.GetCoreByName("again", "1", 0), nullptr);
  EXPECT_TRUE(cap.All().empty());
}

TEST_F(Repos, BoardDirectoryWithoutData) {
  const std::string repo = GoodRepo(t, "repo");
  t.MakeDir("repo/boards/nodata_v1");
  t.Write("repo/boards/flat_v1/flat_v2_2_0.vbd", kBoard);  // one level too high
  BdRepos r;
  r.SetReposDir(repo.c_str());
  EXPECT_EQ(r.GetCoreByName(BdRepos::CORE_NODE, "nodata", "1", 0), nullptr);
  EXPECT_EQ(r.GetCoreByName(BdRepos::CORE_NODE, "flat", "1", 0), nullptr);
  EXPECT_EQ(r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr), 1);
  ASSERT_EQ(r.GetBdCoreSeqRef().size(), 1u);
  EXPECT_EQ(Str(r.GetBdCoreSeqRef()[0]->GetNameVersion()), "goodv1");
  EXPECT_TRUE(cap.All().empty());
}

// Each name or version would reach a board file outside the boards
// directory if it were joined into the path as it stands; the file is there,
// so only the refusal keeps the lookup from finding it.
TEST_F(Repos, NamesAndVersionsThatTryToLeaveTheRepository) {
  const std::string repo = GoodRepo(t, "repo");
  struct Trap {
    const char* name;
    const char* version;
  };
  const Trap traps[] = {
      {"../", ""},
      {"..", "1"},
      {"../../outside", ""},
      {"good", "1/../../../../outside"},
      {"/etc/passwd", ""},
      {"good", "/etc/passwd"},
      {"a/b", ""},
      {"good", "a/b"},
      {".", ""},
  };
  for (const Trap& trap : traps) {
    const std::string naive = KelSys::NormalizePathText(BoardFile(repo, trap.name, trap.version));
    t.Write(naive.substr(t.Path().size() + 1), "ATTRIBUTE BOARD_NAME = trapped\n");
  }
  BdReposMan man;
  ASSERT_EQ(man.AddBdRepos(repo.c_str()), 0);
  for (const Trap& trap : traps) {
    SCOPED_TRACE(std::string(trap.name) + " " + trap.version);
    EXPECT_EQ(Tag(man.GetCoreByName(trap.name, trap.version, 0)), "null");
  }
  // Nothing was held, or read; the good board is still found.
  EXPECT_TRUE(man.GetBdReposSeqRef()[0]->GetBdCoreSeqRef().empty());
  EXPECT_EQ(Tag(man.GetCoreByName("good", "1", 0)), "good");
  EXPECT_TRUE(cap.All().empty());
}

// A scan looks up every board directory among the boards the repository
// already holds. With many held (after lookups, or put there by a caller), a
// scan that compared each directory with each held board would be quadratic;
// it must stay within a small factor of the same scan with nothing held.
TEST_F(Repos, ScanTimeIsLinearInTheBoardsHeld) {
  const int kOnDisk = 2000;
  const int kHeld = 100000;
  const std::string repo = t.MakeDir("repo");
  for (int i = 0; i < kOnDisk; ++i)
    t.Write(BoardFile("repo", "b", std::to_string(i)), kBoard);

  const auto scan = [&](BdRepos& r) {
    const auto start = std::chrono::steady_clock::now();
    const int boards = r.ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(boards, static_cast<int>(r.GetBdCoreSeqRef().size()));
    return seconds;
  };

  struct Held {
    const char* what;
    std::string name;  // of every held board; "" gives each its own
  };
  for (const Held& held : {Held{"other names", ""}, Held{"the same name, other versions", "b"}}) {
    SCOPED_TRACE(held.what);
    double ratio = 0;
    std::string figures;
    for (int attempt = 0; attempt < 3 && !(ratio > 0 && ratio < kSlowerAtMost); ++attempt) {
      BdRepos fresh;
      fresh.SetReposDir(repo.c_str());
      const double freshSeconds = scan(fresh);
      ASSERT_EQ(fresh.GetBdCoreSeqRef().size(), static_cast<std::size_t>(kOnDisk));

      BdRepos r;
      r.SetReposDir(repo.c_str());
      for (int i = 0; i < kHeld; ++i) {
        auto* core = new BdCore();
        core->SetName(held.name.empty() ? ("h" + std::to_string(i)).c_str() : held.name.c_str());
        core->SetVersion(("held" + std::to_string(i)).c_str());
        r.GetBdCoreSeqRef().push_back(core);
      }
      const double heldSeconds = scan(r);
      ASSERT_EQ(r.GetBdCoreSeqRef().size(), static_cast<std::size_t>(kHeld + kOnDisk));
      ratio = heldSeconds / freshSeconds;
      figures = std::to_string(heldSeconds) + " s with " + std::to_string(kHeld) +
                " boards held against " + std::to_string(freshSeconds) + " s";
    }
    EXPECT_LT(ratio, kSlowerAtMost) << figures;
  }
  EXPECT_TRUE(cap.All().empty());
}

// ===========================================================================
// Inputs the fuzz targets found faults with, kept after the fix, one
// directory per target: board files (parse/) are read and must give a result
// equal to the errors reported; texts (text/) go through the word and pair
// readers as the target sends them (first three bytes: start, separator,
// quote), and every reader must get through them. The faults were undefined
// behaviour, so the sanitizer build is what these guard.

std::string ReadBytes(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::vector<fs::path> Fixtures(const std::string& target) {
  const fs::path dir = fs::path(KEL_SOURCE_DIR) / "tests" / "fixtures" / "fuzz" / target;
  std::vector<fs::path> files;
  std::error_code ec;
  for (const auto& e : fs::directory_iterator(dir, ec)) {
    if (e.is_regular_file())
      files.push_back(e.path());
  }
  std::sort(files.begin(), files.end());
  return files;
}

void ReadText(const std::string& input) {
  using KelBase::BaseParser;
  const KelSys::StringBase text(input.substr(3));
  const std::size_t len = text.GetLength();
  const char sep = input[1];
  const char quote = input[2];
  KelSys::RangeXX from{static_cast<unsigned char>(input[0]) % (len + 2), len};
  for (bool first = true;; first = false) {
    KelSys::RangeXX rest;
    KelSys::StringBase name, value;
    BaseParser::GetNameValue(first, text, from, "PARAMETER", rest, name, value, sep);
    if (from.start < len) {
      ASSERT_GT(rest.start, from.start);
    }
    if (rest.start >= len)
      break;
    from = rest;
  }
  for (const char c : {sep, ','}) {
    KelSys::StringBase words(text);
    while (!words.IsEmpty()) {
      const std::size_t before = words.GetLength();
      BaseParser::GetWordTillChar(words, c, "while reading a fixture");
      ASSERT_LT(words.GetLength(), before);
    }
  }
  for (const auto& [q, c] : {std::pair<char, char>{quote, sep}, {'\'', ','}}) {
    KelSys::StringBase values(text);
    while (!values.IsEmpty()) {
      const std::size_t before = values.GetLength();
      BaseParser::GetWordSurroundedByChar(values, q, c, "while reading a fixture");
      ASSERT_LT(values.GetLength(), before);
    }
  }
}

// Each folder holds at least one finding; a folder that is missing or empty
// fails rather than checking nothing.
TEST(FuzzFindings, EveryBoardFileFixtureIsReadThrough) {
  const std::vector<fs::path> files = Fixtures("parse");
  ASSERT_FALSE(files.empty()) << "no fixtures below tests/fixtures/fuzz/parse";
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    const Parsed r = ParseText(ReadBytes(f));
    EXPECT_EQ(r.rc, static_cast<int>(r.errors));
    EXPECT_EQ(r.doc->GetErrorCode(), r.rc);
  }
}

TEST(FuzzFindings, EveryTextReaderFixtureIsReadThrough) {
  const std::vector<fs::path> files = Fixtures("text");
  ASSERT_FALSE(files.empty()) << "no fixtures below tests/fixtures/fuzz/text";
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.filename().string());
    const std::string input = ReadBytes(f);
    ASSERT_GE(input.size(), 3u);
    MsgCapture cap;
    KelBase::BaseParser::s_numerr = 0;
    ReadText(input);
    EXPECT_EQ(KelBase::BaseParser::s_numerr, static_cast<int>(cap.Errors()));
  }
}

}  // namespace
