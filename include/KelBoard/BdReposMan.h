// The repository manager: finds boards across repositories and search paths.
#ifndef KELBOARD_BDREPOSMAN_H
#define KELBOARD_BDREPOSMAN_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>
#include <KelSys/StringBase.h>

#include <vector>

namespace KelBoard {

class BdCore;
class BdRepos;
class BdSearchPath;
class BdReposManImp;

/// Holds the search paths (the shared search paths, those added by callers,
/// then the user repository and the installation's board directory) and the
/// repositories added directly, and looks boards up over all of them.
///
/// The two default search paths come from the environment variable
/// "VARDEN_TLK", the installation directory I: the user repository is
/// "tlk_user_repository" beside I, the installation's boards are I/"board".
/// A relative I is taken against the working directory first ("." and ".."
/// folded by name), so "VARDEN_TLK=." puts the user repository in "..".
/// When the variable is unset or empty they are
/// "/dev/null/tlk_user_repository" and "/dev/null/unset/board": below
/// "/dev/null" no directory can exist, so both hold no repositories. The
/// shared search paths are those of
/// KelBase::BaseUtils::GetListOfSharedSearchPaths(); one named twice is
/// scanned once.
///
/// Every directory the manager holds (the shared and default search paths and
/// those added) is made absolute once, when it is added, as the file system
/// resolves it (KelBase::BaseUtils::CreateResolvedDir): links and ".." are
/// followed, so the texts the manager shows and compares name the directories
/// that the scans list and the lookups open.
///
/// Ownership: the manager owns and deletes its search paths. It does not
/// delete the repositories, its own or its search paths': pointers to them
/// and their boards stay valid after the manager is gone (see BdRepos).
class KELBOARD_EXPORT BdReposMan : public KelBase::BaseNode {
public:
  /// Creates and scans the default search paths.
  BdReposMan();
  ~BdReposMan() override;

  /// The repositories added with AddBdRepos, in order.
  std::vector<BdRepos*>& GetBdReposSeqRef();
  const std::vector<BdRepos*>& GetBdReposSeqRef() const;
  /// The search paths, in lookup order; owned by the manager.
  std::vector<BdSearchPath*>& GetBdSearchPathSeqRef();
  const std::vector<BdSearchPath*>& GetBdSearchPathSeqRef() const;

  /// 0: there are no default repositories.
  static int GetNumDefaultBdReposDirs();
  /// 2: the user repository and the installation's boards stay last.
  static int GetNumDefaultBdSearchPathDirs();

  /// Adds the directory `dir` (made absolute and resolved) as a repository,
  /// after those added before: 0 added, 1 not an existing directory, 2
  /// already added (by this or another text for the same directory).
  int AddBdRepos(const char* dir);
  /// Adds `dir` (made absolute and resolved) as a search path, before the two
  /// defaults (at the start if the list was shortened below them): 0 added, 1
  /// not an existing directory, 2 already present.
  int AddBdSearchPath(const char* dir);

  /// The first directly added repository (or search path) whose directory
  /// `name` denotes, relative to `base` (the working directory when null), or
  /// null. The manager keeps it.
  BdRepos* GetBdReposForDir(const char* name, const char* base);
  BdSearchPath* GetBdSearchPathForDir(const char* name, const char* base);

  /// Every repository in lookup order: those added directly, then those of
  /// each valid search path. A fresh copy on every call.
  const std::vector<BdRepos*> GetAllBdReposSeqCopy() const;
  /// The board `name` in `version` ("" matches any) from the first repository
  /// that holds it or finds it on disk; its file is read on first use. Null
  /// when none has it, and always when `flag` is not 0. The board stays its
  /// repository's.
  BdCore* GetCoreByName(const char* name, const char* version, unsigned char flag);
  /// Appends the boards found so far of every valid repository, in lookup
  /// order, to `out` (not cleared) and returns its size afterwards.
  int GetBdCoreSeqRef(std::vector<BdCore*>& out);
  /// Finds and reads every board file of every repository and search path
  /// (invalid search paths included); the sum of their counts, -1 for each
  /// repository whose boards directory cannot be listed. The argument is not used.
  int ParsePsfFiles(const char* unused);

  /// The newest board of `name`: every repository first adds the board
  /// directories of `name` that it finds on disk (no file is read), then the
  /// first repository that holds any version answers with its highest, in the
  /// natural order of the directory names. Its file is read on first use, as
  /// for GetCoreByName. Null when no repository holds the board.
  BdCore* GetNewestCoreByName(const char* name);
  /// Up to `max` names of boards on disk close to `name` (see CloseNames),
  /// from every valid repository; every board directory is added, no file is
  /// read.
  std::vector<KelSys::StringBase> GetCloseBoardNames(const char* name, int max);

private:
  BdReposManImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
