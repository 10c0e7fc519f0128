/*
 * Turns a Vbd document into text and refuses content that its reader would not give back
 * unchanged. VbdWriter::WriteString makes one Writer, which walks the header comment, the system
 * attributes and then the blocks, appending to the caller's string as it goes. Names and values
 * are checked on the way, and name = value pairs are test-read with BaseParser, the reader's own
 * parser. The first failed check records a message and the node in VbdWriterImp and stops the walk
 * by passing false up, after which WriteString empties the string. WriteFile opens its file only
 * once the whole text exists.
 */
#include <KelBoard/VbdWriter.h>

#include "VbdRules.h"

#include <KelBase/BaseParser.h>
#include <KelBase/Value.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

namespace KelBoard {

using KelBase::BaseParser;
using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PsfComp;
using KelBase::Value;
using KelBase::ValueKind;
using KelSys::RangeXX;
using KelSys::StringBase;

// Keeps the outcome of the last write after the short-lived Writer is gone, for GetError and
// GetErrorNode.
class VbdWriterImp {
public:
  virtual ~VbdWriterImp() = default;

  std::string m_error;
  // Not owned: it points into the document last written, so it is of use only while that document
  // lives. It stays null when the failure came from the file and not from a node.
  const PsfComp* m_errorNode = nullptr;
};

namespace {

constexpr const char* kIndent = "  ";

bool HasEdgeBlank(std::string_view s) {
  // front() and back() are undefined on an empty view, so emptiness is tested first.
  return !s.empty() && (VbdRules::IsWhiteSpace(s.front()) || VbdRules::IsWhiteSpace(s.back()));
}

bool Has(std::string_view s, char c) { return s.find(c) != std::string_view::npos; }

// Why the reader would not read `s` back as it stands on a line, or null.
const char* BadChar(std::string_view s) {
  // The first offending character decides the message, so a text with both '#' and a line end is
  // reported for whichever comes first.
  for (char c : s) {
    switch (c) {
    case '"':
      return "holds a double quote, which the reader reads as a blank";
    case '#':
      return "holds '#', which starts a comment";
    case '\n':
    case '\r':
      return "holds a line end";
    case '\0':
      return "holds a NUL byte";
    default:
      break;
    }
  }
  return nullptr;
}

// Where a node stands, for the error: the node, its kind and what holds it.
struct Ctx {
  const char* kind;
  const PsfComp* node;
  // Points at a context in a calling method's stack frame, or is null at the top; a Ctx must not
  // be kept beyond that call.
  const Ctx* parent;
  std::size_t index;  // 1-based place in its list, for nodes without a name
};

std::string Describe(const Ctx& at) {
  std::string out = at.kind;
  const std::string_view name = at.node->GetName().View();
  if (!name.empty())
    out += " '" + std::string(name) + "'";
  else
    out += " " + std::to_string(at.index);
  // Line number 0 counts as no known line and is left out of the message.
  if (at.node->GetLineNum() != 0)
    out += " (line " + std::to_string(at.node->GetLineNum()) + ")";
  if (at.parent)
    out += " of " + Describe(*at.parent);
  return out;
}

// `v` must not be null; callers take it from ValueOf or have had it checked there. The text is
// copied at once, so it does not depend on how long the result of GetValueStr lives.
std::string ValueText(const Value* v) { return std::string(v->GetValueStr().View()); }

// Whether the pair reader takes `piece` whole and gives back `name` and the
// `value` as written.
bool PairReadsBack(std::string_view piece, std::string_view name, std::string_view value) {
  // An unclosed "(" would be reported; a "," outside parentheses ends the pair early.
  std::size_t depth = 0;
  // A ")" with nothing open is passed over, as in the reader: "a)" ends at depth 0 and passes,
  // "(a" ends at depth 1 and fails.
  for (char c : piece) {
    if (c == '(')
      ++depth;
    else if (c == ')' && depth > 0)
      --depth;
  }
  if (depth != 0)
    return false;
  const StringBase line(piece);
  RangeXX rest{0, line.GetLength()};
  StringBase n;
  StringBase v;
  // The real parser is run on the piece, so the test follows the parser's own rules for blanks and
  // separators.
  if (!BaseParser::GetNameValue(false, line, RangeXX{0, line.GetLength()}, "", rest, n, v, ','))
    return false;
  // `rest` must have reached the end: for "A = 1, 2" the pair stops at the comma and the remainder
  // shows that the value was cut short.
  return rest.start == line.GetLength() && n.View() == name && v.View() == value;
}

// Whether `name = written` reads back as one pair with the value `written`;
// `piece` receives the pair's text.
bool PortPieceReadsBack(std::string_view name, const std::string& written, std::string& piece) {
  // An empty value gives "NAME =" with no blank after it. `piece` is overwritten on each call, so
  // a caller can reuse one string for several tries.
  piece.assign(name);
  piece += written.empty() ? " =" : " = " + written;
  return PairReadsBack(piece, name, written);
}

// Forms of `v` (which holds no parenthesis) that the reader, reading every
// parenthesis as a blank and trimming, gives back as `v`; a ")" at the end
// closes a parenthesis that the name left open.
std::vector<std::string> BlankParenForms(const std::string& v, bool parenFirst) {
  // The order is the order of preference, as PairOf takes the first form that works. For "0:3,8"
  // the result is "(0:3,8)" and "0:3,8)"; the bare text is left out because its comma would end
  // the pair.
  std::vector<std::string> forms;
  if (!parenFirst && !Has(v, ','))
    forms.push_back(v);
  forms.push_back("(" + v + ")");
  forms.push_back(v + ")");
  if (parenFirst && !Has(v, ','))
    forms.push_back(v);
  return forms;
}

// Forms of each of `texts` that the reader, dropping the last ")" and the
// first "(", gives back as that text: the text itself when it holds no
// parenthesis, the text with a ")" added at its end and a "(" before its
// first "(" (at its start, or after one of its ")" when a comma before them
// would stand outside), or with a ")" alone when it holds no "(".
std::vector<std::string> PortForms(const std::vector<std::string>& texts, bool bareFirst) {
  // Each opening tried copies the whole text, so this bounds the work for a long value with many
  // ")".
  constexpr std::size_t kMostOpenings = 64;
  std::vector<std::string> forms;
  for (const std::string& v : texts) {
    // Only a text without parentheses may stand bare: "a(1)" would lose its own pair and come back
    // as "a1", while "(a(1))" comes back as "a(1)".
    const bool noParens = !Has(v, '(') && !Has(v, ')');
    if (bareFirst && noParens)
      forms.push_back(v);
    forms.push_back("(" + v + ")");
    if (!Has(v, '('))
      forms.push_back(v + ")");
    // find gives npos when there is no "(", which min turns into the text's length. The added "("
    // may not go beyond this point, or the reader would drop an original "(" instead of it.
    const std::size_t open = std::min(v.find('('), v.size());
    std::size_t tried = 0;
    for (std::size_t k = 1; k <= open && tried < kMostOpenings; ++k) {
      if (v[k - 1] != ')')
        continue;
      // For "a),b" the form "(a),b)" closes before the comma, but k = 2 gives "a)(,b)", where the
      // comma is enclosed. Dropping the last ")" and the first "(" leaves "a),b" again.
      forms.push_back(v.substr(0, k) + "(" + v.substr(k) + ")");
      ++tried;
    }
    if (!bareFirst && noParens)
      forms.push_back(v);
  }
  return forms;
}

// The pieces the reader cuts a range list's text into.
template <typename List> std::vector<List*> RangePieces(std::string_view text) {
  static const StringBase kContext("while writing");
  // The lists are allocated here and belong to the caller, who must delete them. Empty text gives
  // no pieces.
  std::vector<List*> out;
  StringBase rest(text);
  // GetWordTillChar takes the leading word off `rest`, which is what ends the loop: "0:3,8" yields
  // "0:3" and then "8", each split again at ":".
  while (!rest.IsEmpty()) {
    const StringBase piece = BaseParser::GetWordTillChar(rest, ',', kContext);
    out.push_back(new List(piece.c_str(), ":"));
  }
  return out;
}

// Compares the stored range nodes with what the reader would build from `text`, so a list whose
// nodes and text have drifted apart is found out.
template <typename List> bool SameItems(const ListBaseNodePtrVal& list, std::string_view text) {
  const std::vector<List*> expected = RangePieces<List>(text);
  const auto& nodes = list.GetBaseNodePtrs();
  // The counts are compared first; with unequal counts the loop does not run, so expected[i] stays
  // in range.
  bool same = nodes.size() == expected.size();
  for (std::size_t i = 0; same && i < nodes.size(); ++i) {
    // A node of another list type gives a null pointer here and counts as a difference.
    const auto* item = dynamic_cast<const List*>(nodes[i]);
    same = item && item->GetItems() == expected[i]->GetItems();
  }
  // A mismatch ends the loop above without returning, so the pieces are freed on both outcomes.
  for (List* piece : expected)
    delete piece;
  return same;
}

// Serves one document. Text is appended before all checks are done, so after a false result the
// output is incomplete and has to be thrown away, as WriteString does.
class Writer {
public:
  Writer(std::string& out, VbdWriterImp& imp) : m_out(out), m_imp(imp) {}

