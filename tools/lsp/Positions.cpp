/*
 * Converts between byte offsets and line and column positions, and carries malformed bytes through
 * JSON. LineIndex stores only where lines start, not the text, so callers must pass the same text
 * it was built from. Offset and At find the line there and leave the column to ByteOfColumn and
 * Columns. Those two walk the line one character at a time, with SequenceLength and Width deciding
 * what a character is and how wide, so both directions agree on bad bytes.
 */
#include "Positions.h"

#include <algorithm>

namespace kelboard::lsp {

namespace {

// The length of the well-formed UTF-8 sequence at `i`, or 0 when the byte
// there begins none (overlong forms, surrogates and values past U+10FFFF
// included).
std::size_t SequenceLength(std::string_view s, std::size_t i) {
  const auto b = static_cast<unsigned char>(s[i]);
  if (b < 0x80)
    return 1;
  std::size_t n = 0;
  unsigned char lo = 0x80;
  unsigned char hi = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms.
  if (b >= 0xC2 && b <= 0xDF) {
    n = 2;
  } else if (b >= 0xE0 && b <= 0xEF) {
    n = 3;
    // Only the second byte's range is ever narrowed: after 0xE0 a lower one would be overlong, and
    // after 0xED a higher one would encode a surrogate.
    if (b == 0xE0)
      lo = 0xA0;
    else if (b == 0xED)
      hi = 0x9F;
  } else if (b >= 0xF0 && b <= 0xF4) {
    n = 4;
    // Likewise, below 0x90 the form is overlong, and above 0x8F the value passes U+10FFFF.
    if (b == 0xF0)
      lo = 0x90;
    else if (b == 0xF4)
      hi = 0x8F;
  } else {
    return 0;
  }
  // A sequence cut off by the end of the text counts as malformed, so its bytes are then taken one
  // by one.
  if (i + n > s.size())
    return 0;
  for (std::size_t k = 1; k < n; ++k) {
    const auto c = static_cast<unsigned char>(s[i + k]);
    if (c < (k == 1 ? lo : 0x80) || c > (k == 1 ? hi : 0xBF))
      return 0;
  }
  return n;
}

// One character's width: its bytes in UTF-8, its code units in UTF-16. A bad
// byte is one column either way.
std::size_t Width(std::size_t sequence, Encoding enc) {
  if (sequence == 0)
    return 1;
  if (enc == Encoding::Utf8)
    return sequence;
  // Four-byte sequences encode characters above U+FFFF, which need a surrogate pair in UTF-16.
  return sequence == 4 ? 2 : 1;
}

}  // namespace

LineIndex::LineIndex(std::string_view text) {
  m_starts.push_back(0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Stepping over the "\r" makes "\r\n" a single line end. For "a\r\nb\rc" the starts are 0, 3
    // and 5.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
      ++i;
    if (text[i] == '\n' || text[i] == '\r')
      m_starts.push_back(i + 1);
  }
}

std::string_view LineIndex::Line(std::string_view text, std::size_t line) const {
  if (line >= m_starts.size())
    return {};
  const std::size_t from = std::min(m_starts[line], text.size());
  std::size_t to = line + 1 < m_starts.size() ? m_starts[line + 1] : text.size();
  to = std::min(to, text.size());
  while (to > from && (text[to - 1] == '\n' || text[to - 1] == '\r'))
    --to;
  return text.substr(from, to - from);
}

std::size_t LineIndex::Offset(std::string_view text, Position pos, Encoding enc) const {
  if (pos.line >= m_starts.size())
    return text.size();
  const std::string_view line = Line(text, pos.line);
  return std::min(m_starts[pos.line], text.size()) + ByteOfColumn(line, pos.character, enc);
}

Position LineIndex::At(std::string_view text, std::size_t offset, Encoding enc) const {
  offset = std::min(offset, text.size());
  const auto it = std::upper_bound(m_starts.begin(), m_starts.end(), offset);
  const auto line = static_cast<std::size_t>(it - m_starts.begin()) - 1;
  const std::string_view lineText = Line(text, line);
  // An offset within the line end is moved back to the end of the line's content.
  const std::size_t inLine = std::min(offset - m_starts[line], lineText.size());
  return {line, Columns(lineText, inLine, enc)};
}

std::size_t Columns(std::string_view line, std::size_t bytes, Encoding enc) {
  bytes = std::min(bytes, line.size());
  std::size_t columns = 0;
  std::size_t i = 0;
  while (i < bytes) {
    const std::size_t n = SequenceLength(line, i);
    columns += Width(n, enc);
    // A bad byte has length 0 but must still advance the walk by one, or the loop would not end.
    i += n ? n : 1;
  }
  return columns;
}

std::size_t ByteOfColumn(std::string_view line, std::size_t column, Encoding enc) {
  std::size_t columns = 0;
  std::size_t i = 0;
  while (i < line.size()) {
    const std::size_t n = SequenceLength(line, i);
    // In UTF-16, take "a" followed by a four-byte character: column 2 falls inside the pair, 1 + 2
    // exceeds 2, and the result is byte 1.
    const std::size_t w = Width(n, enc);
    // A column inside a character (half a surrogate pair, a byte inside a
    // UTF-8 sequence) means that character.
    if (columns + w > column)
      break;
    columns += w;
    i += n ? n : 1;
  }
  return i;
}

bool IsValidUtf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = SequenceLength(text, i);
    if (n == 0)
      return false;
    i += n;
  }
  return true;
}

std::string EscapeStrayBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t n = SequenceLength(text, i);
    if (n > 0) {
      out.append(text.substr(i, n));
      i += n;
      continue;
    }
    // A stray byte is always 0x80 or above.
    const auto b = static_cast<unsigned char>(text[i++]);
    // Byte b becomes the character U+10FF00 + b. The third byte tells whether b is below 0xC0 and
    // the fourth holds its low six bits: 0xE9 is written as F4 8F BF A9.
    out += '\xF4';
    out += '\x8F';
    out += static_cast<char>(0xBE + ((b - 0x80) >> 6));
    out += static_cast<char>(0x80 + (b & 0x3F));
  }
  return out;
}

std::string RestoreStrayBytes(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    if (i + 3 < text.size() && text[i] == '\xF4' && text[i + 1] == '\x8F' &&
        (text[i + 2] == '\xBE' || text[i + 2] == '\xBF')) {
      const unsigned third = static_cast<unsigned char>(text[i + 2]) - 0xBE;
      const unsigned fourth = static_cast<unsigned char>(text[i + 3]) & 0x3F;
      // Undoes the escape: BF A9 gives third 1 and fourth 0x29, and 0x80 + 0x40 + 0x29 is 0xE9
      // again.
      out += static_cast<char>(0x80 + (third << 6) + fourth);
      i += 4;
      continue;
    }
    out += text[i++];
  }
  return out;
}

}  // namespace kelboard::lsp
