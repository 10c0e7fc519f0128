// Reading a board document from the editor's text, not from the disk.
#ifndef KELBOARD_LSP_READTEXT_H
#define KELBOARD_LSP_READTEXT_H

#include <string_view>

namespace KelBoard {
class Vbd;
}

namespace kelboard::lsp {

// Reads `text` into `doc` with the library's reader: the same messages as
// reading a file, each naming `fileName`. Returns what the reader returns.
int ReadBoardText(std::string_view text, const char* fileName, KelBoard::Vbd* doc);

}  // namespace kelboard::lsp

#endif
