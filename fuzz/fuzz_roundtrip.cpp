// The writer and the formatter on any board file. Each input is read into a
// document, then:
//
// - formatted: the text read from the result gives the same document, line
//   numbers included, and the same messages at the same lines; it has as many
//   lines as the input; formatting the result again changes nothing;
// - written: when the writer accepts the document, the text reads back into
//   an equal document (line numbers aside) and is already formatted. A
//   document read with no message from an input without carriage returns is
//   always accepted, and its text reads with no message either.
#include "FuzzSupport.h"

#include "../tests/DocText.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdFormat.h>
#include <KelBoard/VbdWriter.h>
#include <KelSys/Msg.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>

namespace {

using KelFuzz::Check;

struct Reading {
  std::unique_ptr<KelBoard::Vbd> doc = std::make_unique<KelBoard::Vbd>();
  int rc = 0;
  unsigned messages = 0;
  std::string text;  // every message with its severity and line
};

void OnMsg(const KelSys::MsgRecord& msg, void* user) {
  Reading& r = *static_cast<Reading*>(user);
  ++r.messages;
  r.text += std::to_string(msg.line) +
            (msg.severity == KelSys::MsgSeverity::Error ? " error " : " warning ") + msg.text +
            "\n";
}

Reading Read(const std::string& path, std::string_view content) {
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    Check(static_cast<bool>(out), "cannot write the input file", path);
  }
  Reading r;
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&OnMsg, &r});
  r.rc = KelBoard::ParseVbd::Parse(path.c_str(), r.doc.get());
  KelSys::SetMsgHandler(previous);
  return r;
}

std::size_t Lines(std::string_view text) {
  std::size_t n = 0;
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1))
    ++n;
  return n + (text.empty() || text.back() == '\n' ? 0 : 1);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const std::string path = KelFuzz::ProcessDir("fuzz_roundtrip") + "/board.vbd";
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  const Reading original = Read(path, input);
  const std::string read = KelTest::DocText(*original.doc, true);

  KelBoard::VbdFormat format;
  std::string formatted;
  format.FormatText(input, formatted);
  Check(Lines(formatted) == Lines(input), "fmt changed the number of lines");
  const Reading again = Read(path, formatted);
  Check(KelTest::DocText(*again.doc, true) == read, "fmt changed the document", formatted);
  Check(again.text == original.text, "fmt changed the messages", again.text);
  Check(again.rc == original.rc, "fmt changed the error count");
  std::string twice;
  Check(format.FormatText(formatted, twice) == 0 && twice == formatted,
        "fmt is not idempotent",
        formatted);

  KelBoard::VbdWriter writer;
  std::string written;
  const bool clean = original.messages == 0 && input.find('\r') == std::string_view::npos;
  if (!writer.WriteString(*original.doc, written)) {
    Check(!clean, "a clean document was refused", writer.GetError());
    return 0;
  }
  const Reading back = Read(path, written);
  Check(KelTest::DocText(*back.doc, false) == KelTest::DocText(*original.doc, false),
        "the written text reads otherwise",
        written);
  Check(!clean || back.messages == 0, "a clean document was written with faults", back.text);
  std::string canonical;
  Check(format.FormatText(written, canonical) == 0, "the written text is not formatted", written);
  return 0;
}
