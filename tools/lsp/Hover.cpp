// Hover: what the reference page says about the word under the cursor.
#include "Features.h"
#include "Reference.h"
#include "Statement.h"

namespace kelboard::lsp {

Json HoverAt(Document& doc, Position pos, Encoding enc) {
  const std::string_view line = doc.Line(pos.line);
  const std::size_t at = ByteOfColumn(line, pos.character, enc);
  // Nothing in a comment is a name of the language.
  if (ReadStatement(line).text.size() < at)
    return nullptr;
  const Span word = WordAt(line, at);
  if (word.begin == word.end)
    return nullptr;
  const std::string text =
      Reference::Builtin().Hover(line.substr(word.begin, word.end - word.begin));
  if (text.empty())
    return nullptr;
  return {{"contents", {{"kind", "markdown"}, {"value", text}}},
          {"range",
           RangeJson({pos.line, Columns(line, word.begin, enc)},
                     {pos.line, Columns(line, word.end, enc)})}};
}

}  // namespace kelboard::lsp
