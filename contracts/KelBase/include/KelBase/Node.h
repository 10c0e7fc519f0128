// The node model shared by the suite's file formats: nodes, named values,
// file components with their place in the file, files, and properties.
#ifndef KELBASE_NODE_H
#define KELBASE_NODE_H

#include <KelBase/KelBaseExport.h>
#include <KelSys/FileName.h>
#include <KelSys/StringBase.h>

#include <atomic>
#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <vector>

namespace KelBase {

using KelSys::FileName;
using KelSys::StringBase;

class Value;
class PsfComp;
class Property;

using PsfCompSeq = std::vector<PsfComp*>;
using PropertySeq = std::vector<Property*>;

// The root of every node. Nodes are not copyable: they own what hangs below them.
class KELBASE_EXPORT BaseNode {
public:
  BaseNode() = default;
  BaseNode(const BaseNode&) = delete;
  BaseNode& operator=(const BaseNode&) = delete;
  virtual ~BaseNode();

  // Records the node that owns this one; no ownership passes, nothing is checked.
  virtual void SetOwner(BaseNode* owner);
  BaseNode* GetOwner() const { return m_owner; }

  // The list a container put the node into (the container's NodeType value).
  void SetNodeType(int type) { m_type = type; }
  int GetNodeType() const { return m_type; }

  // The class tag recorded by AddBaseNode, "" before.
  const char* GetNodeTag() const { return m_tag; }
  // Records `tag` (a text with static storage, not copied) in `node`.
  // Returns 0, or -1 for a null node or tag. No list of nodes is kept.
  static int AddBaseNode(BaseNode* node, const char* tag);

  // Nodes of every class come from a process-wide pool of size classes,
  // which any thread may allocate from and free to. A node the pool did not
  // make (one made by a program built before it) goes back to the heap.
  static void* operator new(std::size_t size);
  static void operator delete(void* p, std::size_t size) noexcept;
  // The other forms, as the global ones: the class forms above hide them.
  static void* operator new(std::size_t size, const std::nothrow_t&) noexcept;
  static void operator delete(void* p, std::size_t size, const std::nothrow_t&) noexcept {
    operator delete(p, size);
  }
  static void* operator new(std::size_t, void* where) noexcept { return where; }
  static void operator delete(void*, void*) noexcept {}
  static void* operator new(std::size_t size, std::align_val_t align) {
    return ::operator new(size, align);
  }
  static void operator delete(void* p, std::size_t, std::align_val_t align) noexcept {
    ::operator delete(p, align);
  }

private:
  BaseNode* m_owner = nullptr;
  const char* m_tag = "";
  int m_type = 0;
};

// A named node with an owned value.
class KELBASE_EXPORT NameValue : public BaseNode {
public:
  NameValue();
  explicit NameValue(const char* name);
  // The name from a text of known length (NUL bytes in it are ordinary).
  explicit NameValue(std::string_view name);
  ~NameValue() override;

  // Sets the value's text: through Value::SetValue when there is a value,
  // else by giving the node a new StrVal.
  virtual void SetValueStr(const char* text);
  // Gives the node `value` (owned from now on; null allowed) and deletes the
  // value it held before.
  virtual void SetKelValuePtr(Value* value);
  // The value, null when none was given; still owned by the node.
  virtual Value* GetKelValuePtr();
  virtual const Value* GetKelValuePtr() const;
  virtual const StringBase& GetName() const;
  // The name without white space at its ends.
  virtual StringBase GetNormalizedName() const;
  virtual void SetName(const char* name);

