#include <KelSys/StringBase.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace KelSys {

StringBase::StringBase(const char* text) {
  if (text)
    m_buf.assign(text);
}

StringBase::StringBase(const char* text, std::size_t length) : m_buf(text, length) {}

StringBase::StringBase(std::string_view text) : m_buf(text) {}

StringBase::StringBase(const StringBase& other) : m_buf(other.View()) {}

StringBase::StringBase(StringBase&& other) noexcept
    : m_buf(std::move(other.m_buf)), m_off(other.m_off) {
  other.m_buf.clear();
  other.m_off = 0;
}

StringBase& StringBase::operator=(const char* text) {
  if (text)
    Assign(text, std::strlen(text));
  else
    Assign("", 0);
  return *this;
}

StringBase& StringBase::operator=(const StringBase& other) {
  if (this != &other)
    Assign(other.GetData(), other.GetLength());
  return *this;
}

StringBase& StringBase::operator=(StringBase&& other) noexcept {
  if (this != &other) {
    m_buf = std::move(other.m_buf);
    m_off = other.m_off;
    other.m_buf.clear();
    other.m_off = 0;
  }
  return *this;
}

StringBase& StringBase::operator+=(const char* text) {
  if (text)
    m_buf.append(text);
  return *this;
}

StringBase& StringBase::operator+=(const StringBase& other) {
  if (this == &other) {
    const std::string copy(other.View());
    m_buf.append(copy);
  } else {
    m_buf.append(other.GetData(), other.GetLength());
  }
  return *this;
}

StringBase& StringBase::operator+=(char c) {
  m_buf.push_back(c);
  return *this;
}

void StringBase::Assign(const char* text, std::size_t length) {
  m_off = 0;
  m_buf.assign(text, length);
}

const char* StringBase::c_str() const { return m_buf.c_str() + m_off; }

int StringBase::Compare(const char* text, int /*type*/) const {
  return View().compare(text ? std::string_view(text) : std::string_view());
}

int StringBase::Compare(const StringBase& other, int /*type*/) const {
  return View().compare(other.View());
}

namespace {

int CompareRange(std::string_view text, const RangeXL& range, std::string_view other) {
  const std::size_t len = text.size();
  if (range.start > len || range.length > len - range.start)
    return 1;
  return text.substr(range.start, range.length).compare(other);
}

}  // namespace

// By length, not through a C text: `other` may hold NUL bytes.
int StringBase::Compare(const RangeXL& range, const StringBase& other, int /*type*/) const {
  return CompareRange(View(), range, other.View());
}

int StringBase::Compare(const RangeXL& range, const char* other, int /*type*/) const {
  return CompareRange(View(), range, other ? std::string_view(other) : std::string_view());
}

void StringBase::Remove(const RangeXL& range) {
  const std::size_t len = GetLength();
  if (range.start >= len || range.length == 0)
    return;
  const std::size_t n = range.length < len - range.start ? range.length : len - range.start;
  if (range.start == 0) {
    m_off += n;
    Compact();
  } else {
    m_buf.erase(m_off + range.start, n);
  }
}

void StringBase::Remove(const RangeXX& range) {
  if (range.end > range.start)
    Remove(RangeXL{range.start, range.end - range.start});
}

void StringBase::Remove(std::size_t index) { Remove(RangeXL{index, 1}); }

void StringBase::Trim(const char* set, int kind) {
  if (!set)
    return;
  const std::string_view s = View();
  if (kind == 1 || kind == 2) {
    const std::size_t last = s.find_last_not_of(set);
    m_buf.resize(last == std::string_view::npos ? m_off : m_off + last + 1);
  }
  if (kind == 0 || kind == 2) {
    const std::size_t first = View().find_first_not_of(set);
    m_off += first == std::string_view::npos ? GetLength() : first;
    Compact();
  }
}

void StringBase::ReplaceChars(char from, char to) {
  char* p = m_buf.data() + m_off;
  char* const end = m_buf.data() + m_buf.size();
  while ((p = static_cast<char*>(std::memchr(p, from, static_cast<std::size_t>(end - p))))) {
    *p++ = to;
  }
}

std::size_t StringBase::GetIndexOfFirstChar(char c, std::size_t from) const {
  const std::size_t i = View().find(c, from);
  return i == std::string_view::npos ? npos : i;
}

std::size_t StringBase::GetIndexOfLastChar(char c, std::size_t from) const {
  const std::size_t i = View().rfind(c, from == 0 ? std::string_view::npos : from);
  return i == std::string_view::npos ? npos : i;
}

std::size_t StringBase::GetCount(char c, std::size_t from) const {
  std::size_t n = 0;
  const std::string_view s = View();
  for (std::size_t i = from; i < s.size(); ++i)
    n += s[i] == c;
  return n;
}

StringBase StringBase::doFormat(const char* format, ...) {
  StringBase out;
  if (!format)
    return out;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  if (n > 0) {
    out.m_buf.resize(static_cast<std::size_t>(n));
    std::vsnprintf(out.m_buf.data(), static_cast<std::size_t>(n) + 1, format, again);
  }
  va_end(again);
  return out;
}

// Drops the removed front once it outweighs the text, so front removal stays
// amortised O(1) and the buffer never holds more than twice the text.
void StringBase::Compact() {
  if (m_off == m_buf.size()) {
    m_buf.clear();
    m_off = 0;
  } else if (m_off > 64 && m_off > m_buf.size() / 2) {
    m_buf.erase(0, m_off);
    m_off = 0;
  }
}

StringBase operator+(const StringBase& a, const StringBase& b) {
  StringBase out(a);
  out += b;
  return out;
}

StringBase operator+(const StringBase& a, const char* b) {
  StringBase out(a);
  out += b;
  return out;
}

}  // namespace KelSys
