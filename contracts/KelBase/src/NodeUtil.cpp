/*
 * Finds and removes named nodes in lists of raw pointers, and checks property values against a
 * table of allowed ones. The list functions are thin wrappers over two templates, so components
 * and properties follow the same rules. The allowed-values map owns its lists:
 * InitAllowedValuesMap allocates them, CheckValueMatch reads them, and ReleaseAllowedValuesMap
 * must be called to free them.
 */
#include <KelBase/NodeUtil.h>

#include <algorithm>

namespace KelBase {

namespace {

template <typename T> T* FindByName(const std::vector<T*>& list, const char* name, int occurrence) {
  if (!name)
    return nullptr;
  auto named = [name](const T* n) {
    return n && n->GetName().Compare(name, StringBase::kExact) == 0;
  };
  // Only 1 searches from the back and gives the last match; any other number, 2 included, gives
  // the first.
  if (occurrence == 1) {
    auto it = std::find_if(list.rbegin(), list.rend(), named);
    return it == list.rend() ? nullptr : *it;
  }
  auto it = std::find_if(list.begin(), list.end(), named);
  return it == list.end() ? nullptr : *it;
}

template <typename T> int DelByPtr(std::vector<T*>& list, T* node, int destroy) {
  if (!node)
    return -1;
  auto it = std::find(list.begin(), list.end(), node);
  if (it == list.end())
    return -1;
  list.erase(it);
  // With `destroy` zero the node outlives its removal, and freeing it is left to the caller.
  if (destroy)
    delete node;
  return 0;
}

}  // namespace

PsfComp* PsfCompUtil::GetPsfCompByName(const PsfCompSeq& list, const char* name, int occurrence) {
  return FindByName(list, name, occurrence);
}

int PsfCompUtil::DelPsfCompByPtr(PsfCompSeq& list, PsfComp* comp, int destroy) {
  return DelByPtr(list, comp, destroy);
}

int PsfCompUtil::DelPsfCompByName(PsfCompSeq& list, const char* name, int occurrence, int destroy) {
  // A name that is not found arrives as null, which gives -1 and leaves the list as it was.
  return DelByPtr(list, FindByName(list, name, occurrence), destroy);
}

Property*
PropertyUtil::GetPropertyByName(const PropertySeq& list, const char* name, int occurrence) {
  return FindByName(list, name, occurrence);
}

int PropertyUtil::DelPropertyByPtr(PropertySeq& list, Property* prop, int destroy) {
  return DelByPtr(list, prop, destroy);
}

void PropertyUtil::InitAllowedValuesMap(const char* const* table,
                                        int pairs,
                                        AllowedValuesMap& map) {
  if (!table)
    return;
  for (std::size_t i = 0; i < static_cast<std::size_t>(pairs > 0 ? pairs : 0); ++i) {
    const char* name = table[2 * i];
    // The first pair for a name wins. Testing before the `new` matters, as emplace would not take
    // over a second list.
    if (!name || map.count(StringBase(name)))
      continue;
    // A table text "a:b" allows the values "a" and "b".
    map.emplace(StringBase(name), new ListStrVal(table[2 * i + 1], ":"));
  }
}

int PropertyUtil::CheckValueMatch(const AllowedValuesMap& map,
                                  const StringBase& name,
                                  const char* value) {
  const auto it = map.find(name);
  // A name without an entry is unrestricted, so any value passes.
  if (it == map.end() || !it->second)
    return 1;
  const StringBase v(value);
  for (const StringBase& allowed : it->second->GetItems()) {
    if (allowed.Compare(v, StringBase::kExact) == 0)
      return 1;
  }
  return 0;
}

void PropertyUtil::ReleaseAllowedValuesMap(AllowedValuesMap& map) {
  // The map holds raw pointers, so clearing it alone would leak the lists.
  for (auto& entry : map)
    delete entry.second;
  map.clear();
}

}  // namespace KelBase
