// Definition: from an EXCLUDE_IO_IF item to the BEGIN line of its block.
#include "Features.h"
#include "Statement.h"

#include <KelBoard/Vbd.h>

namespace kelboard::lsp {

Json DefinitionAt(Document& doc, Position pos, Encoding enc) {
  const std::string_view line = doc.Line(pos.line);
  const std::size_t at = ByteOfColumn(line, pos.character, enc);
  const Statement st = ReadStatement(line);
  if (st.Word() != "ATTRIBUTE" || st.pieces.empty())
    return nullptr;
  const Piece& own = st.pieces.front();
  // 13 is the length of "EXCLUDE_IO_IF", so names that carry something after it pass too.
  if (st.Of(own.name).substr(0, 13) != "EXCLUDE_IO_IF" || !own.value.Holds(at) ||
      own.value.begin == own.value.end)
    return nullptr;

  // The items are separated by blanks and tabs.
  const std::string_view value = st.Of(own.value);
  // Relies on the Holds check above: a cursor before the value would make this unsigned
  // subtraction wrap.
  const std::size_t inValue = at - own.value.begin;
  std::size_t begin = inValue;
  // Widens from the cursor in both directions up to a separator. In "A1 B22 C3" with the cursor at
  // 4, begin becomes 3 and end 6, giving "B22". A cursor just behind an item still finds it,
  // because this loop looks left.
  while (begin > 0 && value[begin - 1] != ' ' && value[begin - 1] != '\t')
    --begin;
  std::size_t end = inValue;
  while (end < value.size() && value[end] != ' ' && value[end] != '\t')
    ++end;
  const std::string_view item = value.substr(begin, end - begin);
  // Happens when the cursor has separators or the value's edge on both sides.
  if (item.empty())
    return nullptr;

  Json locations = Json::array();
  // The search does not stop at the first match: blocks that share the name each give a location.
  for (const KelBase::PsfComp* comp :
       doc.Analysed().board->GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    if (item == comp->GetName().c_str()) {
      locations.push_back(
          {{"uri", doc.Uri()}, {"range", LineRange(doc, doc.EditorLine(comp->GetLineNum()), enc)}});
    }
  }
  if (locations.empty())
    return nullptr;
  return locations;
}

}  // namespace kelboard::lsp
