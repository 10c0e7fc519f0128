#include "Framing.h"

#include <cctype>

namespace kelboard::lsp {

namespace {

// A header line longer than this is garbage but for its last bytes.
constexpr std::size_t kMaxHeaderLine = std::size_t{64} * 1024;
constexpr std::size_t kKeptTail = 64;
constexpr std::size_t kChunk = std::size_t{64} * 1024;

// The value of a Content-Length header line, or -1 when the line is not one
// or its value is not a plain decimal number. The header may come after
// stray bytes on its line, as when the message before was longer than its
// Content-Length said: the next message is then still read.
long long ContentLength(const std::string& line) {
  static const char kName[] = "content-length";
  std::string lower(line);
  for (char& c : lower)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  const std::size_t at = lower.rfind(kName);
  if (at == std::string::npos)
    return -1;
  std::size_t i = at + sizeof kName - 1;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    ++i;
  if (i == line.size() || line[i] != ':')
    return -1;
  ++i;
  while (i < line.size() && (line[i] == ' ' || line[i] == '\t'))
    ++i;
  std::size_t end = line.size();
  while (end > i && (line[end - 1] == ' ' || line[end - 1] == '\t'))
    --end;
  if (i == end || end - i > 15)
    return -1;
  long long value = 0;
  for (; i < end; ++i) {
    if (line[i] < '0' || line[i] > '9')
      return -1;
    value = value * 10 + (line[i] - '0');
  }
  return value;
}

}  // namespace

bool MessageReader::Fill() {
  if (m_end)
    return false;
  if (m_pos > 0) {
    m_buffer.erase(0, m_pos);
    m_pos = 0;
  }
  const std::size_t old = m_buffer.size();
  m_buffer.resize(old + kChunk);
  const std::size_t got = m_source.Read(&m_buffer[old], kChunk);
  m_buffer.resize(old + got);
  if (got == 0)
    m_end = true;
  return got > 0;
}

bool MessageReader::TakeLine(std::string& line) {
  const std::size_t nl = m_buffer.find('\n', m_pos);
  if (nl == std::string::npos)
    return false;
  std::size_t end = nl;
  if (end > m_pos && m_buffer[end - 1] == '\r')
    --end;
  line.assign(m_buffer, m_pos, end - m_pos);
  m_pos = nl + 1;
  return true;
}

MessageReader::Status MessageReader::Next(std::string& body) {
  long long length = -1;
  bool sawHeader = false;
  std::string line;
  for (;;) {
    if (!TakeLine(line)) {
      // No line end in sight: keep only the tail, where a header name may
      // have begun, so garbage cannot fill the memory.
      const std::size_t waiting = m_buffer.size() - m_pos;
      if (waiting > kMaxHeaderLine)
        m_pos = m_buffer.size() - kKeptTail;
      if (!Fill())
        return Status::End;
      continue;
    }
    if (line.empty()) {
      // Blank lines before any header are no header block at all.
      if (!sawHeader)
        continue;
      break;
    }
    sawHeader = true;
    const long long value = ContentLength(line);
    if (value >= 0)
      length = value;
  }
  if (length < 0)
    return Status::BadHeader;

  // The body is taken as it arrives, so a length that was never meant only
  // waits for bytes and never reserves them up front.
  body.clear();
  const auto want = static_cast<std::size_t>(length);
  while (m_buffer.size() - m_pos < want - body.size()) {
    body.append(m_buffer, m_pos, std::string::npos);
    m_pos = m_buffer.size();
    if (!Fill())
      return Status::End;
  }
  const std::size_t rest = want - body.size();
  body.append(m_buffer, m_pos, rest);
  m_pos += rest;
  return Status::Message;
}

bool MessageReader::Pending() const { return m_buffer.size() > m_pos || m_source.Pending(); }

std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

}  // namespace kelboard::lsp
