// Whole board files through the reader. Each input is written to a file and
// read into a fresh document; the messages are counted, not shown.
//
// Besides the sanitizers, every reading checks what the reader promises: the
// result is the number of errors reported, recorded in the document too;
// every message names the file and a line that exists; every node read
// carries a line of the file. The input is then read again in forms that must
// read the same: with CRLF line ends, behind a byte order mark, and behind a
// long comment line that puts the stream's buffer boundary inside the input;
// and block by block through ParseBlocks, each block dropped once seen.
#include "FuzzSupport.h"

#include <KelBase/Node.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/Msg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>

namespace {

using KelFuzz::Check;

// The stream reads files in pieces of this size.
constexpr std::size_t kStreamBuffer = 1 << 18;

struct Seen {
  std::string path;
  unsigned lines = 0;    // lines the file has (a last one without line end counts)
  unsigned skipped = 0;  // lines in front of the input, left out of the text
  int errors = 0;
  std::string text;    // what was read, lines counted from the input's first
  std::string blocks;  // the blocks, as they were read
};

std::string Line(unsigned line, const Seen& seen) {
  return std::to_string(line == 0 ? 0 : line - seen.skipped);
}

void OnMsg(const KelSys::MsgRecord& msg, void* user) {
  Seen& seen = *static_cast<Seen*>(user);
  Check(seen.path == msg.file, "message names another file", msg.file);
  Check(msg.line > seen.skipped && msg.line <= seen.lines,
        "message line outside the input",
        std::to_string(msg.line) + " of " + std::to_string(seen.lines) + ": " + msg.text);
  if (msg.severity == KelSys::MsgSeverity::Error)
    ++seen.errors;
  // One text names a line of its own.
  std::string text(msg.text);
  const std::string_view missing = "END missing before end of file. Component begun at line ";
  if (text.compare(0, missing.size(), missing) == 0) {
    const std::size_t to = text.find(' ', missing.size());
    const std::string number = text.substr(missing.size(), to - missing.size());
    Check(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos,
          "no line number in",
          text);
    text.replace(
        missing.size(), number.size(), Line(static_cast<unsigned>(std::stoul(number)), seen));
  }
  seen.text += Line(msg.line, seen) +
               (msg.severity == KelSys::MsgSeverity::Error ? " error " : " warning ") + text + "\n";
}

void Read(const KelBase::PsfComp* comp, Seen& seen, bool mayBeUnplaced, std::string& out) {
  const unsigned line = comp->GetLineNum();
  Check((mayBeUnplaced && line == 0) || (line > seen.skipped && line <= seen.lines),
        "node line outside the input",
        std::string(comp->GetName().View()));
  out += " " + std::string(comp->GetName().View()) + "@" + Line(line, seen) + "=" +
         std::string(comp->GetValueStr().View());
}

void ReadBlock(const KelBase::PsfComp* comp, Seen& seen) {
  const auto* block = dynamic_cast<const KelBoard::VbdBlock*>(comp);
  Check(block != nullptr, "a block that is no VbdBlock");
  Check(comp->GetNodeType() == KelBoard::Vbd::BLOCK_NODE, "a block not typed as one");
  seen.blocks += "\nblock";
  Read(block, seen, false, seen.blocks);
  for (auto type : {KelBoard::VbdBlock::PARAMETER_NODE,
                    KelBoard::VbdBlock::PORT_NODE,
                    KelBoard::VbdBlock::ATTRIBUTE_NODE}) {
    seen.blocks += "\n" + std::to_string(type) + ":";
    for (const KelBase::Property* prop : block->GetPropSeqRef(type)) {
      // Only the SPEED entry that closing a block adds has no line.
      Read(prop, seen, type == KelBoard::VbdBlock::ATTRIBUTE_NODE, seen.blocks);
      for (const KelBase::PsfComp* sub : prop->GetPsfCompSeqRef())
        Read(sub, seen, false, seen.blocks);
    }
  }
}

bool SeeAndDrop(KelBoard::VbdBlock* block, void* user) {
  ReadBlock(block, *static_cast<Seen*>(user));
  return false;
}

// Reads `content` from the file and returns what it gave; `skipped` lines in
// front are not the input's.
std::string
ReadFile(const std::string& path, std::string_view content, unsigned skipped, bool streamed) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    Check(static_cast<bool>(out), "cannot write the input file", path);
  }
  Seen seen;
  seen.path = path;
  seen.skipped = skipped;
  // memchr, not a loop of the target's own: that would trace every byte.
  for (const char *p = content.data(), *end = p + content.size();
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
       ++p)
    ++seen.lines;
  if (!content.empty() && content.back() != '\n')
    ++seen.lines;

  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&OnMsg, &seen});
  auto* doc = new KelBoard::Vbd();
  const int rc = streamed ? KelBoard::ParseVbd::ParseBlocks(path.c_str(), doc, SeeAndDrop, &seen)
                          : KelBoard::ParseVbd::Parse(path.c_str(), doc);
  KelSys::SetMsgHandler(previous);

  Check(rc == seen.errors,
        "result is not the number of errors reported",
        std::to_string(rc) + " != " + std::to_string(seen.errors));
  Check(doc->GetErrorCode() == rc, "document error code differs from the result");

  for (const KelBase::PsfComp* attr : doc->GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE))
    Read(attr, seen, false, seen.text);
  Check(!streamed || doc->GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE).empty(),
        "a dropped block is in the document");
  for (const KelBase::PsfComp* comp : doc->GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE))
    ReadBlock(comp, seen);
  delete doc;
  return seen.text + seen.blocks;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = KelFuzz::ProcessDir("fuzz_parse") + "/board.vbd";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const std::string read = ReadFile(path, input, 0, false);

  Check(ReadFile(path, input, 0, true) == read, "reading block by block read otherwise");

  const std::string_view bom = "\xEF\xBB\xBF";
  if (input.find('\r') == std::string_view::npos) {
    std::string crlf;
    for (char c : input)
      crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Check(ReadFile(path, crlf, 0, false) == read, "CRLF line ends read otherwise than LF");
  }
  if (input.substr(0, bom.size()) != bom) {
    Check(ReadFile(path, std::string(bom) + std::string(input), 0, false) == read,
          "a byte order mark changed what was read");
  }
  // A comment line that ends the first buffer somewhere inside the input; the
  // file is large, so only for one input in four.
  if (input.substr(0, bom.size()) != bom && size % 4 == 0) {
    const std::size_t into = size == 0 ? 0 : data[0] % (size + 1);
    std::string padded = "#" + std::string(kStreamBuffer - into - 2, '-') + "\n";
    padded += input;
    Check(ReadFile(path, padded, 1, false) == read, "the buffer boundary changed what was read");
  }
  return 0;
}
