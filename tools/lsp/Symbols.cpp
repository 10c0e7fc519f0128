// The document's outline.
#include "Features.h"
#include "Statement.h"

#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <algorithm>

namespace kelboard::lsp {

namespace {

using KelBase::PsfComp;
using KelBoard::Vbd;
using KelBoard::VbdBlock;

// The protocol's SymbolKind values used here.
constexpr int kModule = 2;
constexpr int kProperty = 7;
constexpr int kField = 8;
constexpr int kVariable = 13;

// The protocol does not allow an empty symbol name, hence the fallback.
std::string NameOr(const PsfComp& comp, const char* fallback) {
  const std::string name = comp.GetName().c_str();
  return name.empty() ? fallback : name;
}

bool Begins(std::string_view text, std::string_view word) {
  return text.substr(0, word.size()) == word;
}

// The line that closes the block begun at `begin`: its END, or the line
// before the next BEGIN, or the last line.
std::size_t BlockEnd(const Document& doc, std::size_t begin) {
  // Starts after the block's own BEGIN, which would otherwise end it at once. The search goes by
  // the text and not by the parsed board, so a block still being typed gets an end.
  for (std::size_t line = begin + 1; line < doc.Lines().LineCount(); ++line) {
    const Statement st = ReadStatement(doc.Line(line));
    const std::string_view text = std::string_view(st.text).substr(st.word.begin);
    if (Begins(text, "END"))
      return line;
    // The line before is at least `begin` itself, so the range cannot turn around.
    if (Begins(text, "BEGIN"))
      return line - 1;
  }
  // Not the empty line after the text's last line end.
  std::size_t last = doc.Lines().LineCount() - 1;
  // The comparison with `begin` keeps the result from falling before the block's first line.
  if (last > begin && doc.Line(last).empty())
    --last;
  return last;
}

Json Symbol(const std::string& name,
            const std::string& detail,
            int kind,
            const Json& range,
            const Json& selection) {
  return {{"name", name},
          {"detail", detail},
          {"kind", kind},
          {"range", range},
          {"selectionRange", selection}};
}

Json NodeSymbol(Document& doc, const PsfComp& comp, int kind, Encoding enc) {
  // The node's line number is converted to the editor's numbering first. The whole line serves as
  // both range and selection.
  const Json range = LineRange(doc, doc.EditorLine(comp.GetLineNum()), enc);
  return Symbol(NameOr(comp, "(unnamed)"), comp.GetValueStr().c_str(), kind, range, range);
}

}  // namespace

Json Symbols(Document& doc, Encoding enc) {
  Json out = Json::array();
  // The board belongs to the document's analysis; the outline copies names and values out of it as
  // JSON.
  const Vbd& board = *doc.Analysed().board;
  for (const PsfComp* attr : board.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
    out.push_back(NodeSymbol(doc, *attr, kProperty, enc));

  for (const PsfComp* comp : board.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    const auto* block = dynamic_cast<const VbdBlock*>(comp);
    if (!block)
      continue;
    struct Child {
      std::size_t line;
      Json symbol;
    };
    // Parameters and ports come from two separate lists, so their lines are kept for sorting them
    // back into file order: parameters on 5 and 9 and a port on 7 come out as 5, 7, 9. The stable
    // sort leaves a parameter before a port on the same line.
    std::vector<Child> children;
    for (const PsfComp* p : block->GetPropSeqRef(VbdBlock::PARAMETER_NODE)) {
      children.push_back({doc.EditorLine(p->GetLineNum()), NodeSymbol(doc, *p, kVariable, enc)});
    }
    for (const PsfComp* p : block->GetPropSeqRef(VbdBlock::PORT_NODE))
      children.push_back({doc.EditorLine(p->GetLineNum()), NodeSymbol(doc, *p, kField, enc)});
    std::stable_sort(children.begin(), children.end(), [](const Child& a, const Child& b) {
      return a.line < b.line;
    });

    const std::size_t begin = doc.EditorLine(block->GetLineNum());
    std::size_t end = BlockEnd(doc, begin);
    Json kids = Json::array();
    for (Child& c : children) {
      // BlockEnd judges by the text while the children come from the parser, so a child may lie
      // further down. Stretching the end keeps each child's line inside the block's range.
      end = std::max(end, c.line);
      kids.push_back(std::move(c.symbol));
    }
    // The end column is counted in the client's encoding; a byte count would be off in UTF-16 when
    // the line holds non-ASCII text.
    const std::string_view endText = doc.Line(end);
    const Json range = RangeJson({begin, 0}, {end, Columns(endText, endText.size(), enc)});
    // The selection is the block's first line, since the protocol wants it inside the full range.
    // The block type goes into the detail text.
    Json symbol = Symbol(NameOr(*block, "(unnamed block)"),
                         block->GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").c_str(),
                         kModule,
                         range,
                         LineRange(doc, begin, enc));
    symbol["children"] = std::move(kids);
    out.push_back(std::move(symbol));
  }
  return out;
}

}  // namespace kelboard::lsp
