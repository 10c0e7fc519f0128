// An open document: the editor's text, its lines, and what the library made
// of it when last read.
#ifndef KELBOARD_LSP_DOCUMENT_H
#define KELBOARD_LSP_DOCUMENT_H

#include "Positions.h"

#include <KelSys/Msg.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace KelBoard {
class Vbd;
}

namespace kelboard::lsp {

// One message about the document: the reader's, or a board check's finding
// (its check's name in `code`).
struct Finding {
  unsigned line;  // the reader's line number, 1-based; 0 for none
  KelSys::MsgSeverity severity;
  std::string text;
  std::string code;
};

struct Analysis {
  std::unique_ptr<KelBoard::Vbd> board;
  std::vector<Finding> findings;
};

// Reads `text` with the library's reader and runs the board checks over it.
Analysis Analyse(const std::string& text, const std::string& fileName);

class Document {
public:
  Document(std::string uri, std::string text);
  ~Document();
  Document(Document&&) noexcept;
  Document& operator=(Document&&) noexcept;

  const std::string& Uri() const { return m_uri; }
  long long Version() const { return m_version; }
  void SetVersion(long long version) { m_version = version; }
  const std::string& Text() const { return m_text; }
  const LineIndex& Lines() const { return m_lines; }
  std::string_view Line(std::size_t line) const { return m_lines.Line(m_text, line); }

  void SetText(std::string text);
  // Replaces what lies between two positions (clamped to the text).
  void Replace(Position from, Position to, const std::string& text, Encoding enc);

  // What the library makes of the current text; read again after a change.
  const Analysis& Analysed();
  bool Stale() const { return !m_analysed; }
  // The editor's line of a line number of the reader, whose lines end only
  // at "\n" (the editor also ends one at a lone "\r").
  std::size_t EditorLine(unsigned readerLine);

private:
  std::string m_uri;
  long long m_version = 0;
  std::string m_text;
  LineIndex m_lines;
  std::vector<std::size_t> m_readerStarts;  // filled when first needed
  Analysis m_analysis;
  bool m_analysed = false;
};

using Documents = std::map<std::string, Document>;

}  // namespace kelboard::lsp

#endif
