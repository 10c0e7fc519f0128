#include <KelBoard/BdReposMan.h>

#include "BdReposOrphans.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/CloseNames.h>
#include <KelSys/File.h>

#include <algorithm>
#include <string>

namespace KelBoard {

using KelBase::BaseUtils;
using KelSys::File;
using KelSys::FileName;
using KelSys::StringBase;

class BdReposManImp {
public:
  virtual ~BdReposManImp() = default;

  std::vector<BdRepos*> m_repos;             // left undeleted (see BdRepos)
  std::vector<BdSearchPath*> m_searchPaths;  // owned
};

namespace {

constexpr const char* kInstallVar = "VARDEN_TLK";

// `dir` as an absolute directory, as the file system resolves it, or false
// when it names no directory. Every directory the manager holds is made so
// once, when added: the scan, the existence tests and what is shown then
// agree, and one directory reached by two texts is one directory.
bool AbsoluteDir(const char* dir, FileName& out) {
  out = BaseUtils::CreateResolvedDir(dir);
  return File::isdir(out.Normalize(true));
}

bool HasSearchPath(const std::vector<BdSearchPath*>& paths, const StringBase& text) {
  for (const BdSearchPath* path : paths) {
    if (path->GetSearchPathDir().Compare(text, 1) == 0)
      return true;
  }
  return false;
}

// The installation directory that VARDEN_TLK names, made absolute against
// the working directory ("." and ".." folded by name, so that the user
// repository is beside the directory as named). An empty value is taken as
// unset: it would otherwise name the working directory.
FileName InstallDir() {
  const char* value = KelSys::GetEnv(kInstallVar);
  if (value && !*value)
    value = nullptr;
  FileName dir = BaseUtils::CreateFileNameDir(value);
  dir.GetAbsolutePath(true);
  return dir;
}

StringBase FullName(const FileName& f) {
  return f.GetFullName(true, nullptr, nullptr, nullptr, nullptr, false);
}

}  // namespace

BdReposMan::BdReposMan() : m_imp(new BdReposManImp) {
  // A shared search path named twice (as given, or by two texts that reach
  // one directory) is scanned once.
  for (const StringBase& path : BaseUtils::GetListOfSharedSearchPaths()) {
    const FileName dir = BaseUtils::CreateResolvedDir(path.c_str());
    if (!HasSearchPath(m_imp->m_searchPaths, dir.Normalize(true)))
      m_imp->m_searchPaths.push_back(new BdSearchPath(dir));
  }

  FileName user = InstallDir();
  user.PopPathEnd();
  user.PushPathEnd("tlk_user_repository");
  m_imp->m_searchPaths.push_back(
      new BdSearchPath(BaseUtils::CreateResolvedDir(FullName(user).c_str())));

  FileName install = InstallDir();
  install.PushPathEnd("board");
  m_imp->m_searchPaths.push_back(
      new BdSearchPath(BaseUtils::CreateResolvedDir(FullName(install).c_str())));

  ReposHolders::Watch(&m_imp->m_repos);
  BaseNode::AddBaseNode(this, "KelBoard_BdReposMan");
}

BdReposMan::~BdReposMan() {
  for (BdRepos* repos : m_imp->m_repos) {
    repos->DestroyPsfFileObj(BdRepos::CORE_NODE);
    ReposOrphans::Adopt(repos);
  }
  m_imp->m_repos.clear();
  ReposHolders::Unwatch(&m_imp->m_repos);
  for (BdSearchPath* path : m_imp->m_searchPaths)
    delete path;
  m_imp->m_searchPaths.clear();
  delete m_imp;
}

std::vector<BdRepos*>& BdReposMan::GetBdReposSeqRef() { return m_imp->m_repos; }

const std::vector<BdRepos*>& BdReposMan::GetBdReposSeqRef() const { return m_imp->m_repos; }

std::vector<BdSearchPath*>& BdReposMan::GetBdSearchPathSeqRef() { return m_imp->m_searchPaths; }

const std::vector<BdSearchPath*>& BdReposMan::GetBdSearchPathSeqRef() const {
  return m_imp->m_searchPaths;
}

int BdReposMan::GetNumDefaultBdReposDirs() { return 0; }

int BdReposMan::GetNumDefaultBdSearchPathDirs() { return 2; }

int BdReposMan::AddBdRepos(const char* dir) {
  FileName f;
  if (!AbsoluteDir(dir, f))
    return 1;
  const StringBase text = f.Normalize(true);
  for (BdRepos* repos : m_imp->m_repos) {
    if (repos->GetReposDir().Compare(text, 1) == 0)
      return 2;
  }
  auto* repos = new BdRepos();
  repos->SetReposDir(FullName(f).c_str());
  auto& list = m_imp->m_repos;
  const std::ptrdiff_t keep = GetNumDefaultBdReposDirs();
  const std::ptrdiff_t at =
      std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(list.size()) - keep);
  list.insert(list.begin() + at, repos);
  return 0;
}

