/*
 * Defines the Python type kelboard.Node directly on the C API and copies the library's nodes into
 * objects of it. A NodeCopier walks a sequence and recurses through the sub-properties; the dict
 * functions later turn such copies into plain dicts and lists. The inner helpers report failure as
 * the C API does, with a null result and a pending Python error, and the functions that return
 * pybind11 objects turn that into an exception. AddNodeType has to run first, because it sets the
 * type that copying and type checks use, and the GIL must be held throughout.
 */
#include "Nodes.h"

#include <KelBase/Value.h>

#include <structmember.h>

namespace kelpy {

namespace {

using KelBase::ValueKind;

// Each field owns a reference. Fields are null only while NodeCopier::Node is filling them; a
// finished node has None where there is nothing, and `subs` is a list even when empty.
struct NodeObject {
  PyObject_HEAD PyObject* name;
  PyObject* line;
  PyObject* value;
  PyObject* subs;
  PyObject* text;
};

// Set by AddNodeType and never released.
PyTypeObject* g_nodeType = nullptr;

// New reference, null on error: the copies below never throw half-way.
PyObject* NewText(std::string_view text) {
  // "replace" makes invalid UTF-8 a replacement character instead of an error: a lone byte 0xE9
  // reads as U+FFFD.
  return PyUnicode_DecodeUTF8(text.data(), static_cast<Py_ssize_t>(text.size()), "replace");
}

// Accepts null fields, as a node whose copying failed ends here too. The type is fetched before
// the memory is freed and released last, since an instance of a heap type owns a reference to its
// type.
void NodeDealloc(PyObject* self) {
  auto* n = reinterpret_cast<NodeObject*>(self);
  PyTypeObject* type = Py_TYPE(self);
  Py_XDECREF(n->name);
  Py_XDECREF(n->line);
  Py_XDECREF(n->value);
  Py_XDECREF(n->subs);
  Py_XDECREF(n->text);
  type->tp_free(self);
  Py_DECREF(type);
}

// Gives the number of sub-properties instead of their text, so the result does not grow with the
// tree.
PyObject* NodeRepr(PyObject* self) {
  auto* n = reinterpret_cast<NodeObject*>(self);
  return PyUnicode_FromFormat("Node(name=%R, line=%R, value=%R, subs=<%zd>)",
                              n->name,
                              n->line,
                              n->value,
                              PyList_GET_SIZE(n->subs));
}

PyObject* NodeToDict(PyObject* self, PyObject* /*unused*/) {
  try {
    return NodeDict(self).release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  }
}

PyObject* NodeSub(PyObject* self, PyObject* name) {
  try {
    // release() hands the caller a reference of its own, as a C method must return; a failed
    // comparison comes back as the pending Python error.
    return FirstNamed(reinterpret_cast<NodeObject*>(self)->subs, name).release().ptr();
  } catch (py::error_already_set& e) {
    e.restore();
    return nullptr;
  }
}

#define KEL_NODE_MEMBER(field, doc)                                                                \
  {                                                                                                \
    const_cast<char*>(#field), T_OBJECT, offsetof(NodeObject, field), READONLY,                    \
        const_cast<char*>(doc)                                                                     \
  }

PyMemberDef g_nodeMembers[] = {
    KEL_NODE_MEMBER(name, "The node's name."),
    KEL_NODE_MEMBER(line, "The line it was read from; None when not recorded."),
    KEL_NODE_MEMBER(value,
                    "str, list of str, list of int or list of lists of str; None without a value."),
    KEL_NODE_MEMBER(subs, "The sub-properties, in file order (list of Node)."),
    KEL_NODE_MEMBER(text, "For a list of lists, the text it was read from; else None."),
    {nullptr, 0, 0, 0, nullptr},
};

// The type keeps pointing at this table, so it needs static storage; the null entry ends it.
PyMethodDef g_nodeMethods[] = {
    {"to_dict", NodeToDict, METH_NOARGS, "The node as the JSON output gives it."},
    {"sub", NodeSub, METH_O, "The first sub-property of that name, or None."},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot g_nodeSlots[] = {
    {Py_tp_doc,
     const_cast<char*>("One node of a board: a property with its sub-properties. "
                       "A copy: it stays valid after everything else is gone.")},
    {Py_tp_dealloc, reinterpret_cast<void*>(&NodeDealloc)},
    {Py_tp_repr, reinterpret_cast<void*>(&NodeRepr)},
    {Py_tp_members, g_nodeMembers},
    {Py_tp_methods, g_nodeMethods},
    {0, nullptr},
};

// Scripts can neither create nor subclass a Node, so each one comes from NodeCopier with its
// fields set.
PyType_Spec g_nodeSpec = {
    "kelboard.Node",
    sizeof(NodeObject),
    0,
    // Not a container for the cycle collector either: see NewList.
    Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION | Py_TPFLAGS_IMMUTABLETYPE,
    g_nodeSlots,
};

// Comparing the exact type is enough, as the type allows no subclasses.
NodeObject* AsNode(py::handle h) {
  if (!h || Py_TYPE(h.ptr()) != g_nodeType)
    throw py::type_error("expected a kelboard.Node");
  return reinterpret_cast<NodeObject*>(h.ptr());
}

PyObject* ValueObject(const KelBase::Value* value);

// A list left out of the cycle collector. What the copy makes holds no
// cycle, and a board of millions of nodes would make every full collection
// walk them all (seconds for a 50 MB board).
PyObject* NewList(std::size_t size) {
  PyObject* list = PyList_New(static_cast<Py_ssize_t>(size));
  if (list)
    PyObject_GC_UnTrack(list);
  return list;
}

// `make` returns a new reference, which PyList_SET_ITEM takes over, or null. On null the list is
// dropped with the items made so far; its unfilled slots are still null, which a list allows on
// release.
template <typename Items, typename Make> PyObject* ListOf(const Items& items, Make make) {
  PyObject* list = NewList(items.size());
  if (!list)
    return nullptr;
  for (std::size_t i = 0; i < items.size(); ++i) {
    PyObject* item = make(items[i]);
    if (!item) {
      Py_DECREF(list);
      return nullptr;
    }
    PyList_SET_ITEM(list, static_cast<Py_ssize_t>(i), item);
  }
  return list;
}

// New reference; None for no value.
PyObject* ValueObject(const KelBase::Value* value) {
  // No value, a kind without a case below, and a list entry that is not a Value all give None.
  // Nested lists come from the recursion in the last case.
  if (!value)
    Py_RETURN_NONE;
  switch (value->GetValueKind()) {
  case ValueKind::Str:
    return NewText(static_cast<const KelBase::StrVal*>(value)->GetText().View());
  case ValueKind::ListStr:
    return ListOf(static_cast<const KelBase::ListStrVal*>(value)->GetItems(),
                  [](const KelSys::StringBase& s) { return NewText(s.View()); });
  case ValueKind::ListInt:
    return ListOf(static_cast<const KelBase::ListIntVal*>(value)->GetItems(),
                  [](std::int64_t n) { return PyLong_FromLongLong(n); });
  case ValueKind::ListBaseNodePtr:
    return ListOf(static_cast<const KelBase::ListBaseNodePtrVal*>(value)->GetBaseNodePtrs(),
                  [](const KelBase::BaseNode* n) {
                    return ValueObject(dynamic_cast<const KelBase::Value*>(n));
                  });
  }
  Py_RETURN_NONE;
}

// A copy of a value as the JSON output holds it: lists are new lists.
PyObject* ValueCopy(PyObject* value) {
  // Strings and numbers cannot change, so they are shared; lists are copied at each depth. [["A",
  // "B"], ["C"]] gives three new lists around the same three strings, and changing the copy leaves
  // the node alone.
  if (!PyList_Check(value)) {
    Py_INCREF(value);
    return value;
  }
  const Py_ssize_t size = PyList_GET_SIZE(value);
  PyObject* out = PyList_New(size);
  if (!out)
    return nullptr;
  for (Py_ssize_t i = 0; i < size; ++i) {
    PyObject* item = ValueCopy(PyList_GET_ITEM(value, i));
    if (!item) {
      Py_DECREF(out);
      return nullptr;
    }
    PyList_SET_ITEM(out, i, item);
  }
  return out;
}

}  // namespace

void AddNodeType(py::module_& module) {
  PyObject* type = PyType_FromSpec(&g_nodeSpec);
  if (!type)
    throw py::error_already_set();
  // The module holds the type for good; the copier relies on it.
  g_nodeType = reinterpret_cast<PyTypeObject*>(type);
  // Borrowing adds a reference for the attribute, so g_nodeType keeps its own even if a script
  // deletes the attribute.
  module.attr("Node") = py::reinterpret_borrow<py::object>(type);
}

py::str Text(std::string_view text) {
  PyObject* s = NewText(text);
  if (!s)
    throw py::error_already_set();
  return py::reinterpret_steal<py::str>(s);
}

py::object Line(unsigned line) {
  return line ? py::reinterpret_steal<py::object>(PyLong_FromUnsignedLong(line)) : py::none();
}

// Returns a new reference beside the one the map keeps. A thousand nodes with the same name share
// one str.
PyObject* NodeCopier::Name(std::string_view name) {
  auto it = m_names.find(name);
  if (it == m_names.end()) {
    PyObject* text = NewText(name);
    if (!text)
      return nullptr;
    it = m_names.emplace(name, py::reinterpret_steal<py::str>(text)).first;
  }
  return it->second.inc_ref().ptr();
}

PyObject* NodeCopier::Node(const KelBase::PsfComp& comp) {
  auto* node = PyObject_New(NodeObject, g_nodeType);
  if (!node)
    return nullptr;
  // Nulls come before `owned` exists, so that NodeDealloc finds no stray pointers if copying stops
  // early.
  node->name = node->line = node->value = node->subs = node->text = nullptr;
  auto owned = py::reinterpret_steal<py::object>(reinterpret_cast<PyObject*>(node));
  node->name = Name(comp.GetName().View());
  const unsigned line = comp.GetLineNum();
  node->line = line ? PyLong_FromUnsignedLong(line) : (Py_INCREF(Py_None), Py_None);
  const KelBase::Value* value = comp.GetKelValuePtr();
  node->value = ValueObject(value);
  // Only lists of lists keep their source text.
  if (value && value->GetValueKind() == ValueKind::ListBaseNodePtr) {
    node->text = NewText(value->GetValueStr().View());
  } else {
    Py_INCREF(Py_None);
    node->text = Py_None;
  }
  // A component that is not a Property has no sub-properties and gets an empty list.
  const auto* prop = dynamic_cast<const KelBase::Property*>(&comp);
  node->subs = prop ? ListOf(prop->GetPsfCompSeqRef(),
                             [this](const KelBase::PsfComp* c) { return Node(*c); })
                    : NewList(0);
  // One test for all fields: on failure `owned` releases the node and whatever it already holds.
  if (!node->name || !node->line || !node->value || !node->text || !node->subs)
    return nullptr;
  return owned.release().ptr();
}

template <typename Seq> py::list NodeCopier::List(const Seq& seq) {
  PyObject* list = ListOf(seq, [this](const KelBase::PsfComp* c) { return Node(*c); });
  if (!list)
    throw py::error_already_set();
  return py::reinterpret_steal<py::list>(list);
}

py::list NodeCopier::Nodes(const KelBase::PsfCompSeq& seq) { return List(seq); }
py::list NodeCopier::Nodes(const KelBase::PropertySeq& seq) { return List(seq); }

// Calls NodeDicts for the sub-properties, which calls back here, so the whole tree is converted.
// The "text" key is present only for a list of lists.
py::dict NodeDict(py::handle handle) {
  NodeObject* node = AsNode(handle);
  py::dict out;
  out["name"] = py::handle(node->name);
  out["line"] = py::handle(node->line);
  PyObject* value = ValueCopy(node->value);
  if (!value)
    throw py::error_already_set();
  out["value"] = py::reinterpret_steal<py::object>(value);
  out["subs"] = NodeDicts(node->subs);
  if (node->text != Py_None)
    out["text"] = py::handle(node->text);
  return out;
}

py::list NodeDicts(py::handle nodes) {
  py::list out;
  for (py::handle node : nodes)
    out.append(NodeDict(node));
  return out;
}

// Returns the listed node itself, not a copy. Where names repeat, the later ones are reached only
// through the list.
py::object FirstNamed(py::handle nodes, py::handle name) {
  // The library's lookups: the first of that exact name.
  for (py::handle node : nodes) {
    if (py::getattr(node, "name").equal(name))
      return py::reinterpret_borrow<py::object>(node);
  }
  return py::none();
}

}  // namespace kelpy
