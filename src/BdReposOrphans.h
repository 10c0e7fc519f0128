// Repositories that search paths and managers leave undeleted, so that
// pointers callers hold stay valid. Whatever is still here when the library
// is unloaded is deleted then.
//
// The lists that hold repositories without owning them (a search path's, a
// manager's) are watched: a repository that a caller deletes leaves them.
#ifndef KELBOARD_SRC_BDREPOSORPHANS_H
#define KELBOARD_SRC_BDREPOSORPHANS_H

#include <vector>

namespace KelBoard {

class BdRepos;

namespace ReposOrphans {
void Adopt(BdRepos* repos);
// Called by a repository's destructor: a caller may delete one itself.
void Forget(BdRepos* repos);
}  // namespace ReposOrphans

namespace ReposHolders {
// From construction to destruction of the list's holder.
void Watch(std::vector<BdRepos*>* list);
void Unwatch(std::vector<BdRepos*>* list);
}  // namespace ReposHolders

}  // namespace KelBoard

#endif
