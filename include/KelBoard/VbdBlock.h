// A block of a board document: an I/O interface, an I/O adapter or the FPGA.
#ifndef KELBOARD_VBDBLOCK_H
#define KELBOARD_VBDBLOCK_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>

namespace KelBoard {

struct VbdBlockPropLists;

/// A block with its parameters, ports and attributes, each list in the order
/// added. The reader names a block by its INSTANCE attribute and records the
/// file and line of its BEGIN line.
///
/// Ownership: the block owns every property added to it and deletes them
/// (parameters, then ports, then attributes, each first to last) when it is
/// deleted. A block read from a file is owned by its document.
class KELBOARD_EXPORT VbdBlock : public KelBase::PsfComp {
public:
  /// Selects one of the block's lists. Any other value selects none.
  enum NodeType : int {
    PARAMETER_NODE = 1,  ///< the parameters (BdParam)
    PORT_NODE = 2,       ///< the ports (BdPin)
    ATTRIBUTE_NODE = 3,  ///< BLOCKTYPE, the attributes, possibly SPEED
  };

  VbdBlock();
  ~VbdBlock() override;

  /// The selected list, by reference; for a value that selects no list an
  /// empty scratch list, emptied again on every request and never owned.
  KelBase::PropertySeq& GetPropSeqRef(NodeType type);
  const KelBase::PropertySeq& GetPropSeqRef(NodeType type) const;

  /// The first property named `name` in the selected list, or null; the block
  /// keeps ownership.
  KelBase::Property* GetPropertyByName(NodeType type, const char* name);
  const KelBase::Property* GetPropertyByName(NodeType type, const char* name) const;
  /// That property's value text, or "" when there is none.
  KelSys::StringBase GetPropertyValueStr(NodeType type, const char* name) const;

  /// Gives `prop` the node type `type`, appends it and returns the list's
  /// size afterwards (1 after the first). The block owns it from then on;
  /// `prop` must not be null. For a value that selects no list the result is
  /// 1 and `prop` stays the caller's.
  int AddProperty(NodeType type, KelBase::Property* prop);
  /// Unlinks and deletes `prop`: 0 when done, -1 for null or a property not
  /// in the list.
  int DelProperty(NodeType type, KelBase::Property* prop);
  /// Unlinks and deletes the first property named `name`: 0, or -1 when none.
  int DelProperty(NodeType type, const char* name);

private:
  VbdBlockPropLists* m_lists;  // owned
};

}  // namespace KelBoard

#endif
