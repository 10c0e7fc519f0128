/*
 * Checks a board description for mistakes and records each one as a finding while also dispatching
 * it as a message. Blocks and system attributes are checked as they are handed in, and whatever
 * needs the whole file, such as block names, exclusions and line numbers, gathers in VbdChecksImp.
 * Finish then compares what was gathered, rereads the source text for the checks that work on
 * lines, and clears the state of that file. ReadAndCheck hooks the message handler while the file
 * is parsed, so that rejected statements are noted, and then runs the checks over the document.
 * Switches, severities and findings outlast Finish, so one checker can serve several files in
 * turn.
 */
#include <KelBoard/VbdChecks.h>

#include "VbdRules.h"

#include <KelBase/Value.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/CloseNames.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KelBoard {

using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PsfComp;
using KelSys::MsgSeverity;
using KelSys::StringBase;

namespace {

// The values index kChecks, enabled and error, so a new check goes at the same position here and
// in kChecks, with kNumChecks staying last. A row missing from kChecks would compile and leave
// null names at its end.
enum CheckId : int {
  kDuplicateInstance,
  kMissingInstance,
  kInstanceRenamed,
  kDuplicateAttribute,
  kDuplicateSpeed,
  kMissingIotype,
  kHighSpeedFalse,
  kDanglingExclude,
  kNumberWithUnit,
  kUnknownDirection,
  kRangeParentheses,
  kNameCase,
  kDuplicatePort,
  kDuplicateParameter,
  kDuplicateSystemAttribute,
  kDroppedText,
  kKeywordTypo,
  kKeywordGlued,
  kBoardNameMismatch,
  kNumChecks
};

struct CheckDef {
  const char* name;
  const char* description;
};

// The order is the listing order; names never change once released.
const CheckDef kChecks[kNumChecks] = {
    {"duplicate-instance", "two blocks with the same INSTANCE name"},
    {"missing-instance", "a block without an INSTANCE attribute"},
    {"instance-renamed", "an attribute whose name begins with INSTANCE names the block"},
    {"duplicate-attribute", "a block attribute given twice"},
    {"duplicate-speed", "a SPEED written by hand besides the one the reader adds"},
    {"missing-iotype", "an IO_INTERFACE block without IOTYPE"},
    {"high-speed-false",
     "HIGH_SPEED with a value such as FALSE, which still marks a fast interface"},
    {"dangling-exclude", "an EXCLUDE_IO_IF item that names no block of the file"},
    {"number-with-unit", "a CLOCK_FREQ_HZ item that is not a plain number (24MHz is read as 24)"},
    {"unknown-direction", "a port DIR other than I, O or IO"},
    {"range-parentheses", "a port RANGE item that keeps a parenthesis (nested parentheses)"},
    {"name-case", "a special name written in another case, which loses its meaning"},
    {"duplicate-port", "two ports with the same name in one block"},
    {"duplicate-parameter", "two parameters with the same name in one block"},
    {"duplicate-system-attribute", "a system attribute given twice"},
    {"dropped-text", "text after a system attribute's value, which the reader drops unseen"},
    {"keyword-typo", "a rejected statement whose first word is close to a keyword"},
    {"keyword-glued", "a keyword followed directly by a name (PORTS = x is a port named S)"},
    {"board-name-mismatch", "a BOARD_NAME that differs from the board's directory name"},
};

// SetFlag tests for this word before it looks up a name, so no check may be called "all".
constexpr const char* kAll = "all";

// NoteReaderMessage compares the whole text with these, so one changed character in the reader's
// wording would stop the message from being recognised.
const char* const kReaderSyntaxMessages[] = {
    "Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT",
    "Syntax error. Expecting ATTRIBUTE",
};

const char* const kKeywords[] = {"PARAMETER", "ATTRIBUTE", "PORT", "BEGIN", "END"};

// Names the reader gives a meaning to, spelled as it compares them.
const char* const kSpecialAttributes[] = {
    "INSTANCE", "EXCLUDE_IO_IF", "ALERT", "IOTYPE", "HIGH_SPEED", "SPEED"};
const char* const kSpecialPortSubs[] = {"DIR",
                                        "RANGE",
                                        "UCF_NET_STRING",
                                        "CLOCK_FREQ_HZ",
                                        "IO_IS",
                                        "SIGIS",
                                        "SENSITIVITY",
                                        "INTERRUPT_PRIORITY",
                                        "INITIALVAL"};
const char* const kSpecialParamSubs[] = {"RANGE", "MEMORY_TYPE"};

const char* const kDirections[] = {"I", "O", "IO"};
// The value is trimmed and put in upper case before it is compared, so entries here must be upper
// case.
const char* const kFalseWords[] = {"FALSE", "NO", "OFF", "0", "N", "F", "LOW"};

// The view does not own its text. Strings returned by value, as from GetPropertyValueStr, are
// therefore copied into a std::string within the same statement.
std::string_view View(const StringBase& s) { return s.View(); }

bool StartsWith(std::string_view s, std::string_view prefix) {
  return s.size() >= prefix.size() && s.compare(0, prefix.size(), prefix) == 0;
}

// Changes ASCII letters only and ignores the locale; other bytes, including those above 127, pass
// through as they are.
char Upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }

std::string UpperCopy(std::string_view s) {
  std::string out(s);
  for (char& c : out)
    c = Upper(c);
  return out;
}

bool EqualsIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size())
    return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (Upper(a[i]) != Upper(b[i]))
      return false;
  }
  return true;
}