  bool Document(const Vbd& doc);

private:
  // Always returns false, so that a check can record its reason and give up in one return
  // statement.
  bool Fail(const Ctx& at, const std::string& why) {
    m_imp.m_error = Describe(at) + ": " + why;
    m_imp.m_errorNode = at.node;
    return false;
  }
  // A name or value that must read back as it stands.
  bool Text(const Ctx& at, std::string_view s, const char* what, bool edgeBlanksOk = false) {
    if (const char* bad = BadChar(s))
      return Fail(at, std::string("its ") + what + " " + bad);
    // Callers set edgeBlanksOk where quotes or parentheses will enclose the text and keep its
    // outer blanks. Empty text passes both tests.
    if (!edgeBlanksOk && HasEdgeBlank(s))
      return Fail(at,
                  std::string("its ") + what + " begins or ends with white space, which the " +
                      "reader drops");
    return true;
  }
  bool Name(const Ctx& at, std::string_view name) {
    if (name.empty())
      return Fail(at, "it has no name");
    if (Has(name, '='))
      return Fail(at, "its name holds '=', which ends the name");
    return Text(at, name, "name");
  }
  const Value* ValueOf(const Ctx& at, ValueKind kind, const char* kindText) {
    // A null result means the error is already recorded, so callers just return false. A matching
    // kind is also what permits their later static_cast to the list value types.
    const Value* v = at.node->GetKelValuePtr();
    if (!v) {
      Fail(at, "it has no value");
      return nullptr;
    }
    if (v->GetValueKind() != kind) {
      Fail(at, std::string("the reader makes ") + kindText + " of it");
      return nullptr;
    }
    return v;
  }
  bool NoSubs(const Ctx& at) {
    // A node that is not a Property cannot carry sub-properties by this route and passes.
    const auto* prop = dynamic_cast<const Property*>(at.node);
    if (prop && !prop->GetPsfCompSeqRef().empty())
      return Fail(at, "the reader gives it no sub-properties");
    return true;
  }
  bool Comment(const Ctx& at, const char* indent);

