// The data of a board core; shared with the repository, whose lookups compare
// names and versions without copying them.
#ifndef KELBOARD_SRC_BDCOREIMP_H
#define KELBOARD_SRC_BDCOREIMP_H

#include <KelBase/Node.h>
#include <KelSys/FileName.h>
#include <KelSys/StringBase.h>

namespace KelBoard {

class BdCoreImp {
public:
  virtual ~BdCoreImp() { delete m_doc; }

  KelBase::PsfComp* m_doc = nullptr;  // owned
  KelSys::StringBase m_name;
  KelSys::StringBase m_version;
  KelSys::FileName m_coreDir;
  bool m_unreadable = false;  // m_doc is what a reading left that could not open or read the file
};

}  // namespace KelBoard

#endif
