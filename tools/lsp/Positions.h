// Line and column arithmetic between byte offsets in a document's text and
// the protocol's positions (a line and a column counted in UTF-8 bytes or in
// UTF-16 code units, as negotiated).
#ifndef KELBOARD_LSP_POSITIONS_H
#define KELBOARD_LSP_POSITIONS_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelboard::lsp {

enum class Encoding { Utf8, Utf16 };

struct Position {
  std::size_t line = 0;
  std::size_t character = 0;
};

// Where each line of a text starts. Lines end at "\n", "\r\n" or a lone "\r",
// as the protocol counts them.
class LineIndex {
public:
  explicit LineIndex(std::string_view text = {});

  std::size_t LineCount() const { return m_starts.size(); }
  // The line's text without its line end; empty past the last line.
  std::string_view Line(std::string_view text, std::size_t line) const;
  // The byte offset of a position. A column past the line's end means its
  // end; a line past the last means the end of the text.
  std::size_t Offset(std::string_view text, Position pos, Encoding enc) const;
  // The position of a byte offset; an offset inside a character counts as
  // that character's start.
  Position At(std::string_view text, std::size_t offset, Encoding enc) const;

private:
  std::vector<std::size_t> m_starts;
};

// How many columns the first `bytes` bytes of `line` take. A byte that does
// not begin a well-formed UTF-8 sequence counts as one column of its own in
// either encoding, so a bad byte never shifts what follows it.
std::size_t Columns(std::string_view line, std::size_t bytes, Encoding enc);
// The byte offset in `line` where column `column` begins (the line's length
// when the line is shorter).
std::size_t ByteOfColumn(std::string_view line, std::size_t column, Encoding enc);

// Whether every byte of `text` is part of a well-formed UTF-8 sequence.
bool IsValidUtf8(std::string_view text);
// A message's bytes made valid UTF-8 for the JSON parser, each stray byte
// written as a character of the private-use plane 16 (U+10FF80 to U+10FFFF),
// and the document texts taken from it turned back into the client's bytes,
// so that columns count the stray bytes as the client does.
std::string EscapeStrayBytes(std::string_view text);
std::string RestoreStrayBytes(std::string_view text);

}  // namespace kelboard::lsp

#endif
