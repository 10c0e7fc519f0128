/*
 * Implements a string that keeps short texts inside the object and longer ones in a heap block
 * with an offset, a length and a capacity. Assign and Append choose between the two forms, and
 * each new block is installed through TakeBlock, which frees the old one. Removing from the front
 * of a heap text only advances the offset; later writes win that space back. Lengths are tracked
 * explicitly, so a text may hold NUL bytes, and a closing NUL is kept after heap texts.
 */
#include <KelSys/StringBase.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <stdexcept>

namespace KelSys {

namespace {

// The block's size (text and NUL) must fit its 32-bit field.
static_assert(StringBase::kMaxLength + 1 < 0xFFFFFFFFu, "the block size fits 32 bits");

void CheckLength(std::size_t length) {
  if (length > StringBase::kMaxLength)
    throw std::length_error("KelSys::StringBase: text longer than 4 GiB");
}

int CompareRange(std::string_view text, const RangeXL& range, std::string_view other) {
  const std::size_t len = text.size();
  // Subtracting instead of adding start and length avoids wraparound. A range that runs past the
  // end counts as unequal: in a text of 5, {3, 3} returns 1, while {3, 2} is compared.
  if (range.start > len || range.length > len - range.start)
    return 1;
  return text.substr(range.start, range.length).compare(other);
}

}  // namespace

StringBase::StringBase(const char* text) {
  // Assign asks which form the object is in, so the raw bytes must be valid before it runs.
  SetInline(0);
  if (text)
    Assign(text, std::strlen(text));
}

StringBase::StringBase(const char* text, std::size_t length) {
  SetInline(0);
  Assign(text, length);
}

StringBase::StringBase(std::string_view text) {
  SetInline(0);
  Assign(text.data(), text.size());
}

StringBase::StringBase(const StringBase& other) {
  SetInline(0);
  Assign(other.GetData(), other.GetLength());
}

StringBase::StringBase(StringBase&& other) noexcept {
  // Either form can be moved as plain bytes, since nothing in it points back into the object.
  // Emptying `other` leaves this object the sole owner of a block.
  std::memcpy(m_raw, other.m_raw, sizeof m_raw);
  other.SetInline(0);
}

// Frees from the start of the block, not of the text, which may lie further in. The raw bytes
// still hold the old pointer afterwards, so the caller must overwrite them.
void StringBase::Release() {
  if (!IsInline())
    ::operator delete(HeapBase());
}

StringBase& StringBase::operator=(const char* text) {
  Assign(text ? text : "", text ? std::strlen(text) : 0);
  return *this;
}

StringBase& StringBase::operator=(const StringBase& other) {
  if (this != &other)
    Assign(other.GetData(), other.GetLength());
  return *this;
}

StringBase& StringBase::operator=(StringBase&& other) noexcept {
  if (this != &other) {
    Release();
    std::memcpy(m_raw, other.m_raw, sizeof m_raw);
    other.SetInline(0);
  }
  return *this;
}

StringBase& StringBase::operator+=(const char* text) {
  if (text)
    Append(text, std::strlen(text));
  return *this;
}

StringBase& StringBase::operator+=(const StringBase& other) {
  Append(other.GetData(), other.GetLength());
  return *this;
}

StringBase& StringBase::operator+=(char c) {
  Append(&c, 1);
  return *this;
}

void StringBase::Assign(const char* text, std::size_t length) {
  CheckLength(length);
  if (length == 0)
    text = "";  // an empty view may carry a null pointer
  // Strictly less, to leave a byte for the NUL: a capacity of 32 takes 31 characters. The memmove
  // allows `text` to be part of this same block.
  if (!IsInline() && length < Get32(kCap)) {
    // Reuse the block: a line buffer keeps its size from line to line.
    char* base = HeapBase();
    std::memmove(base, text, length);
    base[length] = 0;
    Set32(kOff, 0);
    Set32(kLen, length);
    return;
  }
  if (length <= kInlineMax && IsInline()) {
    // No block to free: one move, which `text` inside m_raw survives.
    std::memmove(m_raw, text, length);
    SetInline(length);
    return;
  }
  if (length <= kInlineMax) {
    char tmp[kInlineMax];
    std::memcpy(tmp, text, length);  // `text` may lie in the block freed below
    Release();
    std::memcpy(m_raw, tmp, length);
    SetInline(length);
    return;
  }
  // A text that outgrew its block before (a line buffer) grows geometrically;
  // a first block is exact, as most texts are assigned once.
  std::size_t cap = length + 1;
  // With an old capacity of 40, a text of 45 gets 80 bytes, while one of 100 gets just 101.
  if (!IsInline() && cap < 2 * std::size_t(Get32(kCap)))
    cap = std::min<std::size_t>(2 * std::size_t(Get32(kCap)), kMaxLength + 1);
  char* block = static_cast<char*>(::operator new(cap));
  // Copied before TakeBlock frees the old block, where `text` may lie.
  std::memcpy(block, text, length);
  TakeBlock(block, length, cap);
}

void StringBase::Append(const char* text, std::size_t length) {
  if (length == 0)
    return;
  const std::size_t old = GetLength();
  CheckLength(old + length);
  const std::size_t total = old + length;
  if (IsInline() && total <= kInlineMax) {
    std::memmove(m_raw + old, text, length);
    SetInline(total);
    return;
  }
  if (!IsInline()) {
    char* base = HeapBase();
    const std::size_t off = Get32(kOff);
    const std::size_t cap = Get32(kCap);
    // The space behind the text is tried first, counting the offset and the NUL.
    if (off + total < cap) {
      std::memmove(base + off + old, text, length);
      base[off + total] = 0;
      Set32(kLen, total);
      return;
    }
    const char* data = base + off;
    const bool aliased = text >= data && text < data + old;
    // Slides the text back over space freed at the front. With capacity 32, offset 20 and 8
    // characters, adding 6 would end at 34, yet the 14 fit from 0. An aliased `text` would be
    // shifted by the slide before it is read, so that case takes a new block.
    if (total < cap && !aliased) {
      std::memmove(base, data, old);
      std::memcpy(base + old, text, length);
      base[total] = 0;
      Set32(kOff, 0);
      Set32(kLen, total);
      return;
    }
  }
  // A new block, at least twice the old size, so repeated appends stay linear.
  std::size_t cap = IsInline() ? 2 * (kInlineMax + 1) : 2 * std::size_t(Get32(kCap));
  if (cap < total + 1)
    cap = total + 1;
  // CheckLength has already limited `total`, so the capped size still holds the text and its NUL.
  if (cap > kMaxLength + 1)
    cap = kMaxLength + 1;
  char* block = static_cast<char*>(::operator new(cap));
  std::memcpy(block, GetData(), old);
  std::memcpy(block + old, text, length);  // before the old block is freed
  TakeBlock(block, total, cap);
}

// `length` is the whole text's length, not the extra room. Space before the offset doesn't count:
// capacity 32 at offset 4 leaves room for 27. The new block is exact, without doubling.
void StringBase::Reserve(std::size_t length) {
  CheckLength(length);
  const std::size_t room =
      IsInline() ? kInlineMax : std::size_t(Get32(kCap)) - 1 - std::size_t(Get32(kOff));
  if (length <= room)
    return;
  const std::size_t old = GetLength();
  char* block = static_cast<char*>(::operator new(length + 1));
  std::memcpy(block, GetData(), old);
  TakeBlock(block, old, length + 1);
}

// Takes ownership of `block`, which must already hold the text and have `cap` greater than
// `length`. Release has to come before the raw bytes are overwritten, as it finds the old block
// through them.
void StringBase::TakeBlock(char* block, std::size_t length, std::size_t cap) {
  block[length] = 0;
  Release();
  std::memcpy(m_raw, &block, sizeof block);
  Set32(kOff, 0);
  Set32(kLen, length);
  Set32(kCap, cap);
  m_raw[kTag] = kHeapTag;
}

// Does not check for room, so callers use it to shorten. A heap text stays in its block however
// short it gets.
void StringBase::SetLength(std::size_t length) {
  if (IsInline()) {
    SetInline(length);
  } else {
    HeapBase()[Get32(kOff) + length] = 0;
    Set32(kLen, length);
  }
}

void StringBase::RemoveFront(std::size_t n) {
  const std::size_t len = GetLength();
  if (IsInline()) {
    std::memmove(m_raw, m_raw + n, len - n);
    SetInline(len - n);
  } else {
    // The offset must move before SetLength, which places the NUL relative to it. Removing 3 of 10
    // characters at offset 0 gives offset 3 and length 7, so the NUL stays at 10. An emptied text
    // returns to offset 0 and regains the whole block.
    Set32(kOff, len == n ? 0 : Get32(kOff) + n);
    SetLength(len - n);
  }
}

int StringBase::Compare(const char* text, int /*type*/) const {
  return View().compare(text ? std::string_view(text) : std::string_view());
}

int StringBase::Compare(const StringBase& other, int /*type*/) const {
  return View().compare(other.View());
}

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
  // Clamps to the end of the text: {7, 5} in a text of 10 removes 3.
  const std::size_t n = range.length < len - range.start ? range.length : len - range.start;
  if (range.start == 0) {
    RemoveFront(n);
    return;
  }
  char* data = MutableData();
  std::memmove(data + range.start, data + range.start + n, len - range.start - n);
  SetLength(len - n);
}

