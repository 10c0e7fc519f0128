#include <KelBoard/ParseVbd.h>

#include "VbdRules.h"

#include <KelBase/BaseParser.h>
#include <KelBase/Value.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>

#include <cassert>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string_view>
#include <vector>

namespace KelBoard {

using KelBase::BaseParser;
using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelSys::RangeXL;
using KelSys::RangeXX;
using KelSys::StringBase;

using KelBase::SPACESET;

Vbd* ParseVbd::s_vbd = nullptr;
VbdBlock* ParseVbd::s_cur_per = nullptr;
unsigned char ParseVbd::s_in_component = 0;

namespace {

constexpr int kTrimStart = StringBase::kTrimStart;
constexpr int kTrimEnd = StringBase::kTrimEnd;
constexpr int kTrimBoth = StringBase::kTrimBoth;

constexpr const char* kBlanksTabs = " \t";

// Whether `text` begins with the keyword `word`; the keyword's length is
// counted from the literal, so "EXCLUDE_IO_IFS" begins with "EXCLUDE_IO_IF".
// This is Compare(RangeXL{0, N - 1}, word, kExact) == 0 without measuring
// the literal on every call.
template <std::size_t N> bool StartsWith(const StringBase& text, const char (&word)[N]) {
  return text.GetLength() >= N - 1 && std::memcmp(text.GetData(), word, N - 1) == 0;
}

// Whether `text` is exactly `word`: Compare(word, kExact) == 0, likewise.
template <std::size_t N> bool Is(const StringBase& text, const char (&word)[N]) {
  return text.GetLength() == N - 1 && std::memcmp(text.GetData(), word, N - 1) == 0;
}

bool IsRestricted(const StringBase& name);

// Whether a port sub-property may hold `value`: the table's lists read in
// place, as the map of ListStrVal built from them would answer, without a
// map search and a copy of the value on every restricted name.
bool CheckAllowedValue(const StringBase& name, const StringBase& value) {
#ifndef NDEBUG
  static const bool known = [] {
    for (int i = 0; i < VbdRules::kAllowedValuesPairs; ++i)
      assert(IsRestricted(StringBase(VbdRules::kAllowedValuesTable[2 * i])) &&
             "IsRestricted knows it");
    return true;
  }();
  static_cast<void>(known);
#endif
  return VbdRules::IsAllowedPortValue(name.View(), value.View());
}

bool IsHighSpeedIoType(const StringBase& ioType) {
  return VbdRules::IsHighSpeedIoType(ioType.View());
}

// Whether `name` has an entry in the allowed-values table: only those names
// are checked, as CheckValueMatch passes every other name.
bool IsRestricted(const StringBase& name) {
  switch (name.GetLength()) {
  case sizeof "SIGIS" - 1:
    return Is(name, "SIGIS");
  case sizeof "INITIALVAL" - 1:
    return Is(name, "INITIALVAL");
  case sizeof "SENSITIVITY" - 1:
    return Is(name, "SENSITIVITY");
  case sizeof "INTERRUPT_PRIORITY" - 1:
    return Is(name, "INTERRUPT_PRIORITY");
  default:
    return false;
  }
}

// The block being read; the reader's statements below all need one.
VbdBlock& CurrentBlock() {
  assert(ParseVbd::s_cur_per && "a block statement outside BEGIN ... END");
  return *ParseVbd::s_cur_per;
}

// ---------------------------------------------------------------------------
// Values

constexpr auto IsSpace = VbdRules::IsWhiteSpace;
constexpr auto TrimSpace = VbdRules::TrimWhere<VbdRules::IsWhiteSpace>;

// A list of lists: the whole text, then one list per ","-separated piece,
// each piece split at ":". `makePiece` builds one piece's list.
template <typename MakePiece>
ListBaseNodePtrVal*
MakeListOfLists(StringBase& text, const StringBase& /*context*/, MakePiece makePiece) {
  auto* list = new ListBaseNodePtrVal();
  list->SetValue(text.c_str());
  // Every piece, even a blank one, becomes a node: the room is needed.
  list->ReserveBaseNodePtrs(text.GetCount(',', 0) + 1);
  // The pieces GetWordTillChar(text, ',') would cut one by one, trimmed,
  // read in place: no copy of each piece, no text moved up after it.
  // Pieces go on by length, no longer as C texts: the same, as PrepareLine
  // left no NUL byte to cut them.
  const std::string_view all = text.View();
  assert(all.find('\0') == std::string_view::npos && "a prepared line");
  std::size_t at = 0;
  while (at < all.size()) {
    const std::size_t comma = all.find(',', at);
    const std::size_t cut = comma == std::string_view::npos ? all.size() : comma;
    list->AddBaseNodePtr(makePiece(TrimSpace(all.substr(at, cut - at))));
    at = comma == std::string_view::npos ? all.size() : comma + 1;
  }
  text.Assign("", 0);  // used up, as the cutting left it
  return list;
}

ListBaseNodePtrVal* MakeRangeList(StringBase& text, const StringBase& context) {
  return MakeListOfLists(
      text, context, [](std::string_view piece) { return new ListStrVal(piece, ":"); });
}

ListBaseNodePtrVal* MakeFrequencyList(StringBase& text, const StringBase& context) {
  return MakeListOfLists(
      text, context, [](std::string_view piece) { return new ListIntVal(piece, ":"); });
}

// "(a, b)" -> " a, b " -> "a, b": parentheses read as blanks.
void BlankParentheses(StringBase& value) {
  value.ReplaceChars('(', ' ');
  value.ReplaceChars(')', ' ');
  value.Trim(kBlanksTabs, kTrimBoth);
}

// GetWordTillChar reports nothing, so the context it is given is never read;
// one fixed text stands for "while parsing parameter <name>".
const StringBase& ParameterContext() {
  static const StringBase kContext("while parsing parameter");
  return kContext;
}

// ---------------------------------------------------------------------------
// Sub-properties: "name = value" pieces after a statement's first pair, cut
// at commas outside parentheses. The statements differ only in their label
// and in what they make of a sub-value (`makeValue` may use the text up and
// reports what it finds wrong).

// One piece after a statement's first pair, as GetNameValue(false, ...)
// reads it: blank (passed over in silence), not a pair (an error), or a
// name and a value, both trimmed.
struct Piece {
  enum Kind { kBlank, kNotAPair, kPair } kind = kBlank;
  std::string_view text;  // trimmed
  std::string_view name;
  std::string_view value;
};

Piece ReadPiece(std::string_view raw) {
  Piece p;
  p.text = TrimSpace(raw);
  if (p.text.empty())
    return p;
  // Pieces are short: a plain loop finds the "=" sooner than memchr.
  std::size_t eq = 0;
  while (eq < p.text.size() && p.text[eq] != '=')
    ++eq;
  if (eq == p.text.size()) {
    p.kind = Piece::kNotAPair;
    p.name = p.text;
    return p;
  }
  // The text is trimmed, so the name only has blanks at its end to lose
  // and the value only at its start.
  std::size_t nameEnd = eq;
  while (nameEnd > 0 && IsSpace(p.text[nameEnd - 1]))
    --nameEnd;
  p.name = p.text.substr(0, nameEnd);
  if (p.name.empty()) {
    p.kind = Piece::kNotAPair;
    return p;
  }
  std::size_t valueStart = eq + 1;
  while (valueStart < p.text.size() && IsSpace(p.text[valueStart]))
    ++valueStart;
  p.kind = Piece::kPair;
  p.value = p.text.substr(valueStart);
  return p;
}

// Calls `each(raw piece, last)` for the pieces of `line` from `from` on, cut
// at commas outside parentheses as GetNameValue cuts them; returns whether a
// "(" is never closed, which runs the last piece to the end of the line.
// Nothing is kept, so a line of commas costs no memory.
template <typename Each> bool CutPieces(std::string_view line, std::size_t from, Each each) {
  const char* const d = line.data();
  const std::size_t n = line.size();
  std::size_t depth = 0;
  std::size_t start = from < n ? from : n;
  std::size_t i = start;
  while (i < n) {
    if (depth == 0) {
      // Outside parentheses the next comma ends the piece, unless a "("
      // comes first; a ")" here changes nothing. Both found by memchr.
      const void* comma = std::memchr(d + i, ',', n - i);
      const std::size_t end =
          comma ? static_cast<std::size_t>(static_cast<const char*>(comma) - d) : n;
      const void* open = std::memchr(d + i, '(', end - i);
      if (open) {
        i = static_cast<std::size_t>(static_cast<const char*>(open) - d) + 1;
        depth = 1;
        continue;
      }
      if (end == n)
        break;
      each(line.substr(start, end - start), false);
      start = i = end + 1;
      continue;
    }
    // Inside parentheses, character by character until they close.
    const char c = d[i++];
    if (c == '(')
      ++depth;
    else if (c == ')')
      --depth;
  }
  each(line.substr(start), true);
  return depth > 0;
}

struct SubPropertyRule {
  const char* label;
  KelBase::Value* (*makeValue)(const StringBase& name, StringBase& value);
};

bool IsBlankPiece(std::string_view raw) {
  for (const char c : raw) {
    if (!IsSpace(c))
      return false;
  }
  return true;
}

void ReadSubProperties(const StringBase& line,
                       RangeXX rest,
                       Property& owner,
                       const SubPropertyRule& rule) {
  // The pieces that are not blank, each a pair or an error, found in one
  // pass: the owner's list is then made once for them, and a line of commas
  // reserves nothing. A piece is kept as its place in the line (lines are
  // shorter than 4 GiB), the first few on the stack, the rest of a long
  // line in a list let go at the end.
  struct Span {
    std::uint32_t start;  // no initializers: only the spans counted are read
    std::uint32_t size;
  };
  static_assert(KelSys::Stream::kMaxLineLength <= 0xFFFFFFFFu, "a place in a line fits 32 bits");
  constexpr std::size_t kOnStack = 64;
  Span onStack[kOnStack];
  std::vector<Span> more;
  std::size_t filled = 0;
  bool lastFilled = false;  // the line's last piece is the last one kept
  const char* const base = line.GetData();
  const bool unclosed = CutPieces(line.View(), rest.start, [&](std::string_view raw, bool last) {
    if (IsBlankPiece(raw))
      return;
    const Span span{static_cast<std::uint32_t>(raw.data() - base),
                    static_cast<std::uint32_t>(raw.size())};
    if (filled < kOnStack) {
      onStack[filled] = span;
    } else {
      if (filled == kOnStack)
        more.assign(onStack, onStack + kOnStack);
      more.push_back(span);
    }
    ++filled;
    lastFilled = last;
  });
  if (!filled)
    return;
  owner.ReservePsfComps(owner.GetPsfCompSeqRef().size() + filled);

  // Names go to the nodes by length, no longer as C texts: the same, as
  // PrepareLine left no NUL byte to cut them.
  assert(line.GetIndexOfFirstChar('\0') == StringBase::npos && "a prepared line");
  // Kept from line to line, so that its block is reused.
  static StringBase value;
  // The messages are GetNameValue's, word for word. Each sub-property is
  // attached as soon as it is made: a message handler sees the owner with
  // the sub-properties before the one reported on.
  const Span* const spans = filled <= kOnStack ? onStack : more.data();
  for (std::size_t i = 0; i < filled; ++i) {
    const Piece p = ReadPiece(std::string_view(base + spans[i].start, spans[i].size));
    if (p.kind == Piece::kNotAPair) {
      BaseParser::PARSEERR(StringBase("Syntax error in ") + rule.label +
                           ". Expecting name = value, found '" + StringBase(p.text) + "'");
      continue;
    }
    if (unclosed && lastFilled && i + 1 == filled)
      BaseParser::PARSEERR(StringBase("Missing closing parenthesis in ") + rule.label +
                           "; the value runs to the end of the line");
    value.Assign(p.value.data(), p.value.size());
    auto* sub = new PsfComp(p.name);
    BaseParser::SetFileInfo(sub);
    sub->SetKelValuePtr(rule.makeValue(sub->GetName(), value));
    owner.AddPsfComp(sub);
  }
}

KelBase::Value* MakeParameterSubValue(const StringBase& name, StringBase& value) {
  KelBase::Value* made = nullptr;
  if (Is(name, "RANGE")) {
    BlankParentheses(value);
    made = MakeRangeList(value, ParameterContext());
  } else {
    made = new StrVal(value);
  }
  if (Is(name, "MEMORY_TYPE") && !Is(value, "FLASH") && !Is(value, "ZBT"))
    BaseParser::PARSEERR("MEMORY_TYPE can be either FLASH or ZBT");
  return made;
}

KelBase::Value* MakeAttributeSubValue(const StringBase& /*name*/, StringBase& value) {
  BlankParentheses(value);
  return new StrVal(value);
}

KelBase::Value* MakePortSubValue(const StringBase& name, StringBase& value) {
  static const StringBase kContext("while parsing HDL Signal");
  // Only the last ")" and then the first "(" go; others stay in the text.
  const std::size_t close = value.GetIndexOfLastChar(')', 0);
  if (close != StringBase::npos)
    value.Remove(close);
  const std::size_t open = value.GetIndexOfFirstChar('(', 0);
  if (open != StringBase::npos)
    value.Remove(open);

  KelBase::Value* made = nullptr;
  if (StartsWith(name, "UCF_NET_STRING")) {
    made = new ListStrVal(value.c_str());
  } else if (StartsWith(name, "RANGE")) {
    made = MakeRangeList(value, kContext);
  } else if (StartsWith(name, "CLOCK_FREQ_HZ")) {
    made = MakeFrequencyList(value, kContext);
  } else {
    if (StartsWith(name, "IO_IS") && value.GetCount('<', 0) > 0)
      BaseParser::PARSEERR("You must use [] brackets instead of <> brackets");
    made = new StrVal(value);
  }
  // The list kinds have used the value up; none of them is restricted.
  // Callers match this text exactly: no blank before "value"
  // ("Unknown SIGISvalue EDGE").
  if (IsRestricted(name) && !CheckAllowedValue(name, value))
    BaseParser::PARSEERR(StringBase("Unknown ") + name + "value " + value);
  return made;
}

const SubPropertyRule kParameterSubs{"PARAMETER", MakeParameterSubValue};
const SubPropertyRule kAttributeSubs{"ATTRIBUTE", MakeAttributeSubValue};
const SubPropertyRule kPortSubs{"PORT sub-property", MakePortSubValue};

// ---------------------------------------------------------------------------
// Statements

// "ATTRIBUTE name = value" as the system and block attributes share it: the
// value is quoted when `quoted` says so for the name. False, with the error,
// when there is no name; a missing value is an error, yet the attribute is
// made.
bool ReadAttributeNameValue(StringBase& text,
                            const StringBase& context,
                            bool (*quoted)(const StringBase& name),
                            StringBase& name,
                            StringBase& value) {
  name = BaseParser::GetWordTillChar(text, '=', context);
  value = quoted(name) ? BaseParser::GetWordSurroundedByChar(text, '\'', ',', context)
                       : BaseParser::GetWordTillChar(text, ',', context);
  if (name.IsEmpty()) {
    BaseParser::PARSEERR("ATTRIBUTE name is not specified");
    return false;
  }
  if (value.IsEmpty())
    BaseParser::PARSEERR("ATTRIBUTE value is not specified");
  return true;
}

bool IsDescription(const StringBase& name) { return VbdRules::IsDescriptionName(name.View()); }

bool IsAlert(const StringBase& name) { return Is(name, "ALERT"); }

// The line with "ATTRIBUTE" and the white space after it cut; false when the
// line does not begin with it.
bool CutAttributeKeyword(StringBase& line) {
  if (!StartsWith(line, "ATTRIBUTE"))
    return false;
  line.Remove(RangeXL{0, sizeof "ATTRIBUTE" - 1});
  line.Trim(SPACESET, kTrimStart);
  return true;
}

// Outside a block: "ATTRIBUTE name = value".
void ReadSysAttribute(StringBase& line) {
  if (!CutAttributeKeyword(line)) {
    BaseParser::PARSEERR("Syntax error. Expecting ATTRIBUTE");
    return;
  }
  static const StringBase kContext("Error parsing system attribute in VBD file\n");
  StringBase name;
  StringBase value;
  if (!ReadAttributeNameValue(line, kContext, IsDescription, name, value))
    return;
  auto* attr = new BdParam(name.c_str());
  BaseParser::SetFileInfo(attr);
  attr->SetKelValuePtr(new StrVal(value));
  ParseVbd::s_vbd->AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, attr);
}

// "PARAMETER name = value, sub = value, ...": `range` is where the pair starts.
void ReadParameter(const StringBase& line, RangeXX range) {
  RangeXX rest{0, line.GetLength()};
  StringBase name;
  StringBase value;
  if (!BaseParser::GetNameValue(true, line, range, "PARAMETER", rest, name, value, ','))
    return;
  if (value.IsEmpty())
    BaseParser::PARSEERR("PARAMETER value is not specified");

  auto* param = new BdParam(name.c_str());
  BaseParser::SetFileInfo(param);
  param->SetKelValuePtr(new StrVal(value));
  ReadSubProperties(line, rest, *param, kParameterSubs);
  // Recorded a second time, as the reader always did: the line is the same.
  BaseParser::SetFileInfo(param);
  CurrentBlock().AddProperty(VbdBlock::PARAMETER_NODE, param);
}

// Inside a block: "ATTRIBUTE name = value, sub = value, ..." (the keyword
// already cut). INSTANCE names the block; EXCLUDE_IO_IF is a list.
void ReadBlockAttribute(StringBase& text) {
  static const StringBase kContext("while parsing ATTRIBUTE");
  StringBase name;
  StringBase value;
  if (!ReadAttributeNameValue(text, kContext, IsAlert, name, value))
    return;

  auto* attr = new Property(name.c_str());
  BaseParser::SetFileInfo(attr);
  if (StartsWith(name, "INSTANCE")) {
    attr->SetKelValuePtr(new StrVal(value));
    CurrentBlock().SetName(value.c_str());
  } else if (StartsWith(name, "EXCLUDE_IO_IF")) {
    attr->SetKelValuePtr(new ListStrVal(value.c_str()));
  } else {
    attr->SetKelValuePtr(new StrVal(value));
  }
  if (IsAlert(name) && !text.IsEmpty()) {
    BaseParser::PARSEWARN(
        "There is text after comma (',') which will be ignored. If ALERT string contains comma, "
        "it must be specified within single quotes (')");
  }
  ReadSubProperties(text, RangeXX{0, text.GetLength()}, *attr, kAttributeSubs);
  // Recorded a second time, as the reader always did: the line is the same.
  BaseParser::SetFileInfo(attr);
  CurrentBlock().AddProperty(VbdBlock::ATTRIBUTE_NODE, attr);
}

// "PORT name = connector, sub = value, ...": `range` is where the pair starts.
void ReadPort(StringBase& line, RangeXX range) {
  // The line arrives trimmed of blanks and tabs, so this trim changes
  // nothing; it stays as the reader always had it.
  line.Trim(kBlanksTabs, kTrimBoth);
  RangeXX rest{0, line.GetLength()};
  StringBase name;
  StringBase connector;
  if (!BaseParser::GetNameValue(true, line, range, "PORT", rest, name, connector, ','))
    return;
  if (connector.IsEmpty())
    BaseParser::PARSEERR("PORT connector value is not specified");

  auto* pin = new BdPin(name.c_str(), connector.c_str());
  BaseParser::SetFileInfo(pin);
  // Added before its sub-properties are read, unlike a parameter.
  CurrentBlock().AddProperty(VbdBlock::PORT_NODE, pin);
  ReadSubProperties(line, rest, *pin, kPortSubs);
}

// Inside a block: PARAMETER, ATTRIBUTE or PORT.
void ReadBlockStatement(StringBase& line) {
  if (StartsWith(line, "PARAMETER")) {
    // From index 10, one past the blank after the keyword.
    ReadParameter(line, RangeXX{sizeof "PARAMETER", line.GetLength()});
  } else if (CutAttributeKeyword(line)) {
    ReadBlockAttribute(line);
  } else if (StartsWith(line, "PORT")) {
    // From index 4: the pair may follow the keyword without a blank.
    ReadPort(line, RangeXX{sizeof "PORT" - 1, line.GetLength()});
  } else {
    BaseParser::PARSEERR("Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT");
  }
}

// "BEGIN type" (the keyword cut): a new block, typed by its BLOCKTYPE.
void ReadBlockType(StringBase& text) {
  text.Trim(SPACESET, kTrimEnd);
  ParseVbd::s_cur_per = new VbdBlock();
  BaseParser::SetFileInfo(ParseVbd::s_cur_per);
  auto* type = new BdParam("BLOCKTYPE");
  BaseParser::SetFileInfo(type);
  if (!VbdRules::IsBlockType(text.View())) {
    BaseParser::PARSEERR(
        "Unknown blocktype. BEGIN must be followed with IO_INTERFACE, IO_ADAPTER, or FPGA");
  }
  type->SetKelValuePtr(new StrVal(text));
  ParseVbd::s_cur_per->AddProperty(VbdBlock::ATTRIBUTE_NODE, type);
}

// An IO_INTERFACE block without HIGH_SPEED gets SPEED, HIGH or LOW by its
// IOTYPE, at its END.
void AddSpeedAttribute(VbdBlock* block) {
  if (!Is(block->GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE"), "IO_INTERFACE"))
    return;
  if (block->GetPropertyByName(VbdBlock::ATTRIBUTE_NODE, "HIGH_SPEED"))
    return;
  const StringBase ioType = block->GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "IOTYPE");
  auto* speed = new Property("SPEED");
  speed->SetKelValuePtr(new StrVal(IsHighSpeedIoType(ioType) ? "HIGH" : "LOW"));
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, speed);
}

// ---------------------------------------------------------------------------
// Framing: lines, blocks, the end of the file

// Double quotes read as blanks, the comment cut, a NUL read as a blank (with
// a warning), blanks and tabs trimmed. False when nothing is left to read.
bool PrepareLine(StringBase& line) {
  line.ReplaceChars('"', ' ');
  // What GetLineUntilChar(line, '#') gives, cut in place: no copy per line.
  const std::size_t hash = line.GetIndexOfFirstChar('#');
  if (hash != StringBase::npos)
    line.Remove(RangeXX{hash, line.GetLength()});
  // Names and list items reach the nodes as C texts, which a NUL would cut
  // short without a word: read it as a blank, and say so.
  if (line.GetIndexOfFirstChar('\0') != StringBase::npos) {
    line.ReplaceChars('\0', ' ');
    BaseParser::PARSEWARN("NUL byte read as a blank");
  }
  line.Trim(kBlanksTabs, kTrimBoth);
  // After the cut no line begins with "#": this test never holds, and
  // stays as the reader always had it.
  return !line.IsEmpty() && !StartsWith(line, "#");
}

// Who decides on each finished block; none keeps them all.
struct BlockSink {
  ParseVbd::BlockHandler handler = nullptr;
  void* user = nullptr;
};
BlockSink s_sink;

// The block is done (or given up): it goes to the document, unless the
// caller's handler drops it.
void HandOverBlock(VbdBlock* block) {
  if (s_sink.handler) {
    block->SetNodeType(Vbd::BLOCK_NODE);
    if (!s_sink.handler(block, s_sink.user)) {
      if (ParseVbd::s_cur_per == block)
        ParseVbd::s_cur_per = nullptr;
      delete block;
      return;
    }
  }
  ParseVbd::s_vbd->AddPsfComp(Vbd::BLOCK_NODE, block);
}

// "BEGIN type". An open block is kept as it is, without its END's SPEED.
void BeginBlock(StringBase& line) {
  if (ParseVbd::s_in_component) {
    BaseParser::PARSEERR(
        "Using BEGIN when previous component has not END. Use END for the previous "
        "instance. Assuming you want to start a new instance");
    HandOverBlock(ParseVbd::s_cur_per);
    ParseVbd::s_cur_per = nullptr;
  }
  ParseVbd::s_in_component = 1;
  // The keyword and the one character after it go, whatever it is: in
  // "BEGINFPGA" the type reads "PGA".
  line.Remove(RangeXL{0, sizeof "BEGIN"});
  line.Trim(SPACESET, kTrimStart);
  ReadBlockType(line);
}

// "END": the open block gets its SPEED and is done.
void EndBlock(StringBase& line) {
  line.Remove(RangeXL{0, sizeof "END" - 1});
  if (!ParseVbd::s_in_component) {
    BaseParser::PARSEERR("Using END without BEGINNING a component. Line ignored");
    return;
  }
  ParseVbd::s_in_component = 0;
  AddSpeedAttribute(&CurrentBlock());
  HandOverBlock(ParseVbd::s_cur_per);
  line.Trim(SPACESET, kTrimStart);
  if (!line.IsEmpty())
    BaseParser::PARSEERR("Any thing after keyword END on the same line is ignored");
}

// One prepared line: a block's frame, a statement of the open block, or a
// system attribute. "ENDING" is an END with text after it.
void ReadLine(StringBase& line) {
  if (StartsWith(line, "BEGIN"))
    BeginBlock(line);
  else if (StartsWith(line, "END"))
    EndBlock(line);
  else if (ParseVbd::s_in_component)
    ReadBlockStatement(line);
  else
    ReadSysAttribute(line);
}

// A truncated file must not read as clean or lose its last block: keep the
// block as the BEGIN recovery does, and say so.
void FinishFile() {
  if (!ParseVbd::s_in_component)
    return;
  BaseParser::PARSEERR(
      StringBase::doFormat("END missing before end of file. Component begun at line %u is kept",
                           CurrentBlock().GetLineNum()));
  HandOverBlock(ParseVbd::s_cur_per);
  ParseVbd::s_in_component = 0;
}

}  // namespace

