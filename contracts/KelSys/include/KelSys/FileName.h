// A path as directory, base name and extension. Paths use "/" as separator.
#ifndef KELSYS_FILENAME_H
#define KELSYS_FILENAME_H

#include <KelSys/KelSysExport.h>
#include <KelSys/StringBase.h>

#include <string>

namespace KelSys {

class KELSYS_EXPORT FileName {
public:
  FileName() = default;
  // Splits the text into directory, base and extension. A text that ends in
  // "/" (the full-name text of a directory), or whose last component is "."
  // or "..", stays wholly the directory.
  explicit FileName(const char* text);
  FileName(const FileName&) = default;
  FileName& operator=(const FileName&) = default;
  FileName& operator=(const char* text);

  // Makes the whole path (base and extension included) the directory, then
  // appends `component` to it.
  void PushPathEnd(const char* component);
  // Removes the last component of the lexically normalised directory and
  // returns it ("" at the root or for an empty directory); the directory is
  // left in normalised form. Base and extension stay.
  StringBase PopPathEnd();

  void SetBase(const char* base);
  // `ext` with its dot (".vbd"); null or "" removes the extension.
  void SetExtension(const char* ext);
  StringBase GetBase() const;
  StringBase GetExtension() const;
  // The directory text, ending in "/" unless empty.
  StringBase GetDir() const;
  // The path text as stored: directory, base and extension.
  StringBase GetName() const;

  // The canonical path text: lexically normal, no "." components, no doubled
  // separator, ".." folded where a component precedes it, and with
  // `dropTrailingSep` no trailing separator ("/" stays "/", empty gives ".").
  StringBase Normalize(bool dropTrailingSep = true) const;

  // The full path text. With `withDir` false the directory is left out; `dir`,
  // `base` and `ext`, when not null, replace the stored parts; `reserved` is
  // unused; with `absolute` a relative path is taken against the working
  // directory. A directory's full name ends in "/".
  StringBase GetFullName(bool withDir = true,
                         const char* dir = nullptr,
                         const char* base = nullptr,
                         const char* ext = nullptr,
                         const char* reserved = nullptr,
                         bool absolute = false) const;

  // Makes the path absolute against the working directory (normalised when
  // `normalize`), and returns its full-name text.
  StringBase GetAbsolutePath(bool normalize = true);

  bool IsEmpty() const { return m_dir.empty() && m_base.empty() && m_ext.empty(); }

private:
  std::string m_dir;  // empty, or ends in "/"
  std::string m_base;
  std::string m_ext;  // with its dot
};

// Lexically normal form of a "/"-separated path (see FileName::Normalize).
KELSYS_EXPORT std::string NormalizePathText(std::string_view path, bool dropTrailingSep = true);

}  // namespace KelSys

#endif
