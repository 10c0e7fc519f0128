// kelboard show: a board document as a tree, or as JSON.
#include "Checks.h"
#include "JsonWriter.h"
#include "Tool.h"

#include <KelBase/Value.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>

#include <cstdio>
#include <cstring>

namespace kelboard {

namespace {

using KelBase::PsfComp;
using KelBase::Value;
using KelBase::ValueKind;
using KelBoard::Vbd;
using KelBoard::VbdBlock;

// The JSON of a value, a node and a block, written as they are visited.
void WriteValue(JsonWriter& out, const Value* value) {
  // Null reaches this in two ways: a node that has no value, and a list element that the cast
  // below finds to be no Value.
  if (!value) {
    out.Null();
    return;
  }
  // There is no default branch: a kind that is not listed leaves the switch and becomes null, so
  // the key the caller has just written still gets a value.
  switch (value->GetValueKind()) {
  case ValueKind::Str:
    out.String(value->GetValueStr().View());
    return;
  case ValueKind::ListStr:
    out.BeginArray();
    for (const auto& item : static_cast<const KelBase::ListStrVal*>(value)->GetItems())
      out.String(item.View());
    out.EndArray();
    return;
  case ValueKind::ListInt:
    out.BeginArray();
    for (const std::int64_t n : static_cast<const KelBase::ListIntVal*>(value)->GetItems())
      out.Int(n);
    out.EndArray();
    return;
  case ValueKind::ListBaseNodePtr:
    out.BeginArray();
    // Each element goes through WriteValue again, so a list inside a list comes out as a nested
    // array.
    for (const auto* node :
         static_cast<const KelBase::ListBaseNodePtrVal*>(value)->GetBaseNodePtrs())
      WriteValue(out, dynamic_cast<const Value*>(node));
    out.EndArray();
    return;
  }
  out.Null();
}

// Only a Property has children. For another kind of node the cast gives null, and WriteNode and
// PrintNode then treat it as a leaf.
const KelBase::PsfCompSeq* SubsOf(const PsfComp& comp) {
  const auto* prop = dynamic_cast<const KelBase::Property*>(&comp);
  return prop ? &prop->GetPsfCompSeqRef() : nullptr;
}

void WriteLine(JsonWriter& out, unsigned line) {
  if (line)
    out.Int(line);
  else
    out.Null();
}

// Calls itself for the children, so the JSON nests as deep as the document does. "subs" is written
// even for a leaf, as an empty array.
void WriteNode(JsonWriter& out, const PsfComp& comp) {
  out.BeginObject();
  out.Key("name");
  out.String(comp.GetName().View());
  out.Key("line");
  WriteLine(out, comp.GetLineNum());
  const Value* value = comp.GetKelValuePtr();
  out.Key("value");
  WriteValue(out, value);
  out.Key("subs");
  out.BeginArray();
  if (const auto* subs = SubsOf(comp)) {
    for (const PsfComp* sub : *subs)
      WriteNode(out, *sub);
  }
  out.EndArray();
  // Only a list of nodes gets "text", the value's own string form beside the array made from its
  // elements. Consumers have to treat the key as optional.
  if (value && value->GetValueKind() == ValueKind::ListBaseNodePtr) {
    out.Key("text");
    out.String(value->GetValueStr().View());
  }
  out.EndObject();
}

template <typename Seq> void WriteNodes(JsonWriter& out, const char* key, const Seq& seq) {
  out.Key(key);
  out.BeginArray();
  for (const PsfComp* comp : seq)
    WriteNode(out, *comp);
  out.EndArray();
}

// Used both by WriteDoc and by WriteAndDrop, so a block has the same shape whether it comes from a
// finished document or is spooled during the reading. BLOCKTYPE is lifted out as "type" and also
// stays among the attributes.
void WriteBlock(JsonWriter& out, const VbdBlock& block) {
  out.BeginObject();
  out.Key("name");
  out.String(block.GetName().View());
  out.Key("type");
  out.String(block.GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").View());
  out.Key("line");
  WriteLine(out, block.GetLineNum());
  WriteNodes(out, "attributes", block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE));
  WriteNodes(out, "parameters", block.GetPropSeqRef(VbdBlock::PARAMETER_NODE));
  WriteNodes(out, "ports", block.GetPropSeqRef(VbdBlock::PORT_NODE));
  out.EndObject();
}

// The messages of one reading, for the document's "diagnostics".
struct Collected {
  std::vector<Entry> entries;
  int warnings = 0;
};

// Everything but the blocks; the caller writes "blocks" next.
void WriteHead(JsonWriter& out, const std::string& file, const Vbd& doc, const Collected& c) {
  // This object is still open on return, with the key "blocks" waiting for its value. The caller
  // must write the array and then end the object.
  out.BeginObject();
  out.Key("schema_version");
  out.Int(1);
  WriteReading(out, file, doc.GetErrorCode(), c.warnings, c.entries);
  WriteNodes(out, "system_attributes", doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE));
  out.Key("blocks");
}

void WriteDoc(const std::string& file, const Vbd& doc, const Collected& c) {
  JsonWriter out;
  WriteHead(out, file, doc, c);
  out.BeginArray();
  for (const PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE))
    WriteBlock(out, static_cast<const VbdBlock&>(*comp));
  out.EndArray();
  out.EndObject();
}

