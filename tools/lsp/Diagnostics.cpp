// Diagnostics: the reader's messages and the board checks' findings.
#include "Features.h"

namespace kelboard::lsp {

Json PositionJson(Position pos) { return {{"line", pos.line}, {"character", pos.character}}; }

Json RangeJson(Position from, Position to) {
  return {{"start", PositionJson(from)}, {"end", PositionJson(to)}};
}

// The end column is counted in the negotiated encoding, and the line end itself stays outside the
// range.
Json LineRange(const Document& doc, std::size_t line, Encoding enc) {
  const std::string_view text = doc.Line(line);
  return RangeJson({line, 0}, {line, Columns(text, text.size(), enc)});
}

Json Diagnostics(Document& doc, Encoding enc) {
  // These are the protocol's DiagnosticSeverity numbers.
  constexpr int kError = 1;
  constexpr int kWarning = 2;
  Json list = Json::array();
  for (const Finding& f : doc.Analysed().findings) {
    // A finding without a line has number 0, which EditorLine maps to the first line. Severities
    // other than Error are shown as warnings.
    Json d = {{"range", LineRange(doc, doc.EditorLine(f.line), enc)},
              {"severity", f.severity == KelSys::MsgSeverity::Error ? kError : kWarning},
              {"source", "kelboard"},
              {"message", f.text}};
    // The reader's messages have no code, so the field is left out for them.
    if (!f.code.empty())
      d["code"] = f.code;
    list.push_back(std::move(d));
  }
  // An empty list is still sent on, since that is what clears the diagnostics the client showed
  // before.
  return {{"uri", doc.Uri()}, {"version", doc.Version()}, {"diagnostics", std::move(list)}};
}

}  // namespace kelboard::lsp
