// kelboard lsp: the language server over standard input and output.
#ifndef KELBOARD_LSP_LSPCOMMAND_H
#define KELBOARD_LSP_LSPCOMMAND_H

namespace kelboard {

int RunLsp();

}  // namespace kelboard

#endif
