// kelboard show: a board document as a tree, or as JSON.
#include "Tool.h"

#include <KelBase/Value.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/File.h>

namespace kelboard {

namespace {

using KelBase::PsfComp;
using KelBase::Value;
using KelBase::ValueKind;
using KelBoard::Vbd;
using KelBoard::VbdBlock;

Json ValueJson(const Value* value) {
  if (!value)
    return nullptr;
  switch (value->GetValueKind()) {
  case ValueKind::Str:
    return value->GetValueStr().c_str();
  case ValueKind::ListStr: {
    Json items = Json::array();
    for (const auto& item : static_cast<const KelBase::ListStrVal*>(value)->GetItems())
      items.push_back(item.c_str());
    return items;
  }
  case ValueKind::ListInt:
    return static_cast<const KelBase::ListIntVal*>(value)->GetItems();
  case ValueKind::ListBaseNodePtr: {
    Json items = Json::array();
    for (const auto* node :
         static_cast<const KelBase::ListBaseNodePtrVal*>(value)->GetBaseNodePtrs())
      items.push_back(ValueJson(dynamic_cast<const Value*>(node)));
    return items;
  }
  }
  return nullptr;
}

const KelBase::PsfCompSeq* SubsOf(const PsfComp& comp) {
  const auto* prop = dynamic_cast<const KelBase::Property*>(&comp);
  return prop ? &prop->GetPsfCompSeqRef() : nullptr;
}

Json LineJson(unsigned line) { return line ? Json(line) : Json(); }

Json NodeJson(const PsfComp& comp) {
  Json node = {{"name", comp.GetName().c_str()},
               {"line", LineJson(comp.GetLineNum())},
               {"value", ValueJson(comp.GetKelValuePtr())},
               {"subs", Json::array()}};
  const Value* value = comp.GetKelValuePtr();
  if (value && value->GetValueKind() == ValueKind::ListBaseNodePtr)
    node["text"] = value->GetValueStr().c_str();
  if (const auto* subs = SubsOf(comp)) {
    for (const PsfComp* sub : *subs)
      node["subs"].push_back(NodeJson(*sub));
  }
  return node;
}

template <typename Seq> Json NodesJson(const Seq& seq) {
  Json out = Json::array();
  for (const PsfComp* comp : seq)
    out.push_back(NodeJson(*comp));
  return out;
}

Json DocJson(const std::string& file, const Vbd& doc) {
  Json blocks = Json::array();
  for (const PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    const auto& block = static_cast<const VbdBlock&>(*comp);
    blocks.push_back({{"name", block.GetName().c_str()},
                      {"line", LineJson(block.GetLineNum())},
                      {"attributes", NodesJson(block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE))},
                      {"parameters", NodesJson(block.GetPropSeqRef(VbdBlock::PARAMETER_NODE))},
                      {"ports", NodesJson(block.GetPropSeqRef(VbdBlock::PORT_NODE))}});
  }
  return {{"file", file},
          {"errors", doc.GetErrorCode()},
          {"system_attributes", NodesJson(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))},
          {"blocks", std::move(blocks)}};
}

// Lists in brackets, so "a b" and [a, b] do not look alike.
std::string ValueText(const Value* value) {
  if (!value)
    return "(no value)";
  auto join = [](const auto& items, auto text) {
    std::string out = "[";
    for (std::size_t i = 0; i < items.size(); ++i)
      out += (i ? ", " : "") + text(items[i]);
    return out + "]";
  };
  switch (value->GetValueKind()) {
  case ValueKind::Str: {
    const std::string text = value->GetValueStr().c_str();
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

bool LooksLikeFile(const std::string& arg) {
  const std::string ext = ".vbd";
  return arg.find('/') != std::string::npos ||
         (arg.size() > ext.size() && arg.compare(arg.size() - ext.size(), ext.size(), ext) == 0) ||
         KelSys::File::isfile(arg.c_str());
}

int Show(const Options& opts, const std::string& file, const Vbd& doc) {
  if (opts.json)
    PrintJson(DocJson(file, doc));
  else
    PrintDoc(file, doc);
  return doc.GetErrorCode() > 0 ? kFailed : kOk;
}

}  // namespace

int RunShow(const Options& opts, const std::vector<std::string>& args) {
  Diagnostics diags(Diagnostics::Mode::Echo, opts.quiet);

  if (args.size() == 1 && LooksLikeFile(args[0])) {
    Vbd doc;
    const int result = KelBoard::ParseVbd::Parse(args[0].c_str(), &doc);
    if (result != doc.GetErrorCode())
      return kUsage;  // not opened; the reader said why
    return Show(opts, args[0], doc);
  }

  const std::string& name = args[0];
  const std::string version = args.size() > 1 ? args[1] : "";
  Repositories repos;
  if (!OpenRepositories(opts, repos))
    return kUsage;
  if (version.empty())
    ScanBoards(*repos.man, BoardDirPattern(name).c_str(), opts);
  // The lookup reads the board file. A file that cannot be opened is said as
  // for 'show FILE': the reader's line names the file and the reason, and the
  // board core's "Errors while parsing" line, held back until then, is dropped.
  diags.HoldBack("KelBoard_BdCore");
  KelBoard::BdCore* core = repos.man->GetCoreByName(name.c_str(), version.c_str(), 0);
  const auto* doc =
      core ? dynamic_cast<const Vbd*>(core->GetPsfFileObj(KelBoard::BdCore::PSF_FILE_NODE))
           : nullptr;
  diags.HoldBack("");
  const std::vector<Diagnostic> held = diags.Take();
  if (core && core->GetPsfFileUnreadable())
    return kUsage;
  for (const Diagnostic& d : held)
    diags.Echo(d);
  if (!doc) {
    UsageError("no board " + name + (version.empty() ? "" : " " + version) +
               " in any repository; see 'kelboard list' and 'kelboard paths'");
    return kFailed;
  }
  return Show(opts, BoardFile(*core), *doc);
}

}  // namespace kelboard
