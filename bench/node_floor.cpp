// node_floor: what the nodes of a board cost on their own, through the public
// classes and with no text to read. Each block the reader finishes is first
// written down as a recipe (not timed); the recipe is then built into the same
// classes with the same names, values, lists and places (timed), and the copy
// is freed (timed) at once, or at the end with --keep. It also adds up the
// least memory those nodes hold: the objects at their sizes, their arrays
// and the texts too long to sit inside a string. The reader's figures over
// these are its text work and its allocator's overhead.
//
//   node_floor [--keep] [--verify] FILE
//
// Prints one line: "nodes N objects B arrays B texts B build S free S"
// (bytes, seconds). The system attributes, a handful of nodes, are left out.
// --verify compares every copy with the reader's block as doc_hash sees
// it (classes, names, places, comments, owners, values and items) and fails on the first
// difference: a floor is only one if it builds what the reader builds.
#include "DocText.h"

#include <KelBase/Value.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/Msg.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

namespace {

using KelBase::ListBaseNodePtrVal;
using KelBase::ListIntVal;
using KelBase::ListStrVal;
using KelBase::LocInFile;
using KelBase::NameValue;
using KelBase::Property;
using KelBase::PsfComp;
using KelBase::StrVal;
using KelBase::Value;
using KelBase::ValueKind;
using KelBoard::BdParam;
using KelBoard::BdPin;
using KelBoard::VbdBlock;
using KelSys::StringBase;
using Clock = std::chrono::steady_clock;

// One step of a recipe; texts point into the block being copied, which lives
// while its recipe is built, or into the recipe's own joined list texts.
struct Op {
  enum Kind : unsigned char {
    kBlock,     // a VbdBlock named `text` at `loc`, of node type `type`
    kProp,      // a property of class `cls` named `text`, `count` subs
    kSub,       // a PsfComp named `text` at `loc`
    kStr,       // a StrVal of `str` for the node made last
    kList,      // a ListStrVal of `text` cut at `seps`
    kInts,      // a ListIntVal of `text` cut at `seps`
    kLists,     // a ListBaseNodePtrVal of `text` with `count` lists
    kItemList,  // a ListStrVal of `text`, into the kLists made last
    kItemInts,  // a ListIntVal of `text`, into the kLists made last
  } kind;
  enum Class : unsigned char { kProperty, kParam, kPin } cls = kProperty;
  const char* seps = nullptr;
  int type = 0;  // the block list of a kProp
  std::size_t count = 0;
  std::string_view text;
  const StringBase* str = nullptr;
  const LocInFile* loc = nullptr;
};

// The class of a property, by the tag its constructor records.
Op::Class ClassOf(const Property& p) {
  const std::string_view tag = p.GetNodeTag();
  return tag == "KelBd_BdPin" ? Op::kPin : tag == "KelBd_BdParam" ? Op::kParam : Op::kProperty;
}

std::size_t SizeOf(Op::Class cls) {
  return cls == Op::kPin ? sizeof(BdPin) : cls == Op::kParam ? sizeof(BdParam) : sizeof(Property);
}

struct Recipe {
  std::vector<Op> ops;
  std::deque<StringBase> joined;  // list texts, rebuilt from their items

