// The answers to the editor's requests, each as the JSON the protocol wants.
#ifndef KELBOARD_LSP_FEATURES_H
#define KELBOARD_LSP_FEATURES_H

#include "Document.h"
#include "Positions.h"

#include <nlohmann/json.hpp>

namespace kelboard::lsp {

using Json = nlohmann::json;

Json PositionJson(Position pos);
Json RangeJson(Position from, Position to);
// The whole of one line of the document.
Json LineRange(const Document& doc, std::size_t line, Encoding enc);

// The params of a textDocument/publishDiagnostics notification.
Json Diagnostics(Document& doc, Encoding enc);
// DocumentSymbol[]: system attributes, then the blocks with their
// parameters and ports.
Json Symbols(Document& doc, Encoding enc);
// Hover or null.
Json HoverAt(Document& doc, Position pos, Encoding enc);
// A CompletionList.
Json CompletionAt(Document& doc, Position pos, Encoding enc);
// Location[] or null.
Json DefinitionAt(Document& doc, Position pos, Encoding enc);
// TextEdit[]: the lines the library's formatter changes.
Json FormattingEdits(Document& doc, Encoding enc);

}  // namespace kelboard::lsp

#endif
