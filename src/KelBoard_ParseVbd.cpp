#include <KelBoard/ParseVbd.h>

#include <KelBase/BaseParser.h>
#include <KelBase/NodeUtil.h>
#include <KelBase/Value.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>

#include <algorithm>

namespace KelBoard {

using KelBase::BaseParser;
using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::Property;
using KelBase::PropertyUtil;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelSys::RangeXX;
using KelSys::StringBase;

using KelBase::RANGE1;
using KelBase::RANGE13;
using KelBase::RANGE14;
using KelBase::RANGE3;
using KelBase::RANGE4;
using KelBase::RANGE5;
using KelBase::RANGE6;
using KelBase::RANGE8;
using KelBase::RANGE9;
using KelBase::SPACESET;

Vbd* ParseVbd::s_vbd = nullptr;
VbdBlock* ParseVbd::s_cur_per = nullptr;
unsigned char ParseVbd::s_in_component = 0;

namespace {

constexpr const char* kBlanksTabs = " \t";

// Room made ahead for the sub-properties that the commas of a line may
// start. Blank pieces start none, so a line of commas must not reserve for
// each: beyond this the list grows as it is filled.
constexpr std::size_t kSubsReservedAtMost = 64;

std::size_t SubsToReserve(const StringBase& line, std::size_t from) {
  return std::min(line.GetCount(',', from) + 1, kSubsReservedAtMost);
}

// Port sub-properties that accept only listed values: name, then the values.
// clang-format off
const char* const s_allowed_values_table[] = {
    "INTERRUPT_PRIORITY", "LOW:MEDIUM:HIGH",
    "SENSITIVITY",        "LEVEL_HIGH:LEVEL_LOW:EDGE_RISING:EDGE_FALLING",
    "SIGIS",              "INTERRUPT",
    "INITIALVAL",         "GND:VCC",
};
// clang-format on

// Filled on the first port sub-property of the process; the lists are
// released when the library is unloaded.
struct AllowedValues {
  KelBase::AllowedValuesMap map;
  bool filled = false;
  ~AllowedValues() { PropertyUtil::ReleaseAllowedValuesMap(map); }
};
AllowedValues s_allowed_values;

bool check_allowed_value(const StringBase& name, const char* value) {
  if (!s_allowed_values.filled) {
    PropertyUtil::InitAllowedValuesMap(s_allowed_values_table, 4, s_allowed_values.map);
    s_allowed_values.filled = true;
  }
  return PropertyUtil::CheckValueMatch(s_allowed_values.map, name, value) != 0;
}

bool IsHighSpeedIoType(const StringBase& ioType) {
  static const char* const kHigh[] = {
      "VRD_EMC_V1", "VRD_DDR_V1", "VRD_SDRAM_V1", "VRD_ETHERNET_V1", "VRD_GIGABIT_ETHERNET_V1"};
  for (const char* t : kHigh) {
    if (ioType.Compare(t, 1) == 0)
      return true;
  }
  return false;
}

// A list of lists: the whole text, then one list per ","-separated piece,
// each piece split at ":". `makePiece` builds one piece's list.
template <typename MakePiece>
ListBaseNodePtrVal*
MakeListOfLists(StringBase& text, const StringBase& context, MakePiece makePiece) {
  auto* list = new ListBaseNodePtrVal();
  list->SetValue(text.c_str());
  list->ReserveBaseNodePtrs(text.GetCount(',', 0) + 1);
  while (!text.IsEmpty()) {
    const StringBase piece = BaseParser::GetWordTillChar(text, ',', context);
    list->AddBaseNodePtr(makePiece(piece.c_str()));
  }
  return list;
}

}  // namespace

int ParseVbd::Parse(const char* fileName, Vbd* doc) {
  KelSys::Stream* stream = nullptr;
  const int init = BaseParser::InitData(fileName, stream, doc);
  if (init != 0)
    return init;

  s_vbd = doc;
  s_in_component = 0;
  doc->SetFileName(fileName);

  StringBase line;
  while (!stream->geteof()) {
    ++BaseParser::s_lineno;
    stream->readline(line);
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
    line.Trim(kBlanksTabs, 2);
    if (line.IsEmpty())
      continue;
    if (line.Compare(RANGE1, "#", 1) == 0)
      continue;

    if (line.Compare(RANGE5, "BEGIN", 1) == 0) {
      if (s_in_component) {
        BaseParser::PARSEERR(
            "Using BEGIN when previous component has not END. Use END for the previous "
            "instance. Assuming you want to start a new instance");
        s_vbd->AddPsfComp(Vbd::BLOCK_NODE, s_cur_per);
        s_cur_per = nullptr;
      }
      s_in_component = 1;
      line.Remove(RANGE6);
      line.Trim(SPACESET, 0);
      parse_block_name(line);
    } else if (line.Compare(RANGE3, "END", 1) == 0) {
      line.Remove(RANGE3);
      if (!s_in_component) {
        BaseParser::PARSEERR("Using END without BEGINNING a component. Line ignored");
        continue;
      }
      s_in_component = 0;
      add_speed_attribute(s_cur_per);
      s_vbd->AddPsfComp(Vbd::BLOCK_NODE, s_cur_per);
      line.Trim(SPACESET, 0);
      if (!line.IsEmpty())
        BaseParser::PARSEERR("Any thing after keyword END on the same line is ignored");
    } else if (s_in_component) {
      parse_block_property(line);
    } else {
      parse_sys_property(line);
    }
  }
  KelSys::File::close(stream);

  // A truncated file must not read as clean or lose its last block: keep the
  // block as the BEGIN recovery does, and say so.
  if (s_in_component) {
    BaseParser::PARSEERR(
        StringBase::doFormat("END missing before end of file. Component begun at line %u is kept",
                             s_cur_per->GetLineNum()));
    s_vbd->AddPsfComp(Vbd::BLOCK_NODE, s_cur_per);
    s_in_component = 0;
  }

  doc->SetErrorCode(BaseParser::s_numerr);
  return BaseParser::s_numerr;
}

void ParseVbd::parse_block_name(StringBase& text) {
  text.Trim(SPACESET, 1);
  s_cur_per = new VbdBlock();
  BaseParser::SetFileInfo(s_cur_per);
  auto* type = new BdParam("BLOCKTYPE");
  BaseParser::SetFileInfo(type);
  if (text.Compare("IO_INTERFACE", 1) != 0 && text.Compare("IO_ADAPTER", 1) != 0 &&
      text.Compare("FPGA", 1) != 0) {
    BaseParser::PARSEERR(
        "Unknown blocktype. BEGIN must be followed with IO_INTERFACE, IO_ADAPTER, or FPGA");
  }
  type->SetKelValuePtr(new StrVal(text));
  s_cur_per->AddProperty(VbdBlock::ATTRIBUTE_NODE, type);
}

void ParseVbd::parse_block_property(StringBase& line) {
  if (line.Compare(RANGE9, "PARAMETER", 1) == 0) {
    parse_block_param(line, RangeXX{10, line.GetLength()});
  } else if (line.Compare(RANGE9, "ATTRIBUTE", 1) == 0) {
    line.Remove(RANGE9);
    line.Trim(SPACESET, 0);
    parse_block_attribute(line);
  } else if (line.Compare(RANGE4, "PORT", 1) == 0) {
    parse_block_pin(line, RangeXX{4, line.GetLength()});
  } else {
    BaseParser::PARSEERR("Syntax error. Expecting PARAMETER, ATTRIBUTE or PORT");
  }
}

void ParseVbd::add_speed_attribute(VbdBlock* block) {
  if (block->GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE")
          .Compare("IO_INTERFACE", 1) != 0)
    return;
  if (block->GetPropertyByName(VbdBlock::ATTRIBUTE_NODE, "HIGH_SPEED"))
    return;
  const StringBase ioType = block->GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "IOTYPE");
  auto* speed = new Property("SPEED");
  speed->SetKelValuePtr(new StrVal(IsHighSpeedIoType(ioType) ? "HIGH" : "LOW"));
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, speed);
}

