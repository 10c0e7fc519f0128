// Lookups and deletes over node lists, and the allowed-values check.
#ifndef KELBASE_NODEUTIL_H
#define KELBASE_NODEUTIL_H

#include <KelBase/Node.h>
#include <KelBase/Value.h>

#include <map>

namespace KelBase {

// For the lookups and deletes below: `occurrence` 0 takes the first element of
// that name, 1 the last; `destroy` 1 deletes the removed node, 0 only unlinks
// it. The deletes return 0 when a node was removed and -1 when none was.
class KELBASE_EXPORT PsfCompUtil {
public:
  // The first (or last) element named `name`, or null. A null name finds nothing.
  static PsfComp* GetPsfCompByName(const PsfCompSeq& list, const char* name, int occurrence);
  static int DelPsfCompByPtr(PsfCompSeq& list, PsfComp* comp, int destroy);
  static int DelPsfCompByName(PsfCompSeq& list, const char* name, int occurrence, int destroy);
};

// Allowed values by name; the map owns the lists it holds (see ReleaseAllowedValuesMap).
using AllowedValuesMap = std::map<StringBase, ListStrVal*>;

class KELBASE_EXPORT PropertyUtil {
public:
  static Property* GetPropertyByName(const PropertySeq& list, const char* name, int occurrence);
  static int DelPropertyByPtr(PropertySeq& list, Property* prop, int destroy);

  // Fills `map` from `pairs` (name, ":"-separated values) pairs of `table`.
  // A name already in the map keeps its list.
  static void InitAllowedValuesMap(const char* const* table, int pairs, AllowedValuesMap& map);
  // Non-zero when `name` has no entry, or `value` is one of its values.
  static int
  CheckValueMatch(const AllowedValuesMap& map, const StringBase& name, const char* value);
  // Deletes the lists and empties the map.
  static void ReleaseAllowedValuesMap(AllowedValuesMap& map);
};

}  // namespace KelBase

#endif
