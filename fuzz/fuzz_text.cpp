// The base library's text readers, straight from memory. The first three
// bytes choose the start position, the separator and the quote character; the
// rest is the text, NUL bytes included.
//
// The word readers are checked against a plain std::string that is cut the
// same way, so the front removals of StringBase are checked too; the pair
// reader must move forward on every call and return trimmed names and values;
// the list values must hold only trimmed, non-empty items.
#include "FuzzSupport.h"

#include <KelBase/BaseParser.h>
#include <KelBase/Value.h>
#include <KelSys/Msg.h>
#include <KelSys/StringBase.h>

#include <cerrno>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

namespace {

using KelBase::BaseParser;
using KelFuzz::Check;
using KelSys::RangeXX;
using KelSys::StringBase;

constexpr std::string_view kBlanks = " \t\r\n\f\v";

void Swallow(const KelSys::MsgRecord&, void*) {}

bool Trimmed(std::string_view s, std::string_view blanks = kBlanks) {
  return s.empty() || (blanks.find(s.front()) == std::string_view::npos &&
                       blanks.find(s.back()) == std::string_view::npos);
}

std::string Trim(std::string_view s) {
  const std::size_t b = s.find_first_not_of(kBlanks);
  if (b == std::string_view::npos)
    return {};
  return std::string(s.substr(b, s.find_last_not_of(kBlanks) - b + 1));
}

void PairLoop(const std::string& text, std::size_t start, char sep) {
  const StringBase line(text);
  const std::size_t len = text.size();
  RangeXX from{start, len};
  RangeXX rest{0, len};
  bool first = true;
  std::size_t calls = 0;
  do {
    StringBase name;
    StringBase value;
    const int before = BaseParser::s_numerr;
    const bool ok =
        BaseParser::GetNameValue(first, line, from, "PARAMETER", rest, name, value, sep);
    const int cost = BaseParser::s_numerr - before;
    Check(cost >= 0 && cost <= 2, "one pair cost more than two errors");
    Check(rest.end == len && rest.start <= len, "rest outside the line");
    if (from.start < len)
      Check(rest.start > from.start, "GetNameValue did not move forward");
    if (ok) {
      Check(!name.IsEmpty() && Trimmed(name.View()) && Trimmed(value.View()),
            "name or value not trimmed, or empty name");
      Check(name.View().find('=') == std::string_view::npos, "name holds '='");
    }
    first = false;
    from = rest;
    Check(++calls <= len + 2, "pair loop does not end");
  } while (rest.start < len);
}

// Whether to compare whole texts on this pass: on passes 1, 2, 4, 8, ...,
// so that the checks stay O(n log n) over a loop of n passes.
bool FullCheck(std::size_t pass) { return (pass & (pass - 1)) == 0; }

void WordLoop(const std::string& text, char c) {
  StringBase s(text);
  const std::string_view model(text);
  std::size_t at = 0;  // the model's rest starts here
  std::size_t pass = 0;
  const StringBase context("while fuzzing");
  while (!s.IsEmpty()) {
    const StringBase word = BaseParser::GetWordTillChar(s, c, context);
    const std::size_t found = model.find(c, at);
    const std::size_t end = found == std::string_view::npos ? model.size() : found;
    Check(std::string(word.View()) == Trim(model.substr(at, end - at)), "GetWordTillChar word");
    at = found == std::string_view::npos ? model.size() : found + 1;
    Check(s.GetLength() == model.size() - at, "GetWordTillChar left a rest of another length");
    if (FullCheck(++pass) || s.IsEmpty())
      Check(s.View() == model.substr(at), "GetWordTillChar left another rest");
  }
}

void QuotedLoop(const std::string& text, char quote, char sep) {
  StringBase s(text);
  std::size_t pass = 0;
  const StringBase context("while fuzzing");
  while (!s.IsEmpty()) {
    const std::size_t before = s.GetLength();
    const int errors = BaseParser::s_numerr;
    const StringBase value = BaseParser::GetWordSurroundedByChar(s, quote, sep, context);
    Check(s.GetLength() < before, "GetWordSurroundedByChar did not shorten the text");
    Check(BaseParser::s_numerr - errors <= 1, "one value cost more than one error");
    Check(value.GetLength() <= before, "value longer than the text it came from");
    // Only the front is ever cut.
    if (FullCheck(++pass))
      Check(std::string_view(text).substr(text.size() - s.GetLength()) == s.View(),
            "rest is not a suffix of the text");
  }
}

// One C text (no NUL inside) as the list values read it.
void Lists(const std::string& text, const char* seps) {
  const KelBase::ListStrVal strs(text.c_str(), seps);
  const std::string_view sepView(seps);
  for (const StringBase& item : strs.GetItems()) {
    Check(!item.IsEmpty() && Trimmed(item.View(), " \t"), "ListStrVal item empty or untrimmed");
    Check(item.View().find_first_of(sepView) == std::string_view::npos,
          "ListStrVal item holds a separator");
  }
  const KelBase::ListIntVal ints(text.c_str(), seps);
  Check(ints.GetItems().size() == strs.GetItems().size(), "list kinds cut differently");
  for (std::size_t i = 0; i < strs.GetItems().size(); ++i) {
    // Items that strtoll would start reading after white space of its own are
    // not comparable: the list reads those as 0.
    const std::string item(strs.GetItems()[i].View());
    if (kBlanks.find(item[0]) != std::string_view::npos)
      continue;
    errno = 0;
    const long long expected = std::strtoll(item.c_str(), nullptr, 10);
    Check(ints.GetItems()[i] == expected, "ListIntVal item differs from strtoll", item);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 3)
    return 0;
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&Swallow, nullptr});
  const std::string text(reinterpret_cast<const char*>(data) + 3, size - 3);
  const std::size_t start = data[0] % (text.size() + 2);
  const char sep = static_cast<char>(data[1]);
  const char quote = static_cast<char>(data[2]);

  PairLoop(text, start, sep);
  PairLoop(text, 0, ',');
  WordLoop(text, sep);
  WordLoop(text, ',');
  QuotedLoop(text, quote, sep);
  QuotedLoop(text, '\'', ',');
  const std::string until(BaseParser::GetLineUntilChar(StringBase(text), '#').View());
  Check(until == text.substr(0, text.find('#')), "GetLineUntilChar");

  // The list values take C texts: each NUL-free piece on its own.
  const char seps[] = {sep ? sep : ':', quote ? quote : ' ', '\0'};
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = text.find('\0', i);
    if (j == std::string::npos)
      j = text.size();
    const std::string piece = text.substr(i, j - i);
    Lists(piece, seps);
    Lists(piece, KelBase::kListSeparators);
    i = j + 1;
  }
  KelSys::SetMsgHandler(previous);
  return 0;
}
