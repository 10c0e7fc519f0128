// What the board file reader makes of names and keywords: the reader, the
// writer and the formatter all ask here, so that they never disagree.
#ifndef KELBOARD_SRC_VBDRULES_H
#define KELBOARD_SRC_VBDRULES_H

#include <cstddef>
#include <iterator>
#include <string_view>

namespace KelBoard {
namespace VbdRules {

// The white space the reader trims from the ends of names and values.
inline bool IsWhiteSpace(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

inline bool IsBlankOrTab(char c) { return c == ' ' || c == '\t'; }

// `text` without the characters at its ends for which `Is` holds.
template <bool (*Is)(char)> std::string_view TrimWhere(std::string_view text) {
  std::size_t b = 0;
  std::size_t e = text.size();
  while (b < e && Is(text[b]))
    ++b;
  while (e > b && Is(text[e - 1]))
    --e;
  return text.substr(b, e - b);
}

inline bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

inline bool IsBlockType(std::string_view type) {
  return type == "IO_INTERFACE" || type == "IO_ADAPTER" || type == "FPGA";
}

// System attributes whose value may stand between single quotes.
inline bool IsDescriptionName(std::string_view name) {
  return name == "SHORT_DESC" || name == "DESC" || name == "LONG_DESC" || name == "NOTE" ||
         name == "TEXT";
}

// Interface types whose block gets SPEED = HIGH.
inline bool IsHighSpeedIoType(std::string_view ioType) {
  return ioType == "VRD_EMC_V1" || ioType == "VRD_DDR_V1" || ioType == "VRD_SDRAM_V1" ||
         ioType == "VRD_ETHERNET_V1" || ioType == "VRD_GIGABIT_ETHERNET_V1";
}

inline bool IsMemoryType(std::string_view value) { return value == "FLASH" || value == "ZBT"; }

// Port sub-properties that accept only listed values: name, then the values.
// clang-format off
inline constexpr const char* kAllowedValuesTable[] = {
    "INTERRUPT_PRIORITY", "LOW:MEDIUM:HIGH",
    "SENSITIVITY",        "LEVEL_HIGH:LEVEL_LOW:EDGE_RISING:EDGE_FALLING",
    "SIGIS",              "INTERRUPT",
    "INITIALVAL",         "GND:VCC",
};
// clang-format on
inline constexpr int kAllowedValuesPairs = static_cast<int>(std::size(kAllowedValuesTable) / 2);

// Whether a port sub-property `name` may hold `value`: true for a name that is
// not restricted.
inline bool IsAllowedPortValue(std::string_view name, std::string_view value) {
  for (std::size_t i = 0; i < std::size(kAllowedValuesTable) / 2; ++i) {
    if (name != kAllowedValuesTable[2 * i])
      continue;
    std::string_view list = kAllowedValuesTable[2 * i + 1];
    for (;;) {
      const std::size_t colon = list.find(':');
      if (list.substr(0, colon) == value)
        return true;
      if (colon == std::string_view::npos)
        return false;
      list.remove_prefix(colon + 1);
    }
  }
  return true;
}

// How a port sub-property's value is read, by the front of its name; the
// tests run in this order.
enum class PortValueKind { NetList, StrRanges, IntRanges, BusName, Plain };

inline PortValueKind PortSubKind(std::string_view name) {
  if (StartsWith(name, "UCF_NET_STRING"))
    return PortValueKind::NetList;
  if (StartsWith(name, "RANGE"))
    return PortValueKind::StrRanges;
  if (StartsWith(name, "CLOCK_FREQ_HZ"))
    return PortValueKind::IntRanges;
  if (StartsWith(name, "IO_IS"))
    return PortValueKind::BusName;
  return PortValueKind::Plain;
}

// Block attributes: INSTANCE names the block, EXCLUDE_IO_IF holds a list
// (both by the front of the name); ALERT (the whole name) may be quoted.
inline bool IsInstanceName(std::string_view name) { return StartsWith(name, "INSTANCE"); }
inline bool IsExcludeName(std::string_view name) { return StartsWith(name, "EXCLUDE_IO_IF"); }

}  // namespace VbdRules
}  // namespace KelBoard

#endif
