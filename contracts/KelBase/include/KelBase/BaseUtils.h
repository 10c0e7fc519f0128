// Directory and version-name utilities.
#ifndef KELBASE_BASEUTILS_H
#define KELBASE_BASEUTILS_H

#include <KelBase/KelBaseExport.h>
#include <KelSys/FileName.h>
#include <KelSys/StringBase.h>

#include <vector>

namespace KelBase {

using KelSys::FileName;
using KelSys::StringBase;

class KELBASE_EXPORT BaseUtils {
public:
  // The environment variable that lists the shared search paths, ":"-separated.
  static constexpr const char* kSharedSearchPathsVar = "KEL_SHARED_SEARCH_PATHS";

  // `path` as a wholly-directory FileName. A null path (an unset variable)
  // gives "/dev/null/unset/", below which no directory can exist.
  static FileName CreateFileNameDir(const char* path);
  // `path` as a wholly-directory FileName, absolute in the form the file
  // system resolves it: taken against the working directory when relative,
  // links, "." and ".." followed (realpath) as far as the path exists, and a
  // rest that does not exist folded by name. Two texts that reach one
  // directory give the same path. Null is taken as CreateFileNameDir takes it.
  static FileName CreateResolvedDir(const char* path);
  // The canonical drive form of a path; on this platform the path unchanged.
  static StringBase GetDriveName(const StringBase& path, bool upperCase);
  // What follows a board name in its directory name: "" for an empty
  // version, else "_v" and the version.
  static StringBase GetVerDir(const StringBase& version);
  // Splits a directory name at the last "_v" that a digit follows into the
  // name and the version; without one, the whole text is the name and the
  // version is "". Inverse of name + GetVerDir(version).
  static void SeperateDirAndVer(const StringBase& dir, StringBase& name, StringBase& version);
  // Replaces `names` by the names of the sub-directories of `dir` (a link to
  // a directory counts; "." and ".." do not), in natural order: runs of
  // digits compare as numbers, the rest byte by byte. `filter`, when not null,
  // is a shell pattern (fnmatch) that a name must match. False when `dir`
  // cannot be listed.
  static bool
  ListSubDirs(const StringBase& dir, std::vector<StringBase>& names, const char* filter);
  // Natural order of two names, as ListSubDirs sorts them.
  static bool NaturalLess(const StringBase& a, const StringBase& b);
  // Whether `name` (taken relative to `base` when relative) denotes the same
  // path as `dirText`: both resolved as by CreateResolvedDir, then compared
  // exactly (a path that does not exist is compared by its normalised text).
  static bool NameMatch(const char* name, const StringBase& dirText, const FileName& base);
  // The shared search paths in order: those set with SetListOfSharedSearchPaths,
  // else the non-empty entries of kSharedSearchPathsVar.
  static std::vector<StringBase> GetListOfSharedSearchPaths();
  // Sets the list for the process (tools, tests); null goes back to the variable.
  static void SetListOfSharedSearchPaths(const std::vector<StringBase>* paths);
};

}  // namespace KelBase

#endif
