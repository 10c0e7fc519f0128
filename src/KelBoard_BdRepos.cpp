#include <KelBoard/BdRepos.h>

#include "BdReposOrphans.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelSys/File.h>
#include <KelSys/FileName.h>

#include <algorithm>
#include <cstring>

namespace KelBoard {

using KelBase::BaseNode;
using KelBase::BaseUtils;
using KelSys::File;
using KelSys::FileName;
using KelSys::StringBase;

class BdReposImp {
public:
  virtual ~BdReposImp() {
    for (BdCore* core : m_cores)
      delete core;
  }

  int m_num = 0;
  std::vector<BdCore*> m_cores;  // owned
  FileName m_dir;
  unsigned char m_valid = 1;
  StringBase m_psfVersion;
};

namespace {

// A board directory is one path component: the name and version must not
// lead anywhere else.
bool IsSafeComponent(const char* text, bool mayBeEmpty) {
  if (!text || !*text)
    return mayBeEmpty;
  if (std::strchr(text, '/'))
    return false;
  return std::strcmp(text, ".") != 0 && std::strcmp(text, "..") != 0;
}

class Orphans {
public:
  ~Orphans() {
    m_closing = true;
    for (BdRepos* r : m_repos)
      delete r;
    m_repos.clear();
  }
  void Adopt(BdRepos* r) { m_repos.push_back(r); }
  void Forget(BdRepos* r) {
    if (m_closing)
      return;
    auto it = std::find(m_repos.begin(), m_repos.end(), r);
    if (it != m_repos.end())
      m_repos.erase(it);
  }

private:
  std::vector<BdRepos*> m_repos;
  bool m_closing = false;
};

Orphans s_orphans;

}  // namespace

void ReposOrphans::Adopt(BdRepos* repos) { s_orphans.Adopt(repos); }

void ReposOrphans::Forget(BdRepos* repos) { s_orphans.Forget(repos); }

BdRepos::BdRepos() : m_imp(new BdReposImp) { BaseNode::AddBaseNode(this, "KelBoard_BdRepos"); }

BdRepos::~BdRepos() {
  ReposOrphans::Forget(this);
  delete m_imp;
}

int BdRepos::GetReposNum() const { return m_imp->m_num; }

void BdRepos::SetReposNum(int num) { m_imp->m_num = num; }

unsigned char BdRepos::GetReposValid() const { return m_imp->m_valid; }

void BdRepos::SetReposValid(unsigned char valid) { m_imp->m_valid = valid; }

void BdRepos::SetReposDir(const char* dir) { m_imp->m_dir = FileName(dir); }

StringBase BdRepos::GetReposDir() { return m_imp->m_dir.Normalize(true); }

void BdRepos::SetPsfVersion(StringBase version) { m_imp->m_psfVersion = std::move(version); }

StringBase BdRepos::GetPsfVersion() const { return m_imp->m_psfVersion; }

std::vector<BdCore*>& BdRepos::GetBdCoreSeqRef() { return m_imp->m_cores; }

const std::vector<BdCore*>& BdRepos::GetBdCoreSeqRef() const { return m_imp->m_cores; }

BaseNode* BdRepos::GetCoreByName(NodeType type, const char* name, const char* version,
                                 unsigned char flag) {
  if (!m_imp->m_valid || flag)
    return nullptr;
  const StringBase wantName(name);
  const StringBase wantVersion(version);

  BdCore* core = nullptr;
  for (auto it = m_imp->m_cores.rbegin(); it != m_imp->m_cores.rend(); ++it) {
    if (wantName.Compare((*it)->GetName(), 1) == 0 &&
        (wantVersion.IsEmpty() || wantVersion.Compare((*it)->GetVersion(), 1) == 0)) {
      core = *it;
      break;
    }
  }

  if (!core) {
    if (!IsSafeComponent(name, false) || !IsSafeComponent(version, true))
      return nullptr;
    FileName boards(m_imp->m_dir);
    boards.PushPathEnd("boards");
    if (!File::isdir(boards.Normalize(true)))
      return nullptr;
    FileName coreDir(boards);
    coreDir.PushPathEnd((wantName + BaseUtils::GetVerDir(wantVersion)).c_str());
    coreDir.PushPathEnd("data");
    FileName file(coreDir);
    file.SetBase((wantName + "_v" + BdCore::GetPsfVerFilenameStr()).c_str());
    file.SetExtension(".vbd");
    if (!File::isfile(file.Normalize(true)))
      return nullptr;
    core = new BdCore();
    core->SetName(name);
    core->SetVersion(version);
    core->SetCoreDir(coreDir);
    m_imp->m_cores.push_back(core);
  }

  switch (type) {
  case PSF_FILE_NODE:
    return core->GetPsfFileObj(BdCore::PSF_FILE_NODE);
  case CORE_NODE:
    core->GetPsfFileObj(BdCore::PSF_FILE_NODE);
    return core;
  default:
    return nullptr;
  }
}

const BaseNode* BdRepos::GetCoreByName(std::vector<BdRepos*>& repos, NodeType type,
                                       const char* name, const char* version,
                                       unsigned char flag) {
  for (BdRepos* r : repos) {
    if (const BaseNode* found = r->GetCoreByName(type, name, version, flag))
      return found;
  }
  return nullptr;
}

int BdRepos::ParsePsfFiles(NodeType type, const char* filter) {
  FileName boards(m_imp->m_dir);
  boards.PushPathEnd("boards");
  std::vector<StringBase> names;
  if (!BaseUtils::ListSubDirs(boards.Normalize(true), names, filter))
    return -1;
  for (const StringBase& dirName : names) {
    StringBase name;
    StringBase version;
    BaseUtils::SeperateDirAndVer(dirName, name, version);
    GetCoreByName(type, name.c_str(), version.c_str(), 0);
  }
  return static_cast<int>(m_imp->m_cores.size());
}

void BdRepos::DestroyPsfFileObj(NodeType type) {
  // The two enumerations number the same two things the other way round.
  int coreType = type;
  if (type == CORE_NODE)
    coreType = BdCore::CORE_NODE;
  else if (type == PSF_FILE_NODE)
    coreType = BdCore::PSF_FILE_NODE;
  for (BdCore* core : m_imp->m_cores)
    core->Destroy(static_cast<BdCore::NodeType>(coreType));
}

}  // namespace KelBoard