// Lists in brackets, so "a b" and [a, b] do not look alike.
std::string ValueText(const Value* value) {
  if (!value)
    return "(no value)";
  // `text` has to return a std::string, because the separator before it is a plain C string. The
  // items 1 and 2 give "[1, 2]", and an empty list gives "[]".
  auto join = [](const auto& items, auto text) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
      out += (i ? ", " : "") + text(items[i]);
    return out + "]";
  };
  switch (value->GetValueKind()) {
  case ValueKind::Str: {
    const std::string text = value->GetValueStr().c_str();
    // An empty string is shown as two quotes, which keeps it apart from "(no value)" and from a
    // line that just ends after the equals sign.
    return text.empty() ? "\"\"" : text;
  }
  case ValueKind::ListStr:
    return join(static_cast<const KelBase::ListStrVal*>(value)->GetItems(),
                [](const KelSys::StringBase& s) { return std::string(s.c_str()); });
  case ValueKind::ListInt:
    return join(static_cast<const KelBase::ListIntVal*>(value)->GetItems(),
                [](std::int64_t n) { return std::to_string(n); });
  case ValueKind::ListBaseNodePtr:
    return join(
        static_cast<const KelBase::ListBaseNodePtrVal*>(value)->GetBaseNodePtrs(),
        [](const KelBase::BaseNode* n) { return ValueText(dynamic_cast<const Value*>(n)); });
  }
  return "";
}

// The width argument pads an empty string, so a node at depth 2 starts after four spaces. Children
// are printed one level deeper, after their parent.
void PrintNode(const PsfComp& comp, int depth) {
  Print("%*s%s = %s\n",
        depth * 2,
        "",
        comp.GetName().c_str(),
        ValueText(comp.GetKelValuePtr()).c_str());
  if (const auto* subs = SubsOf(comp)) {
    for (const PsfComp* sub : *subs)
      PrintNode(*sub, depth + 1);
  }
}

// An empty sequence prints nothing, not even its title. `skip` names a node to leave out; null
// leaves out none.
template <typename Seq>
void PrintSection(const char* title, const Seq& seq, int depth, const char* skip = nullptr) {
  if (seq.empty())
    return;
  Print("%*s%s\n", depth * 2, "", title);
  for (const PsfComp* comp : seq) {
    if (skip && comp->GetName().Compare(skip) == 0)
      continue;
    PrintNode(*comp, depth + 1);
  }
}

void PrintDoc(const std::string& file, const Vbd& doc) {
  const int errors = doc.GetErrorCode();
  Print("%s (%d error%s)\n", file.c_str(), errors, errors == 1 ? "" : "s");
  PrintSection("system attributes", doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE), 0);
  for (const PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    const auto& block = static_cast<const VbdBlock&>(*comp);
    const std::string name = block.GetName().c_str();
    Print("block %s: %s, line %u\n",
          name.empty() ? "(unnamed)" : name.c_str(),
          block.GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").c_str(),
          block.GetLineNum());
    // The type is in the heading already.
    PrintSection("attributes", block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE), 1, "BLOCKTYPE");
    PrintSection("parameters", block.GetPropSeqRef(VbdBlock::PARAMETER_NODE), 1);
    PrintSection("ports", block.GetPropSeqRef(VbdBlock::PORT_NODE), 1);
  }
}

// One sign is enough: a slash, the ending, or an existing file. A mistyped path is therefore
// reported as a file and not looked up as a board name. The size test comes before the
// subtraction, which would wrap for an argument shorter than four characters; a bare ".vbd" counts
// only if such a file exists.
bool LooksLikeFile(const std::string& arg) {
  const std::string ext = ".vbd";
  return arg.find('/') != std::string::npos ||
         (arg.size() > ext.size() && arg.compare(arg.size() - ext.size(), ext.size(), ext) == 0) ||
         KelSys::File::isfile(arg.c_str());
}

// A document with errors is still written in full; the errors show in the exit status.
int Show(const Options& opts, const std::string& file, const Vbd& doc, const Collected& c) {
  if (opts.json)
    WriteDoc(file, doc, c);
  else
    PrintDoc(file, doc);
  return doc.GetErrorCode() > 0 ? kFailed : kOk;
}

// What WriteAndDrop needs between calls. The writer is borrowed, and the count is later handed to
// Splice.
struct Spool {
  JsonWriter* out;
  std::size_t blocks;
};

bool WriteAndDrop(VbdBlock* block, void* user) {
  auto& spool = *static_cast<Spool*>(user);
  WriteBlock(*spool.out, *block);
  ++spool.blocks;
  return false;
}

