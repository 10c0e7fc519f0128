// Files and line streams.
#ifndef KELSYS_FILE_H
#define KELSYS_FILE_H

#include <KelSys/KelSysExport.h>
#include <KelSys/StringBase.h>

#include <cstddef>
#include <memory>

namespace KelSys {

// A line reader over one open file. Lines end in "\n" or "\r\n"; the line end
// is not part of the line. A UTF-8 byte order mark at the start is dropped.
//
// The stream reports its own faults through the message handler (KelSys::
// SetMsgHandler), as errors from the source "Stream" naming the file given to
// Open and the line they happened on, and counts them (GetErrorCount):
// - "line too long": a line longer than kMaxLineLength bytes. The line is not
//   kept (it reads as empty) and reading goes on with the next line.
// - "cannot read file: <reason>": a read of the file failed (an interrupted
//   read is retried). The line being read is dropped and the file ends there.
class KELSYS_EXPORT Stream {
public:
  // The longest line a stream keeps, line end excluded: 256 MiB. A longer one
  // is let go once it passes the limit, so a sparse or endless file takes no
  // more memory than that.
  static constexpr std::size_t kMaxLineLength = std::size_t(256) << 20;

  ~Stream();
  Stream(const Stream&) = delete;
  Stream& operator=(const Stream&) = delete;

  // Opens `path` for reading. Returns null and writes the reason (the C
  // library's text) into `reason` when it is missing, a directory, not a
  // regular file ("not a regular file": a FIFO, a device, a socket), or
  // unreadable. Opening never waits, also for a FIFO that has no writer, and
  // what is tested is what was opened, even if the name was swapped for
  // something else in between.
  static std::unique_ptr<Stream> Open(const char* path, StringBase& reason);
  // A stream over `length` bytes of `text`, which must stay as they are while
  // the stream reads them; `name` is the file its messages name. It reads
  // exactly as a file of those bytes would (line ends, byte order mark,
  // line limit).
  static std::unique_ptr<Stream> OpenText(const char* text, std::size_t length, const char* name);

  // True when no further line can be read (tested before every read).
  bool geteof();
  // Reads the next line into `line`; false at end of file or on a read error.
  bool readline(StringBase& line);
  // The number of errors the stream has reported (see above).
  int GetErrorCount() const;
  // True once a read of the file failed: what was read is not all of it.
  bool GetReadFailed() const;

private:
  Stream(int fd);
  bool Fill();

  int m_fd;
  bool m_eof = false;
  bool m_first = true;
  std::size_t m_pos = 0;
  std::size_t m_end = 0;
  std::unique_ptr<char[]> m_buf;
};

class KELSYS_EXPORT File {
public:
  // Whether the path names a directory (a link to one counts).
  static bool isdir(const char* path);
  static bool isdir(const StringBase& path) { return isdir(path.c_str()); }
  // Whether the path names a regular file (a link to one counts).
  static bool isfile(const char* path);
  static bool isfile(const StringBase& path) { return isfile(path.c_str()); }
  // The working directory ("" if it cannot be read).
  static StringBase getcwd();
  // Closes and deletes the stream; `stream` is null afterwards. Returns 0.
  static int close(Stream*& stream);
};

// The variable's text, or null when unset.
KELSYS_EXPORT const char* GetEnv(const char* name);

}  // namespace KelSys

#endif
