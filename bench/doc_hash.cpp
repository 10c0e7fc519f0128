// doc_hash: reads board files and prints, per file, one 64-bit hash of
// everything the reader gave: every message (severity, source, file, line,
// text), the result, the error code, and the whole document (tags, node
// types, names, values of every kind, places in the file, comments, owners'
// presence). Two builds of the reader agree on a file when the hashes match.
//
//   doc_hash [--dump] FILE...
//
// --dump prints the text that is hashed instead of the hash.
#include <KelBase/Node.h>
#include <KelBase/Value.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/Msg.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_out;

void Put(const char* text) {
  g_out += text;
  g_out += '\x1f';
}
void Put(const KelSys::StringBase& s) {
  g_out.append(s.GetData(), s.GetLength());
  g_out += '\x1f';
}
void Put(long long n) { Put(std::to_string(n).c_str()); }

void OnMessage(const KelSys::MsgRecord& m, void*) {
  Put("msg");
  Put(m.severity == KelSys::MsgSeverity::Error ? "E" : "W");
  Put(m.tool);
  Put(m.source);
  Put(m.file);
  Put(static_cast<long long>(m.line));
  Put(m.text);
  g_out += '\n';
}

void PutNode(const KelBase::BaseNode* n);

void PutValue(const KelBase::Value* v) {
  if (!v) {
    Put("novalue");
    return;
  }
  Put(v->GetNodeTag());
  Put(v->GetNodeType());
  Put(v->GetOwner() ? "owned" : "-");
  Put(static_cast<long long>(v->GetValueKind()));
  Put(v->GetValueStr());
  switch (v->GetValueKind()) {
  case KelBase::ValueKind::Str:
    Put(static_cast<const KelBase::StrVal*>(v)->GetText());
    break;
  case KelBase::ValueKind::ListStr:
    for (const auto& item : static_cast<const KelBase::ListStrVal*>(v)->GetItems())
      Put(item);
    break;
  case KelBase::ValueKind::ListInt:
    for (std::int64_t i : static_cast<const KelBase::ListIntVal*>(v)->GetItems())
      Put(static_cast<long long>(i));
    break;
  case KelBase::ValueKind::ListBaseNodePtr:
    for (const KelBase::BaseNode* piece :
         static_cast<const KelBase::ListBaseNodePtrVal*>(v)->GetBaseNodePtrs())
      PutNode(piece);
    break;
  }
  Put("endvalue");
}

void PutNode(const KelBase::BaseNode* n) {
  if (const auto* v = dynamic_cast<const KelBase::Value*>(n)) {
    PutValue(v);
    return;
  }
  const auto* c = dynamic_cast<const KelBase::PsfComp*>(n);
  if (!c) {
    Put("?node");
    return;
  }
  g_out += '\n';
  Put(c->GetNodeTag());
  Put(c->GetNodeType());
  Put(c->GetOwner() ? "owned" : "-");
  Put(c->GetName());
  Put(c->GetFileNameStr());
  Put(static_cast<long long>(c->GetLineNum()));
  Put(c->GetCommentStr());
  PutValue(c->GetKelValuePtr());
  if (const auto* b = dynamic_cast<const KelBoard::VbdBlock*>(c)) {
    for (auto type : {KelBoard::VbdBlock::PARAMETER_NODE,
                      KelBoard::VbdBlock::PORT_NODE,
                      KelBoard::VbdBlock::ATTRIBUTE_NODE}) {
      Put("list");
      for (const KelBase::Property* p : b->GetPropSeqRef(type))
        PutNode(p);
    }
  }
  if (const auto* p = dynamic_cast<const KelBase::Property*>(c)) {
    Put("subs");
    for (const KelBase::PsfComp* s : p->GetPsfCompSeqRef())
      PutNode(s);
  }
  Put("end");
}

std::uint64_t Fnv1a(const std::string& s) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char ch : s) {
    h ^= ch;
    h *= 1099511628211ull;
  }
  return h;
}

}  // namespace

int main(int argc, char** argv) {
  bool dump = false;
  KelSys::SetMsgHandler({OnMessage, nullptr});
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--dump") == 0) {
      dump = true;
      continue;
    }
    g_out.clear();
    auto* doc = new KelBoard::Vbd();
    const int rc = KelBoard::ParseVbd::Parse(argv[i], doc);
    Put("rc");
    Put(rc);
    Put(doc->GetErrorCode());
    Put(doc->GetNodeTag());
    Put(doc->GetFileNameStr());
    Put(doc->GetName());
    for (auto type : {KelBoard::Vbd::SYS_ATTRIBUTE_NODE, KelBoard::Vbd::BLOCK_NODE}) {
      Put("doclist");
      for (const KelBase::PsfComp* c : doc->GetPsfCompSeqRef(type))
        PutNode(c);
    }
    delete doc;
    if (dump)
      std::fwrite(g_out.data(), 1, g_out.size(), stdout);
    else
      std::printf("%016" PRIx64 " %s\n", Fnv1a(g_out), argv[i]);
  }
  return 0;
}