  // The value of a system attribute or a block attribute, with the quoting
  // rule of descriptions and ALERT.
  bool PlainValue(const Ctx& at, std::string_view value, bool quotable);
  bool SysAttribute(const Ctx& at);
  bool Block(const Ctx& at, const VbdBlock& block);
  bool Attribute(const Ctx& at);
  bool Parameter(const Ctx& at);
  bool Port(const Ctx& at);
  // "  KEYWORD name = value" of a parameter or port, its sub-properties to come.
  bool StatementHead(const Ctx& at, const char* keyword);
  bool PairText(const Ctx& at, std::string_view name, const std::string& value, std::string& out);
  // Checks a list of ranges; `text` receives its text.
  bool RangeList(const Ctx& at, bool ints, bool portRule, std::string& text);
  // ", name = form" with the first of `forms` (texts that the reader makes
  // the same value of) that reads back as one pair.
  bool PairOf(const Ctx& at, std::string_view name, const std::vector<std::string>& forms);

  std::string& m_out;
  VbdWriterImp& m_imp;
};

bool Writer::Comment(const Ctx& at, const char* indent) {
  // `comment` must outlive the loop below, since `text` is a view into it.
  const StringBase comment = at.node->GetCommentStr();
  if (comment.IsEmpty())
    return true;
  std::string_view text = comment.View();
  if (Has(text, '\r') || Has(text, '\0'))
    return Fail(at, "its comment holds a carriage return or a NUL byte");
  // Writes one comment line for each line of the text: "a\n\nb" becomes "# a", "#" and "# b". A
  // line end at the close of the text therefore adds a last bare "#".
  for (;;) {
    const std::size_t nl = text.find('\n');
    const std::string_view line = text.substr(0, nl);
    m_out += indent;
    m_out += line.empty() ? "#" : "# ";
    m_out += line;
    m_out += '\n';
    if (nl == std::string_view::npos)
      return true;
    text.remove_prefix(nl + 1);
  }
}

bool Writer::Document(const Vbd& doc) {
  const Ctx top{"document", &doc, nullptr, 1};
  if (!Comment(top, ""))
    return false;
  // WriteString hands over an empty string, so any text at this point is the header comment. It
  // has to be noted before attributes are appended.
  const bool hasHeader = !m_out.empty();
  const auto& attrs = doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE);
  if (hasHeader && !attrs.empty())
    m_out += '\n';
  for (std::size_t i = 0; i < attrs.size(); ++i) {
    if (!SysAttribute(Ctx{"system attribute", attrs[i], nullptr, i + 1}))
      return false;
  }
  const auto& blocks = doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE);
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    // The parent is null so that messages name the block without adding "of document".
    const Ctx at{"block", blocks[i], nullptr, i + 1};
    const auto* block = dynamic_cast<const VbdBlock*>(blocks[i]);
    if (!block)
      return Fail(at, "it is not a VbdBlock");
    // A blank line separates a block from whatever precedes it, but the text does not begin with
    // one.
    if (!m_out.empty())
      m_out += '\n';
    if (!Block(at, *block))
      return false;
  }
  return true;
}

