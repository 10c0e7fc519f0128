// One line of a board file cut into the parts the editor's features look at:
// its first word and its comma-separated pieces, each a name and a value.
// Offsets are bytes of the line as the editor holds it.
#ifndef KELBOARD_LSP_STATEMENT_H
#define KELBOARD_LSP_STATEMENT_H

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kelboard::lsp {

struct Span {
  std::size_t begin = 0;
  std::size_t end = 0;  // one past
  bool Holds(std::size_t at) const { return at >= begin && at <= end; }
};

struct Piece {
  Span name;           // trimmed; empty when the piece is all value
  std::size_t equals;  // of its "=", npos without one
  Span value;          // trimmed, after the "="
  Span whole;          // from after the comma before it to the next comma
};

struct Statement {
  std::string text;           // the line with double quotes blanked, cut at "#"
  Span word;                  // the first word
  std::vector<Piece> pieces;  // after the first word, at commas outside ()

  std::string_view Of(Span s) const {
    return std::string_view(text).substr(s.begin, s.end - s.begin);
  }
  std::string_view Word() const { return Of(word); }
  // The piece that holds byte `at`, or null.
  const Piece* PieceAt(std::size_t at) const;
};

Statement ReadStatement(std::string_view line);

// The word of letters, digits and "_" around byte `at`; empty when none.
Span WordAt(std::string_view line, std::size_t at);

}  // namespace kelboard::lsp

#endif
