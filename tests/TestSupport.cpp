/*
 * Ties a scratch directory and a message recorder to the scope of an object: constructors create
 * the one and install the other, destructors undo it. Nested captures must end in reverse order,
 * since each puts back the handler it found.
 */
#include "TestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace KelTest {

TempDir::TempDir() {
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelboard-test-XXXXXX";
  // mkdtemp replaces the X's in place, so the pattern must be writable and afterwards holds the
  // real path.
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  m_path = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  // Make everything removable again (tests take permissions away).
  for (auto it = fs::recursive_directory_iterator(
           m_path, fs::directory_options::skip_permission_denied, ec);
       !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    // Changing permissions follows links and could reach a target outside the directory. A locked
    // directory is opened here before the iterator steps into it.
    if (!it->is_symlink(ec))
      fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
  }
  fs::remove_all(m_path, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  const fs::path p = fs::path(m_path) / relative;
  fs::create_directories(p.parent_path());
  // Binary mode keeps line ends as given; the stream is flushed and closed on return.
  std::ofstream out(p, std::ios::binary);
  out << content;
  return p.string();
}

std::string TempDir::MakeDir(const std::string& relative) const {
  const fs::path p = fs::path(m_path) / relative;
  fs::create_directories(p);
  return p.string();
}

// m_msgs is declared before m_previous, so it exists before the handler can be called.
MsgCapture::MsgCapture() : m_previous(KelSys::SetMsgHandler({&MsgCapture::Handle, this})) {}

MsgCapture::~MsgCapture() { KelSys::SetMsgHandler(m_previous); }

void MsgCapture::Handle(const KelSys::MsgRecord& rec, void* self) {
  static_cast<MsgCapture*>(self)->m_msgs.push_back(
      {rec.severity, rec.tool, rec.source, rec.file, rec.line, rec.text});
}

std::size_t MsgCapture::Errors() const {
  std::size_t n = 0;
  for (const Msg& m : m_msgs)
    n += m.severity == KelSys::MsgSeverity::Error;
  return n;
}

// Any severity other than Error counts as a warning, as in Lines().
std::size_t MsgCapture::Warnings() const { return m_msgs.size() - Errors(); }

std::vector<std::string> MsgCapture::Lines() const {
  std::vector<std::string> out;
  for (const Msg& m : m_msgs) {
    out.push_back(std::to_string(m.line) +
                  (m.severity == KelSys::MsgSeverity::Error ? ": error: " : ": warning: ") +
                  m.text);
  }
  return out;
}

}  // namespace KelTest
