#include <KelBoard/BdPin.h>

#include <KelBase/Value.h>

namespace KelBoard {

class BdPinImp {
public:
  virtual ~BdPinImp() = default;
};

BdPin::BdPin() : m_imp(new BdPinImp) { BaseNode::AddBaseNode(this, "KelBd_BdPin"); }

BdPin::BdPin(const char* name) : Property(name), m_imp(new BdPinImp) {
  BaseNode::AddBaseNode(this, "KelBd_BdPin");
}

BdPin::BdPin(const char* name, const char* value) : BdPin(name) {
  SetKelValuePtr(new KelBase::StrVal(value));
}

BdPin::~BdPin() { delete m_imp; }

int BdPin::AddPsfComp(KelBase::PsfComp* comp) { return Property::AddPsfComp(comp); }

}  // namespace KelBoard