bool Writer::PlainValue(const Ctx& at, std::string_view value, bool quotable) {
  // A leading single quote needs quoting too, because the reader would take it for the opening of
  // a quoted value.
  const bool needsQuotes =
      !value.empty() && (Has(value, ',') || HasEdgeBlank(value) || value.front() == '\'');
  if (quotable && needsQuotes) {
    if (Has(value, '\''))
      return Fail(at,
                  "its value needs single quotes (for a ',', white space at its ends or a "
                  "leading quote) but holds a single quote itself");
    // Blanks at the ends are accepted here because the quotes below keep them: " a,b" is written
    // as ' a,b' in single quotes.
    if (!Text(at, value, "value", true))
      return false;
    m_out += " '";
    m_out += value;
    m_out += '\'';
    return true;
  }
  if (Has(value, ','))
    return Fail(at,
                "its value holds ',', which ends it (only SHORT_DESC, DESC, LONG_DESC, "
                "NOTE, TEXT and ALERT may be quoted)");
  if (!Text(at, value, "value"))
    return false;
  // The caller has written " =", so an empty value adds nothing and leaves no blank at the end of
  // the line.
  if (!value.empty()) {
    m_out += ' ';
    m_out += value;
  }
  return true;
}

bool Writer::SysAttribute(const Ctx& at) {
  const std::string_view name = at.node->GetName().View();
  if (!Comment(at, "") || !Name(at, name) || !NoSubs(at))
    return false;
  const Value* v = ValueOf(at, ValueKind::Str, "no string");
  if (!v)
    return false;
  m_out += "ATTRIBUTE ";
  m_out += name;
  m_out += " =";
  if (!PlainValue(at, ValueText(v), VbdRules::IsDescriptionName(name)))
    return false;
  m_out += '\n';
  return true;
}