void ParseVbd::parse_sys_property(StringBase& line) {
  if (line.Compare(RANGE9, "ATTRIBUTE", 1) != 0) {
    BaseParser::PARSEERR("Syntax error. Expecting ATTRIBUTE");
    return;
  }
  line.Remove(RANGE9);
  line.Trim(SPACESET, 0);

  static const StringBase kContext("Error parsing system attribute in VBD file\n");
  const StringBase name = BaseParser::GetWordTillChar(line, '=', kContext);
  const bool quoted = name.Compare("SHORT_DESC", 1) == 0 || name.Compare("DESC", 1) == 0 ||
                      name.Compare("LONG_DESC", 1) == 0 || name.Compare("NOTE", 1) == 0 ||
                      name.Compare("TEXT", 1) == 0;
  const StringBase value = quoted ? BaseParser::GetWordSurroundedByChar(line, '\'', ',', kContext)
                                  : BaseParser::GetWordTillChar(line, ',', kContext);
  if (name.IsEmpty()) {
    BaseParser::PARSEERR("ATTRIBUTE name is not specified");
    return;
  }
  if (value.IsEmpty())
    BaseParser::PARSEERR("ATTRIBUTE value is not specified");

  auto* attr = new BdParam(name.c_str());
  BaseParser::SetFileInfo(attr);
  attr->SetKelValuePtr(new StrVal(value));
  s_vbd->AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, attr);
}

