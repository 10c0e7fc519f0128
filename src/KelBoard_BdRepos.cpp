#include <KelBoard/BdRepos.h>

#include "BdCoreImp.h"
#include "BdReposOrphans.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelSys/File.h>
#include <KelSys/FileName.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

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

  // The most recently added board of that name and version ("" matches any).
  BdCore* FindHeld(const StringBase& name, const StringBase& version) const {
    for (auto it = m_cores.rbegin(); it != m_cores.rend(); ++it) {
      if (Matches(*it, name, version))
        return *it;
    }
    return nullptr;
  }

  static bool Matches(const BdCore* core, const StringBase& name, const StringBase& version) {
    return name.Compare(core->m_imp->m_name, 1) == 0 &&
           (version.IsEmpty() || version.Compare(core->m_imp->m_version, 1) == 0);
  }

  // Adds the board when its file exists below "boards"; null otherwise. A
  // scan that has just listed "boards" need not test it again.
  BdCore* FindOnDisk(const StringBase& name, const StringBase& version, bool testBoards = true);

  // What a lookup of `type` answers for a board it found or added.
  static BaseNode* Answer(BdCore* core, BdRepos::NodeType type) {
    switch (type) {
    case BdRepos::PSF_FILE_NODE:
      return core->GetPsfFileObj(BdCore::PSF_FILE_NODE);
    case BdRepos::CORE_NODE:
      core->GetPsfFileObj(BdCore::PSF_FILE_NODE);
      return core;
    default:
      return nullptr;
    }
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

// The watched lists. Defined before the orphans, so that it is still there
// when the orphans are deleted at unload.
class Holders {
public:
  void Watch(std::vector<BdRepos*>* list) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lists.push_back(list);
  }
  void Unwatch(std::vector<BdRepos*>* list) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    m_lists.erase(std::remove(m_lists.begin(), m_lists.end(), list), m_lists.end());
  }
  void Forget(BdRepos* r) {
    const std::lock_guard<std::mutex> lock(m_mutex);
    for (std::vector<BdRepos*>* list : m_lists)
      list->erase(std::remove(list->begin(), list->end(), r), list->end());
  }

private:
  std::mutex m_mutex;
  std::vector<std::vector<BdRepos*>*> m_lists;
};

Holders s_holders;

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

BdCore* BdReposImp::FindOnDisk(const StringBase& name, const StringBase& version, bool testBoards) {
  if (!IsSafeComponent(name.c_str(), false) || !IsSafeComponent(version.c_str(), true))
    return nullptr;
  FileName boards(m_dir);
  boards.PushPathEnd("boards");
  if (testBoards && !File::isdir(boards.Normalize(true)))
    return nullptr;
  FileName coreDir;
  if (!BdCore::GetReposCoreDir(m_dir, name.c_str(), version.c_str(), coreDir))
    return nullptr;
  if (!File::isfile(BdCore::GetPsfFileName(coreDir, name.c_str()).Normalize(true)))
    return nullptr;
  auto* core = new BdCore();
  core->SetName(name.c_str());
  core->SetVersion(version.c_str());
  core->SetCoreDir(coreDir);
  m_cores.push_back(core);
  return core;
}

void ReposOrphans::Adopt(BdRepos* repos) { s_orphans.Adopt(repos); }

void ReposOrphans::Forget(BdRepos* repos) { s_orphans.Forget(repos); }

void ReposHolders::Watch(std::vector<BdRepos*>* list) { s_holders.Watch(list); }

void ReposHolders::Unwatch(std::vector<BdRepos*>* list) { s_holders.Unwatch(list); }

BdRepos::BdRepos() : m_imp(new BdReposImp) { BaseNode::AddBaseNode(this, "KelBoard_BdRepos"); }

BdRepos::~BdRepos() {
  ReposOrphans::Forget(this);
  s_holders.Forget(this);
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

BaseNode*
BdRepos::GetCoreByName(NodeType type, const char* name, const char* version, unsigned char flag) {
  if (!m_imp->m_valid || flag)
    return nullptr;
  const StringBase wantName(name);
  const StringBase wantVersion(version);
  BdCore* core = m_imp->FindHeld(wantName, wantVersion);
  if (!core)
    core = m_imp->FindOnDisk(wantName, wantVersion);
  return core ? BdReposImp::Answer(core, type) : nullptr;
}

const BaseNode* BdRepos::GetCoreByName(std::vector<BdRepos*>& repos,
                                       NodeType type,
                                       const char* name,
                                       const char* version,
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
  if (!m_imp->m_valid)
    return static_cast<int>(m_imp->m_cores.size());

  // Each directory is one lookup. The boards held are indexed once, by name
  // and by name and version, the newest winning as in FindHeld; so a scan
  // costs O(B) in the boards held and found, also when many share a name.
  std::unordered_map<std::string, BdCore*> byName;
  std::unordered_map<std::string, BdCore*> byNameVersion;
  const auto key = [](const StringBase& name, const StringBase& version) {
    std::string k(name.View());
    k += '\0';  // names and versions come from C texts: no NUL inside
    k += version.View();
    return k;
  };
  const auto hold = [&](BdCore* core) {
    byName[std::string(core->GetName().View())] = core;
    byNameVersion[key(core->GetName(), core->GetVersion())] = core;
  };
  for (BdCore* core : m_imp->m_cores)
    hold(core);
  for (const StringBase& dirName : names) {
    StringBase name;
    StringBase version;
    BaseUtils::SeperateDirAndVer(dirName, name, version);
    const auto& index = version.IsEmpty() ? byName : byNameVersion;
    const auto it = index.find(version.IsEmpty() ? std::string(name.View()) : key(name, version));
    BdCore* core = it == index.end() ? nullptr : it->second;
    if (!core && (core = m_imp->FindOnDisk(name, version, false)))
      hold(core);
    if (core)
      BdReposImp::Answer(core, type);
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