bool Writer::Block(const Ctx& at, const VbdBlock& block) {
  const auto& attrs = block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE);
  // The first entry stands for the word after BEGIN. It is written there and not as an ATTRIBUTE
  // line, which is why the attribute loop below starts at 1.
  if (attrs.empty() || attrs.front()->GetName().View() != "BLOCKTYPE")
    return Fail(at,
                "its attributes do not begin with the BLOCKTYPE entry that the reader puts "
                "first");
  const Ctx typeAt{"attribute", attrs.front(), &at, 1};
  const Value* typeValue = ValueOf(typeAt, ValueKind::Str, "a string");
  if (!typeValue || !NoSubs(typeAt))
    return false;
  const std::string type = ValueText(typeValue);
  if (!Text(typeAt, type, "value"))
    return false;

  // The reader closes an interface block by adding SPEED, unless HIGH_SPEED is given.
  std::size_t written = attrs.size();
  // The writer works out the same SPEED from IOTYPE, HIGH or LOW, and requires it as the last
  // attribute, without sub-properties. Otherwise reading the text back would give a different
  // attribute list.
  if (type == "IO_INTERFACE" && !block.GetPropertyByName(VbdBlock::ATTRIBUTE_NODE, "HIGH_SPEED")) {
    const StringBase ioType = block.GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "IOTYPE");
    const char* speed = VbdRules::IsHighSpeedIoType(ioType.View()) ? "HIGH" : "LOW";
    const Property* last = attrs.back();
    const Value* lastValue = last->GetKelValuePtr();
    if (attrs.size() < 2 || last->GetName().View() != "SPEED" || !lastValue ||
        lastValue->GetValueKind() != ValueKind::Str || lastValue->GetValueStr().View() != speed ||
        !last->GetPsfCompSeqRef().empty())
      return Fail(at,
                  std::string("the reader ends an IO_INTERFACE block without HIGH_SPEED with "
                              "SPEED = ") +
                      speed + ", which is not its last attribute");
    // Left out of the text because the reader adds it again; writing it would give the block two
    // SPEED entries.
    --written;
  }

  if (block.GetKelValuePtr())
    return Fail(at, "the reader gives a block no value");
  if (!Comment(at, ""))
    return false;
  m_out += type.empty() ? "BEGIN" : "BEGIN " + type;
  m_out += '\n';
  std::string instance;
  for (std::size_t i = 1; i < written; ++i) {
    if (!Attribute(Ctx{"attribute", attrs[i], &at, i + 1}))
      return false;
    // Attribute has returned true, so the value is known to exist and to be a string. A later
    // INSTANCE attribute replaces an earlier one.
    if (VbdRules::IsInstanceName(attrs[i]->GetName().View()))
      instance = ValueText(attrs[i]->GetKelValuePtr());
  }
  const auto& params = block.GetPropSeqRef(VbdBlock::PARAMETER_NODE);
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (!Parameter(Ctx{"parameter", params[i], &at, i + 1}))
      return false;
  }
  const auto& ports = block.GetPropSeqRef(VbdBlock::PORT_NODE);
  for (std::size_t i = 0; i < ports.size(); ++i) {
    if (!Port(Ctx{"port", ports[i], &at, i + 1}))
      return false;
  }
  // `instance` is complete only after the attribute loop. A block without an INSTANCE attribute
  // passes only if its name is empty.
  if (instance != block.GetName().View())
    return Fail(at,
                "the reader names a block by its last INSTANCE attribute, which gives '" +
                    instance + "'");
  m_out += "END\n";
  return true;
}

