/*
 * Cuts a line into byte ranges for the editor features. ReadStatement blanks the quotes, drops the
 * comment, finds the first word and hands each stretch between top-level commas to MakePiece,
 * which splits it at its first "=". The ranges index the statement's own text, whose offsets match
 * the editor's line.
 */
#include "Statement.h"

namespace kelboard::lsp {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

Span Trimmed(std::string_view s, std::size_t begin, std::size_t end) {
  while (begin < end && IsBlank(s[begin]))
    ++begin;
  while (end > begin && IsBlank(s[end - 1]))
    --end;
  return {begin, end};
}

Piece MakePiece(std::string_view s, std::size_t begin, std::size_t end) {
  Piece p{};
  p.whole = {begin, end};
  const std::size_t eq = s.substr(begin, end - begin).find('=');
  if (eq == std::string_view::npos) {
    p.equals = std::string_view::npos;
    p.name = Trimmed(s, begin, end);
    p.value = {end, end};
    return p;
  }
  p.equals = begin + eq;
  p.name = Trimmed(s, begin, p.equals);
  p.value = Trimmed(s, p.equals + 1, end);
  if (p.value.begin == p.value.end)
    p.value = {end, end};
  return p;
}

}  // namespace

const Piece* Statement::PieceAt(std::size_t at) const {
  // Holds counts both ends, so at a comma the piece before it wins; one byte further belongs to
  // the next piece.
  for (const Piece& p : pieces) {
    if (p.whole.Holds(at))
      return &p;
  }
  return nullptr;
}

Statement ReadStatement(std::string_view line) {
  Statement st;
  st.text.assign(line);
  // Quotes become blanks instead of being removed, which keeps the offsets equal to the editor's.
  for (char& c : st.text) {
    if (c == '"')
      c = ' ';
  }
  const std::size_t hash = st.text.find('#');
  if (hash != std::string::npos)
    st.text.resize(hash);
  const std::string_view s = st.text;

  std::size_t i = 0;
  while (i < s.size() && IsBlank(s[i]))
    ++i;
  std::size_t end = i;
  while (end < s.size() && !IsBlank(s[end]) && s[end] != '=')
    ++end;
  st.word = {i, end};

  // The pieces begin after the first word; parentheses keep their commas.
  std::size_t from = end;
  int depth = 0;
  for (std::size_t k = end; k < s.size(); ++k) {
    if (s[k] == '(')
      ++depth;
    else if (s[k] == ')' && depth > 0)
      --depth;
    else if (s[k] == ',' && depth == 0) {
      st.pieces.push_back(MakePiece(s, from, k));
      from = k + 1;
    }
  }
  // "PORT" alone has no pieces, but "PORT a=1," has two: {4, 8} and the empty {9, 9}, so a cursor
  // after the comma still finds a piece.
  if (from < s.size() || !st.pieces.empty() || end < s.size())
    st.pieces.push_back(MakePiece(s, from, s.size()));
  return st;
}

Span WordAt(std::string_view line, std::size_t at) {
  // An offset past the end counts as the end. A cursor just behind a word finds it too.
  if (at > line.size())
    at = line.size();
  std::size_t begin = at;
  while (begin > 0 && IsNameChar(line[begin - 1]))
    --begin;
  std::size_t end = at;
  while (end < line.size() && IsNameChar(line[end]))
    ++end;
  return {begin, end};
}

}  // namespace kelboard::lsp