  void Clear() {
    ops.clear();
    joined.clear();
  }
  std::string_view Keep(StringBase text) { return joined.emplace_back(std::move(text)).View(); }
};

void WriteValue(Recipe& r, const Value* v, bool item) {
  if (!v)
    return;
  Op op{};
  switch (v->GetValueKind()) {
  case ValueKind::Str:
    op.kind = Op::kStr;
    op.str = &static_cast<const StrVal*>(v)->GetText();
    break;
  case ValueKind::ListStr:
  case ValueKind::ListInt: {
    const bool ints = v->GetValueKind() == ValueKind::ListInt;
    op.kind = ints ? (item ? Op::kItemInts : Op::kInts) : (item ? Op::kItemList : Op::kList);
    // The reader cuts a list of lists' items at ":", other lists at the
    // default separators; either joins with its first, so the joined text
    // cuts into the same items again.
    op.seps = item ? ":" : KelBase::kListSeparators;
    op.text = r.Keep(v->GetValueStr());
    break;
  }
  case ValueKind::ListBaseNodePtr: {
    const auto* lists = static_cast<const ListBaseNodePtrVal*>(v);
    op.kind = Op::kLists;
    op.text = r.Keep(lists->GetValueStr());
    op.count = lists->GetBaseNodePtrs().size();
    r.ops.push_back(op);
    for (const KelBase::BaseNode* n : lists->GetBaseNodePtrs())
      WriteValue(r, static_cast<const Value*>(n), true);
    return;
  }
  }
  r.ops.push_back(op);
}

void WriteRecipe(Recipe& r, const VbdBlock& block) {
  Op head{};
  head.kind = Op::kBlock;
  head.text = block.GetName().View();
  head.type = block.GetNodeType();
  head.loc = &block.GetLocInFile();
  r.ops.push_back(head);
  WriteValue(r, block.GetKelValuePtr(), false);
  for (const int type : {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE, VbdBlock::ATTRIBUTE_NODE}) {
    for (const Property* p : block.GetPropSeqRef(static_cast<VbdBlock::NodeType>(type))) {
      Op op{};
      op.kind = Op::kProp;
      op.type = type;
      op.cls = ClassOf(*p);
      op.text = p->GetName().View();
      op.loc = &p->GetLocInFile();
      op.count = p->GetPsfCompSeqRef().size();
      r.ops.push_back(op);
      WriteValue(r, p->GetKelValuePtr(), false);
      for (const PsfComp* c : p->GetPsfCompSeqRef()) {
        Op sub{};
        sub.kind = Op::kSub;
        sub.text = c->GetName().View();
        sub.loc = &c->GetLocInFile();
        r.ops.push_back(sub);
        WriteValue(r, c->GetKelValuePtr(), false);
      }
    }
  }
}

// The timed part: the nodes, made as the reader makes them.
VbdBlock* Build(const Recipe& r, std::size_t& nodes) {
  VbdBlock* block = nullptr;
  Property* prop = nullptr;
  NameValue* last = nullptr;
  ListBaseNodePtrVal* lists = nullptr;
  for (const Op& op : r.ops) {
    ++nodes;
    switch (op.kind) {
    case Op::kBlock:
      block = new VbdBlock();
      block->SetNodeType(op.type);
      block->SetName(op.text.data());
      block->SetLocInFile(*op.loc);
      last = block;
      break;
    case Op::kProp: {
      // Names of blocks and properties are C texts; the views come from
      // strings, which keep a NUL after their text.
      const char* name = op.text.data();
      prop = op.cls == Op::kPin     ? static_cast<Property*>(new BdPin(name))
             : op.cls == Op::kParam ? static_cast<Property*>(new BdParam(name))
                                    : new Property(name);
      prop->SetLocInFile(*op.loc);
      prop->ReservePsfComps(op.count);
      block->AddProperty(static_cast<VbdBlock::NodeType>(op.type), prop);
      last = prop;
      break;
    }
    case Op::kSub: {
      auto* sub = new PsfComp(op.text);
      sub->SetLocInFile(*op.loc);
      prop->AddPsfComp(sub);
      last = sub;
      break;
    }
    case Op::kStr:
      last->SetKelValuePtr(new StrVal(*op.str));
      break;
    case Op::kList:
      last->SetKelValuePtr(new ListStrVal(op.text, op.seps));
      break;
    case Op::kInts:
      last->SetKelValuePtr(new ListIntVal(op.text, op.seps));
      break;
    case Op::kLists:
      lists = new ListBaseNodePtrVal();
      lists->SetValue(op.text.data());
      lists->ReserveBaseNodePtrs(op.count);
      last->SetKelValuePtr(lists);
      break;
    case Op::kItemList:
      lists->AddBaseNodePtr(new ListStrVal(op.text, op.seps));
      break;
    case Op::kItemInts:
      lists->AddBaseNodePtr(new ListIntVal(op.text, op.seps));
      break;
    }
  }
  return block;
}

// The least memory a copy holds: objects, array capacities, long texts (with
// their NUL). Heap blocks cost more than this: the allocator's own share is
// not counted.
struct Bytes {
  std::size_t objects = 0;
  std::size_t arrays = 0;
  std::size_t texts = 0;
};

void CountText(Bytes& b, const StringBase& s) {
  constexpr std::size_t kInline = sizeof(StringBase) - 2;  // text, NUL, length
  if (s.GetLength() > kInline)
    b.texts += s.GetLength() + 1;
}

void CountValue(Bytes& b, const Value* v) {
  if (!v)
    return;
  switch (v->GetValueKind()) {
  case ValueKind::Str:
    b.objects += sizeof(StrVal);
    CountText(b, static_cast<const StrVal*>(v)->GetText());
    break;
  case ValueKind::ListStr: {
    const auto& items = static_cast<const ListStrVal*>(v)->GetItems();
    b.objects += sizeof(ListStrVal);
    b.arrays += items.capacity() * sizeof(StringBase);
    for (const StringBase& s : items)
      CountText(b, s);
    break;
  }
  case ValueKind::ListInt:
    b.objects += sizeof(ListIntVal);
    b.arrays += static_cast<const ListIntVal*>(v)->GetItems().capacity() * sizeof(std::int64_t);
    break;
  case ValueKind::ListBaseNodePtr: {
    const auto* lists = static_cast<const ListBaseNodePtrVal*>(v);
    b.objects += sizeof(ListBaseNodePtrVal);
    b.arrays += lists->GetBaseNodePtrs().capacity() * sizeof(void*);
    CountText(b, lists->GetValueStr());
    for (const KelBase::BaseNode* n : lists->GetBaseNodePtrs())
      CountValue(b, static_cast<const Value*>(n));
    break;
  }
  }
}

void CountBlock(Bytes& b, const VbdBlock& block) {
  b.objects += sizeof(VbdBlock);
  CountValue(b, block.GetKelValuePtr());
  for (const int type : {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE, VbdBlock::ATTRIBUTE_NODE}) {
    const auto& props = block.GetPropSeqRef(static_cast<VbdBlock::NodeType>(type));
    b.arrays += props.capacity() * sizeof(void*);
    for (const Property* p : props) {
      b.objects += SizeOf(ClassOf(*p));
      CountText(b, p->GetName());
      CountValue(b, p->GetKelValuePtr());
      b.arrays += p->GetPsfCompSeqRef().capacity() * sizeof(void*);
      for (const PsfComp* c : p->GetPsfCompSeqRef()) {
        b.objects += sizeof(PsfComp);
        CountText(b, c->GetName());
        CountValue(b, c->GetKelValuePtr());
      }
    }
  }
}

struct Run {
  bool keep = false;
  bool verify = false;
  bool differs = false;
  Recipe recipe;
  std::vector<VbdBlock*> kept;
  std::size_t nodes = 0;
  Bytes bytes;
  double build = 0;
  double free = 0;
};

double Since(Clock::time_point t0) {
  return std::chrono::duration<double>(Clock::now() - t0).count();
}

bool OnBlock(VbdBlock* block, void* user) {
  auto& run = *static_cast<Run*>(user);
  run.recipe.Clear();
  WriteRecipe(run.recipe, *block);
  const auto t0 = Clock::now();
  VbdBlock* copy = Build(run.recipe, run.nodes);
  run.build += Since(t0);
  CountBlock(run.bytes, *copy);
  if (run.verify && !run.differs) {
    std::string want;
    std::string got;
    KelBench::PutNode(want, block);
    KelBench::PutNode(got, copy);
    if (want != got) {
      std::fprintf(stderr,
                   "node_floor: the copy of the block at line %u differs:\n"
                   "reader:\n%s\ncopy:\n%s\n",
                   block->GetLineNum(),
                   want.c_str(),
                   got.c_str());
      run.differs = true;
    }
  }
  if (run.keep) {
    run.kept.push_back(copy);
  } else {
    const auto t1 = Clock::now();
    delete copy;
    run.free += Since(t1);
  }
  return false;  // the reader's own block is not needed any more
}

}  // namespace

int main(int argc, char** argv) {
  Run run;
  int arg = 1;
  for (; arg < argc && argv[arg][0] == '-'; ++arg) {
    if (std::strcmp(argv[arg], "--keep") == 0)
      run.keep = true;
    else if (std::strcmp(argv[arg], "--verify") == 0)
      run.verify = true;
    else
      break;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: node_floor [--keep] [--verify] FILE\n");
    return 2;
  }
  // The reader's messages are not what is measured here.
  KelSys::SetMsgHandler({[](const KelSys::MsgRecord&, void*) {}, nullptr});
  auto* doc = new KelBoard::Vbd();
  const int errors = KelBoard::ParseVbd::ParseBlocks(argv[arg], doc, OnBlock, &run);
  const bool opened = errors == doc->GetErrorCode();
  delete doc;
  if (!opened)
    return 2;
  const auto t0 = Clock::now();
  for (VbdBlock* b : run.kept)
    delete b;
  run.free += Since(t0);
  std::printf("nodes %zu objects %zu arrays %zu texts %zu build %.3f free %.3f\n",
              run.nodes,
              run.bytes.objects,
              run.bytes.arrays,
              run.bytes.texts,
              run.build,
              run.free);
  return run.differs ? 1 : 0;
}
