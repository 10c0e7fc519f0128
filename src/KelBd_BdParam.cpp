#include <KelBoard/BdParam.h>

namespace KelBoard {

class BdParamImp {
public:
  virtual ~BdParamImp() = default;
};

BdParam::BdParam() : m_imp(new BdParamImp) { BaseNode::AddBaseNode(this, "KelBd_BdParam"); }

BdParam::BdParam(const char* name) : Property(name), m_imp(new BdParamImp) {
  BaseNode::AddBaseNode(this, "KelBd_BdParam");
}

BdParam::~BdParam() { delete m_imp; }

int BdParam::AddPsfComp(KelBase::PsfComp* comp) { return Property::AddPsfComp(comp); }

}  // namespace KelBoard
