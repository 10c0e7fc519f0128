// Text with its length kept beside it, and the character ranges that cut it.
#ifndef KELSYS_STRINGBASE_H
#define KELSYS_STRINGBASE_H

#include <KelSys/KelSysExport.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace KelSys {

// A range given by its first index and its length.
struct RangeXL {
  std::size_t start = 0;
  std::size_t length = 0;
};

// A range given by its first index and the index just past its end.
struct RangeXX {
  std::size_t start = 0;
  std::size_t end = 0;
};

// A string of bytes. NUL bytes are ordinary characters: every operation goes
// by the kept length, never by a terminator.
//
// 24 bytes: up to 22 bytes are held inline, longer texts in one heap block
// (at most kMaxLength bytes, 4 GiB - 3, as the block's 32-bit size also
// counts the NUL; longer ones throw std::length_error, as the standard
// strings do past their limit). Removing from the front of a heap
// text only moves an offset, so cutting a long line word by word from its
// front stays linear.
class KELSYS_EXPORT StringBase {
public:
  // Returned by the index searches when the character is absent.
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  // The longest text a string holds.
  static constexpr std::size_t kMaxLength = 0xFFFFFFFDu;
  // The compare type: 1, the only one, is exact and case-sensitive.
  static constexpr int kExact = 1;
  // Where Trim removes characters.
  enum TrimKind : int { kTrimStart = 0, kTrimEnd = 1, kTrimBoth = 2 };

  StringBase() { SetInline(0); }
  StringBase(const char* text);  // null is the empty string
  StringBase(const char* text, std::size_t length);
  StringBase(std::string_view text);
  StringBase(const StringBase& other);
  StringBase(StringBase&& other) noexcept;
  ~StringBase() { Release(); }

  StringBase& operator=(const char* text);
  StringBase& operator=(const StringBase& other);
  StringBase& operator=(StringBase&& other) noexcept;
  StringBase& operator+=(const char* text);
  StringBase& operator+=(const StringBase& other);
  StringBase& operator+=(char c);

  // Assigns `length` bytes from `text`, reusing the buffer.
  void Assign(const char* text, std::size_t length);
  // Appends `length` bytes from `text`.
  void Append(const char* text, std::size_t length);
  // Makes room for a text of `length` bytes, so that assigning or appending up
  // to that length takes no new block; the text is kept. Never shrinks.
  void Reserve(std::size_t length);

  std::size_t GetLength() const { return IsInline() ? m_raw[kTag] : Get32(kLen); }
  bool IsEmpty() const { return GetLength() == 0; }
  // The bytes, NUL-terminated after GetLength(); valid until the next change.
  const char* GetData() const {
    return IsInline() ? reinterpret_cast<const char*>(m_raw) : HeapBase() + Get32(kOff);
  }
  // A NUL-terminated copy's text; valid until the next change. A NUL inside
  // the string ends the C text there.
  const char* c_str() const { return GetData(); }
  std::string_view View() const { return {GetData(), GetLength()}; }
  char operator[](std::size_t i) const { return GetData()[i]; }

  // 0 when equal. Type 1 (kExact), the only type, is exact and case-sensitive.
  int Compare(const char* text, int type = kExact) const;
  int Compare(const StringBase& other, int type = kExact) const;
  // Compares the characters in `range` with the whole of `other`; a string
  // too short for the range is unequal (non-zero).
  int Compare(const RangeXL& range, const StringBase& other, int type = kExact) const;
  int Compare(const RangeXL& range, const char* other, int type = kExact) const;

  // Removes the characters in the range, stopping at the end of the string.
  void Remove(const RangeXL& range);
  void Remove(const RangeXX& range);
  // Removes the one character at `index`; nothing when out of range.
  void Remove(std::size_t index);

  // Removes characters of `set` from the start (kind 0, kTrimStart), end (1,
  // kTrimEnd) or both (2, kTrimBoth).
  void Trim(const char* set, int kind);
  // Replaces every `from` by `to`.
  void ReplaceChars(char from, char to);

  // Index of the first or last `c`, or npos. The second argument is the
  // index to start from (first) or to search down from (last, 0 = end).
  std::size_t GetIndexOfFirstChar(char c, std::size_t from = 0) const;
  std::size_t GetIndexOfLastChar(char c, std::size_t from = 0) const;
  // Number of `c` from index `from` on.
  std::size_t GetCount(char c, std::size_t from = 0) const;

  // printf-style text.
  static StringBase doFormat(const char* format, ...)
#if defined(__GNUC__)
      __attribute__((format(printf, 1, 2)))
#endif
      ;

  friend bool operator<(const StringBase& a, const StringBase& b) { return a.View() < b.View(); }
  friend bool operator==(const StringBase& a, const StringBase& b) { return a.View() == b.View(); }
  friend bool operator!=(const StringBase& a, const StringBase& b) { return !(a == b); }

private:
  // Inline: text and NUL in m_raw[0..22], the length in m_raw[23].
  // Heap: block pointer in m_raw[0..7]; offset of the text, its length and
  // the block's size as 32-bit numbers at 8, 12 and 16; m_raw[23] = kHeapTag.
  static constexpr std::size_t kInlineMax = 22;
  static constexpr unsigned char kHeapTag = 0xFF;
  static constexpr int kOff = 8, kLen = 12, kCap = 16, kTag = 23;

  bool IsInline() const { return m_raw[kTag] != kHeapTag; }
  char* HeapBase() const {
    char* p;
    std::memcpy(&p, m_raw, sizeof p);
    return p;
  }
  std::uint32_t Get32(int at) const {
    std::uint32_t v;
    std::memcpy(&v, m_raw + at, sizeof v);
    return v;
  }
  void Set32(int at, std::size_t v) {
    const auto w = static_cast<std::uint32_t>(v);
    std::memcpy(m_raw + at, &w, sizeof w);
  }
  char* MutableData() { return const_cast<char*>(GetData()); }
  void SetInline(std::size_t length) {
    m_raw[length] = 0;
    m_raw[kTag] = static_cast<unsigned char>(length);
  }
  void SetLength(std::size_t length);  // shortens in place
  void RemoveFront(std::size_t n);
  // Frees the old block, if any, and holds `block` (`length` bytes of text in
  // `cap`) from now on.
  void TakeBlock(char* block, std::size_t length, std::size_t cap);
  void Release();

  alignas(8) unsigned char m_raw[24];
};

// A copy of `a` followed by `+=`.
KELSYS_EXPORT StringBase operator+(const StringBase& a, const StringBase& b);
KELSYS_EXPORT StringBase operator+(const StringBase& a, const char* b);

}  // namespace KelSys

#endif
