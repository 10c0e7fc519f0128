/*
 * Holds a board's name, version, directory and document, and builds the paths its file is found
 * by. The document is read on the first request, from the directory and name set by then, and kept
 * until it is destroyed or replaced; changing the name or directory later does not reload it.
 */
#include <KelBoard/BdCore.h>

#include "BdCoreImp.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelSys/Msg.h>

#include <string>
#include <string_view>

namespace KelBoard {

using KelBase::BaseUtils;
using KelBase::PsfComp;
using KelSys::FileName;
using KelSys::StringBase;

BdCore::BdCore() : m_imp(new BdCoreImp) { BaseNode::AddBaseNode(this, "KelBoard_BdCore"); }

BdCore::~BdCore() { delete m_imp; }

StringBase BdCore::GetName() const { return m_imp->m_name; }

void BdCore::SetName(const char* name) { m_imp->m_name = name; }

StringBase BdCore::GetVersion() const { return m_imp->m_version; }

void BdCore::SetVersion(const char* version) { m_imp->m_version = version; }

StringBase BdCore::GetNameVersion() const { return m_imp->m_name + "v" + m_imp->m_version; }

void BdCore::SetNameVersion(const char* text) {
  // Copied first, as the text may point into the name or version about to be overwritten.
  const StringBase copy(text);
  BaseUtils::SeperateDirAndVer(copy, m_imp->m_name, m_imp->m_version);
}

FileName BdCore::GetCoreDir() const { return m_imp->m_coreDir; }

void BdCore::SetCoreDir(const FileName& dir) { m_imp->m_coreDir = dir; }

void BdCore::SetCoreDir(const char* dir) { m_imp->m_coreDir = BaseUtils::CreateFileNameDir(dir); }

StringBase BdCore::GetPsfVerFilenameStr() { return StringBase("2_2_0"); }

FileName BdCore::GetPsfFileName(const FileName& coreDir, const char* name) {
  FileName file(coreDir);
  // For a board "amp" the base is "amp_v2_2_0": this is the file format's version, while the
  // board's own is part of its directory name.
  file.SetBase((StringBase(name) + "_v" + GetPsfVerFilenameStr()).c_str());
  file.SetExtension(".vbd");
  return file;
}

namespace {
bool IsPathComponent(const char* text) {
  // Null and empty both pass, so a version may be left out; the caller rejects an empty name
  // itself.
  const std::string_view s = text ? text : "";
  return s.find('/') == std::string_view::npos && s != "." && s != "..";
}
}  // namespace

bool BdCore::GetReposCoreDir(const FileName& reposDir,
                             const char* name,
                             const char* version,
                             FileName& coreDir) {
  // A slash or ".." would lead out of "boards". On failure coreDir keeps its old value.
  if (!name || !*name || !IsPathComponent(name) || !IsPathComponent(version))
    return false;
  FileName dir(reposDir);
  dir.PushPathEnd("boards");
  dir.PushPathEnd((StringBase(name) + BaseUtils::GetVerDir(StringBase(version))).c_str());
  dir.PushPathEnd("data");
  coreDir = dir;
  return true;
}

StringBase BdCore::GetBoardDirPattern(const char* name) {
  std::string pattern;
  // Wildcards in the name are escaped to match literally: "a[1]" becomes "a\[1\]*". The final star
  // admits any version suffix but also longer names, so callers still have to compare names. Null
  // gives "*".
  for (const char* c = name ? name : ""; *c; ++c) {
    if (*c == '*' || *c == '?' || *c == '[' || *c == ']' || *c == '\\')
      pattern += '\\';
    pattern += *c;
  }
  pattern += '*';
  return StringBase(pattern.c_str());
}

PsfComp* BdCore::GetPsfFileObj(NodeType type) {
  if (type != PSF_FILE_NODE)
    return nullptr;
  if (!m_imp->m_doc) {
    const StringBase text = GetPsfFileName(m_imp->m_coreDir, m_imp->m_name.c_str()).GetName();
    auto* doc = new Vbd();
    const int errors = ParseVbd::Parse(BaseUtils::GetDriveName(text, false).c_str(), doc);
    if (errors > 0) {
      KelSys::MsgManData::createObject("TLK", "KelBoard_BdCore", __LINE__, "1")
          .issueError("Errors while parsing VBD file %s\n", text.c_str());
    }
    // The reader leaves the document untouched when it cannot open the file,
    // and records the error count in it otherwise.
    m_imp->m_unreadable = errors != doc->GetErrorCode() || doc->GetReadFailed();
    // Kept even when the reading failed, so a missing file is not tried again until Destroy drops
    // the document.
    m_imp->m_doc = doc;
  }
  // Set on every request, because a document handed in through SetPsfFileObj has not been given
  // its owner there.
  m_imp->m_doc->SetOwner(this);
  return m_imp->m_doc;
}

const PsfComp* BdCore::GetPsfFileObj(NodeType type) const {
  // Loading changes what the board core holds, even through a read-only view.
  return const_cast<BdCore*>(this)->GetPsfFileObj(type);
}

void BdCore::SetPsfFileObj(NodeType type, PsfComp* doc) {
  if (type != PSF_FILE_NODE)
    return;
  // The core deletes this document from now on. Null makes the next GetPsfFileObj read the file.
  m_imp->m_doc = doc;
  m_imp->m_unreadable = false;
}

// Both types delete just the document; the core keeps its name and directory, so the next request
// reads the file again. Pointers to the old document become invalid. Returns 1 only if there was
// one to delete.
int BdCore::Destroy(NodeType type) {
  if (type != PSF_FILE_NODE && type != CORE_NODE)
    return 0;
  if (!m_imp->m_doc)
    return 0;
  delete m_imp->m_doc;
  m_imp->m_doc = nullptr;
  m_imp->m_unreadable = false;
  return 1;
}

// Also false while nothing has been loaded, so it tells something only after GetPsfFileObj.
bool BdCore::GetPsfFileUnreadable() const { return m_imp->m_unreadable; }

}  // namespace KelBoard
