/*
 * Turns a directory into a list of board repositories, one for each sub-directory that itself
 * holds a "boards" directory. The scan runs once, in the constructor, and the list is then put
 * under ReposHolders' watch. Lookups walk that list in scan order and stop at the first match, so
 * the order decides between duplicates. The destructor hands the repositories to ReposOrphans
 * instead of deleting them.
 */
#include <KelBoard/BdSearchPath.h>

#include "BdReposOrphans.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelSys/File.h>
#include <KelSys/Msg.h>

namespace KelBoard {

using KelBase::BaseUtils;
using KelSys::File;
using KelSys::FileName;
using KelSys::StringBase;

class BdSearchPathImp {
public:
  virtual ~BdSearchPathImp() = default;

  // Makes a repository of every sub-directory that holds "boards".
  void Scan() {
    const StringBase text = m_dir.GetFullName(true, nullptr, nullptr, nullptr, nullptr, false);
    std::vector<StringBase> names;
    BaseUtils::ListSubDirs(text, names, nullptr);
    for (const StringBase& name : names) {
      // The warning does not end the scan: this sub-directory is still tested as a candidate
      // below.
      if (name.Compare("boards", 1) == 0) {
        KelSys::MsgManData::createObject("TLK", "KelBoard_BdSearchPath", __LINE__, "1")
            .issueWarning("Search path %s directly contains boards directory. Search path should "
                          "point to a directory two levels above boards.",
                          text.c_str());
      }
      FileName candidate(m_dir);
      candidate.PushPathEnd(name.c_str());
      FileName boards(candidate);
      boards.PushPathEnd("boards");
      const StringBase boardsText =
          boards.GetFullName(true, nullptr, nullptr, nullptr, nullptr, false);
      // With "/p" as the search path and a sub-directory "a", "/p/a/boards" is tested but "/p/a"
      // becomes the repository's directory.
      if (!File::isdir(BaseUtils::GetDriveName(boardsText, false)))
        continue;
      auto* repos = new BdRepos();
      repos->SetReposDir(
          candidate.GetFullName(true, nullptr, nullptr, nullptr, nullptr, false).c_str());
      m_repos.push_back(repos);
    }
  }

  unsigned char m_valid = 1;
  std::vector<BdRepos*> m_repos;  // left undeleted (see BdRepos)
  FileName m_dir;
};

BdSearchPath::BdSearchPath(const char* dir) : m_imp(new BdSearchPathImp) {
  // Scan reads m_dir, so it must be set first.
  m_imp->m_dir = BaseUtils::CreateFileNameDir(dir);
  m_imp->Scan();
  ReposHolders::Watch(&m_imp->m_repos);
  BaseNode::AddBaseNode(this, "KelBoard_BdSearchPath");
}

BdSearchPath::BdSearchPath(const FileName& dir) : m_imp(new BdSearchPathImp) {
  m_imp->m_dir = dir;
  m_imp->Scan();
  ReposHolders::Watch(&m_imp->m_repos);
  BaseNode::AddBaseNode(this, "KelBoard_BdSearchPath");
}

BdSearchPath::~BdSearchPath() {
  // Each repository drops its file object before it is adopted. The list itself lives inside
  // m_imp, so it must be unwatched before m_imp is deleted.
  for (BdRepos* repos : m_imp->m_repos) {
    repos->DestroyPsfFileObj(BdRepos::PSF_FILE_NODE);
    ReposOrphans::Adopt(repos);
  }
  m_imp->m_repos.clear();
  ReposHolders::Unwatch(&m_imp->m_repos);
  delete m_imp;
}

std::vector<BdRepos*>& BdSearchPath::GetBdReposSeqRef() { return m_imp->m_repos; }

const std::vector<BdRepos*>& BdSearchPath::GetBdReposSeqRef() const { return m_imp->m_repos; }

// The flag starts at 1 and changes only through the setter; the scan does not touch it.
unsigned char BdSearchPath::GetIsSearchPathValid() const { return m_imp->m_valid; }

void BdSearchPath::SetIsSearchPathValid(unsigned char valid) { m_imp->m_valid = valid; }

StringBase BdSearchPath::GetSearchPathDir() const {
  const FileName copy(m_imp->m_dir);
  return BaseUtils::GetDriveName(copy.Normalize(true), false);
}

BdRepos* BdSearchPath::GetBdReposForDir(const char* name, const char* base) {
  // A null base means the current working directory.
  const FileName baseDir = BaseUtils::CreateFileNameDir(base ? base : File::getcwd().c_str());
  for (BdRepos* repos : m_imp->m_repos) {
    if (BaseUtils::NameMatch(name, repos->GetReposDir(), baseDir))
      return repos;
  }
  return nullptr;
}

BdCore* BdSearchPath::GetCoreByName(const char* name, const char* version) {
  for (BdRepos* repos : m_imp->m_repos) {
    if (KelBase::BaseNode* found = repos->GetCoreByName(BdRepos::CORE_NODE, name, version, 0))
      return static_cast<BdCore*>(found);
  }
  return nullptr;
}

int BdSearchPath::ParsePsfFiles(const char* /*unused*/) {
  int sum = 0;
  for (BdRepos* repos : m_imp->m_repos)
    sum += repos->ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr);
  return sum;
}

// Appends to `out` without clearing it and skips repositories that are not valid. The result is
// the size of the whole vector: if `out` came with 3 cores and 2 are added, it returns 5.
int BdSearchPath::GetBdCoreSeqRef(std::vector<BdCore*>& out) {
  for (const BdRepos* repos : m_imp->m_repos) {
    if (!repos->GetReposValid())
      continue;
    const std::vector<BdCore*>& cores = repos->GetBdCoreSeqRef();
    out.insert(out.end(), cores.begin(), cores.end());
  }
  return static_cast<int>(out.size());
}

}  // namespace KelBoard
