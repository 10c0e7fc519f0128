// Value kinds held by named nodes: a string, lists of strings and integers,
// and a list of owned nodes.
#ifndef KELBASE_VALUE_H
#define KELBASE_VALUE_H

#include <KelBase/Node.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace KelBase {

enum class ValueKind { Str, ListStr, ListInt, ListBaseNodePtr };

class KELBASE_EXPORT Value : public BaseNode {
public:
  ~Value() override;
  // Replaces the value by what `text` gives (null is "").
  virtual void SetValue(const char* text) = 0;
  // The value as text.
  virtual StringBase GetValueStr() const = 0;
  virtual ValueKind GetValueKind() const = 0;
};

class KELBASE_EXPORT StrVal : public Value {
public:
  explicit StrVal(const char* text = nullptr) : m_text(text) {}
  explicit StrVal(const StringBase& text) : m_text(text) {}
  ~StrVal() override;
  void SetValue(const char* text) override { m_text = text; }
  StringBase GetValueStr() const override { return m_text; }
  ValueKind GetValueKind() const override { return ValueKind::Str; }
  const StringBase& GetText() const { return m_text; }

private:
  StringBase m_text;
};

// Default separators of the list kinds: blanks, tabs and commas.
inline constexpr const char* kListSeparators = " \t,";

// A list of strings cut from a text at any of the separator characters. Each
// item loses the blanks and tabs at its ends; empty items are dropped, so
// "a, b" and "a,b" give the same two items.
class KELBASE_EXPORT ListStrVal : public Value {
public:
  explicit ListStrVal(const char* text, const char* separators = kListSeparators);
  // The same from a text of known length (NUL bytes in it are ordinary).
  ListStrVal(std::string_view text, const char* separators);
  ~ListStrVal() override;
  void SetValue(const char* text) override;
  // SetValue from a text of known length.
  void SetItems(std::string_view text);
  // The items joined by the first separator character.
  StringBase GetValueStr() const override;
  ValueKind GetValueKind() const override { return ValueKind::ListStr; }
  const std::vector<StringBase>& GetItems() const { return m_items; }

private:
  std::vector<StringBase> m_items;
  StringBase m_separators;  // its first character joins the items
};

// A list of integers cut from a text like ListStrVal. Each item is read as a
// decimal integer the way strtoll reads one: optional sign, then digits up to
// the first other character. An item that starts with no digit is 0, and a
// number beyond the 64-bit range is clamped to it. No message is issued.
class KELBASE_EXPORT ListIntVal : public Value {
public:
  ListIntVal(const char* text, const char* separators);
  // The same from a text of known length (NUL bytes in it are ordinary).
  ListIntVal(std::string_view text, const char* separators);
  ~ListIntVal() override;
  void SetValue(const char* text) override;
  // SetValue from a text of known length.
  void SetItems(std::string_view text);
  // The numbers joined by the first separator character.
  StringBase GetValueStr() const override;
  ValueKind GetValueKind() const override { return ValueKind::ListInt; }
  const std::vector<std::int64_t>& GetItems() const { return m_items; }

  // The integer that one item gives, as described above.
  static std::int64_t ParseItem(std::string_view item);

private:
  std::vector<std::int64_t> m_items;
  StringBase m_separators;  // its first character joins the items
};

// A text and a list of owned nodes (for instance one ListStrVal per range).
class KELBASE_EXPORT ListBaseNodePtrVal : public Value {
public:
  ListBaseNodePtrVal() = default;
  // Deletes the nodes, first to last.
  ~ListBaseNodePtrVal() override;
  // Sets the text only; the nodes stay.
  void SetValue(const char* text) override { m_text = text; }
  StringBase GetValueStr() const override { return m_text; }
  ValueKind GetValueKind() const override { return ValueKind::ListBaseNodePtr; }
  // Appends `node` (owned from now on; null is ignored).
  void AddBaseNodePtr(BaseNode* node);
  // Makes room for `count` nodes in all.
  void ReserveBaseNodePtrs(std::size_t count) { m_nodes.reserve(count); }
  const std::vector<BaseNode*>& GetBaseNodePtrs() const { return m_nodes; }

private:
  StringBase m_text;
  std::vector<BaseNode*> m_nodes;
};

}  // namespace KelBase

#endif
