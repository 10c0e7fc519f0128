/*
 * Passes the view's pointer and length to the library's in-memory parser and returns its result
 * unchanged.
 */
#include "ReadText.h"

#include <KelBoard/ParseVbd.h>

namespace kelboard::lsp {

int ReadBoardText(std::string_view text, const char* fileName, KelBoard::Vbd* doc) {
  return KelBoard::ParseVbd::ParseText(text.data(), text.size(), fileName, doc);
}

}  // namespace kelboard::lsp