int ParseVbd::Parse(const char* fileName, Vbd* doc) {
  return ParseBlocks(fileName, doc, nullptr, nullptr);
}

namespace {

// Every line of an opened stream, then the end of the file; the stream is
// closed after.
int ReadStream(KelSys::Stream* stream, const char* fileName, Vbd* doc, BlockSink sink) {
  ParseVbd::s_vbd = doc;
  ParseVbd::s_in_component = 0;
  s_sink = sink;
  doc->SetFileName(fileName);

  StringBase line;
  while (!stream->geteof()) {
    ++BaseParser::s_lineno;
    stream->readline(line);
    if (PrepareLine(line))
      ReadLine(line);
  }
  // The stream reports its own read errors and over-long lines; count them.
  BaseParser::s_numerr += stream->GetErrorCount();
  doc->SetReadFailed(stream->GetReadFailed());
  KelSys::File::close(stream);
  FinishFile();
  s_sink = BlockSink{};

  doc->SetErrorCode(BaseParser::s_numerr);
  return BaseParser::s_numerr;
}

}  // namespace

int ParseVbd::ParseBlocks(const char* fileName, Vbd* doc, BlockHandler handler, void* user) {
  assert(doc && "Parse needs a document");
  KelSys::Stream* stream = nullptr;
  const int init = BaseParser::InitData(fileName, stream, doc);
  if (init != 0)
    return init;
  return ReadStream(stream, fileName, doc, BlockSink{handler, user});
}

int ParseVbd::ParseText(const char* text, std::size_t length, const char* fileName, Vbd* doc) {
  assert(doc && fileName && "ParseText needs a document and a name");
  KelSys::Stream* stream = nullptr;
  BaseParser::InitText(text, length, fileName, stream, doc);
  return ReadStream(stream, fileName, doc, BlockSink{});
}

// The statement handlers of the class stay for binary compatibility; the
// reader's steps are the file-level functions above.
void ParseVbd::parse_block_name(StringBase& text) { ReadBlockType(text); }
void ParseVbd::parse_sys_property(StringBase& line) { ReadSysAttribute(line); }
void ParseVbd::parse_block_property(StringBase& line) { ReadBlockStatement(line); }
void ParseVbd::parse_block_param(StringBase& line, RangeXX range) { ReadParameter(line, range); }
void ParseVbd::parse_block_attribute(StringBase& text) { ReadBlockAttribute(text); }
void ParseVbd::parse_block_pin(StringBase& line, RangeXX range) { ReadPort(line, range); }
void ParseVbd::add_speed_attribute(VbdBlock* block) { AddSpeedAttribute(block); }

}  // namespace KelBoard
