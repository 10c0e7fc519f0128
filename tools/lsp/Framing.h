// The base protocol's framing: header lines ended by "\r\n", an empty line,
// then exactly Content-Length bytes of JSON.
#ifndef KELBOARD_LSP_FRAMING_H
#define KELBOARD_LSP_FRAMING_H

#include <cstddef>
#include <string>

namespace kelboard::lsp {

// Where the bytes come from: Read fills up to `size` bytes and returns how
// many, 0 at the end of the input.
class ByteSource {
public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t size) = 0;
  // Whether bytes are waiting that a Read would return without blocking.
  virtual bool Pending() { return false; }
};

class ByteSink {
public:
  virtual ~ByteSink() = default;
  // False when the bytes could not be written (the client went away).
  virtual bool Write(const char* data, std::size_t size) = 0;
};

class MessageReader {
public:
  enum class Status {
    Message,    // `body` holds one message's content
    BadHeader,  // a header block without a usable Content-Length; skipped
    End,        // the input ended (inside a message, too)
  };

  explicit MessageReader(ByteSource& source) : m_source(source) {}

  Status Next(std::string& body);
  // Whether another message may be read without waiting for the client.
  bool Pending() const;

private:
  bool Fill();
  // Takes the next header line (without its line end) when one is complete.
  bool TakeLine(std::string& line);

  ByteSource& m_source;
  std::string m_buffer;
  std::size_t m_pos = 0;
  bool m_end = false;
};

// `body` framed with its Content-Length header.
std::string Frame(const std::string& body);

}  // namespace kelboard::lsp

#endif
