// Whole board files through the reader and every check. Each input is written
// to a file and read twice: once with ParseVbd::Parse alone, once through
// VbdChecks::ReadAndCheck.
//
// Besides the sanitizers: the checks leave the reader's messages and result
// as they are; every finding names the file and a line it has, and issues one
// message whose text is the finding's with its check's name; and feeding the
// blocks one at a time, each deleted after use, finds the same as the whole
// document (but for the two keyword checks, which the stream does not give
// the reader's messages).
#include "FuzzSupport.h"

#include <KelBase/Node.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelBoard/VbdChecks.h>
#include <KelSys/Msg.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

using KelFuzz::Check;

struct Msgs {
  std::string reader;  // the reader's messages, one a line
  std::vector<std::string> checks;
};

void OnMsg(const KelSys::MsgRecord& msg, void* user) {
  Msgs& m = *static_cast<Msgs*>(user);
  const std::string line = std::string(msg.source) + "|" + msg.file + "|" +
                           std::to_string(msg.line) + "|" + msg.text + "\n";
  if (std::string_view(msg.tool) == "TLK")
    m.checks.push_back(line);
  else
    m.reader += line;
}

std::vector<std::string> Render(const KelBoard::VbdChecks& checks) {
  std::vector<std::string> out;
  for (const KelBoard::VbdChecks::Finding& f : checks.GetFindings()) {
    out.push_back(std::string(f.check) + "|" + std::string(f.file.View()) + "|" +
                  std::to_string(f.line) + "|" + std::string(f.text.View()) + " [" + f.check +
                  "]\n");
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = KelFuzz::ProcessDir("fuzz_checks") + "/board.vbd";
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Check(static_cast<bool>(out), "cannot write the input file", path);
  }
  unsigned lines = 0;
  for (const char *p = reinterpret_cast<const char*>(data), *end = p + size;
       (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p))));
       ++p)
    ++lines;
  if (size > 0 && data[size - 1] != '\n')
    ++lines;

  Msgs plain;
  Msgs checked;
  Msgs streamed;
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&OnMsg, &plain});
  KelBoard::Vbd plainDoc;
  const int plainRc = KelBoard::ParseVbd::Parse(path.c_str(), &plainDoc);

  KelSys::SetMsgHandler({&OnMsg, &checked});
  KelBoard::VbdChecks whole;
  whole.SetBoardName("fuzz_board");
  KelBoard::Vbd doc;
  const int rc = whole.ReadAndCheck(path.c_str(), &doc);

  KelSys::SetMsgHandler({&OnMsg, &streamed});
  KelBoard::VbdChecks oneByOne;
  oneByOne.SetBoardName("fuzz_board");
  KelBoard::Vbd doc2;
  KelBoard::ParseVbd::Parse(path.c_str(), &doc2);
  for (const KelBase::PsfComp* attr : doc2.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE))
    oneByOne.CheckSysAttribute(*attr);
  while (!doc2.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE).empty()) {
    KelBase::PsfComp* first = doc2.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE).front();
    const auto* block = dynamic_cast<const KelBoard::VbdBlock*>(first);
    Check(block != nullptr, "a block that is no VbdBlock");
    oneByOne.CheckBlock(*block);
    doc2.DelPsfComp(KelBoard::Vbd::BLOCK_NODE, first);
  }
  oneByOne.Finish();
  KelSys::SetMsgHandler(previous);

  Check(rc == plainRc, "the checks changed the reader's result");
  Check(doc.GetErrorCode() == plainDoc.GetErrorCode(), "the checks changed the error code");
  Check(checked.reader == plain.reader, "the checks changed the reader's messages", plain.reader);

  const std::vector<std::string> findings = Render(whole);
  Check(findings.size() == checked.checks.size(), "findings and messages differ in number");
  for (std::size_t i = 0; i < findings.size(); ++i) {
    Check(findings[i] == checked.checks[i], "a message is not its finding", checked.checks[i]);
    const KelBoard::VbdChecks::Finding& f = whole.GetFindings()[i];
    Check(std::string_view(f.file.View()) == path, "finding names another file", findings[i]);
    Check(f.line >= 1 && f.line <= lines, "finding line outside the input", findings[i]);
  }

  std::vector<std::string> wholeRest;
  for (const std::string& f : findings) {
    if (f.rfind("keyword-", 0) != 0)
      wholeRest.push_back(f);
  }
  std::vector<std::string> streamedRest;
  for (const std::string& f : Render(oneByOne)) {
    if (f.rfind("keyword-", 0) != 0)
      streamedRest.push_back(f);
  }
  // Run feeds the system attributes first, as the stream above does.
  Check(wholeRest == streamedRest, "block by block found otherwise than the whole document");
  return 0;
}
