// One board in one version: its name, version, directory and document.
#ifndef KELBOARD_BDCORE_H
#define KELBOARD_BDCORE_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>
#include <KelSys/FileName.h>
#include <KelSys/StringBase.h>

namespace KelBoard {

class BdCoreImp;

/// A board core: a board definition in one version. Its board definition
/// file lies in the core directory and is named after the board, "_v" and the
/// format version: `<name>_v2_2_0.vbd` (the board's own version is not part
/// of the file name). The file is read on the first request for the document.
///
/// Ownership: the board core owns the document it holds and deletes it with
/// itself. A board core created by a repository belongs to that repository;
/// one created by any other caller belongs to that caller.
class KELBOARD_EXPORT BdCore : public KelBase::BaseNode {
public:
  enum NodeType : int {
    PSF_FILE_NODE = 0,  ///< the board document
    CORE_NODE = 1,      ///< the board core as a whole; Destroy only
  };

  /// No document; empty name, version and directory.
  BdCore();
  ~BdCore() override;

  /// Copies; the setters copy their text (null is "").
  KelSys::StringBase GetName() const;
  void SetName(const char* name);
  KelSys::StringBase GetVersion() const;
  void SetVersion(const char* version);
  /// The name, the letter "v", then the version ("abcv1_00_a").
  KelSys::StringBase GetNameVersion() const;
  /// Sets name and version from a directory-style text ("abc_v1_00_a"), split
  /// by BaseUtils::SeperateDirAndVer.
  void SetNameVersion(const char* text);
  KelSys::FileName GetCoreDir() const;
  void SetCoreDir(const KelSys::FileName& dir);
  /// `dir` taken wholly as a directory (see BaseUtils::CreateFileNameDir for null).
  void SetCoreDir(const char* dir);

  /// "2_2_0": the format version that board definition file names carry.
  static KelSys::StringBase GetPsfVerFilenameStr();
  /// The board definition file of the board named `name` (null is "") whose
  /// core directory is `coreDir`: `<coreDir>/<name>_v2_2_0.vbd`.
  static KelSys::FileName GetPsfFileName(const KelSys::FileName& coreDir, const char* name);
  /// The core directory of the board `name` in `version` in the repository
  /// `reposDir`: `<reposDir>/boards/<name>_v<version>/data/`, or
  /// `<reposDir>/boards/<name>/data/` for an empty (or null) version. False,
  /// with `coreDir` unchanged, when `name` is empty or null, or when either
  /// is not one path component (holds "/", or is "." or "..").
  static bool GetReposCoreDir(const KelSys::FileName& reposDir,
                              const char* name,
                              const char* version,
                              KelSys::FileName& coreDir);
  /// A shell pattern, for BdRepos::ParsePsfFiles, that every directory of
  /// the board `name` in any version matches: `name` with `*`, `?`, `[`, `]`
  /// and `\` escaped, then `*` (boards whose names begin with `name` match
  /// too; their names tell them apart).
  static KelSys::StringBase GetBoardDirPattern(const char* name);

  /// For PSF_FILE_NODE the board document (a Vbd), read from the board
  /// definition file on the first request and held from then on, also when
  /// the file had errors ("Errors while parsing VBD file <file>" is issued
  /// once per reading) or could not be opened (an empty document is held).
  /// The document's owner is set to this board core on every call. Null for
  /// any other type. The board core keeps ownership. The read-only form loads
  /// the document in the same way.
  KelBase::PsfComp* GetPsfFileObj(NodeType type);
  const KelBase::PsfComp* GetPsfFileObj(NodeType type) const;
  /// For PSF_FILE_NODE the board core holds and owns `doc` (null allowed)
  /// from now on; a document held before is not deleted and is the caller's
  /// again. No effect for any other type.
  void SetPsfFileObj(NodeType type, KelBase::PsfComp* doc);
  /// For PSF_FILE_NODE and CORE_NODE deletes the held document: 1 when one
  /// was held, else 0. For any other type 0 and no change.
  int Destroy(NodeType type);

  /// True when the held document is the empty one left by a reading that
  /// could not open the board definition file (missing, not a regular file,
  /// no permission), or the part read before a read of the file failed; the
  /// reader reported why. False while no document is held, after a reading
  /// that read the whole file (with or without errors), and for a document
  /// handed in by SetPsfFileObj. Reads nothing.
  bool GetPsfFileUnreadable() const;

private:
  friend class BdReposImp;  // compares names and versions in place
  BdCoreImp* m_imp;         // owned
};

}  // namespace KelBoard

#endif
