/*
 * Implements the nodes: their allocation, values, comments, source locations and subcomponents.
 * Memory comes from NodePool through the class's own operator new and delete. Ownership runs
 * downwards, from a NameValue to its value, a PsfComp to its comment and a Property to its
 * components, while file names are reference-counted texts.
 */
#include <KelBase/Node.h>

#include <KelBase/Value.h>

#include "NodePool.h"

#include <cassert>

namespace KelBase {

BaseNode::~BaseNode() = default;

void BaseNode::SetOwner(BaseNode* owner) { m_owner = owner; }

void* BaseNode::operator new(std::size_t size) { return NodePool::Allocate(size); }

// The pool picks the free list by `size`, so it must be the size that was allocated; the virtual
// destructor makes the compiler pass that of the node's real type.
void BaseNode::operator delete(void* p, std::size_t size) noexcept { NodePool::Free(p, size); }

// Class-level forms of operator new hide the global ones, so the nothrow form is needed here too.
// It turns the exception of a failed allocation into null.
void* BaseNode::operator new(std::size_t size, const std::nothrow_t&) noexcept {
  try {
    return NodePool::Allocate(size);
  } catch (...) {
    return nullptr;
  }
}

// Only tags `node`; it is neither linked to this node nor owned by it.
int BaseNode::AddBaseNode(BaseNode* node, const char* tag) {
  if (!node || !tag)
    return -1;
  node->m_tag = tag;
  return 0;
}

NameValue::NameValue() = default;

NameValue::NameValue(const char* name) : m_name(name) {}

NameValue::NameValue(std::string_view name) : m_name(name) {}

NameValue::~NameValue() = default;

// A value already present keeps its kind, so a ListStrVal cuts the new text into items; only
// without one is a StrVal made.
void NameValue::SetValueStr(const char* text) {
  if (m_value)
    m_value->SetValue(text);
  else
    m_value = std::make_unique<StrVal>(text);
}

// Takes ownership and deletes the previous value; null leaves the node without one.
void NameValue::SetKelValuePtr(Value* value) { m_value.reset(value); }

Value* NameValue::GetKelValuePtr() { return m_value.get(); }

const Value* NameValue::GetKelValuePtr() const { return m_value.get(); }

const StringBase& NameValue::GetName() const { return m_name; }

StringBase NameValue::GetNormalizedName() const {
  StringBase n(m_name);
  n.Trim(" \t\r\n\f\v", StringBase::kTrimBoth);
  return n;
}

void NameValue::SetName(const char* name) { m_name = name; }

StringBase NameValue::GetValueStr() const {
  return m_value ? m_value->GetValueStr() : StringBase();
}

void KelComment::AddLine(const char* text) {
  if (!m_text.IsEmpty())
    m_text += "\n";
  m_text += text;
}

const SharedText* SharedText::Create(const char* text) { return new SharedText(text ? text : ""); }

void SharedText::Release() const {
  // fetch_sub returns the count before the decrement, so 1 means this was the last reference. The
  // acquire-release order makes other threads' earlier use of the text complete before the delete.
  if (m_refs.fetch_sub(1, std::memory_order_acq_rel) == 1)
    delete this;
}

void LocInFile::SetFileName(const char* text) {
  if (m_file)
    m_file->Release();
  // Null and "" both store no text at all.
  m_file = text && *text ? SharedText::Create(text) : nullptr;
}

PsfComp::~PsfComp() = default;

KelComment* PsfComp::GetKelComment() { return m_comment.get(); }

void PsfComp::SetKelComment(KelComment* comment) { m_comment.reset(comment); }

StringBase PsfComp::GetCommentStr() const {
  return m_comment ? m_comment->GetText() : StringBase();
}

// The comment object is made with the first line; until then GetKelComment gives null unless one
// was set.
void PsfComp::AddCommentStr(const char* text) {
  if (!m_comment)
    m_comment = std::make_unique<KelComment>();
  m_comment->AddLine(text);
}

LocInFile& PsfComp::GetLocInFile() { return m_loc; }

const LocInFile& PsfComp::GetLocInFile() const { return m_loc; }

void PsfComp::SetLocInFile(const LocInFile& loc) { m_loc = loc; }

StringBase PsfComp::GetFileNameStr() const { return StringBase(m_loc.GetFileName()); }

void PsfComp::SetFileName(const FileName& file) { m_loc.SetFileName(file.GetName().c_str()); }

void PsfComp::SetFileName(const char* file) { m_loc.SetFileName(file); }

unsigned PsfComp::GetLineNum() const { return m_loc.GetLineNum(); }

void PsfComp::SetLineNum(unsigned line) { m_loc.SetLineNum(line); }

PsfFile::~PsfFile() = default;

Property::~Property() {
  for (PsfComp* c : m_subs)
    delete c;
}

// The property owns `comp` from here on and deletes it in its destructor. Returns the new number
// of components, so the first call gives 1.
int Property::AddPsfComp(PsfComp* comp) {
  assert(comp && "AddPsfComp needs a component");
  m_subs.push_back(comp);
  return static_cast<int>(m_subs.size());
}

}  // namespace KelBase
