#include <KelBoard/VbdFormat.h>

#include "VbdRules.h"

#include <cstring>
#include <vector>

namespace KelBoard {

class VbdFormatImp {
public:
  virtual ~VbdFormatImp() = default;
};

namespace {

using VbdRules::StartsWith;

constexpr std::string_view kBom = "\xEF\xBB\xBF";
constexpr std::string_view kIndent = "  ";

// In a line without carriage return, NUL, form feed or vertical tab these
// are the blanks the reader sees: it reads a double quote as a blank.
bool IsSep(char c) { return c == ' ' || c == '\t' || c == '"'; }

// What the reader makes of a token's ends.
constexpr auto TrimSep = VbdRules::TrimWhere<IsSep>;

// What fmt writes of a token: double quotes at its ends stay, as they were.
constexpr auto TrimBlank = VbdRules::TrimWhere<VbdRules::IsBlankOrTab>;

std::string_view SkipSep(std::string_view s) {
  std::size_t b = 0;
  while (b < s.size() && IsSep(s[b]))
    ++b;
  return s.substr(b);
}

// Bytes whose reading fmt does not model: a line holding one stays as it is.
bool HasUnmodelledByte(std::string_view line) {
  for (char c : line) {
    if (c == '\r' || c == '\0' || c == '\f' || c == '\v')
      return true;
  }
  return false;
}

struct Pair {
  std::string_view name;   // as written, blanks and tabs at the ends dropped
  std::string_view value;  // the same
};

class LineFormatter {
public:
  // Appends the canonical form of `content` (a line without its line end) to
  // `out`; `inBlock` follows the reader's state over every line.
  void Line(std::string_view content, bool& inBlock, std::string& out);

private:
  // The statement of `s` (the code of a line from its first character that
  // the reader reads, blanks and tabs at its end dropped) in canonical form
  // into m_stmt; false when the reader reports the line or fmt cannot be
  // certain of it. Every test reads tokens as the reader does, through
  // TrimSep.
  bool Begin(std::string_view s, bool wasInBlock);
  bool SysAttribute(std::string_view s);
  bool BlockAttribute(std::string_view s);
  bool Parameter(std::string_view s);
  bool Port(std::string_view s);
  // Cuts `s` from `from` into name = value pairs as the reader's pair scan
  // does; false when the scan would report a piece.
  bool Pairs(std::string_view s, std::size_t from, bool first);
  void Put(const Pair& p);
  void PutPairs(std::size_t from);

  std::string m_stmt;
  std::vector<Pair> m_pairs;
};

bool LineFormatter::Pairs(std::string_view s, std::size_t from, bool first) {
  m_pairs.clear();
  std::size_t pos = from;
  do {
    const std::size_t start = pos < s.size() ? pos : s.size();
    std::size_t depth = 0;
    std::size_t end = start;
    for (; end < s.size(); ++end) {
      const char c = s[end];
      if (c == '(')
        ++depth;
      else if (c == ')' && depth > 0)
        --depth;
      else if (c == ',' && depth == 0)
        break;
    }
    pos = end < s.size() ? end + 1 : s.size();
    const std::string_view piece = s.substr(start, end - start);
    // An empty piece after the first is skipped without a word.
    if (TrimSep(piece).empty() && !first)
      continue;
    const std::size_t eq = piece.find('=');
    if (eq == std::string_view::npos || TrimSep(piece.substr(0, eq)).empty() || depth > 0)
      return false;
    m_pairs.push_back({TrimBlank(piece.substr(0, eq)), TrimBlank(piece.substr(eq + 1))});
    first = false;
  } while (pos < s.size());
  return true;
}

void LineFormatter::Put(const Pair& p) {
  m_stmt += p.name;
  if (p.value.empty()) {
    m_stmt += " =";
    return;
  }
  m_stmt += " = ";
  m_stmt += p.value;
}

void LineFormatter::PutPairs(std::size_t from) {
  for (std::size_t i = from; i < m_pairs.size(); ++i) {
    m_stmt += ", ";
    Put(m_pairs[i]);
  }
}

bool LineFormatter::Begin(std::string_view s, bool wasInBlock) {
  // The reader drops "BEGIN" and the character after it, whatever it is.
  if (wasInBlock || s.size() <= 6 || !IsSep(s[5]))
    return false;
  if (!VbdRules::IsBlockType(TrimSep(s.substr(6))))
    return false;
  m_stmt = "BEGIN ";
  m_stmt += TrimBlank(s.substr(6));
  return true;
}

bool LineFormatter::SysAttribute(std::string_view s) {
  if (!StartsWith(s, "ATTRIBUTE") || s.size() <= 9 || !IsSep(s[9]))
    return false;
  const std::string_view body = s.substr(9);
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos || TrimSep(body.substr(0, eq)).empty())
    return false;
  const std::string_view name = TrimSep(body.substr(0, eq));
  const std::string_view rest = body.substr(eq + 1);
  m_stmt = "ATTRIBUTE ";
  m_stmt += TrimBlank(body.substr(0, eq));
  m_stmt += " = ";

