#include <KelSys/File.h>

#include <KelSys/Msg.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace KelSys {

namespace {

constexpr std::size_t kBufSize = 1 << 18;
// The limit is the buffer's size times a power of four.
constexpr bool GrowsToTheLimit(std::size_t room) {
  return room == Stream::kMaxLineLength ||
         (room < Stream::kMaxLineLength && GrowsToTheLimit(4 * room));
}
static_assert(GrowsToTheLimit(kBufSize), "line room grows by four times up to the limit");

// The class's data members are part of the interface, so what a stream keeps
// beyond them lives in the same block as its buffer, behind the buffer.
struct Tail {
  std::string path;    // as given to Open, for messages
  unsigned lines = 0;  // lines returned so far
  int errors = 0;      // errors reported
  bool readFailed = false;
  // A stream over text in memory (no descriptor) reads from here.
  const char* text = nullptr;
  std::size_t textLeft = 0;
};
static_assert(kBufSize % alignof(Tail) == 0, "the tail must be aligned behind the buffer");

Tail& TailOf(const std::unique_ptr<char[]>& buf) {
  return *std::launder(reinterpret_cast<Tail*>(buf.get() + kBufSize));
}

// One counted error at the line being read: the line after those returned.
void Report(Tail& tail, const std::string& text) {
  ++tail.errors;
  DispatchMsg({MsgSeverity::Error, "", "Stream", tail.path.c_str(), tail.lines + 1, text.c_str()});
}

}  // namespace

Stream::Stream(int fd) : m_fd(fd), m_buf(new char[kBufSize + sizeof(Tail)]) {
  new (m_buf.get() + kBufSize) Tail();
}

Stream::~Stream() {
  TailOf(m_buf).~Tail();
  if (m_fd >= 0)
    ::close(m_fd);
}

std::unique_ptr<Stream> Stream::Open(const char* path, StringBase& reason) {
  if (!path || !*path) {
    reason = "no file name given";
    return nullptr;
  }
  // Without O_NONBLOCK, opening a FIFO waits for a writer, maybe forever. The
  // type is then tested on the descriptor: a name swapped after any earlier
  // test cannot slip something else in.
  const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) {
    reason = std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    reason = S_ISDIR(st.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    ::close(fd);
    return nullptr;
  }
  const int flags = ::fcntl(fd, F_GETFL);
  if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
    reason = std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  std::unique_ptr<Stream> stream(new Stream(fd));
  TailOf(stream->m_buf).path = path;
  return stream;
}

std::unique_ptr<Stream> Stream::OpenText(const char* text, std::size_t length, const char* name) {
  std::unique_ptr<Stream> stream(new Stream(-1));
  Tail& tail = TailOf(stream->m_buf);
  tail.path = name ? name : "";
  tail.text = length ? text : nullptr;
  tail.textLeft = text ? length : 0;
  return stream;
}

// Up to `room` bytes of the file (or the text) into `to`, as read() counts.
static ssize_t ReadSome(int fd, Tail& tail, char* to, std::size_t room) {
  if (fd >= 0)
    return ::read(fd, to, room);
  const std::size_t n = std::min(room, tail.textLeft);
  if (n)
    std::memcpy(to, tail.text, n);
  tail.text += n;
  tail.textLeft -= n;
  return static_cast<ssize_t>(n);
}

// Moves what is left to the front and reads more; false when nothing was added.
bool Stream::Fill() {
  if (m_eof)
    return false;
  if (m_pos > 0) {
    std::memmove(m_buf.get(), m_buf.get() + m_pos, m_end - m_pos);
    m_end -= m_pos;
    m_pos = 0;
  }
  for (;;) {
    const ssize_t n = ReadSome(m_fd, TailOf(m_buf), m_buf.get() + m_end, kBufSize - m_end);
    if (n < 0 && errno == EINTR)
      continue;
    if (n < 0) {
      const int err = errno;
      m_eof = true;
      TailOf(m_buf).readFailed = true;
      Report(TailOf(m_buf), std::string("cannot read file: ") + std::strerror(err));
      return false;
    }
    if (n == 0) {
      m_eof = true;
      return false;
    }
    m_end += static_cast<std::size_t>(n);
    if (m_first) {
      m_first = false;
      if (m_end >= 3 && std::memcmp(m_buf.get(), "\xEF\xBB\xBF", 3) == 0)
        m_pos = 3;
    }
    return true;
  }
}

bool Stream::geteof() {
  while (m_pos == m_end) {
    if (!Fill())
      return true;
  }
  return false;
}

bool Stream::readline(StringBase& line) {
  if (geteof()) {
    line.Assign("", 0);
    return false;
  }
  Tail& tail = TailOf(m_buf);
  const int errorsBefore = tail.errors;
  std::size_t kept = 0;      // bytes of the line so far
  std::size_t reserved = 0;  // room made in `line` for them
  bool tooLong = false;
  for (;;) {
    const char* start = m_buf.get() + m_pos;
    const std::size_t avail = m_end - m_pos;
    const void* nl = std::memchr(start, '\n', avail);
    const std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
    if (!tooLong && take > kMaxLineLength - kept) {
      // Tested before the text is kept: a line never holds more than the limit.
      tooLong = true;
      Report(tail, "line too long");
      line = StringBase();  // gives the block back
    }
    if (!tooLong && !kept) {
      line.Assign(start, take);
    } else if (!tooLong) {
      // Room grows by four times from the buffer's size up to the limit,
      // itself one of those sizes: a line at the limit takes one block of
      // the limit's size, not the twice that a growth of a slightly smaller
      // block would take. Four, not two: each new block is fresh memory the
      // line is copied into, and what of it is never touched costs nothing.
      if (kept + take > reserved) {
        reserved = reserved ? reserved : kBufSize;
        while (reserved < kept + take)
          reserved *= 4;
        reserved = std::min(reserved, kMaxLineLength);
        line.Reserve(reserved);
      }
      line.Append(start, take);
    }
    kept += take;
    if (nl) {
      m_pos += take + 1;
      break;
    }
    m_pos = m_end;
    if (!Fill())
      break;  // last line without a line end, or a read error
  }
  if (tail.errors != errorsBefore && !tooLong) {
    line.Assign("", 0);  // cut short by a read error: not a line of the file
    return false;
  }
  ++tail.lines;
  const std::size_t len = line.GetLength();
  if (len && line[len - 1] == '\r')
    line.Remove(len - 1);
  return true;
}

int Stream::GetErrorCount() const { return TailOf(m_buf).errors; }

bool Stream::GetReadFailed() const { return TailOf(m_buf).readFailed; }

bool File::isdir(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

bool File::isfile(const char* path) {
  struct stat st;
  return path && ::stat(path, &st) == 0 && S_ISREG(st.st_mode);
}

StringBase File::getcwd() {
  char* cwd = ::getcwd(nullptr, 0);
  StringBase out(cwd);
  std::free(cwd);
  return out;
}

int File::close(Stream*& stream) {
  delete stream;
  stream = nullptr;
  return 0;
}

const char* GetEnv(const char* name) { return name ? std::getenv(name) : nullptr; }

}  // namespace KelSys
