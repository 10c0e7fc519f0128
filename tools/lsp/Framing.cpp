#include "Framing.h"

#include <cctype>
#include <cstring>

namespace kelboard::lsp {

namespace {

// A header block longer than this is not a header: what was read is dropped
// while the search for its end goes on, so garbage cannot fill the memory.
constexpr std::size_t kMaxHeaderBlock = 64 * 1024;
constexpr std::size_t kChunk = 64 * 1024;

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  const std::size_t n = std::strlen(b);
  if (a.size() != n)
    return false;
  for (std::size_t i = 0; i < n; ++i) {
    if (std::tolower(static_cast<unsigned char>(a[i])) !=
        std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

// The value of a Content-Length header line, or -1 when the line is not one
// or its value is not a plain decimal number.
long long ContentLength(const std::string& line) {
  const std::size_t colon = line.find(':');
  if (colon == std::string::npos)
    return -1;
  std::string name = line.substr(0, colon);
  while (!name.empty() && (name.back() == ' ' || name.back() == '\t'))
    name.pop_back();
  if (!EqualsIgnoringCase(name, "Content-Length"))
    return -1;
  std::size_t i = colon + 1;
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
  std::size_t headerBytes = 0;
  std::string line;
  for (;;) {
    if (!TakeLine(line)) {
      const std::size_t waiting = m_buffer.size() - m_pos;
      if (headerBytes + waiting > kMaxHeaderBlock) {
        // No line end in sight: forget this part, keep looking.
        headerBytes += waiting;
        m_pos = m_buffer.size();
        sawHeader = true;
        length = -1;
      }
      if (!Fill())
        return Status::End;
      continue;
    }
    headerBytes += line.size() + 1;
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
    if (headerBytes > kMaxHeaderBlock)
      length = -1;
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