using VbdRules::IsBlankOrTab;
constexpr auto TrimBlanks = VbdRules::TrimWhere<IsBlankOrTab>;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

bool IsNameChar(char c) {
  return IsDigit(c) || c == '_' || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// What the reader makes of a line before it looks at it: quotes as blanks,
// no comment, no blanks or tabs at the ends.
std::string PrepareLine(std::string_view raw) {
  std::string line(raw);
  std::replace(line.begin(), line.end(), '"', ' ');
  std::replace(line.begin(), line.end(), '\0', ' ');
  // Quotes are already blanks here, so a # between them starts a comment too: ATTRIBUTE NOTE = "a
  // # b" ends up as ATTRIBUTE NOTE =  a.
  const std::size_t hash = line.find('#');
  if (hash != std::string::npos)
    line.erase(hash);
  return std::string(TrimBlanks(line));
}

// The keyword a rejected statement's first word was probably meant to be,
// or null. A keyword written right but in the wrong place is no typo.
const char* KeywordFor(std::string_view word) {
  const std::string upper = UpperCopy(word);
  const char* best = nullptr;
  std::size_t bestDistance = 0;
  for (const char* keyword : kKeywords) {
    // The word is compared as written, before the upper-case copy is measured. An exact keyword
    // ends the search with null even if an earlier keyword was close, while "port" goes on and
    // matches PORT at distance 0.
    if (word == keyword)
      return nullptr;
    const std::string_view kw(keyword);
    // Short keywords tolerate fewer edits, so that END does not match every
    // three-letter word.
    const std::size_t allowed = std::min<std::size_t>(2, kw.size() / 2);
    const auto d = static_cast<std::size_t>(CloseNames::Distance(upper.c_str(), keyword));
    // END allows one edit (3 / 2) and the longer keywords two. The strict comparison keeps the
    // earlier entry of kKeywords when two are equally near.
    if (d <= allowed && (!best || d < bestDistance)) {
      best = keyword;
      bestDistance = d;
    }
  }
  return best;
}

// Every item of a list-of-lists text: pieces at ",", items at ":", each
// without blanks and tabs at its ends, empty ones dropped (as the reader cuts them).
std::vector<std::string_view> ListItems(std::string_view text) {
  // The items are views into text, so the caller has to keep that text alive while using them. For
  // "a, b:c,," the result is a, b and c.
  std::vector<std::string_view> items;
  std::size_t from = 0;
  // The last piece sets end to the text's size and from to one past it, which ends the loop. A
  // from equal to the size is still valid for substr and gives an empty item, which is dropped.
  while (from <= text.size()) {
    std::size_t end = text.find_first_of(",:", from);
    if (end == std::string_view::npos)
      end = text.size();
    const std::string_view item = TrimBlanks(text.substr(from, end - from));
    if (!item.empty())
      items.push_back(item);
    from = end + 1;
  }
  return items;
}

// Accepts an optional sign and at least one digit, with nothing else around them: "24" and "+24"
// pass, while "+", "24.0" and "24MHz" do not.
bool IsPlainNumber(std::string_view item) {
  std::size_t i = 0;
  if (i < item.size() && (item[i] == '+' || item[i] == '-'))
    ++i;
  if (i == item.size())
    return false;
  for (; i < item.size(); ++i) {
    if (!IsDigit(item[i]))
      return false;
  }
  return true;
}

// "24MHz" -> "24000000", "2.5 kHz" -> "2500", "25e6" -> "25000000": the
// plain number a frequency with a unit or an exponent stands for, or "" when
// the item is no such frequency.
std::string FrequencyInHz(std::string_view item) {
  // Works on the digits as text, so no rounding or integer overflow can alter the suggested
  // number. The decimal point is dropped and counted in decimals, and the unit and exponent become
  // a count of zeros to append.
  std::size_t i = 0;
  std::string digits;
  while (i < item.size() && IsDigit(item[i]))
    digits += item[i++];
  if (digits.empty())
    return "";
  std::size_t decimals = 0;
  if (i < item.size() && item[i] == '.') {
    ++i;
    while (i < item.size() && IsDigit(item[i])) {
      digits += item[i++];
      ++decimals;
    }
  }
  std::size_t exponent = 0;
  // An e counts as an exponent only with a digit right after it. Otherwise it is left for the unit
  // test, which then refuses the item.
  if (i + 1 < item.size() && (item[i] == 'e' || item[i] == 'E') && IsDigit(item[i + 1])) {
    ++i;
    // The bound stops before the next digit once exponent reaches 100, so it cannot exceed 999 or
    // overflow. Digits left over fall into the unit and make the item fail.
    while (i < item.size() && IsDigit(item[i]) && exponent < 100)
      exponent = exponent * 10 + static_cast<std::size_t>(item[i++] - '0');
  }
  while (i < item.size() && IsBlankOrTab(item[i]))
    ++i;
  // Units match in any case, so a lone m means mega just as M does.
  const std::string unit = UpperCopy(item.substr(i));
  std::size_t zeros = exponent;
  if (unit == "KHZ" || unit == "K")
    zeros += 3;
  else if (unit == "MHZ" || unit == "M")
    zeros += 6;
  else if (unit == "GHZ" || unit == "G")
    zeros += 9;
  else if (!unit.empty() && unit != "HZ")
    return "";
  if (zeros > 18)
    return "";
  // More decimals than zeros would leave a fraction of a hertz, so "1.5" gives no suggestion. "2.5
  // kHz" has one decimal against three zeros and passes.
  if (decimals > zeros)
    return "";
  // Decimals already in digits use up part of the zeros: "2.5 kHz" holds "25" and gets 3 - 1 = 2
  // more, giving "2500".
  digits.append(zeros - decimals, '0');
  // Leading zeros go, so "0.5MHz" turns from "0500000" into "500000". A value of nothing but zeros
  // becomes a single "0".
  const std::size_t lead = digits.find_first_not_of('0');
  return lead == std::string::npos ? "0" : digits.substr(lead);
}

std::string Quote(std::string_view s) { return "'" + std::string(s) + "'"; }

std::string BlockLabel(std::string_view name) {
  return name.empty() ? std::string("block") : "block " + Quote(name);
}

}  // namespace

