// A search path: a directory two levels above "boards" directories.
#ifndef KELBOARD_BDSEARCHPATH_H
#define KELBOARD_BDSEARCHPATH_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>
#include <KelSys/FileName.h>
#include <KelSys/StringBase.h>

#include <vector>

namespace KelBoard {

class BdCore;
class BdRepos;
class BdSearchPathImp;

/// Each sub-directory of a search path that holds a "boards" directory is a
/// repository. The directory is scanned once, at construction, in the natural
/// order of the sub-directory names; a "boards" directory directly in the
/// search path gives a warning (the path points one level too low).
///
/// Ownership: the search path creates its repositories and does not delete
/// them: when it is destroyed it releases their boards' documents and forgets
/// them (see BdRepos). A missing or unreadable directory gives a search path
/// without repositories and no message.
///
/// The directory is used as given. The repositories' texts fold "." and ".."
/// by name, so a directory given through a link and ".." can name a
/// repository elsewhere than the one the scan listed; the repository manager
/// gives its search paths resolved directories
/// (KelBase::BaseUtils::CreateResolvedDir), and so should a caller.
class KELBOARD_EXPORT BdSearchPath : public KelBase::BaseNode {
public:
  /// `dir` taken wholly as a directory.
  explicit BdSearchPath(const char* dir);
  explicit BdSearchPath(const KelSys::FileName& dir);
  ~BdSearchPath() override;

  /// The repositories found by the scan, in the order found.
  std::vector<BdRepos*>& GetBdReposSeqRef();
  const std::vector<BdRepos*>& GetBdReposSeqRef() const;
  /// 1 from construction. Only the repository manager looks at it.
  unsigned char GetIsSearchPathValid() const;
  void SetIsSearchPathValid(unsigned char valid);
  /// The directory's normalised text.
  KelSys::StringBase GetSearchPathDir() const;

  /// The first repository whose directory `name` denotes (a relative name is
  /// taken against `base`, or the working directory when `base` is null), or
  /// null. The search path keeps the repository.
  BdRepos* GetBdReposForDir(const char* name, const char* base);
  /// The board `name` in `version` ("" matches any) from the first repository
  /// that holds it or finds it on disk, or null (see BdRepos::GetCoreByName).
  BdCore* GetCoreByName(const char* name, const char* version);
  /// Finds and reads every board file of every repository; the sum of the
  /// repositories' results (-1 for each whose boards directory cannot be
  /// listed). The argument is not used.
  int ParsePsfFiles(const char* unused);
  /// Appends the boards found so far of every valid repository to `out` (not
  /// cleared) and returns its size afterwards. Nothing on disk is examined.
  int GetBdCoreSeqRef(std::vector<BdCore*>& out);

private:
  BdSearchPathImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
