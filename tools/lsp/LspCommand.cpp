/*
 * Runs the language server over the process's standard streams. RunLsp wraps the two descriptors
 * in a byte source and a byte sink and hands them to Serve, whose result it returns. The wrappers
 * only borrow their descriptors and do not close them.
 */
#include "LspCommand.h"

#include "Server.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace kelboard {

namespace {

class FdSource : public lsp::ByteSource {
public:
  explicit FdSource(int fd) : m_fd(fd) {}
  std::size_t Read(char* buffer, std::size_t size) override {
    for (;;) {
      const ssize_t n = ::read(m_fd, buffer, size);
      if (n >= 0)
        return static_cast<std::size_t>(n);
      // A read interrupted by a signal is tried again; other errors look like the end of the input
      // to the caller.
      if (errno != EINTR)
        return 0;
    }
  }
  bool Pending() override {
    pollfd p{m_fd, POLLIN, 0};
    // The zero timeout makes poll return at once.
    return ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN) != 0;
  }

private:
  int m_fd;
};

class FdSink : public lsp::ByteSink {
public:
  explicit FdSink(int fd) : m_fd(fd) {}
  bool Write(const char* data, std::size_t size) override {
    // write may accept only part of the bytes, so the loop goes on with the remainder.
    while (size > 0) {
      const ssize_t n = ::write(m_fd, data, size);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        return false;
      data += n;
      size -= static_cast<std::size_t>(n);
    }
    return true;
  }

private:
  int m_fd;
};

}  // namespace

int RunLsp() {
  // A client that goes away must end the server through a failed write, not
  // kill it.
  std::signal(SIGPIPE, SIG_IGN);
  FdSource in(STDIN_FILENO);
  FdSink out(STDOUT_FILENO);
  return lsp::Serve(in, out);
}

}  // namespace kelboard
