// Repositories that search paths and managers leave undeleted, so that
// pointers callers hold stay valid. Whatever is still here when the library
// is unloaded is deleted then.
#ifndef KELBOARD_SRC_BDREPOSORPHANS_H
#define KELBOARD_SRC_BDREPOSORPHANS_H

namespace KelBoard {

class BdRepos;

namespace ReposOrphans {
void Adopt(BdRepos* repos);
// Called by a repository's destructor: a caller may delete one itself.
void Forget(BdRepos* repos);
}  // namespace ReposOrphans

}  // namespace KelBoard

#endif
