#include <KelBoard/BdParam.h>

namespace KelBoard {

// The private part holds nothing, so every BdParam points to this one and none
// allocates its own: a board has hundreds of thousands of them.
class BdParamImp {};

namespace {
BdParamImp s_sharedImp;
}  // namespace

BdParam::BdParam() : m_imp(&s_sharedImp) { BaseNode::AddBaseNode(this, "KelBd_BdParam"); }

BdParam::BdParam(const char* name) : Property(name), m_imp(&s_sharedImp) {
  BaseNode::AddBaseNode(this, "KelBd_BdParam");
}

BdParam::~BdParam() {
  // The shared part is no node's to free.
  static_cast<void>(m_imp);
}

int BdParam::AddPsfComp(KelBase::PsfComp* comp) { return Property::AddPsfComp(comp); }

}  // namespace KelBoard