// Holds two kinds of state: enabled, error and findings last as long as the checker, while the
// remaining members describe the file at hand and are emptied by ForgetFile.
class VbdChecksImp {
public:
  virtual ~VbdChecksImp() = default;

  bool enabled[kNumChecks];
  bool error[kNumChecks];
  std::vector<VbdChecks::Finding> findings;

  // What one file leaves for Finish: names, references and lines only.
  struct Reference {
    std::string item;
    std::string attribute;
    unsigned line;
  };
  struct Rejected {
    std::string file;
    unsigned line;
    std::string text;
    bool known;  // else Finish reads the line from the file
  };
  struct BoardName {
    std::string value;
    unsigned line;
  };
  std::string file;  // of the nodes seen, for the findings of Finish
  // Maps a block name to the line that first claimed it. emplace leaves an existing entry alone,
  // so later clashes still quote the first line.
  std::map<std::string, unsigned, std::less<>> instances;
  std::map<std::string, unsigned, std::less<>> sysAttributes;
  std::vector<unsigned> sysAttributeLines;  // for dropped-text, in file order
  std::vector<Reference> excludes;
  std::vector<Rejected> rejected;
  std::vector<BoardName> boardNames;
  // Empty means that no name was given, and Finish then skips the comparison with BOARD_NAME.
  std::string boardName;

  VbdChecksImp() {
    std::fill(std::begin(enabled), std::end(enabled), true);
    std::fill(std::begin(error), std::end(error), false);
  }

  bool On(CheckId id) const { return enabled[id]; }

  // The single way out for findings, so callers need not test whether a check is enabled. The
  // stored finding keeps the plain text, while the dispatched message has the check's name
  // appended, as in "... [name-case]". The message points into fileName and issued, and issued is
  // gone once this returns, so a handler must copy what it keeps.
  void Report(CheckId id, const std::string& fileName, unsigned line, const std::string& text) {
    if (!enabled[id])
      return;
    const MsgSeverity severity = error[id] ? MsgSeverity::Error : MsgSeverity::Warning;
    findings.push_back({kChecks[id].name, severity, StringBase(fileName), line, StringBase(text)});
    const std::string issued = text + " [" + kChecks[id].name + "]";
    KelSys::DispatchMsg(
        {severity, "TLK", kChecks[id].name, fileName.c_str(), line, issued.c_str()});
  }

  void Report(CheckId id, const PsfComp& node, const std::string& text) {
    Report(id, std::string(node.GetLocInFile().GetFileName()), node.GetLineNum(), text);
  }

  // The first node with a file name decides, and later ones do not change it. Finish needs this
  // name because the references it reports no longer have a node.
  void NoteFile(const PsfComp& node) {
    if (file.empty())
      file = node.GetLocInFile().GetFileName();
  }

  // Leaves switches and findings alone but clears boardName, so the board's name has to be set
  // again for each file.
  void ForgetFile() {
    file.clear();
    instances.clear();
    sysAttributes.clear();
    sysAttributeLines.clear();
    excludes.clear();
    rejected.clear();
    boardNames.clear();
    boardName.clear();
  }

  // Reports a name that equals a special one except for case, at most once per node. The exact
  // spelling passes, and so does a name that differs in more than case.
  void CheckNameCase(const PsfComp& node,
                     const char* const* names,
                     std::size_t count,
                     const char* what) {
    const std::string_view name = View(node.GetName());
    for (std::size_t i = 0; i < count; ++i) {
      if (name != names[i] && EqualsIgnoringCase(name, names[i])) {
        Report(kNameCase,
               node,
               std::string(what) + " " + Quote(name) + " is not " + names[i] +
                   ": names are case-sensitive, so it is read as an ordinary name; write " +
                   names[i]);
        return;
      }
    }
  }

  void CheckAttributes(const VbdBlock& block);
  void CheckParameters(const VbdBlock& block);
  void CheckPorts(const VbdBlock& block);
  void CheckLines();
  void ScanFile(const std::string& fileName, bool glued, bool sysLines);
  void CheckDropped(const std::string& fileName, unsigned lineNo, std::string_view text);
  void CheckRejectedText(const Rejected& r, std::string_view text);
  void CheckGlued(const std::string& fileName, unsigned lineNo, std::string_view text);
};

