// A whole board document as text, one node a line with its value kind, so
// that two documents compare in one assertion (and in the fuzz targets, which
// include this header too: it needs nothing but the library).
#ifndef KELBOARD_TESTS_DOCTEXT_H
#define KELBOARD_TESTS_DOCTEXT_H

#include <KelBase/Node.h>
#include <KelBase/Value.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <string>

namespace KelTest {

inline std::string DocValueText(const KelBase::BaseNode* node) {
  const auto* v = dynamic_cast<const KelBase::Value*>(node);
  if (!v)
    return "null";
  std::string out;
  if (const auto* s = dynamic_cast<const KelBase::StrVal*>(v))
    return "Str'" + std::string(s->GetText().View()) + "'";
  if (const auto* l = dynamic_cast<const KelBase::ListStrVal*>(v)) {
    for (const KelSys::StringBase& item : l->GetItems())
      out += "[" + std::string(item.View()) + "]";
    return "ListStr" + out;
  }
  if (const auto* l = dynamic_cast<const KelBase::ListIntVal*>(v)) {
    for (std::int64_t item : l->GetItems())
      out += "[" + std::to_string(item) + "]";
    return "ListInt" + out;
  }
  if (const auto* l = dynamic_cast<const KelBase::ListBaseNodePtrVal*>(v)) {
    for (const KelBase::BaseNode* item : l->GetBaseNodePtrs())
      out += " " + DocValueText(item);
    return "Nodes'" + std::string(l->GetValueStr().View()) + "'{" + out + " }";
  }
  return "?";
}

inline void DocNodeText(const KelBase::PsfComp* c, bool lines, std::string& out) {
  out += "'" + std::string(c->GetName().View()) + "'";
  if (lines)
    out += "@" + std::to_string(c->GetLineNum());
  out += "=" + DocValueText(c->GetKelValuePtr());
  if (const auto* p = dynamic_cast<const KelBase::Property*>(c)) {
    for (const KelBase::PsfComp* sub : p->GetPsfCompSeqRef()) {
      out += "\n    sub ";
      DocNodeText(sub, lines, out);
    }
  }
}

// Every node of `doc` in document order; with `lines`, each node's line too.
inline std::string DocText(const KelBoard::Vbd& doc, bool lines) {
  std::string out;
  for (const KelBase::PsfComp* a : doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE)) {
    out += "system ";
    DocNodeText(a, lines, out);
    out += "\n";
  }
  for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    const auto* b = dynamic_cast<const KelBoard::VbdBlock*>(comp);
    if (!b) {
      out += "not a block\n";
      continue;
    }
    out += "block ";
    DocNodeText(b, lines, out);
    out += "\n";
    for (const auto& [tag, type] : {std::pair{"  attribute ", KelBoard::VbdBlock::ATTRIBUTE_NODE},
                                    std::pair{"  parameter ", KelBoard::VbdBlock::PARAMETER_NODE},
                                    std::pair{"  port ", KelBoard::VbdBlock::PORT_NODE}}) {
      for (const KelBase::Property* p : b->GetPropSeqRef(type)) {
        out += tag;
        DocNodeText(p, lines, out);
        out += "\n";
      }
    }
  }
  return out;
}

}  // namespace KelTest

#endif
