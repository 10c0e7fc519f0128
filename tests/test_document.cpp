// The board document model: the document with its blocks and system
// attributes, blocks with their parameters, ports and attributes, and the two
// property classes.
#include "TestSupport.h"

#include <KelBoard/BdParam.h>
#include <KelBoard/BdPin.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <KelBase/Value.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

using KelBase::Property;
using KelBase::PsfComp;
using KelBoard::BdParam;
using KelBoard::BdPin;
using KelBoard::Vbd;
using KelBoard::VbdBlock;

namespace {

using Log = std::vector<std::string>;

// Copies the characters into a string of its own, so the result does not depend on how long the
// source object lives, and failed checks print readable text.
std::string Str(const KelSys::StringBase& s) { return std::string(s.View()); }

// Nodes that note their destruction, by name, into a shared log.
class NotedProp : public Property {
public:
  // The log is held by reference and written to from the destructor, so it has to outlive the
  // node. The tests declare it first and put the owning document or block in an inner scope, or
  // delete it by hand, before they read the log.
  NotedProp(Log& log, const char* name) : Property(name), m_log(log) {}
  // A derived destructor body runs before the base parts are destroyed, so the name can still be
  // read here.
  ~NotedProp() override { m_log.push_back(Str(GetName())); }

private:
  Log& m_log;
};

class NotedBlock : public VbdBlock {
public:
  NotedBlock(Log& log, const char* name) : m_log(log) { SetName(name); }
  // This body runs before the VbdBlock destructor, which deletes the properties. A block's name
  // therefore comes before the names of its properties in the log, as in "B1", "B1.param".
  ~NotedBlock() override { m_log.push_back(Str(GetName())); }

private:
  Log& m_log;
};

class NotedVal : public KelBase::StrVal {
public:
  NotedVal(Log& log, const char* text) : StrVal(text), m_log(log) {}
  // The prefix tells a value's note from a property's, so one log can show the order in which a
  // property and its value go.
  ~NotedVal() override { m_log.push_back("value:" + Str(GetText())); }

private:
  Log& m_log;
};

// Gives a property with a string value that no container holds yet. The caller must hand it to a
// document or block, which then deletes it, and the property in turn deletes its value.
BdParam* Attribute(const char* name, const char* value) {
  auto* p = new BdParam(name);
  p->SetKelValuePtr(new KelBase::StrVal(value));
  return p;
}

// Lists names in list order. A null entry is printed as "<null>" and not dereferenced, since the
// lists let callers push nulls.
std::vector<std::string> Names(const KelBase::PsfCompSeq& list) {
  std::vector<std::string> out;
  for (const PsfComp* c : list)
    out.push_back(c ? Str(c->GetName()) : "<null>");
  return out;
}

// ----------------------------------------------------------------------- Vbd

TEST(Vbd, NewDocumentIsEmpty) {
  const Vbd doc;
  EXPECT_STREQ(doc.GetNodeTag(), "KelBoard_Vbd");
  EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
  EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE).empty());
  // Two empty lists are equal by content, so the addresses are compared to show that each node
  // type has a list of its own.
  EXPECT_NE(&doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE), &doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE));
  // A lookup that finds nothing answers with an empty string, and an empty name is an ordinary
  // miss.
  for (const char* name : {"DESC", "", "BLOCKTYPE"})
    EXPECT_EQ(Str(doc.GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, name)), "") << name;
  EXPECT_EQ(doc.GetPsfCompByName(Vbd::BLOCK_NODE, "fpga"), nullptr);
}

