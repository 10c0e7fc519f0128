// A port of a block: an HDL signal with its connector value.
#ifndef KELBOARD_BDPIN_H
#define KELBOARD_BDPIN_H

#include <KelBase/Node.h>
#include <KelBoard/KelBoardExport.h>

namespace KelBoard {

class BdPinImp;

/// A port: a named property whose value is the port's connector text, with
/// its sub-properties (owned, in the order attached).
class KELBOARD_EXPORT BdPin : public KelBase::Property {
public:
  BdPin();
  /// A port named `name` with no value yet.
  explicit BdPin(const char* name);
  /// A port named `name` whose value is a StrVal holding `value` (the port's
  /// connector; null is "").
  BdPin(const char* name, const char* value);
  ~BdPin() override;

  /// As Property::AddPsfComp: attaches `comp` (owned) and returns the count.
  int AddPsfComp(KelBase::PsfComp* comp) override;

private:
  BdPinImp* m_imp;  // shared by every pin while it holds nothing; never deleted
};

}  // namespace KelBoard

#endif
