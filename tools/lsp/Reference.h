// What the server tells about the language, all of it read from the board
// authors' reference page (docs/board-files.md, built into the program).
#ifndef KELBOARD_LSP_REFERENCE_H
#define KELBOARD_LSP_REFERENCE_H

#include <string>
#include <string_view>
#include <vector>

namespace kelboard::lsp {

using Strings = std::vector<std::string>;

class Reference {
public:
  // The page built into the program.
  static const Reference& Builtin();
  explicit Reference(std::string_view page);

  // Markdown about a keyword, block type or special name: the page's table
  // rows that name it and the first paragraph of the section about it, each
  // line as on the page. Empty for a word the page does not describe.
  std::string Hover(std::string_view word) const;

  // The block types of the page's table of blocks.
  Strings BlockTypes() const;
  // The special sub-property names of ports or of parameters.
  Strings PortSubProperties() const { return SubProperties("port"); }
  Strings ParameterSubProperties() const { return SubProperties("parameter"); }
  // The block attributes with a meaning of their own.
  Strings BlockAttributes() const;
  // The values a restricted sub-property accepts; empty for a free one.
  Strings AllowedValues(std::string_view name) const;

private:
  struct Table {
    std::string header;                          // the header line, as on the page
    std::string separator;                       // the |---| line
    std::vector<std::vector<std::string>> rows;  // cells, trimmed
    Strings rowLines;                            // each row's line
    std::string heading;                         // of the section it is in
  };
  struct Section {
    std::string heading;  // its text, without the #s
    Strings paragraphs;   // lines joined by "\n"
  };

  Strings SubProperties(std::string_view statement) const;
  const Table* TableAfter(std::string_view heading) const;

  std::vector<Table> m_tables;
  std::vector<Section> m_sections;
};

// `text` with every Markdown link [label](target) written as its label.
std::string StripLinks(std::string_view text);
// The words between backticks in `text`.
Strings Backticked(std::string_view text);

}  // namespace kelboard::lsp

#endif