  // What follows the value is ignored by the reader; it is kept, trimmed.
  std::string_view tail;
  const std::string_view lead = SkipSep(rest);
  if (VbdRules::IsDescriptionName(name) && !lead.empty() && lead[0] == '\'') {
    const std::size_t close = lead.find('\'', 1);
    if (close == std::string_view::npos || close == 1)
      return false;
    m_stmt += lead.substr(0, close + 1);
    tail = lead.substr(close + 1);
  } else {
    const std::size_t comma = rest.find(',');
    const std::string_view value = rest.substr(0, comma);
    if (TrimSep(value).empty())
      return false;
    m_stmt += TrimBlank(value);
    if (comma != std::string_view::npos)
      tail = rest.substr(comma);
  }
  if (TrimSep(tail).empty())
    return true;
  tail = TrimBlank(tail);
  if (tail[0] != ',') {
    m_stmt += ' ';
    m_stmt += tail;
    return true;
  }
  tail = TrimBlank(tail.substr(1));
  if (!tail.empty()) {
    m_stmt += ", ";
    m_stmt += tail;
  }
  return true;
}

bool LineFormatter::BlockAttribute(std::string_view s) {
  if (s.size() <= 9 || !IsSep(s[9]))
    return false;
  const std::string_view body = s.substr(9);
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos || TrimSep(body.substr(0, eq)).empty())
    return false;
  const std::string_view name = TrimSep(body.substr(0, eq));
  const std::string_view rest = body.substr(eq + 1);
  m_stmt = "ATTRIBUTE ";
  m_stmt += TrimBlank(body.substr(0, eq));
  m_stmt += " = ";

  const std::string_view lead = SkipSep(rest);
  if (name == "ALERT" && !lead.empty() && lead[0] == '\'') {
    const std::size_t close = lead.find('\'', 1);
    if (close == std::string_view::npos || close == 1)
      return false;
    // Anything after the quotes but one "," costs the ALERT warning.
    std::string_view after = SkipSep(lead.substr(close + 1));
    if (!after.empty() && after[0] == ',')
      after.remove_prefix(1);
    if (!after.empty())
      return false;
    m_stmt += lead.substr(0, close + 1);
    return true;
  }
  const std::size_t comma = rest.find(',');
  const std::string_view value = rest.substr(0, comma);
  if (TrimSep(value).empty())
    return false;
  m_stmt += TrimBlank(value);
  if (comma == std::string_view::npos)
    return true;
  if (name == "ALERT")
    return TrimSep(rest.substr(comma + 1)).empty();
  if (!Pairs(rest.substr(comma + 1), 0, false))
    return false;
  PutPairs(0);
  return true;
}

bool LineFormatter::Parameter(std::string_view s) {
  // The reader starts at index 10, after the keyword and one character.
  if (s.size() <= 10 || !IsSep(s[9]) || !Pairs(s, 10, true))
    return false;
  if (TrimSep(m_pairs[0].value).empty())
    return false;
  for (std::size_t i = 1; i < m_pairs.size(); ++i) {
    if (TrimSep(m_pairs[i].name) == "MEMORY_TYPE" &&
        !VbdRules::IsMemoryType(TrimSep(m_pairs[i].value)))
      return false;
  }
  m_stmt = "PARAMETER ";
  Put(m_pairs[0]);
  PutPairs(1);
  return true;
}