bool Writer::Attribute(const Ctx& at) {
  const std::string_view name = at.node->GetName().View();
  if (!Comment(at, kIndent) || !Name(at, name))
    return false;
  // An instance name is kept as a string even where IsExcludeName also accepts it; Block relies on
  // that when it reads the value as the block's name.
  const bool isList = VbdRules::IsExcludeName(name) && !VbdRules::IsInstanceName(name);
  const Value* v = isList ? ValueOf(at, ValueKind::ListStr, "a list of names")
                          : ValueOf(at, ValueKind::Str, "a string");
  if (!v)
    return false;
  m_out += kIndent;
  m_out += "ATTRIBUTE ";
  m_out += name;
  m_out += " =";
  if (isList) {
    // Blank-separated, as the value ends at the first ",".
    const auto& items = static_cast<const ListStrVal*>(v)->GetItems();
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
      text += (i ? " " : "") + std::string(items[i].View());
    if (!Text(at, text, "value"))
      return false;
    // The joined text is split again and compared: the single item "a b" would come back as the
    // two items "a" and "b" and is refused.
    if (ListStrVal(text.c_str()).GetItems() != items)
      return Fail(at, "an item of its list is empty or holds a blank, tab or ','");
    if (!text.empty())
      m_out += " " + text;
  } else if (!PlainValue(at, ValueText(v), name == "ALERT")) {
    return false;
  }

  // The cast holds because Block takes these nodes from GetPropSeqRef, which gives Property
  // objects.
  const auto* prop = static_cast<const Property*>(at.node);
  const auto& subs = prop->GetPsfCompSeqRef();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Ctx subAt{"sub-property", subs[i], &at, i + 1};
    const std::string_view subName = subs[i]->GetName().View();
    if (!Name(subAt, subName))
      return false;
    const Value* sv = ValueOf(subAt, ValueKind::Str, "a string");
    if (!sv)
      return false;
    const std::string value = ValueText(sv);
    // The reader reads parentheses in these values as blanks; they protect a ",".
    if (Has(value, '(') || Has(value, ')'))
      return Fail(subAt, "its value holds a parenthesis, which the reader reads as a blank");
    // The bare form is tried first, so "a" is written as it is and "1,2" as "(1,2)".
    if (!Text(subAt, value, "value") || !PairOf(subAt, subName, BlankParenForms(value, false)))
      return false;
  }
  m_out += '\n';
  return true;
}

// Used for a statement's own pair, for which no other spelling is tried: the value reads back as
// it stands or the write fails. `out` is filled in either case and is quoted in the message.
bool Writer::PairText(const Ctx& at,
                      std::string_view name,
                      const std::string& value,
                      std::string& out) {
  out.assign(name);
  out += value.empty() ? " =" : " = " + value;
  if (!PairReadsBack(out, name, value))
    return Fail(at,
                "the reader would not read '" + out +
                    "' back as one pair: a ',' outside parentheses or a parenthesis left "
                    "open");
  return true;
}

// The text comes from the list value itself and is then cut up again to confirm the stored ranges.
// `ints` chooses whether the pieces are compared as numbers or as strings.
bool Writer::RangeList(const Ctx& at, bool ints, bool portRule, std::string& text) {
  const Value* v = ValueOf(at, ValueKind::ListBaseNodePtr, "a list of ranges");
  if (!v)
    return false;
  text = ValueText(v);
  // Parameters read every parenthesis of the list as a blank and trim the
  // text; ports only drop the first "(" and the last ")", which ours are.
  if (!portRule && (Has(text, '(') || Has(text, ')')))
    return Fail(at, "its text holds a parenthesis, which the reader reads as a blank");
  // In a port the list is written within parentheses, which keep blanks at its ends; a parameter's
  // list is trimmed by the reader, so there they are an error.
  if (!Text(at, text, "text", portRule))
    return false;
  const auto& list = *static_cast<const ListBaseNodePtrVal*>(v);
  const bool same = ints ? SameItems<ListIntVal>(list, text) : SameItems<ListStrVal>(list, text);
  if (!same)
    return Fail(at,
                std::string("its ranges are not the ") + (ints ? "numbers" : "items") +
                    " that the reader cuts from its text");
  return true;
}