void StringBase::Remove(const RangeXX& range) {
  // `end` is exclusive, so {2, 5} removes 3 characters. An empty or reversed range is ignored,
  // which keeps the subtraction from wrapping.
  if (range.end > range.start)
    Remove(RangeXL{range.start, range.end - range.start});
}

void StringBase::Remove(std::size_t index) { Remove(RangeXL{index, 1}); }

void StringBase::Trim(const char* set, int kind) {
  if (!set)
    return;
  // The sets are a few characters: a plain loop over them, where
  // find_first_not_of calls memchr on the set for every character.
  const std::string_view chars(set);
  const auto inSet = [chars](char c) {
    for (const char s : chars) {
      if (s == c)
        return true;
    }
    return false;
  };
  // Trimming the end first means an inline text has fewer bytes to shift at the front. "  ab "
  // trimmed of spaces drops to 4 characters, then loses 2 in front.
  if (kind == kTrimEnd || kind == kTrimBoth) {
    const char* data = GetData();
    std::size_t end = GetLength();
    while (end > 0 && inSet(data[end - 1]))
      --end;
    if (end != GetLength())
      SetLength(end);
  }
  if (kind == kTrimStart || kind == kTrimBoth) {
    const char* data = GetData();
    const std::size_t len = GetLength();
    std::size_t first = 0;
    while (first < len && inSet(data[first]))
      ++first;
    if (first)
      RemoveFront(first);
  }
}

void StringBase::ReplaceChars(char from, char to) {
  char* p = MutableData();
  char* const end = p + GetLength();
  // Stepping past each replaced character ends the loop even when `from` equals `to`.
  while ((p = static_cast<char*>(std::memchr(p, from, static_cast<std::size_t>(end - p)))))
    *p++ = to;
}

// The result counts from the start of the text, not from `from`.
std::size_t StringBase::GetIndexOfFirstChar(char c, std::size_t from) const {
  const std::size_t len = GetLength();
  if (from >= len)
    return npos;
  const char* data = GetData();
  const void* hit = std::memchr(data + from, c, len - from);
  return hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - data) : npos;
}

std::size_t StringBase::GetIndexOfLastChar(char c, std::size_t from) const {
  // `from` is the last index looked at, except that 0 means the whole text: for '/' in "a/b/c", 2
  // finds index 1 and 0 finds index 3.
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

// Measures, then writes, with a second argument list because the first pass consumes one. A null
// format or a formatting error gives an empty text.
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
    std::string text(static_cast<std::size_t>(n), '\0');
    std::vsnprintf(text.data(), text.size() + 1, format, again);
    out.Assign(text.data(), text.size());
  }
  va_end(again);
  return out;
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