void ParseVbd::parse_block_param(StringBase& line, RangeXX range) {
  RangeXX rest{0, line.GetLength()};
  StringBase name;
  StringBase value;
  if (!BaseParser::GetNameValue(true, line, range, "PARAMETER", rest, name, value, ','))
    return;

  // Only RANGE pieces need the context; made when the first one is met.
  StringBase context;
  if (value.IsEmpty())
    BaseParser::PARSEERR("PARAMETER value is not specified");

  auto* param = new BdParam(name.c_str());
  BaseParser::SetFileInfo(param);
  param->SetKelValuePtr(new StrVal(value));
  if (rest.start < line.GetLength())
    param->ReservePsfComps(SubsToReserve(line, rest.start));

  do {
    StringBase subName;
    StringBase subValue;
    if (!BaseParser::GetNameValue(false, line, rest, "PARAMETER", rest, subName, subValue, ','))
      continue;
    auto* sub = new PsfComp(subName.c_str());
    BaseParser::SetFileInfo(sub);
    KelBase::Value* subVal = nullptr;
    if (subName.Compare("RANGE", 1) == 0) {
      subValue.ReplaceChars('(', ' ');
      subValue.ReplaceChars(')', ' ');
      subValue.Trim(kBlanksTabs, 2);
      if (context.IsEmpty())
        context = StringBase("while parsing parameter") + name;
      subVal = MakeListOfLists(
          subValue, context, [](const char* piece) { return new ListStrVal(piece, ":"); });
    } else {
      subVal = new StrVal(subValue);
    }
    if (subName.Compare("MEMORY_TYPE", 1) == 0 && subValue.Compare("FLASH", 1) != 0 &&
        subValue.Compare("ZBT", 1) != 0) {
      BaseParser::PARSEERR("MEMORY_TYPE can be either FLASH or ZBT");
    }
    sub->SetKelValuePtr(subVal);
    param->AddPsfComp(sub);
  } while (rest.start < line.GetLength());

  BaseParser::SetFileInfo(param);
  s_cur_per->AddProperty(VbdBlock::PARAMETER_NODE, param);
}

