#include <KelBoard/BdPin.h>

#include <KelBase/Value.h>

namespace KelBoard {

// The private part holds nothing, so every BdPin points to this one and none
// allocates its own: a board has hundreds of thousands of them.
class BdPinImp {};

namespace {
BdPinImp s_sharedImp;
}  // namespace

BdPin::BdPin() : m_imp(&s_sharedImp) { BaseNode::AddBaseNode(this, "KelBd_BdPin"); }

BdPin::BdPin(const char* name) : Property(name), m_imp(&s_sharedImp) {
  BaseNode::AddBaseNode(this, "KelBd_BdPin");
}

BdPin::BdPin(const char* name, const char* value) : BdPin(name) {
  SetKelValuePtr(new KelBase::StrVal(value));
}

BdPin::~BdPin() {
  // The shared part is no node's to free.
  static_cast<void>(m_imp);
}

int BdPin::AddPsfComp(KelBase::PsfComp* comp) { return Property::AddPsfComp(comp); }

}  // namespace KelBoard
