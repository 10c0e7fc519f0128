// A named property of a board document: a block parameter, a system
// attribute, or a block's BLOCKTYPE entry.
#ifndef KELBOARD_BDPARAM_H
#define KELBOARD_BDPARAM_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>

namespace KelBoard {

class BdParamImp;

/// Everything a parameter holds lives in its Property part: name, value,
/// sub-properties (owned, in the order attached), comments, place in the file.
class KELBOARD_EXPORT BdParam : public KelBase::Property {
public:
  BdParam();
  /// A parameter named `name` (null is ""), with no value yet.
  explicit BdParam(const char* name);
  ~BdParam() override;

  /// Attaches a sub-property exactly as Property::AddPsfComp does (owned from
  /// now on) and returns its result, the number of sub-properties.
  int AddPsfComp(KelBase::PsfComp* comp) override;

private:
  BdParamImp* m_imp;  // shared by every parameter while it holds nothing; never deleted
};

}  // namespace KelBoard

#endif
