// Shared helpers of the tests: a fresh temporary directory, files written
// into it, and the messages the library issued.
#ifndef KELBOARD_TESTS_TESTSUPPORT_H
#define KELBOARD_TESTS_TESTSUPPORT_H

#include <KelSys/Msg.h>
#include <KelSys/StringBase.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#endif

namespace KelTest {

// Under AddressSanitizer, which watches the heap and maps terabytes of shadow
// memory. Inline, so that each test file answers for the flags it was built with.
inline bool UnderAddressSanitizer() {
#if defined(__SANITIZE_ADDRESS__)
  return true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
  return true;
#endif
#endif
  return false;
}

// Under valgrind: its client request where the header is there, else its
// preload.
inline bool UnderValgrind() {
#if __has_include(<valgrind/valgrind.h>)
  if (RUNNING_ON_VALGRIND)
    return true;
#endif
  const char* preload = std::getenv("LD_PRELOAD");
  return preload && std::strstr(preload, "vgpreload");
}

inline std::string Str(const KelSys::StringBase& s) { return std::string(s.View()); }

// A directory below $TMPDIR (or /tmp), removed with everything in it.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& Path() const { return m_path; }
  // Writes `content` to `relative` (parent directories created) and returns the full path.
  std::string Write(const std::string& relative, const std::string& content) const;
  // Creates the directory `relative` (and its parents) and returns the full path.
  std::string MakeDir(const std::string& relative) const;

private:
  std::string m_path;
};

// One message as the handler received it.
struct Msg {
  KelSys::MsgSeverity severity;
  std::string tool;
  std::string source;
  std::string file;
  unsigned line;
  std::string text;
};

// Collects every message while it lives; restores the previous handler after.
class MsgCapture {
public:
  MsgCapture();
  ~MsgCapture();
  MsgCapture(const MsgCapture&) = delete;
  MsgCapture& operator=(const MsgCapture&) = delete;

  const std::vector<Msg>& All() const { return m_msgs; }
  std::size_t Errors() const;
  std::size_t Warnings() const;
  // "line: error|warning: text" per message, for compact comparisons.
  std::vector<std::string> Lines() const;
  void Clear() { m_msgs.clear(); }

private:
  static void Handle(const KelSys::MsgRecord& rec, void* self);
  std::vector<Msg> m_msgs;
  KelSys::MsgHandler m_previous;
};

}  // namespace KelTest

#endif