TEST(Vbd, KeepsComponentsInOrderUnderTheirNodeType) {
  Vbd doc;
  auto* b1 = new VbdBlock;
  b1->SetName("uart");
  // Starts from a type that neither list uses, so the later check for 1 can pass only if
  // AddPsfComp overwrote it.
  b1->SetNodeType(7);
  auto* b2 = new VbdBlock;
  b2->SetName("fpga");
  BdParam* d1 = Attribute("DESC", "first board");
  // Starts from the type of the block list, so it must change from 1 to 2 when the node is added
  // as a system attribute.
  d1->SetNodeType(1);
  BdParam* notes = Attribute("NOTES", "");
  BdParam* d2 = Attribute("DESC", "second text");
  doc.AddPsfComp(Vbd::BLOCK_NODE, b1);
  doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, d1);
  doc.AddPsfComp(Vbd::BLOCK_NODE, b2);
  doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, notes);
  doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, d2);

  // The sequences hold pointers, so this compares identity: the document stores the very nodes it
  // was given, without copying them. The adds alternate between the two lists, yet each list keeps
  // its own order.
  EXPECT_EQ(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE), (KelBase::PsfCompSeq{b1, b2}));
  EXPECT_EQ(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE), (KelBase::PsfCompSeq{d1, notes, d2}));
  for (const PsfComp* b : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
    EXPECT_EQ(b->GetNodeType(), 1);
    // Adding a node to the document leaves its owner null, although the document will delete it.
    // The owner field cannot be used to find out who holds a node.
    EXPECT_EQ(b->GetOwner(), nullptr);
  }
  for (const PsfComp* a : doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE)) {
    EXPECT_EQ(a->GetNodeType(), 2);
    EXPECT_EQ(a->GetOwner(), nullptr);
  }

  // Duplicated names: both kept, the first one answers.
  EXPECT_EQ(doc.GetPsfCompByName(Vbd::SYS_ATTRIBUTE_NODE, "DESC"), d1);
  EXPECT_EQ(Str(doc.GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, "DESC")), "first board");
  // NOTES exists with an empty value, while the lookup below fails because names are matched by
  // case. Both give "", so the value lookup can't tell an empty value from a missing name;
  // GetPsfCompByName can.
  EXPECT_EQ(Str(doc.GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, "NOTES")), "");
  EXPECT_EQ(Str(doc.GetPsfCompValueStr(Vbd::SYS_ATTRIBUTE_NODE, "desc")), "");
  EXPECT_EQ(doc.GetPsfCompByName(Vbd::SYS_ATTRIBUTE_NODE, "fpga"), nullptr);  // other list
  EXPECT_EQ(doc.GetPsfCompByName(Vbd::BLOCK_NODE, "fpga"), b2);
  EXPECT_EQ(doc.GetPsfCompByName(Vbd::BLOCK_NODE, nullptr), nullptr);

  const Vbd& ro = doc;
  // The const overload reaches the same list and not a copy, so pointers and references got
  // through either one agree.
  EXPECT_EQ(&ro.GetPsfCompSeqRef(Vbd::BLOCK_NODE), &doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE));
  const PsfComp* found = ro.GetPsfCompByName(Vbd::BLOCK_NODE, "uart");
  EXPECT_EQ(found, b1);
}

TEST(Vbd, DeletesByPointerAndByName) {
  Log log;
  {
    // The inner scope ends the document's life before the last check of the log.
    Vbd doc;
    auto* first = new NotedProp(log, "DESC");
    auto* second = new NotedProp(log, "DESC");
    auto* other = new NotedProp(log, "NOTES");
    auto* block = new NotedBlock(log, "fpga");
    doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, first);
    doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, other);
    doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, second);
    doc.AddPsfComp(Vbd::BLOCK_NODE, block);

    // The cast picks the pointer overload. A bare nullptr would fit both PsfComp* and const char*,
    // and the call would not compile.
    EXPECT_EQ(doc.DelPsfComp(Vbd::SYS_ATTRIBUTE_NODE, static_cast<PsfComp*>(nullptr)), -1);
    EXPECT_EQ(doc.DelPsfComp(Vbd::SYS_ATTRIBUTE_NODE, block), -1);  // not in this list
    EXPECT_EQ(doc.DelPsfComp(Vbd::SYS_ATTRIBUTE_NODE, "fpga"), -1);
    EXPECT_EQ(doc.DelPsfComp(Vbd::SYS_ATTRIBUTE_NODE, "MISSING"), -1);
    EXPECT_EQ(doc.DelPsfComp(Vbd::SYS_ATTRIBUTE_NODE, static_cast<const char*>(nullptr)), -1);
    // A delete that answers -1 has no effect: no node was destroyed and the list still has its
    // three entries.
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE).size(), 3u);

    EXPECT_EQ(doc.DelPsfComp(Vbd::SYS_ATTRIBUTE_NODE, "DESC"), 0);  // the first of the two
    // The list was {first, other, second}. Deleting by name takes out the first match and keeps
    // the order of the rest. The pointers matter here, because both DESC nodes leave the same text
    // in the log.
    EXPECT_EQ(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE), (KelBase::PsfCompSeq{other, second}));
    EXPECT_EQ(log, Log{"DESC"});
    // Deleting by pointer takes the node out of the list and destroys it, so `block` must not be
    // used after this line.
    EXPECT_EQ(doc.DelPsfComp(Vbd::BLOCK_NODE, block), 0);
    EXPECT_TRUE(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).empty());
    EXPECT_EQ(log, (Log{"DESC", "fpga"}));
    // Cleared so that the check after the scope sees just what the document's destructor deletes.
    log.clear();
  }
  EXPECT_EQ(log, (Log{"NOTES", "DESC"}));  // the rest, once each
}

