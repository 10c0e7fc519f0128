// The Python side of a board's nodes: a small immutable Node type made with
// the C API (a document has millions of nodes; a pybind11 instance each would
// cost several times as much), and the copies from the document into it.
// Nodes and the lists they hold are left out of the cycle collector.
#ifndef KELBOARD_PYTHON_NODES_H
#define KELBOARD_PYTHON_NODES_H

#include <pybind11/pybind11.h>

#include <KelBase/Node.h>

#include <string_view>
#include <unordered_map>

namespace kelpy {

namespace py = pybind11;

// Adds the type "Node" to `module`; once, at import.
void AddNodeType(py::module_& module);

// A str for document text; bytes that are not UTF-8 become U+FFFD, as in
// the tool's JSON output.
py::str Text(std::string_view text);
// A line number, None for 0 (not recorded).
py::object Line(unsigned line);

// Copies document nodes into Node objects. Names repeat across a document
// (every port has its DIR), so each distinct name becomes one str.
class NodeCopier {
public:
  py::list Nodes(const KelBase::PsfCompSeq& seq);
  py::list Nodes(const KelBase::PropertySeq& seq);

private:
  PyObject* Node(const KelBase::PsfComp& comp);  // new reference, null on error
  PyObject* Name(std::string_view name);         // new reference
  template <typename Seq> py::list List(const Seq& seq);

  std::unordered_map<std::string_view, py::str> m_names;
};

// The node as the tool's JSON gives it: name, line, value, subs, and text
// for a list of lists. Lists are copied, so the dict shares nothing mutable.
py::dict NodeDict(py::handle node);
py::list NodeDicts(py::handle nodes);
// The first node named `name` in `nodes`, or None.
py::object FirstNamed(py::handle nodes, py::handle name);

}  // namespace kelpy

#endif