// Walks the attributes in list order to follow how the block gets its name, then checks what shows
// only after the last one: no INSTANCE, no IOTYPE, or a name already taken. It also fills
// instances and excludes for Finish.
void VbdChecksImp::CheckAttributes(const VbdBlock& block) {
  const KelBase::PropertySeq& attrs = block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE);
  const std::string blockType(
      View(block.GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE")));
  const bool isInterface = blockType == "IO_INTERFACE";

  // The reader appends its SPEED to an interface last, without a line; one
  // written by hand has the line of its statement.
  const Property* readerSpeed = nullptr;
  // The test for an empty list has to come first, since back() on an empty list is undefined.
  if (isInterface && !attrs.empty() && attrs.back()->GetName() == "SPEED" &&
      attrs.back()->GetLineNum() == 0)
    readerSpeed = attrs.back();

  std::string name;                 // as the reader has named the block so far
  const Property* namer = nullptr;  // the attribute that named it last
  bool hasIoType = false;
  std::map<std::string, unsigned, std::less<>> seen;
  for (const Property* a : attrs) {
    const std::string_view attrName = View(a->GetName());
    const std::string value(View(a->GetValueStr()));
    if (a == readerSpeed)
      continue;  // not written in the file
    CheckNameCase(*a, kSpecialAttributes, std::size(kSpecialAttributes), "attribute");

    // With a SPEED from the reader present, a handwritten one is reported here and never enters
    // seen, so it does not also count as a duplicate attribute. Without the reader's SPEED it is
    // treated like other attributes.
    const bool isSpeed = attrName == "SPEED";
    if (isSpeed && readerSpeed) {
      Report(kDuplicateSpeed,
             *a,
             "SPEED is written by hand, and the reader adds SPEED = " +
                 std::string(View(readerSpeed->GetValueStr())) +
                 " at END, so the block holds two; remove this line and let IOTYPE decide, or "
                 "add HIGH_SPEED for a fast interface of another type");
    } else {
      // A repeated INSTANCE gets its own wording because it renames the block, while other repeats
      // are merely hidden behind the first. At this point name still holds the earlier value,
      // which the message quotes.
      const auto [it, fresh] = seen.emplace(attrName, a->GetLineNum());
      if (!fresh && attrName == "INSTANCE") {
        Report(kDuplicateAttribute,
               *a,
               "INSTANCE is given again (first at line " + std::to_string(it->second) +
                   ") and renames the block from " + Quote(name) + " to " + Quote(value) +
                   "; keep one INSTANCE");
      } else if (!fresh) {
        Report(kDuplicateAttribute,
               *a,
               "attribute " + std::string(attrName) + " is given again (first at line " +
                   std::to_string(it->second) + "); lookups by name see only the first; keep one");
      }
    }

    // After INSTANCE = ram, an attribute INSTANCE_ID = 5 is reported as renaming the block from
    // 'ram' to '5'. The report has to come before name is overwritten below, or both quoted names
    // would be the same.
    if (StartsWith(attrName, "INSTANCE")) {
      if (attrName != "INSTANCE") {
        const std::string how =
            name.empty() ? "names the block " + Quote(value)
                         : "renames the block from " + Quote(name) + " to " + Quote(value);
        Report(kInstanceRenamed,
               *a,
               "attribute " + std::string(attrName) + " " + how +
                   ": every attribute whose name begins with INSTANCE does; give it a name "
                   "that does not begin with INSTANCE");
      }
      name = value;
      namer = a;
    }
    if (attrName == "IOTYPE")
      hasIoType = true;
    if (attrName == "HIGH_SPEED" && isInterface) {
      // Trimming and upper case let a value such as " no " match NO.
      const std::string upper = UpperCopy(TrimBlanks(value));
      for (const char* word : kFalseWords) {
        if (upper == word) {
          Report(kHighSpeedFalse,
                 *a,
                 "HIGH_SPEED = " + value +
                     " still marks the interface as fast: the reader looks only for the name "
                     "HIGH_SPEED, not its value; remove the line for an interface that is not "
                     "fast");
          break;
        }
      }
    }
    if (StartsWith(attrName, "EXCLUDE_IO_IF")) {
      // The value may be held as a list already. If it is of another kind or null, the cast gives
      // null and the text is cut by a temporary ListStrVal instead.
      const auto* list = dynamic_cast<const ListStrVal*>(a->GetKelValuePtr());
      std::vector<std::string> items;
      if (list) {
        for (const StringBase& item : list->GetItems())
          items.emplace_back(View(item));
      } else {
        const ListStrVal cut(value.c_str());
        for (const StringBase& item : cut.GetItems())
          items.emplace_back(View(item));
      }
      // The items are only collected here, since an exclusion may name a block that comes later in
      // the file. Finish looks them up once the blocks are in instances.
      for (std::string& item : items)
        excludes.push_back({std::move(item), std::string(attrName), a->GetLineNum()});
    }
  }

  const std::string blockName(View(block.GetName()));
  // Reported when no attribute named the block and the node itself has no name either. A block
  // with an empty name is also kept out of instances, so unnamed blocks do not clash with each
  // other.
  if (!namer && blockName.empty()) {
    Report(kMissingInstance,
           block,
           "block has no INSTANCE, so no other block can refer to it; add ATTRIBUTE INSTANCE "
           "= <name>");
  }
  if (isInterface && !hasIoType) {
    Report(kMissingIotype,
           block,
           "interface " + BlockLabel(blockName) +
               " has no IOTYPE, so the tools cannot tell what it is and its SPEED is LOW; add "
               "ATTRIBUTE IOTYPE = <type>");
  }
  if (!blockName.empty()) {
    // Points at the attribute that named the block last, which is the line to edit, and falls back
    // to the block itself. The cast gives both branches of the conditional the common type
    // PsfComp.
    const PsfComp& where = namer ? static_cast<const PsfComp&>(*namer) : block;
    // The first block keeps its entry, so a third block of the same name is also told the line of
    // the first.
    const auto [it, fresh] = instances.emplace(blockName, where.GetLineNum());
    if (!fresh) {
      Report(kDuplicateInstance,
             where,
             "block name " + Quote(blockName) + " is already taken by the block named at line " +
                 std::to_string(it->second) +
                 "; give each block its own INSTANCE name, as other blocks refer to it by name");
    }
  }
}

void VbdChecksImp::CheckParameters(const VbdBlock& block) {
  // Names are compared with their case, so C_A and c_a count as two parameters.
  std::map<std::string, unsigned, std::less<>> seen;
  for (const Property* p : block.GetPropSeqRef(VbdBlock::PARAMETER_NODE)) {
    const std::string_view name = View(p->GetName());
    const auto [it, fresh] = seen.emplace(name, p->GetLineNum());
    if (!fresh) {
      Report(kDuplicateParameter,
             *p,
             "parameter " + std::string(name) + " is given again in this block (first at line " +
                 std::to_string(it->second) + "); lookups by name see only the first; keep one");
    }
    for (const PsfComp* sub : p->GetPsfCompSeqRef())
      CheckNameCase(*sub, kSpecialParamSubs, std::size(kSpecialParamSubs), "sub-property");
  }
}

// Looks for repeated port names, then goes through each port's sub-properties. The name-case check
// comes first, and the value checks after it depend on the exact spelling, so a sub-property
// written as dir gets the case report and no judgement of its value.
void VbdChecksImp::CheckPorts(const VbdBlock& block) {
  std::map<std::string, unsigned, std::less<>> seen;
  for (const Property* port : block.GetPropSeqRef(VbdBlock::PORT_NODE)) {
    const std::string_view name = View(port->GetName());
    const auto [it, fresh] = seen.emplace(name, port->GetLineNum());
    if (!fresh) {
      Report(kDuplicatePort,
             *port,
             "port " + std::string(name) + " is declared again in this block (first at line " +
                 std::to_string(it->second) + "); rename one of them or remove it");
    }
    for (const PsfComp* sub : port->GetPsfCompSeqRef()) {
      CheckNameCase(*sub, kSpecialPortSubs, std::size(kSpecialPortSubs), "sub-property");
      const std::string_view subName = View(sub->GetName());
      const std::string value(View(sub->GetValueStr()));
      if (subName == "DIR") {
        // The value must match an entry exactly, so a lower-case "i" or an empty value is reported
        // too.
        bool known = false;
        for (const char* d : kDirections)
          known = known || value == d;
        if (!known) {
          Report(kUnknownDirection,
                 *sub,
                 "DIR = " + value + " of port " + std::string(name) +
                     " is none of I, O and IO; write I (into the FPGA), O (out of it) or IO "
                     "(both ways)");
        }
      } else if (StartsWith(subName, "CLOCK_FREQ_HZ")) {
        // Items are judged one at a time: "24000000, 24MHz" gives one finding, for the second.
        for (const std::string_view item : ListItems(value)) {
          if (IsPlainNumber(item))
            continue;
          // The number in the message comes from the list value's own item parser and is not
          // worked out here.
          const std::int64_t read = KelBase::ListIntVal::ParseItem(item);
          // ListItems drops empty items, so item[0] exists.
          const bool signed_ = item[0] == '+' || item[0] == '-';
          const bool digitFirst =
              IsDigit(item[0]) || (signed_ && item.size() > 1 && IsDigit(item[1]));
          const std::string hz = FrequencyInHz(item);
          std::string text = std::string(subName) + " item " + Quote(item) +
                             (digitFirst ? " is read as " + std::to_string(read)
                                         : " starts with no digit and is read as 0") +
                             "; write the frequency in Hz as a plain decimal number";
          // A signed item such as "-24MHz" gets no suggestion, since FrequencyInHz needs a digit
          // at the start.
          if (!hz.empty())
            text += " (" + hz + ")";
          Report(kNumberWithUnit, *sub, text);
        }
      } else if (StartsWith(subName, "RANGE") && value.find_first_of("()") != std::string::npos) {
        // The advice drops all parentheses and puts one pair back: the value "(1:2),(3:4)" becomes
        // "1:2,3:4" and is suggested as RANGE = (1:2,3:4).
        std::string plain = value;
        plain.erase(
            std::remove_if(plain.begin(), plain.end(), [](char c) { return c == '(' || c == ')'; }),
            plain.end());
        Report(kRangeParentheses,
               *sub,
               std::string(subName) + " of port " + std::string(name) + " keeps parentheses in " +
                   Quote(value) +
                   ": a port sub-value loses only its first ( and its last ), so the items "
                   "hold them; write one pair: " +
                   std::string(subName) + " = (" + plain + ")");
      }
    }
  }
}

void VbdChecksImp::CheckRejectedText(const Rejected& r, std::string_view text) {
  const std::string line = PrepareLine(text);
  const std::size_t end = line.find_first_of(" \t=");
  // The word is cut from a view of line, not from a temporary string, so it stays valid until the
  // function ends. If no blank, tab or = is found, end is npos and the whole line is the word.
  const std::string_view word = std::string_view(line).substr(0, end);
  if (word.empty())
    return;
  const char* keyword = KeywordFor(word);
  // A word that resembles no keyword is passed over, as there is nothing to suggest.
  if (!keyword)
    return;
  // "Port" differs from PORT in case alone and gets the extra hint; "PRT" gets just the question.
  const bool caseOnly = EqualsIgnoringCase(word, keyword);
  Report(kKeywordTypo,
         r.file,
         r.line,
         Quote(word) + " is not a keyword, so the line was ignored; did you mean " + keyword + "?" +
             (caseOnly ? " Keywords are upper case" : ""));
}

void VbdChecksImp::CheckGlued(const std::string& fileName, unsigned lineNo, std::string_view text) {
  // Where the reader takes the name from after each keyword: PARAMETER skips
  // one more character.
  struct Rule {
    std::string_view keyword;
    std::size_t nameAt;
    const char* what;
  };
  static const Rule kRules[] = {
      {"PARAMETER", 10, "parameter"}, {"ATTRIBUTE", 9, "attribute"}, {"PORT", 4, "port"}};
  const std::string line = PrepareLine(text);
  const std::string_view view(line);
  for (const Rule& r : kRules) {
    const std::size_t n = r.keyword.size();
    // The length test guards view[n]. A blank, tab or = after the keyword is no name character, so
    // a normally written statement is skipped here.
    if (!StartsWith(view, r.keyword) || view.size() <= n || !IsNameChar(view[n]))
      continue;
    const std::string_view word = view.substr(0, view.find_first_of(" \t="));
    // "PARAMETERC_X = 1" is cut at 10 and reported as parameter '_X', while "ATTRIBUTEX = 1" is
    // cut at 9 and reported as attribute 'X'. "PARAMETERS = 3" leaves nothing before the = and is
    // reported as having no name.
    std::string_view rest = view.substr(std::min(r.nameAt, view.size()));
    rest = TrimBlanks(rest.substr(0, rest.find('=')));
    Report(kKeywordGlued,
           fileName,
           lineNo,
           Quote(word) + " begins with the keyword " + std::string(r.keyword) +
               ", so the line is read as " + r.what +
               (rest.empty() ? std::string(" without a name") : " " + Quote(rest)) +
               "; write a blank between " + std::string(r.keyword) + " and the name");
    return;
  }
}

void VbdChecksImp::CheckLines() {
  // ScanFile steps through the rejected lines alongside the file and takes the last one as the
  // highest, so they must be in line order. The stable sort keeps entries of the same line in the
  // order they were noted.
  std::stable_sort(rejected.begin(), rejected.end(), [](const Rejected& a, const Rejected& b) {
    return a.file != b.file ? a.file < b.file : a.line < b.line;
  });
  std::vector<std::string> files;
  for (const Rejected& r : rejected) {
    // A statement whose text was handed over is checked at once. For the others the file is listed
    // a single time, however many of its lines are needed, so it is opened and read once.
    if (r.known)
      CheckRejectedText(r, r.text);
    else if (std::find(files.begin(), files.end(), r.file) == files.end())
      files.push_back(r.file);
  }
  // This check needs the whole file even when no statement was rejected, so it can bring the file
  // into the list on its own.
  const bool glued = enabled[kKeywordGlued] && !file.empty();
  const bool sysLines = enabled[kDroppedText] && !file.empty() && !sysAttributeLines.empty();
  if ((glued || sysLines) && std::find(files.begin(), files.end(), file) == files.end())
    files.push_back(file);
  // Rejected lines may belong to other files than the one the nodes came from. Those files are
  // read for their rejected lines alone, without the two wider checks.
  for (const std::string& f : files)
    ScanFile(f, glued && f == file, sysLines && f == file);
}

// One pass over a file: the rejected lines known only by number, with
// `sysLines` the lines of the system attributes, and with `glued` every
// other line. Without `glued` it stops after the last line it needs.
void VbdChecksImp::ScanFile(const std::string& fileName, bool glued, bool sysLines) {
  // These point into rejected, which must not grow while they are in use.
  std::vector<const Rejected*> lines;  // of this file, by line
  for (const Rejected& r : rejected) {
    if (r.file == fileName)
      lines.push_back(&r);
  }
  unsigned last = lines.empty() ? 0 : lines.back()->line;
  // back() is valid because CheckLines sets sysLines only for a non-empty list. It serves as the
  // highest line because the attributes are noted in file order.
  if (sysLines)
    last = std::max(last, sysAttributeLines.back());
  std::size_t nextSys = 0;
  StringBase reason;
  const std::unique_ptr<KelSys::Stream> stream = KelSys::Stream::Open(fileName.c_str(), reason);
  if (!stream)
    return;  // unreadable now: its lines stay unchecked
  std::size_t next = 0;
  StringBase text;
  // With glued set the loop runs to the end of the file. Otherwise it ends after line last, and a
  // last of 0 means that nothing is read.
  for (unsigned lineNo = 1; (glued || lineNo <= last) && !stream->geteof(); ++lineNo) {
    stream->readline(text);
    bool isRejected = false;
    // Handles several entries for one line and steps past any with a lower number, such as 0,
    // which would otherwise block those behind it. An entry with known text still marks the line
    // as rejected, though its text was checked earlier.
    for (; next < lines.size() && lines[next]->line <= lineNo; ++next) {
      if (lines[next]->line != lineNo)
        continue;
      isRejected = true;
      if (!lines[next]->known)
        CheckRejectedText(*lines[next], View(text));
    }
    // A rejected line is no statement; keyword-typo speaks for it.
    if (glued && !isRejected)
      CheckGlued(fileName, lineNo, View(text));
    bool isSys = false;
    // Moves past all entries up to this line, so a line noted twice is still checked once.
    for (; sysLines && nextSys < sysAttributeLines.size() && sysAttributeLines[nextSys] <= lineNo;
         ++nextSys)
      isSys = isSys || sysAttributeLines[nextSys] == lineNo;
    if (isSys)
      CheckDropped(fileName, lineNo, View(text));
  }
}

// A system attribute's value ends at its first comma (a description's at its
// closing quote), and the reader drops the rest without a word.
void VbdChecksImp::CheckDropped(const std::string& fileName,
                                unsigned lineNo,
                                std::string_view text) {
  static const std::string_view kQuotable[] = {"SHORT_DESC", "DESC", "LONG_DESC", "NOTE", "TEXT"};
  const std::string line = PrepareLine(text);
  std::string_view body(line);
  if (!StartsWith(body, "ATTRIBUTE"))
    return;
  // Removes the keyword ATTRIBUTE, which is 9 characters long, and leaves the name, the = and the
  // value.
  body.remove_prefix(9);
  const std::size_t eq = body.find('=');
  if (eq == std::string_view::npos)
    return;
  const std::string_view name = TrimBlanks(body.substr(0, eq));
  std::string_view rest = TrimBlanks(body.substr(eq + 1));
  const bool quotable =
      std::find(std::begin(kQuotable), std::end(kQuotable), name) != std::end(kQuotable);
  std::string_view kept;
  std::string_view dropped;
  const char* after = "the comma";
  std::string advice;
  // In DESC = 'a, b', extra the closing quote is found at index 5 of the value, so "a, b" is kept.
  // The rest is ", extra", and its leading comma is removed so that the message quotes just
  // 'extra'.
  if (quotable && !rest.empty() && rest.front() == '\'') {
    const std::size_t close = rest.find('\'', 1);
    if (close == std::string_view::npos)
      return;  // the reader reports the open quote
    kept = rest.substr(1, close - 1);
    after = "the closing quote";
    dropped = TrimBlanks(rest.substr(close + 1));
    if (!dropped.empty() && dropped.front() == ',')
      dropped = TrimBlanks(dropped.substr(1));
    advice = "put it inside the quotes";
  } else {
    // Without quotes the first comma ends the value: "one, two, three" keeps "one" and drops "two,
    // three".
    const std::size_t comma = rest.find(',');
    if (comma == std::string_view::npos)
      return;
    kept = TrimBlanks(rest.substr(0, comma));
    dropped = TrimBlanks(rest.substr(comma + 1));
    advice = quotable ? "put the whole value between single quotes"
                      : "write the value without a comma (only SHORT_DESC, DESC, LONG_DESC, "
                        "NOTE and TEXT may be quoted)";
  }
  // A comma at the very end drops nothing, so it is not reported.
  if (dropped.empty())
    return;
  Report(kDroppedText,
         fileName,
         lineNo,
         std::string(name) + " keeps only " + Quote(kept) + ": the text " + Quote(dropped) +
             " after " + after + " is dropped without a word; " + advice);
}

VbdChecks::VbdChecks() : m_imp(new VbdChecksImp) {}

VbdChecks::~VbdChecks() { delete m_imp; }

int VbdChecks::GetNumChecks() { return kNumChecks; }

// Null marks an index out of range. Valid ones run from 0 to GetNumChecks() - 1, in the order of
// kChecks.
const char* VbdChecks::GetCheckName(int index) {
  return index >= 0 && index < kNumChecks ? kChecks[index].name : nullptr;
}

const char* VbdChecks::GetCheckDescription(int index) {
  return index >= 0 && index < kNumChecks ? kChecks[index].description : nullptr;
}

// Compares the exact name, including its case, and returns -1 for null or an unknown one.
int VbdChecks::FindCheck(const char* name) {
  if (!name)
    return -1;
  for (int i = 0; i < kNumChecks; ++i) {
    if (std::string_view(name) == kChecks[i].name)
      return i;
  }
  return -1;
}

namespace {

// Sets `flags` for the check `name`, or for every check with "all".
bool SetFlag(bool* flags, const char* name, bool on) {
  // A null name must not reach string_view, so it falls through to FindCheck, which rejects it. An
  // unknown name returns false and leaves the flags as they were.
  if (name && std::string_view(name) == kAll) {
    std::fill(flags, flags + kNumChecks, on);
    return true;
  }
  const int i = VbdChecks::FindCheck(name);
  if (i < 0)
    return false;
  flags[i] = on;
  return true;
}

}  // namespace

// The keyword-typo and dropped-text switches are also read while lines are being noted. They have
// to be on before a file is read, since switching them on later does not bring back lines already
// passed over.
bool VbdChecks::Enable(const char* name, bool on) { return SetFlag(m_imp->enabled, name, on); }

// "all" is no check of its own, so asking for it here returns false even when everything is
// enabled.
bool VbdChecks::IsEnabled(const char* name) const {
  const int i = FindCheck(name);
  return i >= 0 && m_imp->enabled[i];
}

// Changes the severity alone; a disabled check stays silent even when it is set to error.
bool VbdChecks::SetError(const char* name, bool on) { return SetFlag(m_imp->error, name, on); }

bool VbdChecks::IsError(const char* name) const {
  const int i = FindCheck(name);
  return i >= 0 && m_imp->error[i];
}

// Null clears the name. It has to be set before Run or Finish and applies to one file, because
// Finish clears it.
void VbdChecks::SetBoardName(const char* name) { m_imp->boardName = name ? name : ""; }

void VbdChecks::SetBoard(const BdCore& core) { SetBoardName(core.GetName().c_str()); }

void VbdChecks::NoteReaderMessage(const KelSys::MsgRecord& msg) {
  // Without a line number the statement could not be found again in the file, so such messages are
  // passed over.
  if (msg.severity != MsgSeverity::Error || !msg.text || msg.line == 0)
    return;
  for (const char* text : kReaderSyntaxMessages) {
    if (std::string_view(msg.text) == text) {
      // The message holds no statement text, so null is passed and ScanFile reads the line from
      // the file later.
      NoteRejectedStatement(msg.file, msg.line, nullptr);
      return;
    }
  }
}

void VbdChecks::NoteRejectedStatement(const char* file, unsigned line, const char* text) {
  if (!m_imp->On(kKeywordTypo))
    return;
  // Null and empty text differ: null leaves known false, so the line is fetched from the file,
  // while an empty string counts as the known text.
  m_imp->rejected.push_back({file ? file : "", line, text ? text : "", text != nullptr});
}

void VbdChecks::CheckSysAttribute(const PsfComp& attr) {
  m_imp->NoteFile(attr);
  const std::string_view name = View(attr.GetName());
  const auto [it, fresh] = m_imp->sysAttributes.emplace(name, attr.GetLineNum());
  if (!fresh) {
    m_imp->Report(kDuplicateSystemAttribute,
                  attr,
                  "system attribute " + std::string(name) + " is given again (first at line " +
                      std::to_string(it->second) +
                      "); lookups by name see only the first; keep one");
  }
  // Repeats are kept as well, so each BOARD_NAME that differs from the board's name gets its own
  // finding.
  if (name == "BOARD_NAME")
    m_imp->boardNames.push_back({std::string(View(attr.GetValueStr())), attr.GetLineNum()});
  if (m_imp->On(kDroppedText) && attr.GetLineNum() > 0)
    m_imp->sysAttributeLines.push_back(attr.GetLineNum());
}

void VbdChecks::CheckBlock(const VbdBlock& block) {
  m_imp->NoteFile(block);
  m_imp->CheckAttributes(block);
  m_imp->CheckParameters(block);
  m_imp->CheckPorts(block);
}

// Call it once after the last node of a file. Only then is the set of block names complete enough
// to tell a dangling exclusion from a reference to a later block.
void VbdChecks::Finish() {
  VbdChecksImp& d = *m_imp;
  for (const VbdChecksImp::Reference& ref : d.excludes) {
    if (d.instances.find(ref.item) != d.instances.end())
      continue;
    d.Report(kDanglingExclude,
             d.file,
             ref.line,
             ref.attribute + " names " + Quote(ref.item) +
                 ", which is the INSTANCE of no block in this file; write the INSTANCE name of "
                 "a block of this board, or remove the item");
  }
  if (!d.boardName.empty()) {
    for (const VbdChecksImp::BoardName& b : d.boardNames) {
      if (b.value == d.boardName)
        continue;
      d.Report(kBoardNameMismatch,
               d.file,
               b.line,
               "BOARD_NAME is " + Quote(b.value) + " but the board's directory names it " +
                   Quote(d.boardName) + "; write BOARD_NAME = " + d.boardName +
                   ", or rename the board's directory and file");
    }
  }
  // The line checks still need the file name and the noted lines, so the clearing comes last.
  d.CheckLines();
  d.ForgetFile();
}

// Ends with Finish, so the caller does not call it again. Rejected statements noted beforehand, as
// ReadAndCheck does, are dealt with in the same run.
void VbdChecks::Run(const Vbd& doc) {
  for (const PsfComp* attr : doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
    CheckSysAttribute(*attr);
  for (const PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    // Entries of the block list that are not a VbdBlock are passed over.
    if (const auto* block = dynamic_cast<const VbdBlock*>(comp))
      CheckBlock(*block);
  }
  Finish();
}

namespace {

// Passes every message on unchanged and lets the checker note it.
struct Forward {
  KelSys::MsgHandler next;
  VbdChecks* checks;

  // The handler is a function pointer with a separate user pointer, so the object comes in as self
  // and is cast back.
  static void Receive(const KelSys::MsgRecord& msg, void* self) {
    auto* f = static_cast<Forward*>(self);
    f->checks->NoteReaderMessage(msg);
    f->next.fn(msg, f->next.user);
  }
};

}  // namespace

// Requires a document, since it is dereferenced for Run whatever Parse returns. The return value
// is that of Parse and says nothing about findings.
int VbdChecks::ReadAndCheck(const char* fileName, Vbd* doc) {
  Forward forward{KelSys::GetMsgHandler(), this};
  KelSys::SetMsgHandler({&Forward::Receive, &forward});
  const int result = ParseVbd::Parse(fileName, doc);
  // The old handler is put back before Run, so the checker's own messages go to it directly. It
  // also has to happen before the return, because forward lives on this stack frame.
  KelSys::SetMsgHandler(forward.next);
  Run(*doc);
  return result;
}

// Findings of successive files add up here until ClearFindings is called. The reference shows the
// live list, so later checks change what it holds.
const std::vector<VbdChecks::Finding>& VbdChecks::GetFindings() const { return m_imp->findings; }

void VbdChecks::ClearFindings() { m_imp->findings.clear(); }

}  // namespace KelBoard