bool LineFormatter::Port(std::string_view s) {
  if (s.size() <= 4 || !IsSep(s[4]) || !Pairs(s, 4, true))
    return false;
  if (TrimSep(m_pairs[0].value).empty())
    return false;
  for (std::size_t i = 1; i < m_pairs.size(); ++i) {
    const std::string_view name = TrimSep(m_pairs[i].name);
    // The value as the checks see it: its last ")" and its first "(" dropped.
    std::string value(TrimSep(m_pairs[i].value));
    const std::size_t close = value.rfind(')');
    if (close != std::string::npos)
      value.erase(close, 1);
    const std::size_t open = value.find('(');
    if (open != std::string::npos)
      value.erase(open, 1);
    if (VbdRules::PortSubKind(name) == VbdRules::PortValueKind::BusName &&
        value.find('<') != std::string::npos)
      return false;
    if (!VbdRules::IsAllowedPortValue(name, value))
      return false;
  }
  m_stmt = "PORT ";
  Put(m_pairs[0]);
  PutPairs(1);
  return true;
}

void LineFormatter::Line(std::string_view content, bool& inBlock, std::string& out) {
  const std::size_t hash = content.find('#');
  const std::string_view raw = content.substr(0, hash);
  // What the reader reads, and what fmt writes from: the same start, but a
  // double quote after the last value stays with it.
  const std::string_view code = TrimSep(raw);
  const std::string_view text =
      TrimBlank(raw.substr(static_cast<std::size_t>(code.data() - raw.data())));

  // The reader's state moves on whatever becomes of the line; it reads a NUL
  // byte as a blank too.
  std::string_view keyword = content.substr(0, hash);
  while (!keyword.empty() && (IsSep(keyword.front()) || keyword.front() == '\0'))
    keyword.remove_prefix(1);
  const bool wasInBlock = inBlock;
  const bool isBegin = StartsWith(keyword, "BEGIN");
  const bool isEnd = !isBegin && StartsWith(keyword, "END");
  if (isBegin)
    inBlock = true;
  else if (isEnd)
    inBlock = false;

  if (HasUnmodelledByte(content)) {
    out += content;
    return;
  }
  m_stmt.clear();
  bool ok = true;
  bool indented = wasInBlock;
  if (code.empty()) {
    // a blank or comment line
  } else if (isBegin) {
    ok = Begin(text, wasInBlock);
    indented = false;
  } else if (isEnd) {
    // Text after END, or END with no block open, is reported.
    ok = wasInBlock && code.size() == 3;
    m_stmt = "END";
    indented = false;
  } else if (!wasInBlock) {
    ok = SysAttribute(text);
  } else if (StartsWith(code, "PARAMETER")) {
    ok = Parameter(text);
  } else if (StartsWith(code, "ATTRIBUTE")) {
    ok = BlockAttribute(text);
  } else if (StartsWith(code, "PORT")) {
    ok = Port(text);
  } else {
    ok = false;
  }
  if (!ok) {
    out += content;
    return;
  }

  std::string_view comment;
  if (hash != std::string_view::npos)
    comment = TrimBlank(content.substr(hash));
  if (m_stmt.empty() && comment.empty())
    return;
  if (indented)
    out += kIndent;
  out += m_stmt;
  if (!comment.empty()) {
    if (!m_stmt.empty())
      out += ' ';
    out += comment;
  }
}

}  // namespace

VbdFormat::VbdFormat() : m_imp(new VbdFormatImp) {}

VbdFormat::~VbdFormat() { delete m_imp; }

std::size_t VbdFormat::FormatText(std::string_view text, std::string& out) {
  out.clear();
  out.reserve(text.size() + text.size() / 8 + 16);
  std::size_t pos = 0;
  // The reader skips a byte order mark only at the very start.
  if (StartsWith(text, kBom)) {
    out += kBom;
    pos = kBom.size();
  }
  LineFormatter formatter;
  bool inBlock = false;
  std::size_t changed = 0;
  while (pos < text.size()) {
    const char* at = text.data() + pos;
    const void* nl = std::memchr(at, '\n', text.size() - pos);
    const std::size_t end =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - text.data()) : text.size();
    std::string_view content = text.substr(pos, end - pos);
    // The line end stays as it was: "\n", "\r\n", or none on a last line
    // (whose "\r" the reader also drops).
    std::string_view eol = nl ? text.substr(end, 1) : std::string_view();
    if (!content.empty() && content.back() == '\r') {
      content.remove_suffix(1);
      eol = text.substr(end - 1, nl ? 2 : 1);
    }
    const std::size_t before = out.size();
    formatter.Line(content, inBlock, out);
    // A last line without a line end that would come out empty would be no
    // line at all: it stays as it was.
    if (!nl && out.size() == before)
      out += content;
    if (std::string_view(out).substr(before) != content)
      ++changed;
    out += eol;
    pos = nl ? end + 1 : text.size();
  }
  return changed;
}

}  // namespace KelBoard
