/*
 * Stores a block's parameters, ports and attributes in three separate property lists that own
 * their entries and are freed with the block. The public methods pass the node type to
 * VbdBlockPropLists::Select and then work on the list it returns, with PropertyUtil doing the
 * searching and deleting. A type that selects no list leads to a scratch list, which is emptied on
 * each such request.
 */
#include <KelBoard/VbdBlock.h>

#include <KelBase/NodeUtil.h>

#include <cassert>

namespace KelBoard {

using KelBase::Property;
using KelBase::PropertySeq;
using KelBase::PropertyUtil;

struct VbdBlockPropLists {
  PropertySeq parameters;
  PropertySeq ports;
  PropertySeq attributes;
  PropertySeq none;  // scratch for a type that selects no list; never owns

  ~VbdBlockPropLists() {
    // The scratch list is left out, since deleting its entries would free objects the block does
    // not own.
    for (PropertySeq* list : {&parameters, &ports, &attributes}) {
      for (Property* p : *list)
        delete p;
      list->clear();
    }
  }

  PropertySeq& Select(int type) {
    switch (type) {
    case VbdBlock::PARAMETER_NODE:
      return parameters;
    case VbdBlock::PORT_NODE:
      return ports;
    case VbdBlock::ATTRIBUTE_NODE:
      return attributes;
    default:
      none.clear();
      return none;
    }
  }
};

VbdBlock::VbdBlock() : m_lists(new VbdBlockPropLists) {
  BaseNode::AddBaseNode(this, "KelBoard_VbdBlock");
}

VbdBlock::~VbdBlock() { delete m_lists; }

PropertySeq& VbdBlock::GetPropSeqRef(NodeType type) { return m_lists->Select(type); }

const PropertySeq& VbdBlock::GetPropSeqRef(NodeType type) const { return m_lists->Select(type); }

Property* VbdBlock::GetPropertyByName(NodeType type, const char* name) {
  return PropertyUtil::GetPropertyByName(m_lists->Select(type), name, 0);
}

const Property* VbdBlock::GetPropertyByName(NodeType type, const char* name) const {
  return PropertyUtil::GetPropertyByName(m_lists->Select(type), name, 0);
}

KelSys::StringBase VbdBlock::GetPropertyValueStr(NodeType type, const char* name) const {
  const Property* p = GetPropertyByName(type, name);
  return p ? p->GetValueStr() : KelSys::StringBase();
}

// Returns the length of the list after adding, so 1 for a first property. A type that selects no
// list gives 1 as well, because the scratch list holds just prop before it is cleared; prop then
// stays with the caller.
int VbdBlock::AddProperty(NodeType type, Property* prop) {
  assert(prop && "AddProperty needs a property");
  prop->SetNodeType(type);
  PropertySeq& list = m_lists->Select(type);
  list.push_back(prop);
  const int count = static_cast<int>(list.size());
  if (&list == &m_lists->none)
    list.clear();
  return count;
}

int VbdBlock::DelProperty(NodeType type, Property* prop) {
  if (!prop)
    return -1;
  return PropertyUtil::DelPropertyByPtr(m_lists->Select(type), prop, 1);
}

int VbdBlock::DelProperty(NodeType type, const char* name) {
  PropertySeq& list = m_lists->Select(type);
  Property* found = PropertyUtil::GetPropertyByName(list, name, 0);
  if (!found)
    return -1;
  return PropertyUtil::DelPropertyByPtr(list, found, 1);
}

}  // namespace KelBoard