  // The value's text, "" when there is no value.
  StringBase GetValueStr() const;

private:
  StringBase m_name;
  std::unique_ptr<Value> m_value;
};

// Comment lines kept with a component.
class KELBASE_EXPORT KelComment {
public:
  const StringBase& GetText() const { return m_text; }
  // Appends a line; lines are kept joined by "\n".
  void AddLine(const char* text);

private:
  StringBase m_text;
};

// An immutable text shared by many nodes (a file name), freed with its last
// reference. The count is atomic, so nodes of one file may be destroyed from
// different threads.
class KELBASE_EXPORT SharedText {
public:
  // A new text with one reference.
  static const SharedText* Create(const char* text);
  void AddRef() const { m_refs.fetch_add(1, std::memory_order_relaxed); }
  void Release() const;
  const char* GetText() const { return m_text.c_str(); }

private:
  explicit SharedText(const char* text) : m_text(text) {}
  mutable std::atomic<std::uint32_t> m_refs{1};
  std::string m_text;
};

// Where a component stands: the file name, shared by all components of one
// file (never copied per node), and the line.
class KELBASE_EXPORT LocInFile {
public:
  LocInFile() = default;
  // Takes a reference of `file` (null allowed).
  LocInFile(const SharedText* file, unsigned line) : m_file(file), m_line(line) {
    if (m_file)
      m_file->AddRef();
  }
  LocInFile(const LocInFile& other) : LocInFile(other.m_file, other.m_line) {}
  LocInFile& operator=(const LocInFile& other) {
    if (this == &other)
      return *this;
    if (other.m_file)
      other.m_file->AddRef();
    if (m_file)
      m_file->Release();
    m_file = other.m_file;
    m_line = other.m_line;
    return *this;
  }
  ~LocInFile() {
    if (m_file)
      m_file->Release();
  }

  // "" when no file was recorded.
  const char* GetFileName() const { return m_file ? m_file->GetText() : ""; }
  // The shared text itself, null when no file was recorded.
  const SharedText* GetSharedFileName() const { return m_file; }
  void SetFileName(const char* text);
  // 1-based; 0 when no line was recorded.
  unsigned GetLineNum() const { return m_line; }
  void SetLineNum(unsigned line) { m_line = line; }

private:
  const SharedText* m_file = nullptr;
  unsigned m_line = 0;
};

// A component of a file: a named value with comments and a place in the file.
class KELBASE_EXPORT PsfComp : public NameValue {
public:
  PsfComp() = default;
  explicit PsfComp(const char* name) : NameValue(name) {}
  explicit PsfComp(std::string_view name) : NameValue(name) {}
  ~PsfComp() override;

  // The comment, null when none; still owned by the component.
  virtual KelComment* GetKelComment();
  // Gives the component `comment` (owned; null allowed), deleting the old one.
  virtual void SetKelComment(KelComment* comment);
  // The comment text, "" when none.
  virtual StringBase GetCommentStr() const;
  virtual void AddCommentStr(const char* text);
  virtual LocInFile& GetLocInFile();
  virtual const LocInFile& GetLocInFile() const;
  virtual void SetLocInFile(const LocInFile& loc);
  // The recorded file name, "" when none.
  virtual StringBase GetFileNameStr() const;
  virtual void SetFileName(const FileName& file);
  virtual void SetFileName(const char* file);
  virtual unsigned GetLineNum() const;
  virtual void SetLineNum(unsigned line);

private:
  std::unique_ptr<KelComment> m_comment;
  LocInFile m_loc;
};

// A whole file read into nodes; it also carries the number of errors found.
class KELBASE_EXPORT PsfFile : public PsfComp {
public:
  PsfFile() = default;
  ~PsfFile() override;

  void SetErrorCode(int code) { m_error = code; }
  int GetErrorCode() const { return m_error; }

private:
  int m_error = 0;
};

// A component with owned sub-components, kept in the order attached.
class KELBASE_EXPORT Property : public PsfComp {
public:
  Property() = default;
  explicit Property(const char* name) : PsfComp(name) {}
  // Deletes the sub-components, first to last.
  ~Property() override;

  // Attaches `comp` (owned from now on; must not be null). Returns the number
  // of sub-components afterwards.
  virtual int AddPsfComp(PsfComp* comp);
  // Makes room for `count` sub-components in all, so that attaching them
  // allocates once.
  void ReservePsfComps(std::size_t count) { m_subs.reserve(count); }

  PsfCompSeq& GetPsfCompSeqRef() { return m_subs; }
  const PsfCompSeq& GetPsfCompSeqRef() const { return m_subs; }

private:
  PsfCompSeq m_subs;
};

}  // namespace KelBase

#endif
