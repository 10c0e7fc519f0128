// The board document: one board definition file in memory.
#ifndef KELBOARD_VBD_H
#define KELBOARD_VBD_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>

namespace KelBoard {

class VbdImp;

/// A board document: the board's system attributes and its blocks, each list
/// in the order added. As a PsfFile it also carries the file name and the
/// error count that ParseVbd::Parse records in it.
///
/// Ownership: the document owns every component added to it and deletes
/// them (blocks first, then system attributes, each list first to last) when
/// it is deleted. Whoever creates the document owns it.
class KELBOARD_EXPORT Vbd : public KelBase::PsfFile {
public:
  /// Selects one of the document's lists. Any other value selects none.
  enum NodeType : int {
    BLOCK_NODE = 1,          ///< the blocks (VbdBlock)
    SYS_ATTRIBUTE_NODE = 2,  ///< the system attributes (BdParam with a StrVal)
  };

  Vbd();
  ~Vbd() override;

  /// The selected list, by reference. For a value that selects no list, an
  /// empty scratch list that is none of the document's and is emptied again
  /// on every request; what is put there is not owned or kept.
  KelBase::PsfCompSeq& GetPsfCompSeqRef(NodeType type);
  const KelBase::PsfCompSeq& GetPsfCompSeqRef(NodeType type) const;

  /// The first component named `name` in the selected list, or null. The
  /// document keeps ownership.
  KelBase::PsfComp* GetPsfCompByName(NodeType type, const char* name);
  const KelBase::PsfComp* GetPsfCompByName(NodeType type, const char* name) const;
  /// That component's value text, or "" when there is none.
  KelSys::StringBase GetPsfCompValueStr(NodeType type, const char* name) const;

  /// Gives `comp` the node type `type` and appends it to the selected list;
  /// the document owns it from then on. `comp` must not be null. Names are
  /// not checked. For a value that selects no list the document does not
  /// keep `comp`, which stays the caller's.
  void AddPsfComp(NodeType type, KelBase::PsfComp* comp);
  /// Unlinks and deletes `comp`: 0 when done, -1 when it is not in the list.
  int DelPsfComp(NodeType type, KelBase::PsfComp* comp);
  /// Unlinks and deletes the first component named `name`: 0, or -1 when none.
  int DelPsfComp(NodeType type, const char* name);

  /// True when the reading that filled the document could not read all of
  /// the file (a read failed part way; the reader reported it): the document
  /// holds only what came before. Set by the reader.
  bool GetReadFailed() const;
  void SetReadFailed(bool failed);

private:
  VbdImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
