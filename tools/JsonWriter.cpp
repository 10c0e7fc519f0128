#include "JsonWriter.h"

#include <unistd.h>

#include <cstdio>

namespace kelboard {

namespace {

JsonLayout s_layout = JsonLayout::Auto;

// The length of the UTF-8 sequence at `p` (at most `left` bytes), `whole`
// telling whether it is one. When it is not, the length is that of its
// maximal subpart: the bytes one U+FFFD stands for, as Python and the web's
// decoders count them, so that scripts comparing outputs see the same text.
std::size_t Utf8Length(const unsigned char* p, std::size_t left, bool& whole) {
  const unsigned char c = p[0];
  std::size_t n = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xbf;
  whole = false;
  if (c >= 0xc2 && c <= 0xdf) {
    n = 2;
  } else if (c >= 0xe0 && c <= 0xef) {
    n = 3;
    if (c == 0xe0)
      lo = 0xa0;  // no overlong form
    else if (c == 0xed)
      hi = 0x9f;  // no surrogate
  } else if (c >= 0xf0 && c <= 0xf4) {
    n = 4;
    if (c == 0xf0)
      lo = 0x90;
    else if (c == 0xf4)
      hi = 0x8f;
  } else {
    return 1;
  }
  std::size_t k = 1;
  for (; k < n && k < left; ++k) {
    if (p[k] < (k == 1 ? lo : 0x80) || p[k] > (k == 1 ? hi : 0xbf))
      break;
  }
  whole = k == n;
  return k;
}

// The bytes a JSON string cannot hold as they are, and those that begin a
// UTF-8 sequence to be checked.
struct Special {
  bool of[256] = {};
  constexpr Special() {
    for (int c = 0; c < 256; ++c)
      of[c] = c < 0x20 || c >= 0x80 || c == '"' || c == '\\';
  }
};
constexpr Special kSpecial;

}  // namespace

void SetJsonLayout(JsonLayout layout) { s_layout = layout; }

bool JsonPretty() {
  if (s_layout == JsonLayout::Auto)
    return ::isatty(STDOUT_FILENO) == 1;
  return s_layout == JsonLayout::Pretty;
}

void AppendJsonString(std::string& out, std::string_view text) {
  out += '"';
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t size = text.size();
  std::size_t done = 0;
  for (std::size_t i = 0; i < size;) {
    while (i < size && !kSpecial.of[p[i]])
      ++i;
    if (i == size)
      break;
    const unsigned char c = p[i];
    std::size_t n = 1;
    if (c >= 0x80) {
      bool whole = false;
      n = Utf8Length(p + i, size - i, whole);
      if (whole) {
        i += n;
        continue;
      }
    }
    out.append(text.data() + done, i - done);
    switch (c) {
    case '"':
      out += "\\\"";
      break;
    case '\\':
      out += "\\\\";
      break;
    case '\b':
      out += "\\b";
      break;
    case '\f':
      out += "\\f";
      break;
    case '\n':
      out += "\\n";
      break;
    case '\r':
      out += "\\r";
      break;
    case '\t':
      out += "\\t";
      break;
    default:
      if (c < 0x20) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        out += hex;
      } else {
        out += "\xef\xbf\xbd";  // board files need not be UTF-8
      }
    }
    i += n;
    done = i;
  }
  out.append(text.data() + done, size - done);
  out += '"';
}

JsonWriter::JsonWriter(std::FILE* sink) : m_sink(sink), m_pretty(JsonPretty()) {}

JsonWriter::~JsonWriter() { Flush(); }

void JsonWriter::Flush() {
  if (m_buf.empty())
    return;
  if (m_sink)
    std::fwrite(m_buf.data(), 1, m_buf.size(), m_sink);
  else
    PrintJsonText(m_buf);
  m_buf.clear();
}

bool JsonWriter::Splice(std::FILE* from, std::size_t elements) {
  Flush();
  if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0)
    return false;
  std::string chunk(1u << 20, '\0');
  for (;;) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), from);
    if (n == 0)
      break;
    m_buf.assign(chunk.data(), n);
    Flush();
  }
  if (std::ferror(from))
    return false;
  if (!m_counts.empty())
    m_counts.back() += elements;
  return true;
}

void JsonWriter::NewLine() {
  if (!m_pretty)
    return;
  m_buf += '\n';
  m_buf.append(2 * m_counts.size(), ' ');
}

void JsonWriter::BeforeValue() {
  if (m_afterKey) {
    m_afterKey = false;
    return;
  }
  if (m_counts.empty())
    return;
  if (m_counts.back()++)
    m_buf += ',';
  NewLine();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  m_buf += '{';
  m_counts.push_back(0);
}

void JsonWriter::BeginArray() {
  BeforeValue();
  m_buf += '[';
  m_counts.push_back(0);
}

void JsonWriter::EndObject() {
  const bool empty = m_counts.back() == 0;
  m_counts.pop_back();
  if (!empty)
    NewLine();
  m_buf += '}';
  if (m_counts.empty())
    m_buf += '\n';
  MaybeFlush();
}

void JsonWriter::EndArray() {
  const bool empty = m_counts.back() == 0;
  m_counts.pop_back();
  if (!empty)
    NewLine();
  m_buf += ']';
  if (m_counts.empty())
    m_buf += '\n';
  MaybeFlush();
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  // The tool's own keys need no escape.
  m_buf += '"';
  m_buf += key;
  m_buf += m_pretty ? "\": " : "\":";
  m_afterKey = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  AppendJsonString(m_buf, text);
}

void JsonWriter::Int(std::int64_t n) {
  BeforeValue();
  m_buf += std::to_string(n);
}

void JsonWriter::Null() {
  BeforeValue();
  m_buf += "null";
}

void JsonWriter::Bool(bool b) {
  BeforeValue();
  m_buf += b ? "true" : "false";
}

void JsonWriter::Value(const Json& value) {
  BeforeValue();
  std::string text = value.dump(m_pretty ? 2 : -1, ' ', false, Json::error_handler_t::replace);
  if (m_pretty && !m_counts.empty()) {
    // Strings escape their line ends, so every one here is the layout's.
    const std::string indent = "\n" + std::string(2 * m_counts.size(), ' ');
    std::string shifted;
    for (char c : text) {
      if (c == '\n')
        shifted += indent;
      else
        shifted += c;
    }
    text.swap(shifted);
  }
  m_buf += text;
  if (m_counts.empty())
    m_buf += '\n';
  MaybeFlush();
}

}  // namespace kelboard
