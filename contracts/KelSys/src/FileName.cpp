/*
 * Splits a path into directory, base name and extension, and joins the three again on request.
 * Assignment does the split; the push, pop and set methods then edit one part at a time, and the
 * getters hand out joined copies. The directory part is either empty or ends in '/', which is what
 * lets the parts be joined by plain concatenation. Normalisation is purely textual and never looks
 * at the disk.
 */
#include <KelSys/FileName.h>

#include <KelSys/File.h>

#include <vector>

namespace KelSys {

// Keeps a stack of components: "a/./b/../c/" pushes a and b, drops b at "..", pushes c and gives
// "a/c", plus '/' if the trailing separator is kept. Symbolic links are not resolved.
std::string NormalizePathText(std::string_view path, bool dropTrailingSep) {
  const bool absolute = !path.empty() && path.front() == '/';
  const bool trailing = !path.empty() && path.back() == '/';
  std::vector<std::string_view> parts;
  std::size_t i = 0;
  while (i < path.size()) {
    std::size_t j = path.find('/', i);
    if (j == std::string_view::npos)
      j = path.size();
    const std::string_view part = path.substr(i, j - i);
    i = j + 1;
    if (part.empty() || part == ".")
      continue;
    if (part == "..") {
      // Only a real name can be cancelled. A relative "../../a" must keep both "..", as nothing is
      // known about what lies above.
      if (!parts.empty() && parts.back() != "..") {
        parts.pop_back();
        continue;
      }
      if (absolute)
        continue;  // "/.." is "/"
    }
    parts.push_back(part);
  }
  std::string out;
  out.reserve(path.size());
  if (absolute)
    out += '/';
  for (std::size_t k = 0; k < parts.size(); ++k) {
    if (k)
      out += '/';
    out += parts[k];
  }
  // Reached by relative paths that cancel out, such as "a/..", and by an empty path; no separator
  // is added to the ".".
  if (out.empty())
    return ".";
  if (!dropTrailingSep && trailing && out.back() != '/')
    out += '/';
  return out;
}

FileName::FileName(const char* text) { *this = text; }

FileName& FileName::operator=(const char* text) {
  m_dir.clear();
  m_base.clear();
  m_ext.clear();
  if (!text || !*text)
    return *this;
  const std::string_view t(text);
  const std::size_t slash = t.rfind('/');
  const std::string_view last = slash == std::string_view::npos ? t : t.substr(slash + 1);
  // With no file name at the end the whole text is a directory: "a/.." is stored as "a/../", with
  // base and extension empty.
  if (last.empty() || last == "." || last == "..") {
    m_dir.assign(t);
    if (m_dir.back() != '/')
      m_dir += '/';
    return *this;
  }
  if (slash != std::string_view::npos)
    m_dir.assign(t.substr(0, slash + 1));
  const std::size_t dot = last.rfind('.');
  // A leading dot belongs to the name, so ".rc" has no extension, while "a.tar.gz" splits into
  // "a.tar" and ".gz".
  if (dot == std::string_view::npos || dot == 0) {
    m_base.assign(last);
  } else {
    m_base.assign(last.substr(0, dot));
    m_ext.assign(last.substr(dot));
  }
  return *this;
}

// A file name already present becomes a directory first: "a/b.c" with "d" pushed gives "a/b.c/d/".
void FileName::PushPathEnd(const char* component) {
  if (!m_base.empty() || !m_ext.empty()) {
    m_dir += m_base;
    m_dir += m_ext;
    m_dir += '/';
    m_base.clear();
    m_ext.clear();
  }
  if (component && *component) {
    m_dir += component;
    if (m_dir.back() != '/')
      m_dir += '/';
  }
}

StringBase FileName::PopPathEnd() {
  // Work on the lexical form, so "a//b/" and "a/b/./" pop "b" like "a/b/".
  const std::string dir = NormalizePathText(m_dir, true);
  if (m_dir.empty() || dir == "/" || dir == ".")
    return StringBase();
  const std::size_t slash = dir.rfind('/');
  const std::size_t start = slash == std::string::npos ? 0 : slash + 1;
  StringBase last(dir.data() + start, dir.size() - start);
  // For "a/b/", start is 2: "b" is returned and "a/" stays, with its separator.
  m_dir = dir.substr(0, start);
  return last;
}

void FileName::SetBase(const char* base) { m_base = base ? base : ""; }

// The extension must bring its own dot, since the parts are joined without one.
void FileName::SetExtension(const char* ext) { m_ext = ext ? ext : ""; }

StringBase FileName::GetBase() const { return StringBase(m_base); }

StringBase FileName::GetExtension() const { return StringBase(m_ext); }

StringBase FileName::GetDir() const { return StringBase(m_dir); }

StringBase FileName::GetName() const { return StringBase(m_dir + m_base + m_ext); }

StringBase FileName::Normalize(bool dropTrailingSep) const {
  return StringBase(NormalizePathText(m_dir + m_base + m_ext, dropTrailingSep));
}

// A null part means the stored one, while an empty string replaces it with nothing. `absolute`
// counts only together with `withDir`.
StringBase FileName::GetFullName(bool withDir,
                                 const char* dir,
                                 const char* base,
                                 const char* ext,
                                 const char* /*reserved*/,
                                 bool absolute) const {
  std::string text;
  if (withDir) {
    text = dir ? dir : m_dir;
    if (!text.empty() && text.back() != '/')
      text += '/';
    if (absolute && (text.empty() || text.front() != '/')) {
      std::string cwd(File::getcwd().View());
      if (!cwd.empty() && cwd.back() != '/')
        cwd += '/';
      text = cwd + text;
    }
  }
  text += base ? base : m_base;
  text += ext ? ext : m_ext;
  return StringBase(text);
}

// Also changes this object, which afterwards holds the absolute path.
StringBase FileName::GetAbsolutePath(bool normalize) {
  const bool isDir = m_base.empty() && m_ext.empty();
  std::string text(GetFullName(true, nullptr, nullptr, nullptr, nullptr, true).View());
  if (normalize) {
    text = NormalizePathText(text, true);
    // Normalising dropped the final '/'; without it the assignment below would take the last
    // directory for a file name.
    if (isDir && text.back() != '/')
      text += '/';
  }
  *this = text.c_str();
  return GetFullName();
}

}  // namespace KelSys
