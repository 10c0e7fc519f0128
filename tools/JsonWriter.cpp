#include "JsonWriter.h"

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstring>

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

namespace {

// `text` as a JSON string, handed to `put` in pieces.
template <typename Put> void EscapeJson(std::string_view text, Put put) {
  put("\"");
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
    put(text.substr(done, i - done));
    switch (c) {
    case '"':
      put("\\\"");
      break;
    case '\\':
      put("\\\\");
      break;
    case '\b':
      put("\\b");
      break;
    case '\f':
      put("\\f");
      break;
    case '\n':
      put("\\n");
      break;
    case '\r':
      put("\\r");
      break;
    case '\t':
      put("\\t");
      break;
    default:
      if (c < 0x20) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\u%04x", c);
        put(std::string_view(hex, 6));
      } else {
        put("\xef\xbf\xbd");  // board files need not be UTF-8
      }
    }
    i += n;
    done = i;
  }
  put(text.substr(done));
  put("\"");
}

}  // namespace

void JsonWriter::PutString(std::string_view text) {
  EscapeJson(text, [this](std::string_view piece) { Put(piece); });
}

JsonWriter::JsonWriter(std::FILE* sink) : m_sink(sink), m_pretty(JsonPretty()) {
  // Room for what MaybeFlush lets gather, so the buffer seldom grows.
  m_buf.resize((1u << 20) + 4096);
}

JsonWriter::~JsonWriter() { Flush(); }

void JsonWriter::Flush() {
  if (m_len == 0)
    return;
  if (m_sink)
    std::fwrite(m_buf.data(), 1, m_len, m_sink);
  else
    PrintJsonText(std::string_view(m_buf.data(), m_len));
  m_len = 0;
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
    Put(std::string_view(chunk.data(), n));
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
  const std::size_t indent = 2 * m_counts.size();
  char* at = Room(indent + 1);
  at[0] = '\n';
  std::memset(at + 1, ' ', indent);
  m_len += indent + 1;
}

void JsonWriter::Separate() {
  if (m_counts.empty())
    return;
  if (m_counts.back()++)
    Put(',');
  NewLine();
}

void JsonWriter::BeginObject() {
  BeforeValue();
  Put('{');
  m_counts.push_back(0);
}

void JsonWriter::BeginArray() {
  BeforeValue();
  Put('[');
  m_counts.push_back(0);
}

void JsonWriter::EndObject() {
  const bool empty = m_counts.back() == 0;
  m_counts.pop_back();
  if (!empty)
    NewLine();
  Put('}');
  if (m_counts.empty())
    Put('\n');
  MaybeFlush();
}

void JsonWriter::EndArray() {
  const bool empty = m_counts.back() == 0;
  m_counts.pop_back();
  if (!empty)
    NewLine();
  Put(']');
  if (m_counts.empty())
    Put('\n');
  MaybeFlush();
}

void JsonWriter::Key(std::string_view key) {
  BeforeValue();
  // The tool's own keys need no escape; short ones go in as one piece.
  char piece[64];
  if (key.size() + 4 <= sizeof piece) {
    piece[0] = '"';
    std::memcpy(piece + 1, key.data(), key.size());
    std::size_t n = key.size() + 1;
    piece[n++] = '"';
    piece[n++] = ':';
    if (m_pretty)
      piece[n++] = ' ';
    Put(std::string_view(piece, n));
  } else {
    Put('"');
    Put(key);
    Put(m_pretty ? "\": " : "\":");
  }
  m_afterKey = true;
}

void JsonWriter::String(std::string_view text) {
  BeforeValue();
  PutString(text);
}

void JsonWriter::Int(std::int64_t n) {
  BeforeValue();
  char digits[24];
  const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
  Put(std::string_view(digits, static_cast<std::size_t>(end - digits)));
}

void JsonWriter::Null() {
  BeforeValue();
  Put("null");
}

void JsonWriter::Bool(bool b) {
  BeforeValue();
  Put(b ? "true" : "false");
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
  Put(text);
  if (m_counts.empty())
    Put('\n');
  MaybeFlush();
}

}  // namespace kelboard