// `forms` must not be empty, as the message quotes its first entry. The order given by the caller
// decides which spelling wins.
bool Writer::PairOf(const Ctx& at, std::string_view name, const std::vector<std::string>& forms) {
  std::string piece;
  for (const std::string& form : forms) {
    if (PortPieceReadsBack(name, form, piece)) {
      m_out += ", " + piece;
      return true;
    }
  }
  return Fail(at,
              "the reader would not read '" + std::string(name) + " = " + forms.front() +
                  "' back as one pair: a ',' outside parentheses or a parenthesis left open");
}

// Leaves the line open: the caller appends the sub-properties with PairOf, which puts ", " before
// each, and then the line end.
bool Writer::StatementHead(const Ctx& at, const char* keyword) {
  const std::string_view name = at.node->GetName().View();
  if (!Comment(at, kIndent) || !Name(at, name))
    return false;
  const Value* v = ValueOf(at, ValueKind::Str, "a string");
  if (!v)
    return false;
  const std::string value = ValueText(v);
  std::string own;
  if (!Text(at, value, "value") || !PairText(at, name, value, own))
    return false;
  m_out += kIndent;
  m_out += keyword;
  m_out += ' ';
  m_out += own;
  return true;
}

bool Writer::Parameter(const Ctx& at) {
  if (!StatementHead(at, "PARAMETER"))
    return false;

  const auto& subs = static_cast<const Property*>(at.node)->GetPsfCompSeqRef();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Ctx subAt{"sub-property", subs[i], &at, i + 1};
    const std::string_view subName = subs[i]->GetName().View();
    if (!Name(subAt, subName))
      return false;
    std::string text;
    // RANGE holds a list value here while the other sub-properties hold strings. Its parenthesised
    // form is preferred, so "0:3" is written as "(0:3)".
    if (subName == "RANGE") {
      if (!RangeList(subAt, false, false, text) ||
          !PairOf(subAt, subName, BlankParenForms(text, true)))
        return false;
      continue;
    }
    const Value* sv = ValueOf(subAt, ValueKind::Str, "a string");
    if (!sv)
      return false;
    text = ValueText(sv);
    // Only the text as it stands is offered, so a value with a "," outside parentheses is refused
    // and not wrapped.
    if (!Text(subAt, text, "value") || !PairOf(subAt, subName, {text}))
      return false;
  }
  m_out += '\n';
  return true;
}

