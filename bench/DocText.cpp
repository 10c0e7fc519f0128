/*
 * Flattens a tree of nodes into one string by a depth-first walk. PutNode tells values from
 * components by their dynamic type and passes values to PutValue, which calls back into PutNode
 * for lists of nodes. Marker words such as novalue, endvalue, subs and end show where parts of
 * varying length stop.
 */
#include "DocText.h"

#include <KelBase/Value.h>
#include <KelBoard/VbdBlock.h>

#include <cstdint>

namespace KelBench {

void Put(std::string& out, const char* text) {
  out += text;
  out += '\x1f';
}

void Put(std::string& out, const KelSys::StringBase& text) {
  // Appends by length, so a zero byte inside the text does not cut it short.
  out.append(text.GetData(), text.GetLength());
  out += '\x1f';
}

void Put(std::string& out, long long n) { Put(out, std::to_string(n).c_str()); }

namespace {

void PutValue(std::string& out, const KelBase::Value* v) {
  if (!v) {
    Put(out, "novalue");
    return;
  }
  Put(out, v->GetNodeTag());
  Put(out, v->GetNodeType());
  Put(out, v->GetOwner() ? "owned" : "-");
  Put(out, static_cast<long long>(v->GetValueKind()));
  Put(out, v->GetValueStr());
  // Kinds without a case add nothing beyond the text already written above.
  switch (v->GetValueKind()) {
  case KelBase::ValueKind::Str:
    Put(out, static_cast<const KelBase::StrVal*>(v)->GetText());
    break;
  case KelBase::ValueKind::ListStr:
    for (const auto& item : static_cast<const KelBase::ListStrVal*>(v)->GetItems())
      Put(out, item);
    break;
  case KelBase::ValueKind::ListInt:
    for (std::int64_t i : static_cast<const KelBase::ListIntVal*>(v)->GetItems())
      Put(out, static_cast<long long>(i));
    break;
  case KelBase::ValueKind::ListBaseNodePtr:
    for (const KelBase::BaseNode* piece :
         static_cast<const KelBase::ListBaseNodePtrVal*>(v)->GetBaseNodePtrs())
      PutNode(out, piece);
    break;
  }
  Put(out, "endvalue");
}

}  // namespace

void PutNode(std::string& out, const KelBase::BaseNode* n) {
  // A null node fails both casts and comes out as "?node", like a node of an unknown type.
  if (const auto* v = dynamic_cast<const KelBase::Value*>(n)) {
    PutValue(out, v);
    return;
  }
  const auto* c = dynamic_cast<const KelBase::PsfComp*>(n);
  if (!c) {
    Put(out, "?node");
    return;
  }
  out += '\n';
  Put(out, c->GetNodeTag());
  Put(out, c->GetNodeType());
  Put(out, c->GetOwner() ? "owned" : "-");
  Put(out, c->GetName());
  Put(out, c->GetFileNameStr());
  Put(out, static_cast<long long>(c->GetLineNum()));
  Put(out, c->GetCommentStr());
  PutValue(out, c->GetKelValuePtr());
  if (const auto* b = dynamic_cast<const KelBoard::VbdBlock*>(c)) {
    // The order of these lists is part of the output: changing it changes every hash taken over a
    // block's text.
    for (auto type : {KelBoard::VbdBlock::PARAMETER_NODE,
                      KelBoard::VbdBlock::PORT_NODE,
                      KelBoard::VbdBlock::ATTRIBUTE_NODE}) {
      Put(out, "list");
      for (const KelBase::Property* p : b->GetPropSeqRef(type))
        PutNode(out, p);
    }
  }
  if (const auto* p = dynamic_cast<const KelBase::Property*>(c)) {
    Put(out, "subs");
    for (const KelBase::PsfComp* s : p->GetPsfCompSeqRef())
      PutNode(out, s);
  }
  Put(out, "end");
}

}  // namespace KelBench
