// Preloaded (LD_PRELOAD) by the tests to make read() misbehave on one file,
// named by KEL_SHIM_FILE; every other descriptor reads as usual.
// KEL_SHIM_FAIL_AFTER=N: a read at or past byte N fails with EIO, and a read
// across byte N stops there. KEL_SHIM_EINTR set: every other read of the file
// is interrupted (EINTR) before it reads anything.
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

ReadFn RealRead() {
  static ReadFn real = [] {
    ReadFn fn = nullptr;
    void* sym = ::dlsym(RTLD_NEXT, "read");
    std::memcpy(&fn, &sym, sizeof fn);
    return fn;
  }();
  return real;
}

bool IsTheFile(int fd) {
  const char* name = std::getenv("KEL_SHIM_FILE");
  struct stat want {};
  struct stat got {};
  return name && ::stat(name, &want) == 0 && ::fstat(fd, &got) == 0 && want.st_dev == got.st_dev &&
         want.st_ino == got.st_ino;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buf, size_t count) {
  if (!IsTheFile(fd))
    return RealRead()(fd, buf, count);
  static bool interrupted = false;
  if (std::getenv("KEL_SHIM_EINTR")) {
    interrupted = !interrupted;
    if (interrupted) {
      errno = EINTR;
      return -1;
    }
  }
  if (const char* after = std::getenv("KEL_SHIM_FAIL_AFTER")) {
    const off_t limit = static_cast<off_t>(std::strtoll(after, nullptr, 10));
    const off_t at = ::lseek(fd, 0, SEEK_CUR);
    if (at >= limit) {
      errno = EIO;
      return -1;
    }
    if (static_cast<off_t>(count) > limit - at)
      count = static_cast<size_t>(limit - at);
  }
  return RealRead()(fd, buf, count);
}