void ParseVbd::parse_block_attribute(StringBase& text) {
  static const StringBase kContext("while parsing ATTRIBUTE");
  const StringBase name = BaseParser::GetWordTillChar(text, '=', kContext);
  const bool isAlert = name.Compare("ALERT", 1) == 0;
  const StringBase value = isAlert ? BaseParser::GetWordSurroundedByChar(text, '\'', ',', kContext)
                                   : BaseParser::GetWordTillChar(text, ',', kContext);
  if (name.IsEmpty()) {
    BaseParser::PARSEERR("ATTRIBUTE name is not specified");
    return;
  }
  if (value.IsEmpty())
    BaseParser::PARSEERR("ATTRIBUTE value is not specified");

  auto* attr = new Property(name.c_str());
  BaseParser::SetFileInfo(attr);
  if (name.Compare(RANGE8, "INSTANCE", 1) == 0) {
    attr->SetKelValuePtr(new StrVal(value));
    s_cur_per->SetName(value.c_str());
  } else if (name.Compare(RANGE13, "EXCLUDE_IO_IF", 1) == 0) {
    attr->SetKelValuePtr(new ListStrVal(value.c_str()));
  } else {
    attr->SetKelValuePtr(new StrVal(value));
  }

  if (isAlert && !text.IsEmpty()) {
    BaseParser::PARSEWARN(
        "There is text after comma (',') which will be ignored. If ALERT string contains comma, "
        "it must be specified within single quotes (')");
  }

  RangeXX range{0, text.GetLength()};
  do {
    StringBase subName;
    StringBase subValue;
    if (!BaseParser::GetNameValue(false, text, range, "ATTRIBUTE", range, subName, subValue, ','))
      continue;
    subValue.ReplaceChars('(', ' ');
    subValue.ReplaceChars(')', ' ');
    subValue.Trim(kBlanksTabs, 2);
    auto* sub = new PsfComp(subName.c_str());
    BaseParser::SetFileInfo(sub);
    sub->SetKelValuePtr(new StrVal(subValue));
    attr->AddPsfComp(sub);
  } while (range.start < text.GetLength());

  BaseParser::SetFileInfo(attr);
  s_cur_per->AddProperty(VbdBlock::ATTRIBUTE_NODE, attr);
}

void ParseVbd::parse_block_pin(StringBase& line, RangeXX range) {
  static const StringBase kContext("while parsing HDL Signal");
  line.Trim(kBlanksTabs, 2);
  RangeXX rest{0, line.GetLength()};
  StringBase name;
  StringBase connector;
  if (!BaseParser::GetNameValue(true, line, range, "PORT", rest, name, connector, ','))
    return;
  if (connector.IsEmpty())
    BaseParser::PARSEERR("PORT connector value is not specified");

  auto* pin = new BdPin(name.c_str(), connector.c_str());
  BaseParser::SetFileInfo(pin);
  // Every "," left may start a sub-property: one allocation for most ports.
  if (rest.start < line.GetLength())
    pin->ReservePsfComps(SubsToReserve(line, rest.start));
  s_cur_per->AddProperty(VbdBlock::PORT_NODE, pin);

  do {
    StringBase subName;
    StringBase subValue;
    if (!BaseParser::GetNameValue(
            false, line, rest, "PORT sub-property", rest, subName, subValue, ','))
      continue;
    const std::size_t close = subValue.GetIndexOfLastChar(')', 0);
    if (close != StringBase::npos)
      subValue.Remove(close);
    const std::size_t open = subValue.GetIndexOfFirstChar('(', 0);
    if (open != StringBase::npos)
      subValue.Remove(open);

    auto* sub = new PsfComp(subName.c_str());
    BaseParser::SetFileInfo(sub);
    KelBase::Value* subVal = nullptr;
    if (subName.Compare(RANGE14, "UCF_NET_STRING", 1) == 0) {
      subVal = new ListStrVal(subValue.c_str());
    } else if (subName.Compare(RANGE5, "RANGE", 1) == 0) {
      subVal = MakeListOfLists(
          subValue, kContext, [](const char* piece) { return new ListStrVal(piece, ":"); });
    } else if (subName.Compare(RANGE13, "CLOCK_FREQ_HZ", 1) == 0) {
      subVal = MakeListOfLists(
          subValue, kContext, [](const char* piece) { return new ListIntVal(piece, ":"); });
    } else {
      if (subName.Compare(RANGE5, "IO_IS", 1) == 0 && subValue.GetCount('<', 0) > 0)
        BaseParser::PARSEERR("You must use [] brackets instead of <> brackets");
      subVal = new StrVal(subValue);
    }
    // The list kinds have used the sub-value up; none of them is restricted.
    if (!check_allowed_value(subName, subValue.c_str()))
      BaseParser::PARSEERR(StringBase("Unknown ") + subName + "value " + subValue);
    sub->SetKelValuePtr(subVal);
    pin->AddPsfComp(sub);
  } while (rest.start < line.GetLength());
}

}  // namespace KelBoard
