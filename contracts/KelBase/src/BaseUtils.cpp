/*
 * Resolves and compares paths, splits versions off directory names, lists subdirectories and
 * supplies the shared search paths. CreateResolvedDir and NameMatch go through the same
 * resolution, so their results agree, and ListSubDirs sorts with NaturalLess. The one state kept
 * here is the override list of search paths, which takes the place of the environment variable
 * while it is set.
 */
#include <KelBase/BaseUtils.h>

#include <KelSys/File.h>

#include <algorithm>
#include <cstdlib>
#include <dirent.h>
#include <fnmatch.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <utility>

namespace KelBase {

namespace {

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The absolute, resolved text of `path` (see CreateResolvedDir).
std::string ResolvedText(const char* path) {
  // /dev/null is no directory, so the path used for null can never exist.
  std::string text = path ? path : "/dev/null/unset";
  if (text.empty() || text.front() != '/') {
    const StringBase cwd = KelSys::File::getcwd();
    if (!cwd.IsEmpty())
      text = std::string(cwd.View()) + "/" + text;
  }
  // The longest leading part that exists is resolved; the rest does not exist,
  // so no link in it can lead elsewhere.
  std::string head = text;
  std::string rest;
  // Each round moves the last part of `head` to the front of `rest` until `head` exists. If "/a/b"
  // is a link to "/x" and has no "c", then "/a/b/c/d" ends with `head` "/a/b" and `rest` "c/d",
  // giving "/x/c/d".
  for (;;) {
    if (char* real = ::realpath(head.c_str(), nullptr)) {
      std::string out(real);
      std::free(real);
      if (!rest.empty())
        out += "/" + rest;
      return KelSys::NormalizePathText(out);
    }
    // With no part left to cut, nothing below the root could be resolved, and the text is only
    // normalized.
    const std::size_t slash = head.find_last_of('/');
    if (slash == std::string::npos || slash == 0)
      return KelSys::NormalizePathText(text);
    std::string part = head.substr(slash + 1);
    if (!rest.empty())
      part.append("/").append(rest);
    rest = std::move(part);
    head.erase(slash);
  }
}

// Set by SetListOfSharedSearchPaths; null means "read the variable".
std::unique_ptr<std::vector<StringBase>>& SharedPathsOverride() {
  // Local to the function, so it is constructed on first use, even by a call made during static
  // initialization.
  static std::unique_ptr<std::vector<StringBase>> paths;
  return paths;
}

}  // namespace

FileName BaseUtils::CreateFileNameDir(const char* path) {
  FileName f;
  f.PushPathEnd(path ? path : "/dev/null/unset");
  return f;
}

FileName BaseUtils::CreateResolvedDir(const char* path) {
  return CreateFileNameDir(ResolvedText(path).c_str());
}

StringBase BaseUtils::GetDriveName(const StringBase& path, bool /*upperCase*/) { return path; }

StringBase BaseUtils::GetVerDir(const StringBase& version) {
  if (version.IsEmpty())
    return StringBase();
  return StringBase("_v") + version;
}

// Searches from the end, so the last "_v" followed by a digit counts: "a_v1_v2" gives "a_v1" and
// "2". "my_vec" has no digit there and stays whole, with an empty version.
void BaseUtils::SeperateDirAndVer(const StringBase& dir, StringBase& name, StringBase& version) {
  const std::string_view s = dir.View();
  for (std::size_t i = s.size(); i >= 2; --i) {
    const std::size_t at = i - 2;
    if (s[at] == '_' && s[at + 1] == 'v' && at + 2 < s.size() && IsDigit(s[at + 2])) {
      name = StringBase(s.substr(0, at));
      version = StringBase(s.substr(at + 2));
      return;
    }
  }
  name = dir;
  version = StringBase();
}

// Strict order for std::sort in which digit runs compare by their number: "r9" comes before "r10".
bool BaseUtils::NaturalLess(const StringBase& a, const StringBase& b) {
  const std::string_view x = a.View(), y = b.View();
  std::size_t i = 0, j = 0;
  while (i < x.size() && j < y.size()) {
    if (IsDigit(x[i]) && IsDigit(y[j])) {
      std::size_t i2 = i, j2 = j;
      while (i2 < x.size() && x[i2] == '0')
        ++i2;
      while (j2 < y.size() && y[j2] == '0')
        ++j2;
      std::size_t ie = i2, je = j2;
      while (ie < x.size() && IsDigit(x[ie]))
        ++ie;
      while (je < y.size() && IsDigit(y[je]))
        ++je;
      // Without leading zeros the longer run is the larger number, and runs of equal length
      // compare as text. Nothing is converted, so long runs cannot overflow.
      if (ie - i2 != je - j2)
        return ie - i2 < je - j2;
      const int c = x.substr(i2, ie - i2).compare(y.substr(j2, je - j2));
      if (c != 0)
        return c < 0;
      // Same number: fewer leading zeros first, so the order stays total.
      if (i2 - i != j2 - j)
        return i2 - i < j2 - j;
      i = ie;
      j = je;
      continue;
    }
    if (x[i] != y[j])
      return static_cast<unsigned char>(x[i]) < static_cast<unsigned char>(y[j]);
    ++i;
    ++j;
  }
  // One name has run out: the shorter comes first, and equal names give false, as a strict order
  // requires.
  return x.size() - i < y.size() - j;
}

// False means that `dir` could not be opened; a directory without matching subdirectories gives
// true and an empty list. Earlier contents of `names` are lost either way.
bool BaseUtils::ListSubDirs(const StringBase& dir,
                            std::vector<StringBase>& names,
                            const char* filter) {
  names.clear();
  std::string base(dir.View());
  DIR* d = ::opendir(base.c_str());
  if (!d)
    return false;
  if (!base.empty() && base.back() != '/')
    base += '/';
  while (const dirent* e = ::readdir(d)) {
    const std::string_view n(e->d_name);
    if (n == "." || n == "..")
      continue;
    if (filter && ::fnmatch(filter, e->d_name, 0) != 0)
      continue;
    bool isDir = false;
#ifdef DT_DIR
    // The entry type spares a lookup for most entries. A link does not tell what it points to, and
    // some file systems report no type, so those are checked by path.
    if (e->d_type == DT_DIR)
      isDir = true;
    else if (e->d_type == DT_LNK || e->d_type == DT_UNKNOWN)
      isDir = KelSys::File::isdir((base + e->d_name).c_str());
#else
    isDir = KelSys::File::isdir((base + e->d_name).c_str());
#endif
    if (isDir)
      names.emplace_back(n);
  }
  ::closedir(d);
  std::sort(names.begin(), names.end(), NaturalLess);
  return true;
}

// A relative `name` is taken from `base`, not from the current directory. Both sides are resolved
// first, so two paths that reach one directory through different links match.
bool BaseUtils::NameMatch(const char* name, const StringBase& dirText, const FileName& base) {
  if (!name)
    return false;
  std::string full(name);
  if (full.empty() || full.front() != '/') {
    std::string b(base.GetFullName().View());
    if (!b.empty() && b.back() != '/')
      b += '/';
    full = b + full;
  }
  return ResolvedText(full.c_str()) == ResolvedText(std::string(dirText.View()).c_str());
}

// An override wins even when it is an empty list. Otherwise the variable is read anew on each call
// and its empty pieces are skipped: "/a::/b:" gives "/a" and "/b".
std::vector<StringBase> BaseUtils::GetListOfSharedSearchPaths() {
  if (const auto& set = SharedPathsOverride())
    return *set;
  std::vector<StringBase> out;
  const char* value = KelSys::GetEnv(kSharedSearchPathsVar);
  if (!value)
    return out;
  const std::string_view v(value);
  std::size_t i = 0;
  while (i <= v.size()) {
    std::size_t j = v.find(':', i);
    if (j == std::string_view::npos)
      j = v.size();
    if (j > i)
      out.emplace_back(v.substr(i, j - i));
    i = j + 1;
  }
  return out;
}

// Keeps a copy, so the caller's list need not live on; null goes back to the variable.
void BaseUtils::SetListOfSharedSearchPaths(const std::vector<StringBase>* paths) {
  if (paths)
    SharedPathsOverride() = std::make_unique<std::vector<StringBase>>(*paths);
  else
    SharedPathsOverride().reset();
}

}  // namespace KelBase
