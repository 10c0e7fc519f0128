/*
 * Reads board text into a document and renders documents as strings. ParseText writes the text to
 * a temporary file, parses it under a message capture and returns the document with its messages.
 * RenderDoc walks a document and passes system attributes and block properties to RenderNode,
 * which hands their values to RenderValue. No state is kept between calls.
 */
#include "NodeText.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/VbdBlock.h>

#include <utility>

namespace KelTest {

using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::StrVal;
using KelBase::ValueKind;

std::string RenderValue(const KelBase::Value* v) {
  if (!v)
    return "null";
  std::string out;
  switch (v->GetValueKind()) {
  case ValueKind::Str:
    if (const auto* s = dynamic_cast<const StrVal*>(v))
      return "Str'" + Str(s->GetText()) + "'";
    return "?Str";
  case ValueKind::ListStr:
    if (const auto* l = dynamic_cast<const ListStrVal*>(v)) {
      // The separator goes before each item but the first: "0" and "1" give ListStr[0|1], an empty
      // list ListStr[].
      for (std::size_t i = 0; i < l->GetItems().size(); ++i)
        out += (i ? "|" : "") + Str(l->GetItems()[i]);
      return "ListStr[" + out + "]";
    }
    return "?ListStr";
  case ValueKind::ListInt:
    if (const auto* l = dynamic_cast<const ListIntVal*>(v)) {
      for (std::size_t i = 0; i < l->GetItems().size(); ++i)
        out += (i ? "|" : "") + std::to_string(l->GetItems()[i]);
      return "ListInt[" + out + "]";
    }
    return "?ListInt";
  case ValueKind::ListBaseNodePtr:
    if (const auto* l = dynamic_cast<const ListBaseNodePtrVal*>(v)) {
      // Elements are rendered recursively; one that is null or not a Value makes the cast null and
      // comes out as "null".
      for (std::size_t i = 0; i < l->GetBaseNodePtrs().size(); ++i)
        out += (i ? "," : "") +
               RenderValue(dynamic_cast<const KelBase::Value*>(l->GetBaseNodePtrs()[i]));
      return "Nodes'" + Str(l->GetValueStr()) + "'{" + out + "}";
    }
    return "?Nodes";
  }
  return "?";
}

std::string RenderNode(const KelBase::PsfComp* c) {
  std::string out = Str(c->GetName()) + "@" + std::to_string(c->GetLineNum()) + "=" +
                    RenderValue(c->GetKelValuePtr());
  const auto* p = dynamic_cast<const KelBase::Property*>(c);
  if (!p || p->GetPsfCompSeqRef().empty())
    return out;
  // Sub-properties are shown one level deep and without their lines, so a comparison does not see
  // what they hold below them.
  const auto& subs = p->GetPsfCompSeqRef();
  for (std::size_t i = 0; i < subs.size(); ++i)
    out +=
        (i ? "; " : " (") + Str(subs[i]->GetName()) + "=" + RenderValue(subs[i]->GetKelValuePtr());
  return out + ")";
}

Parsed ParseText(const std::string& text) {
  // Both locals end on return: the previous handler is put back and the file at r.path is deleted.
  // The messages are therefore copied into the result first.
  TempDir dir;
  MsgCapture cap;
  Parsed r;
  r.path = dir.Write("board.vbd", text);
  r.rc = KelBoard::ParseVbd::Parse(r.path.c_str(), r.doc.get());
  r.msgs = cap.Lines();
  r.raw = cap.All();
  r.errors = cap.Errors();
  return r;
}

Strings RenderDoc(const KelBoard::Vbd& doc) {
  Strings out;
  for (const KelBase::PsfComp* a : doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE))
    out.push_back(RenderNode(a));
  for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    const auto* b = dynamic_cast<const KelBoard::VbdBlock*>(comp);
    if (!b) {
      out.push_back("?not a block");
      continue;
    }
    std::string line = Str(b->GetName()) + "@" + std::to_string(b->GetLineNum()) + ":";
    const std::pair<const char*, KelBoard::VbdBlock::NodeType> lists[] = {
        {" ", KelBoard::VbdBlock::ATTRIBUTE_NODE},
        {" | P: ", KelBoard::VbdBlock::PARAMETER_NODE},
        {" | Q: ", KelBoard::VbdBlock::PORT_NODE}};
    for (const auto& [head, type] : lists) {
      const auto& props = b->GetPropSeqRef(type);
      // The head is written with the first property, so an empty list leaves no trace in the line.
      for (std::size_t i = 0; i < props.size(); ++i)
        line += (i ? "; " : head) + RenderNode(props[i]);
    }
    out.push_back(line);
  }
  return out;
}

}  // namespace KelTest
