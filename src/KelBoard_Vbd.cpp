/*
 * Keeps the top-level nodes of a board document in two owning lists, blocks and system attributes,
 * behind a private implementation object. Lookups, additions and removals first go through
 * VbdImp::Select, which turns the node type into one of these lists, so const and non-const calls
 * work on the same data. A type that names neither list gets an empty scratch list, where a lookup
 * has nothing to find. Nodes still listed at destruction are deleted with the document.
 */
#include <KelBoard/Vbd.h>

#include <KelBase/NodeUtil.h>

#include <cassert>

namespace KelBoard {

using KelBase::PsfComp;
using KelBase::PsfCompSeq;
using KelBase::PsfCompUtil;

class VbdImp {
public:
  virtual ~VbdImp() {
    for (PsfComp* block : m_blocks)
      delete block;
    m_blocks.clear();
    for (PsfComp* attr : m_sysAttributes)
      delete attr;
    m_sysAttributes.clear();
  }

  // The list `type` selects, or the scratch list emptied afresh.
  PsfCompSeq& Select(int type) {
    switch (type) {
    case Vbd::BLOCK_NODE:
      return m_blocks;
    case Vbd::SYS_ATTRIBUTE_NODE:
      return m_sysAttributes;
    default:
      m_none.clear();
      return m_none;
    }
  }

  PsfCompSeq m_blocks;
  PsfCompSeq m_sysAttributes;
  PsfCompSeq m_none;  // never owns what it holds
  bool m_readFailed = false;
};

Vbd::Vbd() : m_imp(new VbdImp) { BaseNode::AddBaseNode(this, "KelBoard_Vbd"); }

Vbd::~Vbd() { delete m_imp; }

PsfCompSeq& Vbd::GetPsfCompSeqRef(NodeType type) { return m_imp->Select(type); }

const PsfCompSeq& Vbd::GetPsfCompSeqRef(NodeType type) const { return m_imp->Select(type); }

PsfComp* Vbd::GetPsfCompByName(NodeType type, const char* name) {
  return PsfCompUtil::GetPsfCompByName(m_imp->Select(type), name, 0);
}

const PsfComp* Vbd::GetPsfCompByName(NodeType type, const char* name) const {
  return PsfCompUtil::GetPsfCompByName(m_imp->Select(type), name, 0);
}

// A missing node and a node with an empty value both give an empty string.
KelSys::StringBase Vbd::GetPsfCompValueStr(NodeType type, const char* name) const {
  const PsfComp* comp = GetPsfCompByName(type, name);
  return comp ? comp->GetValueStr() : KelSys::StringBase();
}

// A type without a list is still set on comp, but comp is not stored, so its ownership stays with
// the caller.
void Vbd::AddPsfComp(NodeType type, PsfComp* comp) {
  assert(comp && "AddPsfComp needs a component");
  comp->SetNodeType(type);
  PsfCompSeq& list = m_imp->Select(type);
  if (&list != &m_imp->m_none)
    list.push_back(comp);
}

int Vbd::DelPsfComp(NodeType type, PsfComp* comp) {
  return PsfCompUtil::DelPsfCompByPtr(m_imp->Select(type), comp, 1);
}

int Vbd::DelPsfComp(NodeType type, const char* name) {
  return PsfCompUtil::DelPsfCompByName(m_imp->Select(type), name, 0, 1);
}

bool Vbd::GetReadFailed() const { return m_imp->m_readFailed; }

void Vbd::SetReadFailed(bool failed) { m_imp->m_readFailed = failed; }

}  // namespace KelBoard
