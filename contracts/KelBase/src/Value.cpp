#include <KelBase/Value.h>

#include <limits>

namespace KelBase {

namespace {

// Where the next separator at or after `from` is (npos if none). One
// separator, the common case of ":", is a plain character search.
// The default " \t," is compared character by character: find_first_of
// would search the set once for every character of the text.
std::size_t NextSeparator(std::string_view text, std::string_view seps, std::size_t from) {
  if (seps.size() == 1)
    return text.find(seps[0], from);
  if (seps.size() == 3) {
    const char a = seps[0], b = seps[1], c = seps[2];
    for (std::size_t i = from; i < text.size(); ++i) {
      const char ch = text[i];
      if (ch == a || ch == b || ch == c)
        return i;
    }
    return std::string_view::npos;
  }
  return text.find_first_of(seps, from);
}

// Calls `emit` for each non-empty item of `text` cut at `seps`, trimmed of
// blanks and tabs.
template <typename Emit> void SplitItems(std::string_view text, std::string_view seps, Emit emit) {
  std::size_t i = 0;
  while (i <= text.size()) {
    std::size_t j = NextSeparator(text, seps, i);
    if (j == std::string_view::npos)
      j = text.size();
    std::size_t b = i;
    std::size_t e = j;
    while (b < e && (text[b] == ' ' || text[b] == '\t'))
      ++b;
    while (e > b && (text[e - 1] == ' ' || text[e - 1] == '\t'))
      --e;
    if (b < e)
      emit(text.substr(b, e - b));
    i = j + 1;
  }
}

// Fills `items` with what SplitItems gives, allocating once and no more than
// it needs: empty items (a text of separators alone, or the blank after each
// comma of "a, b") take no room. Most lists are short: their items are found
// in one pass, kept on the stack; a longer one is counted first.
template <typename Items, typename Make>
void FillItems(Items& items, std::string_view text, std::string_view seps, Make make) {
  constexpr std::size_t kShort = 16;
  std::string_view found[kShort];
  std::size_t n = 0;
  SplitItems(text, seps, [&](std::string_view item) {
    if (n < kShort)
      found[n] = item;
    ++n;
  });
  items.reserve(n);
  if (n <= kShort) {
    for (std::size_t i = 0; i < n; ++i)
      items.push_back(make(found[i]));
    return;
  }
  SplitItems(text, seps, [&](std::string_view item) { items.push_back(make(item)); });
}

char JoinChar(const StringBase& seps) { return seps.IsEmpty() ? ' ' : seps[0]; }

}  // namespace

Value::~Value() = default;
StrVal::~StrVal() = default;

ListStrVal::ListStrVal(const char* text, const char* separators)
    : m_separators(separators ? separators : kListSeparators) {
  SetValue(text);
}

ListStrVal::~ListStrVal() = default;

ListStrVal::ListStrVal(std::string_view text, const char* separators)
    : m_separators(separators ? separators : kListSeparators) {
  SetItems(text);
}

void ListStrVal::SetValue(const char* text) {
  m_items.clear();
  if (text)
    SetItems(text);
}

void ListStrVal::SetItems(std::string_view text) {
  m_items.clear();
  FillItems(
      m_items, text, m_separators.View(), [](std::string_view item) { return StringBase(item); });
}

StringBase ListStrVal::GetValueStr() const {
  StringBase out;
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (i)
      out += JoinChar(m_separators);
    out += m_items[i];
  }
  return out;
}

ListIntVal::ListIntVal(const char* text, const char* separators)
    : m_separators(separators ? separators : kListSeparators) {
  SetValue(text);
}

ListIntVal::~ListIntVal() = default;

ListIntVal::ListIntVal(std::string_view text, const char* separators)
    : m_separators(separators ? separators : kListSeparators) {
  SetItems(text);
}

void ListIntVal::SetValue(const char* text) {
  m_items.clear();
  if (text)
    SetItems(text);
}

void ListIntVal::SetItems(std::string_view text) {
  m_items.clear();
  FillItems(m_items, text, m_separators.View(), ParseItem);
}

std::int64_t ListIntVal::ParseItem(std::string_view item) {
  std::size_t i = item.find_first_not_of(" \t");
  if (i == std::string_view::npos)
    return 0;
  bool negative = false;
  if (item[i] == '+' || item[i] == '-') {
    negative = item[i] == '-';
    ++i;
  }
  // Accumulate negatively so that the most negative value fits.
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  std::int64_t acc = 0;
  bool clamped = false;
  for (; i < item.size() && item[i] >= '0' && item[i] <= '9'; ++i) {
    const int d = item[i] - '0';
    if (acc < (kMin + d) / 10) {
      clamped = true;
      acc = kMin;
      continue;
    }
    acc = acc * 10 - d;
  }
  if (negative)
    return acc;
  if (clamped || acc == kMin)
    return std::numeric_limits<std::int64_t>::max();
  return -acc;
}

StringBase ListIntVal::GetValueStr() const {
  StringBase out;
  for (std::size_t i = 0; i < m_items.size(); ++i) {
    if (i)
      out += JoinChar(m_separators);
    out += std::to_string(m_items[i]).c_str();
  }
  return out;
}

ListBaseNodePtrVal::~ListBaseNodePtrVal() {
  for (BaseNode* n : m_nodes)
    delete n;
}

void ListBaseNodePtrVal::AddBaseNodePtr(BaseNode* node) {
  if (node)
    m_nodes.push_back(node);
}

}  // namespace KelBase
