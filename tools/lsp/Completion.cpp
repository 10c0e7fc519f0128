// Completion: keywords, block types, sub-property names, allowed values and
// the file's instance names, by where the cursor stands in its statement.
#include "Features.h"
#include "Reference.h"
#include "Statement.h"

#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <algorithm>

namespace kelboard::lsp {

namespace {

// The protocol's CompletionItemKind values used here.
constexpr int kProperty = 10;
constexpr int kKeyword = 14;
constexpr int kReference = 18;
constexpr int kEnumMember = 20;

// Compares only a prefix, so callers also match longer words that start with `word`; a text
// shorter than `word` never matches.
bool Begins(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word;
}

// Whether `line` lies inside a block: the nearest BEGIN or END above it.
bool InBlock(const Document& doc, std::size_t line) {
  while (line-- > 0) {
    const Statement st = ReadStatement(doc.Line(line));
    const std::string_view text = std::string_view(st.text).substr(st.word.begin);
    if (Begins(text, "BEGIN"))
      return true;
    if (Begins(text, "END"))
      return false;
  }
  return false;
}

void Add(Json& items, const std::string& label, int kind, bool documented) {
  Json item = {{"label", label}, {"kind", kind}};
  if (documented) {
    // A label for which the reference has no text still becomes an item, just without the
    // documentation field.
    const std::string doc = Reference::Builtin().Hover(label);
    if (!doc.empty())
      item["documentation"] = {{"kind", "markdown"}, {"value", doc}};
  }
  items.push_back(std::move(item));
}

bool Has(const Strings& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

// The instance names of the file's blocks but the one holding `line`.
Strings InstanceNames(Document& doc, std::size_t line) {
  const KelBoard::Vbd& board = *doc.Analysed().board;
  std::string own;
  std::size_t ownLine = 0;
  bool found = false;
  for (const KelBase::PsfComp* comp : board.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    // The board counts the reader's lines, which can differ from the editor's, so they are
    // converted before being compared with `line`.
    const std::size_t begin = doc.EditorLine(comp->GetLineNum());
    // Keeps the block with the greatest start at or before `line`, whatever order the blocks come
    // in. With blocks starting at 2, 10 and 20 and `line` 12, the one at 10 is taken.
    if (begin <= line && (!found || begin >= ownLine)) {
      own = comp->GetName().c_str();
      ownLine = begin;
      found = true;
    }
  }
  Strings names;
  for (const KelBase::PsfComp* comp : board.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    const std::string name = comp->GetName().c_str();
    // Unnamed blocks are dropped, and a name that several blocks share is offered once.
    if (!name.empty() && name != own && !Has(names, name))
      names.push_back(name);
  }
  return names;
}

}  // namespace

Json CompletionAt(Document& doc, Position pos, Encoding enc) {
  const Reference& ref = Reference::Builtin();
  const std::string_view line = doc.Line(pos.line);
  const std::size_t at = ByteOfColumn(line, pos.character, enc);
  const std::string_view before = line.substr(0, at);
  // Only the text up to the cursor is read, so the last piece is the one being typed and whatever
  // follows the cursor has no influence.
  const Statement st = ReadStatement(before);
  Json items = Json::array();
  Json none = {{"isIncomplete", false}, {"items", items}};
  if (st.text.size() < before.size())
    return none;  // in a comment

  const std::string_view word = st.Word();
  // No pieces and a word that reaches the cursor mean the statement's first word is still being
  // typed. After "BEGIN " the word ends at 5 but the text at 6, so the later branches apply.
  if (st.pieces.empty() && st.word.end == before.size()) {
    const bool inBlock = InBlock(doc, pos.line);
    for (const char* keyword : {"ATTRIBUTE", "BEGIN", "PARAMETER", "PORT", "END"}) {
      // ATTRIBUTE fits anywhere, BEGIN only outside a block, and the other three only inside one.
      const bool fits = std::string_view(keyword) == "ATTRIBUTE" ||
                        (std::string_view(keyword) == "BEGIN" ? !inBlock : inBlock);
      if (fits)
        Add(items, keyword, kKeyword, true);
    }
  } else if (word == "BEGIN" && st.pieces.size() == 1 &&
             st.pieces[0].equals == std::string_view::npos) {
    for (const std::string& type : ref.BlockTypes())
      Add(items, type, kKeyword, true);
  } else if ((word == "PORT" || word == "PARAMETER") && st.pieces.size() >= 2) {
    // Sub-properties are offered from the second piece on; the first piece gets no suggestions.
    const Strings subs = word == "PORT" ? ref.PortSubProperties() : ref.ParameterSubProperties();
    const Piece& piece = st.pieces.back();
    // Before the "=" the names are offered, after it the values allowed for that name, provided
    // this kind of statement has such a sub-property.
    if (piece.equals == std::string_view::npos) {
      for (const std::string& name : subs)
        Add(items, name, kProperty, true);
    } else if (Has(subs, st.Of(piece.name))) {
      for (const std::string& value : ref.AllowedValues(st.Of(piece.name)))
        Add(items, value, kEnumMember, false);
    }
  } else if (word == "ATTRIBUTE" && st.pieces.size() == 1 &&
             st.pieces[0].equals != std::string_view::npos &&
             Begins(st.Of(st.pieces[0].name), "EXCLUDE_IO_IF")) {
    for (const std::string& name : InstanceNames(doc, pos.line))
      Add(items, name, kReference, false);
  }
  // The items are not filtered by what was typed so far. Marking the list complete lets the client
  // narrow it itself as typing goes on.
  return {{"isIncomplete", false}, {"items", std::move(items)}};
}

}  // namespace kelboard::lsp