int BdReposMan::AddBdSearchPath(const char* dir) {
  FileName f;
  if (!AbsoluteDir(dir, f))
    return 1;
  if (HasSearchPath(m_imp->m_searchPaths, f.Normalize(true)))
    return 2;
  auto& list = m_imp->m_searchPaths;
  const std::ptrdiff_t keep = GetNumDefaultBdSearchPathDirs();
  // A caller may have shortened the list below the defaults: never before its start.
  const std::ptrdiff_t at =
      std::max<std::ptrdiff_t>(0, static_cast<std::ptrdiff_t>(list.size()) - keep);
  list.insert(list.begin() + at, new BdSearchPath(FullName(f).c_str()));
  return 0;
}

BdRepos* BdReposMan::GetBdReposForDir(const char* name, const char* base) {
  const FileName baseDir = BaseUtils::CreateFileNameDir(base ? base : File::getcwd().c_str());
  for (BdRepos* repos : m_imp->m_repos) {
    if (BaseUtils::NameMatch(name, repos->GetReposDir(), baseDir))
      return repos;
  }
  return nullptr;
}

BdSearchPath* BdReposMan::GetBdSearchPathForDir(const char* name, const char* base) {
  const FileName baseDir = BaseUtils::CreateFileNameDir(base ? base : File::getcwd().c_str());
  for (BdSearchPath* path : m_imp->m_searchPaths) {
    if (BaseUtils::NameMatch(name, path->GetSearchPathDir(), baseDir))
      return path;
  }
  return nullptr;
}

const std::vector<BdRepos*> BdReposMan::GetAllBdReposSeqCopy() const {
  std::vector<BdRepos*> all(m_imp->m_repos);
  for (const BdSearchPath* path : m_imp->m_searchPaths) {
    if (!path->GetIsSearchPathValid())
      continue;
    const std::vector<BdRepos*>& repos = path->GetBdReposSeqRef();
    all.insert(all.end(), repos.begin(), repos.end());
  }
  return all;
}

BdCore* BdReposMan::GetCoreByName(const char* name, const char* version, unsigned char flag) {
  for (BdRepos* repos : GetAllBdReposSeqCopy()) {
    if (KelBase::BaseNode* found = repos->GetCoreByName(BdRepos::CORE_NODE, name, version, flag))
      return static_cast<BdCore*>(found);
  }
  return nullptr;
}

int BdReposMan::GetBdCoreSeqRef(std::vector<BdCore*>& out) {
  for (const BdRepos* repos : GetAllBdReposSeqCopy()) {
    if (!repos->GetReposValid())
      continue;
    const std::vector<BdCore*>& cores = repos->GetBdCoreSeqRef();
    out.insert(out.end(), cores.begin(), cores.end());
  }
  return static_cast<int>(out.size());
}

int BdReposMan::ParsePsfFiles(const char* /*unused*/) {
  int sum = 0;
  for (BdRepos* repos : m_imp->m_repos)
    sum += repos->ParsePsfFiles(BdRepos::PSF_FILE_NODE, nullptr);
  for (BdSearchPath* path : m_imp->m_searchPaths)
    sum += path->ParsePsfFiles(nullptr);
  return sum;
}

// Lookups over every repository that its callers share: the newest version
// of a board, and names close to a board's.
namespace {

StringBase DirName(const BdCore& core) {
  return core.GetName() + BaseUtils::GetVerDir(core.GetVersion());
}

}  // namespace

BdCore* BdReposMan::GetNewestCoreByName(const char* name) {
  if (!name || !*name)
    return nullptr;
  const std::vector<BdRepos*> all = GetAllBdReposSeqCopy();
  const StringBase pattern = BdCore::GetBoardDirPattern(name);
  for (BdRepos* repos : all)
    repos->ParsePsfFiles(BdRepos::ADD_ONLY_NODE, pattern.c_str());
  for (BdRepos* repos : all) {
    if (!repos->GetReposValid())
      continue;
    BdCore* newest = nullptr;
    for (BdCore* core : repos->GetBdCoreSeqRef()) {
      if (core->GetName().Compare(name) != 0)
        continue;
      if (!newest || BaseUtils::NaturalLess(DirName(*newest), DirName(*core)))
        newest = core;
    }
    if (newest) {
      newest->GetPsfFileObj(BdCore::PSF_FILE_NODE);
      return newest;
    }
  }
  return nullptr;
}

std::vector<StringBase> BdReposMan::GetCloseBoardNames(const char* name, int max) {
  std::vector<StringBase> names;
  for (BdRepos* repos : GetAllBdReposSeqCopy()) {
    repos->ParsePsfFiles(BdRepos::ADD_ONLY_NODE, nullptr);
    if (!repos->GetReposValid())
      continue;
    for (const BdCore* core : repos->GetBdCoreSeqRef())
      names.push_back(core->GetName());
  }
  return CloseNames::Find(name, names, max);
}

}  // namespace KelBoard
