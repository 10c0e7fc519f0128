// The language server's message loop over bytes a client might send. The
// first byte picks how the rest is read:
// - bit 0 set: the rest is the raw input stream, framing and all;
// - else the rest is message bodies separated by a line "---", each framed
//   with its true Content-Length, after an initialize request unless bit 1
//   is set, so that mutations reach the features and not only the framing.
//
// Besides the sanitizers: everything the server writes is well framed, each
// message a JSON-RPC 2.0 object, and the loop ends when the input does.
#include "Framing.h"
#include "FuzzSupport.h"
#include "Server.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace {

using KelFuzz::Check;

class MemorySource : public kelboard::lsp::ByteSource {
public:
  explicit MemorySource(std::string bytes) : m_bytes(std::move(bytes)) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    // Small reads, so that messages straddle them.
    const std::size_t n = std::min({size, m_bytes.size() - m_pos, std::size_t{97}});
    std::memcpy(buffer, m_bytes.data() + m_pos, n);
    m_pos += n;
    return n;
  }
  bool Pending() override { return m_pos < m_bytes.size(); }

private:
  std::string m_bytes;
  std::size_t m_pos = 0;
};

class MemorySink : public kelboard::lsp::ByteSink {
public:
  bool Write(const char* data, std::size_t size) override {
    out.append(data, size);
    return true;
  }
  std::string out;
};

std::string Frame(std::string_view body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + std::string(body);
}

// Every message the server wrote: framed, and a JSON-RPC object.
void CheckOutput(const std::string& out) {
  std::size_t pos = 0;
  while (pos < out.size()) {
    const std::string prefix = "Content-Length: ";
    Check(out.compare(pos, prefix.size(), prefix) == 0, "output without a Content-Length");
    const std::size_t end = out.find("\r\n\r\n", pos);
    Check(end != std::string::npos, "output header never ends");
    const std::size_t length = std::stoul(out.substr(pos + prefix.size(), end - pos));
    Check(end + 4 + length <= out.size(), "output body shorter than its Content-Length");
    const auto msg = nlohmann::json::parse(out.substr(end + 4, length), nullptr, false);
    Check(msg.is_object() && msg.value("jsonrpc", "") == "2.0",
          "output is not JSON-RPC",
          out.substr(end + 4, length));
    pos = end + 4 + length;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0)
    return 0;
  const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
  std::string input;
  if (data[0] & 1) {
    input.assign(rest);
  } else {
    if (!(data[0] & 2))
      input = Frame(R"({"jsonrpc":"2.0","id":0,"method":"initialize","params":{}})");
    std::size_t from = 0;
    for (;;) {
      const std::size_t sep = rest.find("\n---\n", from);
      input += Frame(rest.substr(from, sep == std::string_view::npos ? sep : sep - from));
      if (sep == std::string_view::npos)
        break;
      from = sep + 5;
    }
  }
  MemorySource in(std::move(input));
  MemorySink out;
  const int code = kelboard::lsp::Serve(in, out);
  Check(code == 0 || code == 1, "exit code other than 0 or 1");
  CheckOutput(out.out);
  return 0;
}
