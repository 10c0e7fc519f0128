#include <KelSys/File.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace KelSys {

namespace {
constexpr std::size_t kBufSize = 1 << 18;
}

Stream::Stream(int fd) : m_fd(fd), m_buf(new char[kBufSize]) {}

Stream::~Stream() {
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
  return std::unique_ptr<Stream>(new Stream(fd));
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
    const ssize_t n = ::read(m_fd, m_buf.get() + m_end, kBufSize - m_end);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0) {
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
  bool assigned = false;
  for (;;) {
    const char* start = m_buf.get() + m_pos;
    const std::size_t avail = m_end - m_pos;
    const void* nl = std::memchr(start, '\n', avail);
    const std::size_t take =
        nl ? static_cast<std::size_t>(static_cast<const char*>(nl) - start) : avail;
    if (assigned) {
      line.Append(start, take);
    } else {
      line.Assign(start, take);
      assigned = true;
    }
    if (nl) {
      m_pos += take + 1;
      break;
    }
    m_pos = m_end;
    if (!Fill())
      break;  // last line without a line end
  }
  const std::size_t len = line.GetLength();
  if (len && line[len - 1] == '\r')
    line.Remove(len - 1);
  return true;
}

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