TEST(Vbd, TeardownDeletesBlocksThenSystemAttributesEachOnce) {
  Log log;
  auto* doc = new Vbd;
  // Added interleaved, so only the teardown puts blocks first.
  doc->AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, new NotedProp(log, "S1"));
  auto* b1 = new NotedBlock(log, "B1");
  // A property inside a block shows that the document's teardown reaches down through the block's
  // own destructor.
  b1->AddProperty(VbdBlock::PARAMETER_NODE, new NotedProp(log, "B1.param"));
  doc->AddPsfComp(Vbd::BLOCK_NODE, b1);
  doc->AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, new NotedProp(log, "S2"));
  // The list is open to direct changes through the reference, so the destructor has to cope with a
  // null that did not come through AddPsfComp.
  doc->GetPsfCompSeqRef(Vbd::BLOCK_NODE).push_back(nullptr);  // skipped
  auto* b2 = new NotedBlock(log, "B2");
  b2->AddProperty(VbdBlock::PORT_NODE, new NotedProp(log, "B2.port"));
  doc->AddPsfComp(Vbd::BLOCK_NODE, b2);
  doc->AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, new NotedProp(log, "S3"));
  EXPECT_TRUE(log.empty());
  delete doc;
  // S1 was added before any block, yet comes fifth. Each block is followed at once by its own
  // property, and within each list the order of adding holds, with the null between B1 and B2
  // leaving no trace.
  EXPECT_EQ(log, (Log{"B1", "B1.param", "B2", "B2.port", "S1", "S2", "S3"}));
}

// A NodeType value that selects no list.
class VbdNoList : public ::testing::TestWithParam<int> {};

// For such a type the list is emptied on each request and belongs to nobody. Pushing into it,
// adding, looking up and deleting must neither touch the two real lists nor take over the node.
TEST_P(VbdNoList, GivesAFreshEmptyListAndKeepsNothing) {
  const auto type = static_cast<Vbd::NodeType>(GetParam());
  Log log;
  // A stack object, so a document that deleted it would corrupt memory. It is declared after the
  // log it writes to and outside the document's scope, so it outlives the document and dies before
  // the log.
  NotedProp mine(log, "DESC");  // stays the test's
  {
    Vbd doc;
    doc.AddPsfComp(Vbd::BLOCK_NODE, new NotedBlock(log, "B"));
    doc.AddPsfComp(Vbd::SYS_ATTRIBUTE_NODE, new NotedProp(log, "DESC"));

    KelBase::PsfCompSeq& scratch = doc.GetPsfCompSeqRef(type);
    EXPECT_TRUE(scratch.empty());
    EXPECT_NE(&scratch, &doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE));
    EXPECT_NE(&scratch, &doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE));
    // The push works on the list just returned. The next request gives an empty one again, through
    // the const overload as well.
    doc.GetPsfCompSeqRef(type).push_back(&mine);
    EXPECT_TRUE(doc.GetPsfCompSeqRef(type).empty());
    EXPECT_TRUE(static_cast<const Vbd&>(doc).GetPsfCompSeqRef(type).empty());

    // 2 is not among the tested values, so the next check shows that AddPsfComp writes the given
    // type into the node even when no list keeps it.
    mine.SetNodeType(2);
    doc.AddPsfComp(type, &mine);
    EXPECT_EQ(mine.GetNodeType(), GetParam());
    EXPECT_TRUE(doc.GetPsfCompSeqRef(type).empty());
    EXPECT_EQ(doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE).size(), 1u);
    // `mine` has the same name as the real attribute, so a node that slipped into this list would
    // show up as a second "DESC".
    EXPECT_EQ(Names(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE)),
              std::vector<std::string>{"DESC"});

    // The node is pushed again before each call. An operation that looked at leftovers of the
    // previous request would find it by name or pointer, and the answers below would differ.
    doc.GetPsfCompSeqRef(type).push_back(&mine);  // lookups start from an empty list too
    EXPECT_EQ(doc.GetPsfCompByName(type, "DESC"), nullptr);
    doc.GetPsfCompSeqRef(type).push_back(&mine);
    EXPECT_EQ(Str(doc.GetPsfCompValueStr(type, "DESC")), "");
    doc.GetPsfCompSeqRef(type).push_back(&mine);
    EXPECT_EQ(doc.DelPsfComp(type, "DESC"), -1);
    doc.GetPsfCompSeqRef(type).push_back(&mine);
    // A -1 also means that the node was not destroyed, which the empty log confirms on the next
    // line.
    EXPECT_EQ(doc.DelPsfComp(type, &mine), -1);
    EXPECT_TRUE(log.empty());
    doc.GetPsfCompSeqRef(type).push_back(&mine);  // left there at teardown
  }
  // `mine` is still alive at this point and notes its own "DESC" later, when the test body ends.
  // The one "DESC" here is the attribute the document held.
  EXPECT_EQ(log, (Log{"B", "DESC"}));  // the document's own, not `mine`
}

// The real lists are 1 and 2, so 0 and 3 sit just outside them. 3 selects attributes in a VbdBlock
// but nothing in a Vbd.
INSTANTIATE_TEST_SUITE_P(Types, VbdNoList, ::testing::Values(0, 3, -1, 4, 42, 100));

// ------------------------------------------------------------------ VbdBlock

TEST(VbdBlock, NewBlockHasThreeEmptyLists) {
  const VbdBlock block;
  EXPECT_STREQ(block.GetNodeTag(), "KelBoard_VbdBlock");
  for (auto type : {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE, VbdBlock::ATTRIBUTE_NODE}) {
    EXPECT_TRUE(block.GetPropSeqRef(type).empty()) << type;
    EXPECT_EQ(block.GetPropertyByName(type, "BLOCKTYPE"), nullptr);
    EXPECT_EQ(Str(block.GetPropertyValueStr(type, "BLOCKTYPE")), "");
  }
}