bool Writer::Port(const Ctx& at) {
  if (!StatementHead(at, "PORT"))
    return false;

  const auto& subs = static_cast<const Property*>(at.node)->GetPsfCompSeqRef();
  for (std::size_t i = 0; i < subs.size(); ++i) {
    const Ctx subAt{"sub-property", subs[i], &at, i + 1};
    const std::string_view subName = subs[i]->GetName().View();
    if (!Name(subAt, subName))
      return false;
    // The reader drops a port sub-value's last ")" and first "(": a value in
    // parentheses comes back whole.
    bool ok = false;
    switch (VbdRules::PortSubKind(subName)) {
    case VbdRules::PortValueKind::NetList: {
      const Value* sv = ValueOf(subAt, ValueKind::ListStr, "a list of names");
      if (!sv)
        return false;
      const auto& items = static_cast<const ListStrVal*>(sv)->GetItems();
      // Commas read best; blanks when a parenthesis in a name would leave a
      // comma outside the parentheses.
      std::vector<std::string> texts(2);
      // For the names "(a))" and "b" the comma form "((a)), b)" is back at depth 0 before its
      // comma and fails. The blank form "((a)) b)" has no comma and reads back.
      for (std::size_t k = 0; k < items.size(); ++k) {
        texts[0] += (k ? ", " : "") + std::string(items[k].View());
        texts[1] += (k ? " " : "") + std::string(items[k].View());
      }
      // Checking one text is enough, as the other differs only in its separators.
      if (!Text(subAt, texts[0], "value"))
        return false;
      if (ListStrVal(texts[0].c_str()).GetItems() != items)
        return Fail(subAt, "an item of its list is empty or holds a blank, tab or ','");
      // A single name is tried without parentheses first. An empty list is written as "()".
      ok = PairOf(subAt, subName, PortForms(texts, items.size() == 1));
      break;
    }
    case VbdRules::PortValueKind::StrRanges:
    case VbdRules::PortValueKind::IntRanges: {
      const bool ints = VbdRules::PortSubKind(subName) == VbdRules::PortValueKind::IntRanges;
      std::string text;
      // RangeList has to run first, because it fills `text`, from which the forms are then built.
      ok = RangeList(subAt, ints, true, text) && PairOf(subAt, subName, PortForms({text}, false));
      break;
    }
    case VbdRules::PortValueKind::BusName:
    case VbdRules::PortValueKind::Plain: {
      const Value* sv = ValueOf(subAt, ValueKind::Str, "a string");
      if (!sv)
        return false;
      const std::string value = ValueText(sv);
      // The bare form goes first only when nothing needs enclosing; " x" becomes "( x)" so that
      // its blank is kept.
      ok = Text(subAt, value, "value", true) &&
           PairOf(subAt, subName, PortForms({value}, !Has(value, ',') && !HasEdgeBlank(value)));
      break;
    }
    }
    if (!ok)
      return false;
  }
  m_out += '\n';
  return true;
}

}  // namespace

// The implementation object is owned by the writer and deleted in the destructor.
VbdWriter::VbdWriter() : m_imp(new VbdWriterImp) {}

VbdWriter::~VbdWriter() { delete m_imp; }

// Earlier errors are reset at the start, so GetError speaks of this call alone. `out` holds the
// full text on success and is empty on failure.
bool VbdWriter::WriteString(const Vbd& doc, std::string& out) {
  m_imp->m_error.clear();
  m_imp->m_errorNode = nullptr;
  out.clear();
  Writer writer(out, *m_imp);
  if (writer.Document(doc))
    return true;
  out.clear();
  return false;
}

bool VbdWriter::WriteFile(const Vbd& doc, const char* fileName) {
  std::string text;
  // The text is complete before the file is opened, so a document that fails its checks leaves an
  // existing file as it was.
  if (!WriteString(doc, text))
    return false;
  const std::string name = fileName ? fileName : "";
  // A null or empty name is not passed to fopen; it is reported as ENOENT. Binary mode keeps "\n"
  // from being translated on Windows.
  std::FILE* file = name.empty() ? nullptr : std::fopen(name.c_str(), "wb");
  if (!file) {
    m_imp->m_error = "cannot write " + name + ": " + std::strerror(name.empty() ? ENOENT : errno);
    return false;
  }
  const bool written = std::fwrite(text.data(), 1, text.size(), file) == text.size();
  // Saved at once because fclose may change errno.
  const int writeErrno = errno;
  // fclose stands first in the condition so that the file is closed even after a short write. Its
  // result counts too, since buffered bytes may reach the disk only then.
  if (std::fclose(file) != 0 || !written) {
    m_imp->m_error = "cannot write " + name + ": " + std::strerror(written ? errno : writeErrno);
    return false;
  }
  return true;
}

// The pointer refers to the stored message and holds only until the next write or the end of this
// writer.
const char* VbdWriter::GetError() const { return m_imp->m_error.c_str(); }

const PsfComp* VbdWriter::GetErrorNode() const { return m_imp->m_errorNode; }

}  // namespace KelBoard
