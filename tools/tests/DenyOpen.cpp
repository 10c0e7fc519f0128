// Preloaded into kelboard by the tests: opening a file whose last path
// component is $KELBOARD_TEST_DENY_OPEN fails with EACCES, for root too, while
// stat() still sees the file. That is a board file found on disk that cannot
// be read, which mode 000 gives only to a user without privileges.
// The wrappers of a fortified build would clash with the definitions here.
#undef _FORTIFY_SOURCE
#ifndef _GNU_SOURCE
#define _GNU_SOURCE
#endif
#include <dlfcn.h>
#include <fcntl.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool Denied(const char* path) {
  const char* name = std::getenv("KELBOARD_TEST_DENY_OPEN");
  if (!path || !name || !*name)
    return false;
  const char* slash = std::strrchr(path, '/');
  return std::strcmp(slash ? slash + 1 : path, name) == 0;
}

template <typename Fn> Fn Next(const char* symbol) {
  return reinterpret_cast<Fn>(::dlsym(RTLD_NEXT, symbol));
}

// The mode argument is there only when a file may be created.
mode_t ModeOf(int flags, va_list args) {
  return (flags & (O_CREAT | O_TMPFILE)) ? static_cast<mode_t>(va_arg(args, int)) : 0;
}

using OpenFn = int (*)(const char*, int, ...);
using OpenAtFn = int (*)(int, const char*, int, ...);
using FopenFn = FILE* (*)(const char*, const char*);

int Open(const char* symbol, const char* path, int flags, mode_t mode) {
  if (Denied(path)) {
    errno = EACCES;
    return -1;
  }
  return Next<OpenFn>(symbol)(path, flags, mode);
}

int OpenAt(const char* symbol, int dir, const char* path, int flags, mode_t mode) {
  if (Denied(path)) {
    errno = EACCES;
    return -1;
  }
  return Next<OpenAtFn>(symbol)(dir, path, flags, mode);
}

FILE* Fopen(const char* symbol, const char* path, const char* how) {
  if (Denied(path)) {
    errno = EACCES;
    return nullptr;
  }
  return Next<FopenFn>(symbol)(path, how);
}

}  // namespace

extern "C" {

int open(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Open("open", path, flags, mode);
}

int open64(const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return Open("open64", path, flags, mode);
}

int openat(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("openat", dir, path, flags, mode);
}

int openat64(int dir, const char* path, int flags, ...) {
  va_list args;
  va_start(args, flags);
  const mode_t mode = ModeOf(flags, args);
  va_end(args);
  return OpenAt("openat64", dir, path, flags, mode);
}

// What _FORTIFY_SOURCE builds call.
int __open_2(const char* path, int flags) { return Open("open", path, flags, 0); }
int __open64_2(const char* path, int flags) { return Open("open64", path, flags, 0); }
int __openat_2(int dir, const char* path, int flags) {
  return OpenAt("openat", dir, path, flags, 0);
}
int __openat64_2(int dir, const char* path, int flags) {
  return OpenAt("openat64", dir, path, flags, 0);
}

FILE* fopen(const char* path, const char* how) { return Fopen("fopen", path, how); }
FILE* fopen64(const char* path, const char* how) { return Fopen("fopen64", path, how); }

}  // extern "C"
