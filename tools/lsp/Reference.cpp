/*
 * Turns the Markdown reference page into sections and tables once, then answers language questions
 * by scanning them. The constructor strips links and walks the lines, filing each under the latest
 * heading; the queries are const and share that parsed state. Most answers come from table rows
 * whose first cell names the word in backticks, and Hover adds section paragraphs. Several queries
 * find their table by exact heading text ("Blocks", "Special names") or by column title ("Allowed
 * values"), so renaming those on the page silently empties the results.
 */
#include "Reference.h"

#include <algorithm>

namespace kelboard::lsp {

namespace {

const unsigned char kPageBytes[] =
#include "BoardFilesPage.inc"
    ;

// The result is a view into the caller's text. A carriage return is cut at the end alone, so pages
// with CRLF line ends read the same as those with LF.
std::string_view Trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t'))
    s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
    s.remove_suffix(1);
  return s;
}

bool Contains(const Strings& list, std::string_view word) {
  return std::find(list.begin(), list.end(), word) != list.end();
}

bool IsNameChar(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The upper-case names a heading is about: "IOTYPE, SPEED and HIGH_SPEED".
Strings HeadingNames(std::string_view heading) {
  Strings names;
  std::size_t i = 0;
  while (i < heading.size()) {
    if (!IsNameChar(heading[i])) {
      ++i;
      continue;
    }
    std::size_t end = i;
    while (end < heading.size() && IsNameChar(heading[end]))
      ++end;
    const std::string_view word = heading.substr(i, end - i);
    // Upper means "no lower-case letter", so "and" is dropped while a name with digits or "_"
    // passes. The length test below also drops single letters such as "A" in a sentence-like
    // heading.
    const bool upper =
        std::none_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    if (upper && word.size() > 1)
      names.emplace_back(word);
    i = end;
  }
  return names;
}

// One outer bar is removed at each side before splitting, so "| a | b |" becomes " a | b " and
// then {"a", "b"}. The loop adds a cell before it tests for the end, so even an empty line gives
// one empty cell. A bar inside backticks splits like any other.
std::vector<std::string> Cells(std::string_view line) {
  std::vector<std::string> cells;
  line = Trim(line);
  if (!line.empty() && line.front() == '|')
    line.remove_prefix(1);
  if (!line.empty() && line.back() == '|')
    line.remove_suffix(1);
  std::size_t from = 0;
  for (;;) {
    const std::size_t bar = line.find('|', from);
    cells.emplace_back(Trim(line.substr(from, bar == std::string_view::npos ? bar : bar - from)));
    if (bar == std::string_view::npos)
      break;
    from = bar + 1;
  }
  return cells;
}

// Words the page writes in capitals as names of the language.
bool AllNames(const Strings& words) {
  // The empty list is refused explicitly, because all_of is true for it and AllowedValues would
  // then return an empty answer as if it were a find.
  return !words.empty() && std::all_of(words.begin(), words.end(), [](const std::string& w) {
    return std::all_of(w.begin(), w.end(), [](char c) {
      return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    });
  });
}

// Keywords whose explanation stands in a paragraph of a section that is not
// named after them: the section and the paragraph's index in it.
struct ExtraParagraph {
  const char* word;
  const char* heading;
  std::size_t paragraph;
};
// The indexes count from zero: 1 is the second paragraph under "Blocks". Adding or removing an
// earlier paragraph in that section of the page changes what is shown for these words.
const ExtraParagraph kExtraParagraphs[] = {
    {"BEGIN", "Blocks", 1},
    {"END", "Blocks", 1},
    {"ATTRIBUTE", "System attributes", 0},
};

}  // namespace

std::string StripLinks(std::string_view text) {
  std::string out;
  std::size_t i = 0;
  while (i < text.size()) {
    if (text[i] == '[') {
      // The first "]" closes the label and must be directly followed by "("; otherwise the "[" is
      // copied as plain text and the scan moves on by one character. "see [Blocks](#blocks)."
      // becomes "see Blocks.".
      const std::size_t close = text.find(']', i + 1);
      if (close != std::string_view::npos && close + 1 < text.size() && text[close + 1] == '(') {
        const std::size_t end = text.find(')', close + 2);
        if (end != std::string_view::npos) {
          out.append(text.substr(i + 1, close - i - 1));
          i = end + 1;
          continue;
        }
      }
    }
    out += text[i++];
  }
  return out;
}

Strings Backticked(std::string_view text) {
  Strings words;
  std::size_t from = 0;
  for (;;) {
    const std::size_t open = text.find('`', from);
    if (open == std::string_view::npos)
      break;
    // Backticks pair up from left to right, so "`FLASH` or `ZBT`" gives FLASH and ZBT. One left
    // without a partner ends the scan and adds nothing.
    const std::size_t close = text.find('`', open + 1);
    if (close == std::string_view::npos)
      break;
    words.emplace_back(text.substr(open + 1, close - open - 1));
    from = close + 1;
  }
  return words;
}

const Reference& Reference::Builtin() {
  // Built on the first call and kept until the program ends, so references to it stay valid. The
  // length comes from sizeof, which works because kPageBytes is an array and not a pointer.
  static const Reference page(
      std::string_view(reinterpret_cast<const char*>(kPageBytes), sizeof kPageBytes));
  return page;
}

Reference::Reference(std::string_view page) {
  Strings lines;
  std::size_t from = 0;
  while (from < page.size()) {
    std::size_t nl = page.find('\n', from);
    // A last line without a line end still counts. Links are stripped line by line, so a link
    // broken over two lines stays as written.
    if (nl == std::string_view::npos)
      nl = page.size();
    lines.push_back(StripLinks(page.substr(from, nl - from)));
    from = nl + 1;
  }

  // A section without a heading takes whatever stands before the first "#", so m_sections.back()
  // below has an element from the start.
  m_sections.push_back({});
  bool inFence = false;
  bool inParagraph = false;
  // Points into m_tables, where push_back may move the elements. That is fine because a table is
  // added just when this is null, and the pointer is then set anew.
  Table* table = nullptr;
  for (const std::string& raw : lines) {
    const std::string_view line = Trim(raw);
    // rfind with position 0 tests for a prefix. Fenced text is skipped, so a "#" or "|" in a
    // sample does not start a section or a table.
    if (line.rfind("```", 0) == 0) {
      inFence = !inFence;
      inParagraph = false;
      table = nullptr;
      continue;
    }
    if (inFence)
      continue;
    if (line.empty()) {
      inParagraph = false;
      table = nullptr;
      continue;
    }
    if (line.front() == '#') {
      const std::size_t text = line.find_first_not_of('#');
      m_sections.push_back(
          {std::string(Trim(line.substr(text == std::string_view::npos ? line.size() : text))),
           {}});
      inParagraph = false;
      table = nullptr;
      continue;
    }
    if (line.front() == '|') {
      inParagraph = false;
      if (!table) {
        m_tables.push_back({std::string(line), {}, {}, {}, m_sections.back().heading});
        table = &m_tables.back();
      } else if (table->separator.empty()) {
        // The second line of a table is taken as the separator without looking at its content;
        // from the third on, lines are rows. rows and rowLines grow together, so one index serves
        // both.
        table->separator = line;
      } else {
        table->rows.push_back(Cells(line));
        table->rowLines.emplace_back(line);
      }
      continue;
    }
    table = nullptr;
    Strings& paragraphs = m_sections.back().paragraphs;
    if (inParagraph) {
      paragraphs.back() += "\n";
      paragraphs.back() += line;
    } else {
      paragraphs.emplace_back(line);
      inParagraph = true;
    }
  }
}

std::string Reference::Hover(std::string_view word) const {
  Strings parts;
  for (const Table& t : m_tables) {
    for (std::size_t r = 0; r < t.rows.size(); ++r) {
      // Each matching row gets its table's header and separator again, so that it renders as a
      // complete small table. The match is exact and case-sensitive.
      if (!t.rows[r].empty() && Contains(Backticked(t.rows[r][0]), word))
        parts.push_back(t.header + "\n" + t.separator + "\n" + t.rowLines[r]);
    }
  }
  for (const Section& s : m_sections) {
    if (!s.paragraphs.empty() && Contains(HeadingNames(s.heading), word))
      parts.push_back(s.paragraphs.front());
  }
  for (const ExtraParagraph& extra : kExtraParagraphs) {
    // The table rows and section paragraphs come first; these extras are appended after them.
    if (word != extra.word)
      continue;
    for (const Section& s : m_sections) {
      if (s.heading == extra.heading && extra.paragraph < s.paragraphs.size())
        parts.push_back(s.paragraphs[extra.paragraph]);
    }
  }
  std::string out;
  for (const std::string& part : parts) {
    if (!out.empty())
      out += "\n\n";
    out += part;
  }
  return out;
}

// A table carries the heading of the section it stands in, so this gives the first table under
// that heading, or null when there is none.
const Reference::Table* Reference::TableAfter(std::string_view heading) const {
  for (const Table& t : m_tables) {
    if (t.heading == heading)
      return &t;
  }
  return nullptr;
}

Strings Reference::BlockTypes() const {
  Strings types;
  if (const Table* t = TableAfter("Blocks")) {
    for (const auto& row : t->rows) {
      for (const std::string& w : Backticked(row.empty() ? "" : row[0]))
        types.push_back(w);
    }
  }
  return types;
}

Strings Reference::SubProperties(std::string_view statement) const {
  Strings names;
  const Table* t = TableAfter("Special names");
  if (!t)
    return names;
  for (const auto& row : t->rows) {
    if (row.size() < 2)
      continue;
    const std::string& where = row[1];
    const std::string suffix = "sub-property";
    // The second cell must end in "sub-property" and also mention the statement. A cell such as
    // "port sub-property" fits "port"; "block attribute" fails the first test.
    const bool sub = where.size() >= suffix.size() &&
                     where.compare(where.size() - suffix.size(), suffix.size(), suffix) == 0;
    if (!sub || where.find(statement) == std::string::npos)
      continue;
    for (const std::string& w : Backticked(row[0]))
      names.push_back(w);
  }
  return names;
}

Strings Reference::BlockAttributes() const {
  Strings names;
  if (const Table* t = TableAfter("Special names")) {
    for (const auto& row : t->rows) {
      if (row.size() >= 2 && row[1] == "block attribute") {
        for (const std::string& w : Backticked(row[0]))
          names.push_back(w);
      }
    }
  }
  return names;
}

Strings Reference::AllowedValues(std::string_view name) const {
  for (const Table& t : m_tables) {
    const auto header = Cells(t.header);
    if (header.size() < 2 || header[1] != "Allowed values")
      continue;
    for (const auto& row : t.rows) {
      // The first row naming the word decides, even when its second cell holds no backticked
      // values; the special names are then not consulted.
      if (row.size() >= 2 && Contains(Backticked(row[0]), name))
        return Backticked(row[1]);
    }
  }
  // Otherwise the meaning in the table of special names, when it lists
  // nothing but names ("`FLASH` or `ZBT`").
  if (const Table* t = TableAfter("Special names")) {
    for (const auto& row : t->rows) {
      if (row.size() >= 3 && Contains(Backticked(row[0]), name)) {
        Strings values = Backticked(row[2]);
        // The test covers the backticked words and not the prose around them. One lower-case word
        // among them rejects the row, and the search goes on with the next.
        if (AllNames(values))
          return values;
      }
    }
  }
  return {};
}

}  // namespace kelboard::lsp
