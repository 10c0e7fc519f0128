// Shared by the fuzz targets: a directory of the process's own, and a check
// that stops the run with a message when an invariant breaks.
#ifndef KELBOARD_FUZZ_FUZZSUPPORT_H
#define KELBOARD_FUZZ_FUZZSUPPORT_H

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace KelFuzz {

// Aborts with `what` when `ok` is false, so libFuzzer keeps the input.
inline void Check(bool ok, const char* what, const std::string& detail = std::string()) {
  if (ok)
    return;
  std::fprintf(
      stderr, "invariant broken: %s%s%s\n", what, detail.empty() ? "" : ": ", detail.c_str());
  std::abort();
}

// Gives back every permission below `dir` (inputs may take some away), then
// removes what lies below it; `dir` itself stays.
inline void EmptyDir(const std::filesystem::path& dir) {
  namespace fs = std::filesystem;
  std::error_code ec;
  fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ec);
  for (auto it =
           fs::recursive_directory_iterator(dir, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  for (auto it = fs::directory_iterator(dir, ec); !ec && it != fs::directory_iterator();
       it.increment(ec))
    fs::remove_all(it->path(), ec);
}

// A fresh directory below $TMPDIR (or /tmp), one per process, removed at exit.
// libFuzzer's -jobs and -fork run several processes: each gets its own.
inline const std::string& ProcessDir(const char* target) {
  static const std::string dir = [target] {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/" + target + "-XXXXXX";
    Check(::mkdtemp(pattern.data()) != nullptr, "mkdtemp failed", pattern);
    // The real path, so that what the library reports can be compared with it.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::canonical(pattern, ec);
    return ec ? pattern : real.string();
  }();
  static const bool registered = [] {
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)registered;
  return dir;
}

}  // namespace KelFuzz

#endif