// The blocks come before the messages are all known, and the messages come
// first in the document: each block is written to a temporary file as it is
// read and dropped, and the file is copied out after the head.
int ShowFileJson(const std::string& file, const Collected& c) {
  std::FILE* tmp = std::tmpfile();
  if (!tmp) {
    Vbd doc;
    const int result = KelBoard::ParseVbd::Parse(file.c_str(), &doc);
    // A result that differs from the document's own error count marks a file that was not opened,
    // as opposed to one read with errors. RunShow makes the same test.
    if (result != doc.GetErrorCode())
      return kUsage;
    WriteDoc(file, doc, c);
    return doc.GetErrorCode() > 0 ? kFailed : kOk;
  }
  Vbd doc;
  Spool spool{nullptr, 0};
  int result = 0;
  {
    // The scope ends this writer before the file is read back or closed. After it `spool.out`
    // dangles, and only `spool.blocks` may still be used.
    JsonWriter blocks(tmp);
    blocks.Nest(2);  // inside the document and its "blocks"
    spool.out = &blocks;
    result = KelBoard::ParseVbd::ParseBlocks(file.c_str(), &doc, &WriteAndDrop, &spool);
  }
  if (result != doc.GetErrorCode()) {
    std::fclose(tmp);
    return kUsage;  // not opened; the reader said why
  }
  // The head has to wait until here: the error code, the warning count and the entries in `c` are
  // complete only once the reading is over.
  JsonWriter out;
  WriteHead(out, file, doc, c);
  out.BeginArray();
  const bool copied = out.Splice(tmp, spool.blocks);
  std::fclose(tmp);
  if (!copied) {
    PrintErr("kelboard: cannot read back the temporary file of the blocks");
    return kUsage;
  }
  out.EndArray();
  out.EndObject();
  return doc.GetErrorCode() > 0 ? kFailed : kOk;
}

}  // namespace

// Tries standard input, then a file, then a lookup by name. `args` must hold at least one word,
// which the option definition in kelboard.cpp ensures.
int RunShow(const Options& opts, const std::vector<std::string>& args) {
  Diagnostics diags(Diagnostics::Mode::Forward, opts.quiet);
  Collected collected;
  // While a board is looked up, the board core's "Errors while parsing"
  // line is held back: a file that cannot be opened is said as for
  // 'show FILE', by the reader's line alone.
  bool holdCore = false;
  std::vector<Diagnostic> held;
  // The captures are references, so `collected` grows while a parse runs; ShowFileJson relies on
  // this, since it receives it before reading. Messages of the board core go to standard error at
  // most and never into the JSON entries.
  diags.SetListener([&](const KelSys::MsgRecord& msg) {
    Diagnostic d{msg.severity, KelSys::FormatMsg(msg).c_str()};
    const bool core = std::strcmp(msg.source, "KelBoard_BdCore") == 0;
    if (core && holdCore)
      held.push_back(std::move(d));
    else
      diags.Echo(d);
    if (opts.json && !core) {
      collected.entries.push_back(EntryOf(msg));
      if (msg.severity == KelSys::MsgSeverity::Warning)
        ++collected.warnings;
    }
  });

  if (args.size() == 1 && args[0] == "-") {
    if (!StdinNameUsable(opts.stdinName))
      return kUsage;
    std::string text;
    if (!ReadStandardInput(text))
      return kUsage;
    Vbd doc;
    ReadText(text, opts.stdinName, &doc);
    return Show(opts, opts.stdinName, doc, collected);
  }

  if (args.size() == 1 && LooksLikeFile(args[0])) {
    if (opts.json)
      return ShowFileJson(args[0], collected);
    Vbd doc;
    const int result = KelBoard::ParseVbd::Parse(args[0].c_str(), &doc);
    if (result != doc.GetErrorCode())
      return kUsage;  // not opened; the reader said why
    return Show(opts, args[0], doc, collected);
  }

  const std::string& name = args[0];
  const std::string version = args.size() > 1 ? args[1] : "";
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;
  // The window covers both the lookup and GetPsfFileObj, and it closes before BoardNotFound so
  // that later core messages are echoed at once.
  holdCore = true;
  KelBoard::BdCore* core = version.empty()
                               ? repos.man->GetNewestCoreByName(name.c_str())
                               : repos.man->GetCoreByName(name.c_str(), version.c_str(), 0);
  const auto* doc =
      core ? dynamic_cast<const Vbd*>(core->GetPsfFileObj(KelBoard::BdCore::PSF_FILE_NODE))
           : nullptr;
  holdCore = false;
  // This return stands before the loop that echoes `held`, so the held lines are dropped for an
  // unreadable file and printed in every other case.
  if (core && core->GetPsfFileUnreadable())
    return kUsage;
  for (const Diagnostic& d : held)
    diags.Echo(d);
  if (!doc) {
    BoardNotFound(*repos.man, name, version);
    return kFailed;
  }
  return Show(opts, ShownPath(BoardFile(*core)), *doc, collected);
}

}  // namespace kelboard