// AddProperty returns the length of the chosen list after the add, so it gives 1, 2 for the
// parameters and starts again at 1 for the ports.
TEST(VbdBlock, AddPropertyCountsAndSetsTheNodeType) {
  VbdBlock block;
  auto* p1 = new BdParam("C_BASEADDR");
  auto* p2 = new BdParam("C_HIGHADDR");
  // 3 is the attribute type, so the add as a parameter must change it to 1.
  p2->SetNodeType(3);
  EXPECT_EQ(block.AddProperty(VbdBlock::PARAMETER_NODE, p1), 1);
  EXPECT_EQ(block.AddProperty(VbdBlock::PARAMETER_NODE, p2), 2);
  EXPECT_EQ(block.GetPropSeqRef(VbdBlock::PARAMETER_NODE), (KelBase::PropertySeq{p1, p2}));
  EXPECT_EQ(p1->GetNodeType(), 1);
  EXPECT_EQ(p2->GetNodeType(), 1);

  auto* pin = new BdPin("CLK", "sys_clk");
  pin->SetNodeType(3);
  EXPECT_EQ(block.AddProperty(VbdBlock::PORT_NODE, pin), 1);  // counts its own list
  EXPECT_EQ(pin->GetNodeType(), 2);

  BdParam* type = Attribute("BLOCKTYPE", "IO_INTERFACE");
  BdParam* dup = Attribute("BLOCKTYPE", "FPGA");
  EXPECT_EQ(block.AddProperty(VbdBlock::ATTRIBUTE_NODE, type), 1);
  EXPECT_EQ(block.AddProperty(VbdBlock::ATTRIBUTE_NODE, dup), 2);
  EXPECT_EQ(type->GetNodeType(), 3);
  EXPECT_EQ(dup->GetNodeType(), 3);
  EXPECT_EQ(block.GetPropSeqRef(VbdBlock::PARAMETER_NODE).size(), 2u);

  EXPECT_EQ(block.GetPropertyByName(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE"), type);
  EXPECT_EQ(Str(block.GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE")), "IO_INTERFACE");
  EXPECT_EQ(Str(block.GetPropertyValueStr(VbdBlock::PORT_NODE, "CLK")), "sys_clk");
  // The parameter exists but never got a value, and that reads as an empty string, the same as a
  // missing name.
  EXPECT_EQ(Str(block.GetPropertyValueStr(VbdBlock::PARAMETER_NODE, "C_BASEADDR")), "");
  EXPECT_EQ(block.GetPropertyByName(VbdBlock::PARAMETER_NODE, "CLK"), nullptr);  // other list
  EXPECT_EQ(block.GetPropertyByName(VbdBlock::PARAMETER_NODE, nullptr), nullptr);

  const VbdBlock& ro = block;
  const Property* found = ro.GetPropertyByName(VbdBlock::PORT_NODE, "CLK");
  EXPECT_EQ(found, pin);
  // Const and non-const access share one list, as in the document class.
  EXPECT_EQ(&ro.GetPropSeqRef(VbdBlock::PORT_NODE), &block.GetPropSeqRef(VbdBlock::PORT_NODE));
  for (const Property* p :
       {static_cast<Property*>(p1), static_cast<Property*>(pin), static_cast<Property*>(type)})
    EXPECT_EQ(p->GetOwner(), nullptr);
}

TEST(VbdBlock, DeletesAnswerMinusOneWhenThereIsNothingToDelete) {
  Log log;
  {
    VbdBlock block;
    auto* a1 = new NotedProp(log, "ALERT");
    auto* a2 = new NotedProp(log, "ALERT");
    auto* param = new NotedProp(log, "C_FAMILY");
    block.AddProperty(VbdBlock::ATTRIBUTE_NODE, a1);
    block.AddProperty(VbdBlock::ATTRIBUTE_NODE, a2);
    block.AddProperty(VbdBlock::PARAMETER_NODE, param);

    // The casts select the overload, since a plain nullptr would be ambiguous between the pointer
    // and the name form.
    EXPECT_EQ(block.DelProperty(VbdBlock::ATTRIBUTE_NODE, static_cast<Property*>(nullptr)), -1);
    EXPECT_EQ(block.DelProperty(VbdBlock::ATTRIBUTE_NODE, "NOPE"), -1);
    EXPECT_EQ(block.DelProperty(VbdBlock::ATTRIBUTE_NODE, static_cast<const char*>(nullptr)), -1);
    // `param` belongs to this block, but the search covers just the list of the given type, so it
    // is neither removed nor destroyed.
    EXPECT_EQ(block.DelProperty(VbdBlock::ATTRIBUTE_NODE, param), -1);  // not in this list
    EXPECT_EQ(block.DelProperty(VbdBlock::ATTRIBUTE_NODE, "C_FAMILY"), -1);
    EXPECT_EQ(block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE), (KelBase::PropertySeq{a1, a2}));
    EXPECT_TRUE(log.empty());

    EXPECT_EQ(block.DelProperty(VbdBlock::ATTRIBUTE_NODE, "ALERT"), 0);  // the first
    // Both attributes are called ALERT, so the pointer left in the list is what shows that a1 went
    // and a2 stayed.
    EXPECT_EQ(block.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE), (KelBase::PropertySeq{a2}));
    EXPECT_EQ(block.DelProperty(VbdBlock::PARAMETER_NODE, param), 0);
    EXPECT_TRUE(block.GetPropSeqRef(VbdBlock::PARAMETER_NODE).empty());
    EXPECT_EQ(log, (Log{"ALERT", "C_FAMILY"}));
    // Empties the log so that the last check counts a2 alone, deleted by the block's destructor.
    log.clear();
  }
  EXPECT_EQ(log, Log{"ALERT"});
}

TEST(VbdBlock, TeardownDeletesParametersThenPortsThenAttributes) {
  Log log;
  auto* block = new VbdBlock;
  // The adds run in the reverse of the teardown order, so the expected log can come only from the
  // destructor's own order of lists.
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, new NotedProp(log, "a1"));
  block->AddProperty(VbdBlock::PORT_NODE, new NotedProp(log, "o1"));
  block->AddProperty(VbdBlock::PARAMETER_NODE, new NotedProp(log, "p1"));
  block->GetPropSeqRef(VbdBlock::PORT_NODE).push_back(nullptr);  // skipped
  block->AddProperty(VbdBlock::ATTRIBUTE_NODE, new NotedProp(log, "a2"));
  block->AddProperty(VbdBlock::PORT_NODE, new NotedProp(log, "o2"));
  block->AddProperty(VbdBlock::PARAMETER_NODE, new NotedProp(log, "p2"));
  delete block;
  // Parameters first, then ports, then attributes, each group in the order it was added: p1 was
  // added third and is deleted first.
  EXPECT_EQ(log, (Log{"p1", "p2", "o1", "o2", "a1", "a2"}));
}

class VbdBlockNoList : public ::testing::TestWithParam<int> {};

TEST_P(VbdBlockNoList, GivesAFreshEmptyListAndKeepsNothing) {
  const auto type = static_cast<VbdBlock::NodeType>(GetParam());
  Log log;
  // Shares its name with the block's real attribute, and lives on the stack outside the block's
  // scope so that it is the test that ends its life.
  NotedProp mine(log, "SPEED");
  {
    VbdBlock block;
    block.AddProperty(VbdBlock::PARAMETER_NODE, new NotedProp(log, "p"));
    block.AddProperty(VbdBlock::PORT_NODE, new NotedProp(log, "o"));
    block.AddProperty(VbdBlock::ATTRIBUTE_NODE, new NotedProp(log, "SPEED"));

    EXPECT_TRUE(block.GetPropSeqRef(type).empty());
    block.GetPropSeqRef(type).push_back(&mine);
    EXPECT_TRUE(block.GetPropSeqRef(type).empty());
    EXPECT_TRUE(static_cast<const VbdBlock&>(block).GetPropSeqRef(type).empty());

    // The count is that of the emptied list with this node in it, so 1 does not mean the block
    // kept the node. Unlike an accepted add, ownership stays with the caller.
    EXPECT_EQ(block.AddProperty(type, &mine), 1);
    EXPECT_EQ(block.AddProperty(type, &mine), 1);  // nothing was kept from the first
    EXPECT_EQ(mine.GetNodeType(), GetParam());
    EXPECT_TRUE(block.GetPropSeqRef(type).empty());
    // The three real lists still hold the one property each that they were given above.
    for (auto kept : {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE, VbdBlock::ATTRIBUTE_NODE})
      EXPECT_EQ(block.GetPropSeqRef(kept).size(), 1u) << kept;

    block.GetPropSeqRef(type).push_back(&mine);
    EXPECT_EQ(block.GetPropertyByName(type, "SPEED"), nullptr);
    block.GetPropSeqRef(type).push_back(&mine);
    EXPECT_EQ(Str(block.GetPropertyValueStr(type, "SPEED")), "");
    block.GetPropSeqRef(type).push_back(&mine);
    EXPECT_EQ(block.DelProperty(type, "SPEED"), -1);
    block.GetPropSeqRef(type).push_back(&mine);
    EXPECT_EQ(block.DelProperty(type, &mine), -1);
    EXPECT_TRUE(log.empty());
    block.GetPropSeqRef(type).push_back(&mine);  // left there at teardown
  }
  // Three notes, in teardown order. A fourth would mean that the block had deleted `mine`.
  EXPECT_EQ(log, (Log{"p", "o", "SPEED"}));
}

// 3 is left out here, unlike in the list for Vbd, because a block has a third list under that
// value.
INSTANTIATE_TEST_SUITE_P(Types, VbdBlockNoList, ::testing::Values(0, -1, 4, 42, 100));

// ------------------------------------------------------- BdParam and BdPin

template <typename T> struct Tag;
// The primary template is declared without a body, so a class added to the typed tests without its
// own specialization fails to compile. The tag begins with "KelBd", which is not the namespace's
// spelling; the tests compare the exact text.
template <> struct Tag<BdParam> { static constexpr const char* value = "KelBd_BdParam"; };
template <> struct Tag<BdPin> { static constexpr const char* value = "KelBd_BdPin"; };

struct ClassName {
  // GoogleTest calls this to name each instance of the typed suite, so results carry the tag in
  // place of a running number.
  template <typename T> static std::string GetName(int) { return Tag<T>::value; }
};

template <typename T> class PropertyClass : public ::testing::Test {};

using PropertyClasses = ::testing::Types<BdParam, BdPin>;
TYPED_TEST_SUITE(PropertyClass, PropertyClasses, ClassName);

TYPED_TEST(PropertyClass, EveryConstructorRegistersTheTag) {
  const TypeParam unnamed;
  const TypeParam named("C_FAMILY");
  // A null name is accepted and reads back as an empty one, the same as with the default
  // constructor.
  const TypeParam nullName(nullptr);
  EXPECT_STREQ(unnamed.GetNodeTag(), Tag<TypeParam>::value);
  EXPECT_STREQ(named.GetNodeTag(), Tag<TypeParam>::value);
  EXPECT_EQ(Str(unnamed.GetName()), "");
  EXPECT_EQ(Str(nullName.GetName()), "");
  EXPECT_EQ(Str(named.GetName()), "C_FAMILY");
  EXPECT_EQ(named.GetKelValuePtr(), nullptr);  // no value until one is set
  EXPECT_EQ(Str(named.GetValueStr()), "");
  // The type stays 0 until a document or block sets it during an add.
  EXPECT_EQ(named.GetNodeType(), 0);
}

TYPED_TEST(PropertyClass, AddPsfCompActsAsOnAPlainProperty) {
  TypeParam node("P");
  Property plain("P");
  Property* asBase = &node;  // reached through Property, as the readers do
  std::vector<int> got, want;
  std::vector<PsfComp*> subs;
  for (const char* name : {"IO_IS", "RANGE", "IO_IS"}) {
    auto* sub = new PsfComp(name);
    subs.push_back(sub);
    got.push_back(asBase->AddPsfComp(sub));
    // A plain Property gets nodes of the same names as a yardstick, so both the counts and the
    // resulting lists can be compared.
    want.push_back(plain.AddPsfComp(new PsfComp(name)));
  }
  EXPECT_EQ(got, want);
  // Checked against fixed numbers too, because two equally wrong results would still match each
  // other. The repeated IO_IS is counted and kept, giving 3.
  EXPECT_EQ(got, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(node.GetPsfCompSeqRef(), subs);
  EXPECT_EQ(Names(node.GetPsfCompSeqRef()), Names(plain.GetPsfCompSeqRef()));
  for (const PsfComp* sub : subs) {
    // Adding to a property leaves the type at 0, unlike adding to a document or block, which
    // writes the list's type into the node.
    EXPECT_EQ(sub->GetNodeType(), 0);
    EXPECT_EQ(sub->GetOwner(), nullptr);
  }
}

TYPED_TEST(PropertyClass, DeletingDeletesWhatThePropertyOwnsOnce) {
  Log log;
  Property* node = new TypeParam("P");
  // Set before the two sub-nodes are added but destroyed after them, so the order in the log is
  // the destructor's and not the order of the calls.
  node->SetKelValuePtr(new NotedVal(log, "v"));
  node->AddPsfComp(new NotedProp(log, "s1"));
  node->AddPsfComp(new NotedProp(log, "s2"));
  EXPECT_TRUE(log.empty());
  delete node;  // through the base, as the containers do
  EXPECT_EQ(log, (Log{"s1", "s2", "value:v"}));
}

TEST(BdPin, NameAndConnectorValue) {
  const BdPin pin("CLK", "sys_clk");
  EXPECT_EQ(Str(pin.GetName()), "CLK");
  EXPECT_EQ(Str(pin.GetValueStr()), "sys_clk");
  // ASSERT ends the test here on a null, before the next line would dereference it.
  ASSERT_NE(pin.GetKelValuePtr(), nullptr);
  EXPECT_EQ(pin.GetKelValuePtr()->GetValueKind(), KelBase::ValueKind::Str);
  EXPECT_STREQ(pin.GetNodeTag(), "KelBd_BdPin");

  const BdPin bare("CLK");
  EXPECT_EQ(Str(bare.GetName()), "CLK");
  EXPECT_EQ(bare.GetKelValuePtr(), nullptr);

  // A null second argument still creates a value, with empty text. The one-argument form above
  // creates none, so a null value pointer means that no value was given at all.
  const BdPin nullValue("RST", nullptr);
  ASSERT_NE(nullValue.GetKelValuePtr(), nullptr);
  EXPECT_EQ(Str(nullValue.GetValueStr()), "");
}

// ------------------------------------------------------------ node memory
// Nodes come from a process-wide pool. Whatever order and thread they are
// made and deleted in, each keeps its contents until it is deleted.

// The pool is off where the sanitizers and valgrind watch the heap.
bool PoolMayBeOff() {
  if (KelTest::UnderAddressSanitizer() || KelTest::UnderValgrind())
    return true;
  const char* env = std::getenv("KELBASE_NODE_POOL");
  // Only the first character counts, so any setting that begins with 0 is taken as off, and an
  // unset variable as on.
  return env && env[0] == '0';
}

// A node larger than any size class, and one aligned beyond 16 bytes.
class WideNode : public KelBase::StrVal {
public:
  using StrVal::StrVal;
  char pad[600] = {};
};
class AlignedNode : public KelBase::StrVal {
public:
  using StrVal::StrVal;
  // Aligning one member to 64 raises the alignment of the whole class to 64 and rounds its size up
  // to a multiple of that.
  alignas(64) char pad[8] = {};
};

// One node of a kind chosen by `i`, named or valued by `text`.
KelBase::BaseNode* MakeNode(std::size_t i, const std::string& text) {
  // Seven kinds in turn, so consecutive numbers mix node sizes: 0 gives a StrVal, 5 a WideNode, 6
  // a list value, and 7 a StrVal again.
  switch (i % 7) {
  case 0:
    return new KelBase::StrVal(text.c_str());
  case 1:
    return new BdPin(text.c_str(), "c");
  case 2:
    return new BdParam(text.c_str());
  case 3: {
    auto* b = new VbdBlock();
    b->SetName(text.c_str());
    return b;
  }
  case 4:
    return new PsfComp(text.c_str());
  case 5:
    return new WideNode(text.c_str());
  default:
    // Two words make a list whose first item is `text`: "t6" is passed as "t6 x" and read back as
    // "t6". The text itself must therefore hold no blank.
    return new KelBase::ListStrVal((text + " x").c_str());
  }
}

// Reads back what MakeNode put in, whatever the kind, so a node whose memory was overwritten gives
// another text. For a BdPin that is the name and not the constant value "c".
std::string TextOf(const KelBase::BaseNode* n) {
  if (const auto* v = dynamic_cast<const KelBase::ListStrVal*>(n))
    return v->GetItems().empty() ? "" : Str(v->GetItems()[0]);
  if (const auto* v = dynamic_cast<const KelBase::StrVal*>(n))
    return Str(v->GetText());
  if (const auto* c = dynamic_cast<const PsfComp*>(n))
    return Str(c->GetName());
  // Matches none of the texts the tests use, so a node of an unexpected type counts as a mismatch.
  return "?";
}

TEST(NodeMemory, AnyOrderOfMakingAndDeleting) {
  std::vector<std::pair<KelBase::BaseNode*, std::string>> live;
  // A fixed start gives the same sequence of makes and deletes in each run, so a failure can be
  // repeated.
  std::uint64_t state = 13;
  auto next = [&state] {
    // Unsigned arithmetic wraps, which this generator relies on. The low bits of such a sequence
    // repeat after short periods, so the shift keeps just the upper 31.
    state = state * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::size_t>(state >> 33);
  };
  for (std::size_t round = 0; round < 20000; ++round) {
    // About two rounds in three make a node and one deletes, so the live set grows to several
    // thousand nodes and memory is freed and taken again among them.
    if (live.empty() || next() % 3 != 0) {
      // The round number makes each text unique, and up to 39 added characters vary its length.
      const std::string text = "n" + std::to_string(round) + std::string(next() % 40, 'x');
      live.emplace_back(MakeNode(next(), text), text);
    } else {
      const std::size_t at = next() % live.size();
      // Checked just before the delete, so damage done at any time since the node was made shows
      // up here.
      ASSERT_EQ(TextOf(live[at].first), live[at].second);
      delete live[at].first;
      // Filling the gap with the last entry avoids shifting the vector, and it also mixes the
      // order in which nodes are deleted.
      live[at] = live.back();
      live.pop_back();
    }
  }
  for (auto& [node, text] : live) {
    EXPECT_EQ(TextOf(node), text);
    delete node;
  }
}

TEST(NodeMemory, MadeOnOneThreadDeletedOnAnother) {
  constexpr std::size_t kNodes = 50000;
  // Sized before the threads start, so the vector never moves its storage while two of them use
  // it.
  std::vector<KelBase::BaseNode*> made(kNodes, nullptr);
  // Counts the nodes handed over: entries below this number may be read by the deleter, the rest
  // may not.
  std::atomic<std::size_t> ready{0};
  // Two threads add to this. The result is checked once on the main thread after the joins.
  std::atomic<std::size_t> bad{0};
  // The maker hands nodes over through `made`; the deleter checks and
  // deletes them as they come, while a third thread makes and deletes its own.
  std::thread maker([&] {
    for (std::size_t i = 0; i < kNodes; ++i) {
      made[i] = MakeNode(i, "t" + std::to_string(i));
      // Published after made[i] is written. The release store pairs with the acquire load below,
      // so the deleter sees both the pointer and the finished node.
      ready.store(i + 1, std::memory_order_release);
    }
  });
  std::thread deleter([&] {
    for (std::size_t i = 0; i < kNodes; ++i) {
      // Entry i is ready once the count exceeds i: for i = 0 the loop ends when the count reaches
      // 1.
      while (ready.load(std::memory_order_acquire) <= i)
        std::this_thread::yield();
      if (TextOf(made[i]) != "t" + std::to_string(i))
        ++bad;
      // The delete runs on a thread other than the one that made the node, so the pool has to take
      // memory back from a foreign thread.
      delete made[i];
    }
  });
  std::thread churn([&] {
    for (std::size_t i = 0; i < kNodes; ++i) {
      KelBase::BaseNode* n = MakeNode(i, "c" + std::to_string(i));
      if (TextOf(n) != "c" + std::to_string(i))
        ++bad;
      delete n;
    }
  });
  maker.join();
  deleter.join();
  churn.join();
  EXPECT_EQ(bad.load(), 0u);
}

TEST(NodeMemory, DocumentsOutliveTheReadingsAfterThem) {
  // Documents made and filled one after another, deleted in another order.
  std::vector<std::unique_ptr<Vbd>> docs;
  for (int d = 0; d < 3; ++d) {
    docs.push_back(std::make_unique<Vbd>());
    for (int b = 0; b < 200; ++b) {
      auto* block = new VbdBlock();
      // Document and position are coded in the name, so "d2b7" is block 7 of the third document,
      // and a mix-up between documents would be visible.
      block->SetName(("d" + std::to_string(d) + "b" + std::to_string(b)).c_str());
      block->AddProperty(VbdBlock::PORT_NODE, new BdPin("p", "c"));
      docs.back()->AddPsfComp(Vbd::BLOCK_NODE, block);
    }
  }
  // Destroys the middle document with its 200 blocks. The third one moves from index 2 to index 1.
  docs.erase(docs.begin() + 1);
  // New nodes made after the erase may take over the freed memory. If the pool handed out memory
  // still in use, the surviving blocks would be damaged.
  for (int b = 0; b < 200; ++b)
    docs.push_back(std::make_unique<Vbd>());
  // Index 1 now holds the document filled with d = 2, hence the "d2" names below.
  const auto& blocks = docs[1]->GetPsfCompSeqRef(Vbd::BLOCK_NODE);
  ASSERT_EQ(blocks.size(), 200u);
  EXPECT_EQ(Str(blocks[0]->GetName()), "d2b0");
  EXPECT_EQ(Str(blocks[199]->GetName()), "d2b199");
  // The list holds PsfComp pointers, so a cast is needed to reach the block's properties. Its pin
  // is checked as well, since it was allocated apart from the block.
  EXPECT_EQ(Str(dynamic_cast<VbdBlock*>(blocks[7])->GetPropertyValueStr(VbdBlock::PORT_NODE, "p")),
            "c");
}

TEST(NodeMemory, OtherFormsOfNewAndHeapMadeNodes) {
  // Placement and nothrow forms still work for nodes.
  alignas(KelBase::StrVal) unsigned char buf[sizeof(KelBase::StrVal)];
  auto* placed = new (buf) KelBase::StrVal("placed");
  EXPECT_EQ(Str(placed->GetText()), "placed");
  // Placement new took no memory, so the node is ended by calling its destructor; delete would try
  // to release the stack buffer.
  placed->~StrVal();
  KelBase::StrVal* nothrow = new (std::nothrow) KelBase::StrVal("nothrow");
  ASSERT_NE(nothrow, nullptr);
  EXPECT_EQ(Str(nothrow->GetText()), "nothrow");
  delete nothrow;

  // A node aligned beyond 16 bytes gets its alignment.
  auto* aligned = new AlignedNode("aligned");
  // alignof is 64 here, through the aligned member.
  EXPECT_EQ(reinterpret_cast<std::uintptr_t>(aligned) % alignof(AlignedNode), 0u);
  delete aligned;

  // A node made on the heap, as a program built before the pool makes it,
  // goes back to the heap when deleted: the pool never hands its memory out.
  void* heap = ::operator new(sizeof(KelBase::StrVal));
  delete new (heap) KelBase::StrVal("from the heap");
  // Without the pool, nodes come from the heap, which is free to hand the same block out again, so
  // the check below would not hold.
  if (PoolMayBeOff())
    return;
  // The nodes are kept alive so that each of the 1000 needs a different address. Freed at once,
  // they could all reuse a single slot and prove little.
  std::vector<std::unique_ptr<KelBase::StrVal>> after;
  for (int i = 0; i < 1000; ++i) {
    after.push_back(std::make_unique<KelBase::StrVal>("after"));
    EXPECT_NE(static_cast<void*>(after.back().get()), heap);
  }
}

}  // namespace
