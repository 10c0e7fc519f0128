// doc_hash: reads board files and prints, per file, one 64-bit hash of
// everything the reader gave: every message (severity, source, file, line,
// text), the result, the error code, and the whole document (tags, node
// types, names, values of every kind, places in the file, comments, owners'
// presence). Two builds of the reader agree on a file when the hashes match.
//
//   doc_hash [--dump] FILE...
//
// --dump prints the text that is hashed instead of the hash.
#include "DocText.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelSys/Msg.h>

#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

std::string g_out;

void Put(const char* text) { KelBench::Put(g_out, text); }
void Put(const KelSys::StringBase& s) { KelBench::Put(g_out, s); }
void Put(long long n) { KelBench::Put(g_out, n); }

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
        KelBench::PutNode(g_out, c);
    }
    delete doc;
    if (dump)
      std::fwrite(g_out.data(), 1, g_out.size(), stdout);
    else
      std::printf("%016" PRIx64 " %s\n", Fnv1a(g_out), argv[i]);
  }
  return 0;
}
