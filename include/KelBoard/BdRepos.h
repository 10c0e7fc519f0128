// A board repository: a directory holding a "boards" directory.
#ifndef KELBOARD_BDREPOS_H
#define KELBOARD_BDREPOS_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>
#include <KelSys/StringBase.h>

#include <vector>

namespace KelBoard {

class BdCore;
class BdReposImp;

/// A repository R holds one directory per board and version:
/// `R/boards/<name><suffix>/data/<name>_v2_2_0.vbd`, where the suffix is
/// "_v<version>" ("" for an empty version). A board exists exactly when its
/// file exists.
///
/// The repository keeps the boards it has found, in the order found, and
/// answers lookups from that list first (newest first), then from the disk.
///
/// Ownership: the repository owns its boards and deletes them with itself. A
/// repository created by a search path or a repository manager is left
/// undeleted by them, so pointers a caller holds stay valid; it is deleted
/// when the library is unloaded unless the caller deleted it before. A
/// repository the caller deletes is taken out of the lists of the search paths
/// and managers that hold it, so they go on without it.
class KELBOARD_EXPORT BdRepos : public KelBase::BaseNode {
public:
  enum NodeType : int {
    CORE_NODE = 0,      ///< the board object (BdCore)
    PSF_FILE_NODE = 1,  ///< the board's document (Vbd)
    ADD_ONLY_NODE = 2,  ///< ParsePsfFiles adds boards without reading their files
  };

  /// Valid, number 0, no directory, PSF version "", no boards.
  BdRepos();
  /// Deletes every board, in list order.
  ~BdRepos() override;

  int GetReposNum() const;
  void SetReposNum(int num);
  /// While 0, every lookup answers null.
  unsigned char GetReposValid() const;
  void SetReposValid(unsigned char valid);
  /// The directory as given (null or "" leaves it empty, which paths below it
  /// take relative to the working directory); boards already found keep theirs.
  void SetReposDir(const char* dir);
  /// The directory's normalised text.
  KelSys::StringBase GetReposDir();
  void SetPsfVersion(KelSys::StringBase version);
  KelSys::StringBase GetPsfVersion() const;

  /// The boards found so far, owned by the repository.
  std::vector<BdCore*>& GetBdCoreSeqRef();
  const std::vector<BdCore*>& GetBdCoreSeqRef() const;

  /// The board `name` in `version` ("" or null matches any version): the
  /// most recently added matching board, else one found on disk (then
  /// added). For CORE_NODE the board (its file is parsed on first use), for
  /// PSF_FILE_NODE its document; null for any other type (a board found on
  /// disk is still added). Null when the repository is not valid, when `flag`
  /// is not 0, when the boards directory or the board file is missing, and for
  /// a name or version that is not a single path component (empty name, "/",
  /// "." or ".."), which is never looked for on disk. The repository keeps
  /// ownership of what is returned.
  KelBase::BaseNode*
  GetCoreByName(NodeType type, const char* name, const char* version, unsigned char flag);
  /// Asks each repository in order and returns the first answer that is not null.
  static const KelBase::BaseNode* GetCoreByName(std::vector<BdRepos*>& repos,
                                                NodeType type,
                                                const char* name,
                                                const char* version,
                                                unsigned char flag);

  /// Looks up every board directory below "boards" (matching the shell
  /// pattern `filter` when not null) with `type` and returns the number of
  /// boards held afterwards; -1 when the boards directory cannot be listed.
  /// A type other than CORE_NODE and PSF_FILE_NODE adds boards without
  /// reading their files.
  int ParsePsfFiles(NodeType type, const char* filter);
  /// Releases the documents of all boards (CORE_NODE or PSF_FILE_NODE); the
  /// boards stay and read their files again on the next request.
  void DestroyPsfFileObj(NodeType type);

private:
  BdReposImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
