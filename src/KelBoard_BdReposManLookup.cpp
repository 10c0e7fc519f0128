// Lookups over every repository of a manager that its callers share: the
// newest version of a board, and names close to a board's.
#include <KelBoard/BdReposMan.h>

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/CloseNames.h>

#include <string>

namespace KelBoard {

namespace {

using KelBase::BaseUtils;
using KelSys::StringBase;

// A shell pattern for every board directory of `name`, any version.
std::string DirPattern(const char* name) {
  std::string pattern;
  for (const char* c = name; *c; ++c) {
    if (*c == '*' || *c == '?' || *c == '[' || *c == ']' || *c == '\\')
      pattern += '\\';
    pattern += *c;
  }
  return pattern + '*';
}

StringBase DirName(const BdCore& core) {
  return core.GetName() + BaseUtils::GetVerDir(core.GetVersion());
}

}  // namespace

BdCore* BdReposMan::GetNewestCoreByName(const char* name) {
  if (!name || !*name)
    return nullptr;
  const std::vector<BdRepos*> all = GetAllBdReposSeqCopy();
  const std::string pattern = DirPattern(name);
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
