// JSON written as it is made, so a large document never sits in memory, laid
// out as nlohmann's dump lays it out: indented by two, or on one line.
#ifndef KELBOARD_JSONWRITER_H
#define KELBOARD_JSONWRITER_H

#include "Tool.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace kelboard {

// Which layout --json uses: indented on a terminal, one line elsewhere,
// unless --pretty or --compact said otherwise.
enum class JsonLayout { Auto, Pretty, Compact };
void SetJsonLayout(JsonLayout layout);
bool JsonPretty();

class JsonWriter {
public:
  // Writes through PrintJsonText, or into `sink` when one is given.
  explicit JsonWriter(std::FILE* sink = nullptr);
  ~JsonWriter();
  JsonWriter(const JsonWriter&) = delete;
  JsonWriter& operator=(const JsonWriter&) = delete;

  void BeginObject();
  void EndObject();
  void BeginArray();
  void EndArray();
  // `key` is one of the tool's own: plain ASCII, written as it is.
  void Key(std::string_view key);
  void String(std::string_view text);
  void Int(std::int64_t n);
  void Null();
  void Bool(bool b);
  // A small value made with nlohmann, in the same layout.
  void Value(const Json& value);
  // Writes as if `depth` levels were open, for a part of a document that
  // is spliced into it later.
  void Nest(std::size_t depth) { m_counts.assign(depth, 0); }
  // Copies what another writer wrote to `from` (`elements` values of the
  // open array) into this one; false when it cannot be read back.
  bool Splice(std::FILE* from, std::size_t elements);
  // Writes what is buffered; the document ends with a line end at the last
  // EndObject or EndArray of the top level.
  void Flush();

private:
  // Every value but the one after its key is separated from the one before.
  void BeforeValue() {
    if (m_afterKey)
      m_afterKey = false;
    else
      Separate();
  }
  void Separate();
  void NewLine();
  void MaybeFlush() {
    if (m_len >= (1u << 20))
      Flush();
  }
  // The output gathers in m_buf's first m_len bytes; appending is a copy,
  // growing is rare.
  char* Room(std::size_t n) {
    if (m_buf.size() - m_len < n)
      m_buf.resize(std::max(2 * m_buf.size(), m_len + n));
    return &m_buf[m_len];
  }
  void Put(char c) {
    *Room(1) = c;
    ++m_len;
  }
  void Put(std::string_view s) {
    std::memcpy(Room(s.size()), s.data(), s.size());
    m_len += s.size();
  }
  // `text` as a JSON string; bytes that are not UTF-8 become U+FFFD.
  void PutString(std::string_view text);

  std::FILE* m_sink;
  bool m_pretty;
  bool m_afterKey = false;
  std::vector<std::size_t> m_counts;  // elements so far, per open level
  std::string m_buf;
  std::size_t m_len = 0;
};

}  // namespace kelboard

#endif
