// kelboard: the library for Python. Boards are copies made when a file is
// read, so nothing a script holds points into the library.
#include "Nodes.h"
#include "Reading.h"

#include <pybind11/stl.h>

#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelBoard/VbdChecks.h>
#include <KelBoard/Version.h>
#include <KelSys/File.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <optional>

namespace kelpy {

namespace {

using KelBoard::BdCore;
using KelBoard::BdRepos;
using KelBoard::Vbd;
using KelBoard::VbdBlock;

// Holds Python objects, so making, copying or destroying one needs the GIL. `line` is an int or
// None; `check` is None for a reader's message and the check's name for a finding of Check.
struct Diagnostic {
  py::str severity;
  py::object line;
  py::str message;
  py::object check;
};

// The three lists hold kelboard.Node copies made by NodeCopier, so a block outlives the document
// it came from.
struct Block {
  py::str name;
  py::str type;
  py::object line;
  py::list attributes;
  py::list parameters;
  py::list ports;
};

// What check() reads again: the file, or the text it was given.
struct Source {
  // The bytes to open or, for given text, the name that messages use. Plain C++ strings, because
  // Check uses them while the GIL is released.
  std::string path;
  // Set only by ReadTextArg. Its presence, even with an empty text, is what makes Check parse
  // memory instead of opening `path`.
  std::optional<std::string> text;
};

struct Board {
  py::str file;
  py::object version = py::none();
  py::object repository = py::none();
  // Set once from the reader; Check refreshes `warnings` but leaves this count alone.
  int errors = 0;
  int warnings = 0;
  // Kept apart so that Check can rebuild `diagnostics` from it on each call instead of adding to
  // the findings of the call before.
  py::list readerDiagnostics;
  py::list diagnostics;
  py::list systemAttributes;
  py::list blocks;
  Source source;
  std::string boardName;  // the directory's name, for a board from a manager
};

// Whatever is not Error becomes "warning"; CountWarnings compares with exactly this word.
const char* SeverityText(KelSys::MsgSeverity s) {
  return s == KelSys::MsgSeverity::Error ? "error" : "warning";
}

int CountWarnings(const py::list& diagnostics) {
  int n = 0;
  for (py::handle d : diagnostics)
    n += d.cast<const Diagnostic&>().severity.equal(py::str("warning")) ? 1 : 0;
  return n;
}

// As open() would raise it: the reader's reason is strerror's text, so the
// errno that gives that text picks FileNotFoundError, PermissionError, ...
[[noreturn]] void RaiseOpenError(const py::str& file, const std::string& reason) {
  // Where ENOENT is 2, the reason "No such file or directory" stops the loop at e = 2, and the
  // script gets a FileNotFoundError.
  for (int e = 1; e < 256; ++e) {
    if (reason == std::strerror(e)) {
      // The tuple becomes the arguments of OSError, and Python picks the subclass from the errno
      // in it.
      PyErr_SetObject(PyExc_OSError, py::make_tuple(e, Text(reason), file).ptr());
      throw py::error_already_set();
    }
  }
  // Not an errno ("not a regular file"): a plain OSError naming the file.
  PyErr_SetObject(PyExc_OSError, py::make_tuple(py::none(), Text(reason), file).ptr());
  throw py::error_already_set();
}

py::list Diagnostics(const std::vector<Message>& messages) {
  py::list out;
  for (const Message& m : messages)
    out.append(Diagnostic{SeverityText(m.severity), Line(m.line), Text(m.text), py::none()});
  return out;
}

// Frees the document with the GIL released, so other Python threads can run while a large tree is
// torn down. Call it with the GIL held; a null `doc` does nothing.
void DropDocument(std::unique_ptr<Vbd>& doc) {
  const py::gil_scoped_release unlocked;
  doc.reset();
}

// Needs the GIL. Everything a script may keep is copied before the document goes. A file that did
// not open leaves as an exception, while one that opened but has errors in it still gives a Board.
Board MakeBoard(ReadResult&& read, py::str file, Source source) {
  if (!read.opened) {
    // Done before the raise, as unwinding would otherwise destroy the document with the GIL held.
    DropDocument(read.doc);
    RaiseOpenError(file, read.reason);
  }
  Board board;
  board.file = std::move(file);
  board.source = std::move(source);
  board.errors = read.doc->GetErrorCode();
  board.readerDiagnostics = Diagnostics(read.messages);
  board.diagnostics = board.readerDiagnostics;
  board.warnings = CountWarnings(board.diagnostics);
  {
    // One copier for the whole board, so equal names in different blocks share one str. Its scope
    // ends before the document is dropped.
    NodeCopier copy;
    const Vbd& doc = *read.doc;
    board.systemAttributes = copy.Nodes(doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE));
    for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
      // The cast is unchecked: it relies on BLOCK_NODE holding nothing but VbdBlock objects.
      const auto& b = static_cast<const VbdBlock&>(*comp);
      board.blocks.append(
          Block{Text(b.GetName().View()),
                Text(b.GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").View()),
                Line(b.GetLineNum()),
                copy.Nodes(b.GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE)),
                copy.Nodes(b.GetPropSeqRef(VbdBlock::PARAMETER_NODE)),
                copy.Nodes(b.GetPropSeqRef(VbdBlock::PORT_NODE))});
    }
  }
  DropDocument(read.doc);
  return board;
}

// A path as os.fspath gives it (str, bytes or a path object): the bytes to
// open and the text to name it by.
std::pair<std::string, py::str> PathArg(const py::object& path) {
  // fsencode raises TypeError for anything but str, bytes and path objects. A name that is not
  // valid in the file system's encoding still opens by its exact bytes and has a text to show.
  const py::module_ os = py::module_::import("os");
  const std::string raw = py::bytes(os.attr("fsencode")(path));
  // As open() does: the reader would open the name cut at the NUL.
  if (raw.find('\0') != std::string::npos)
    throw py::value_error("embedded null byte");
  return {raw, os.attr("fsdecode")(path)};
}

// The path is worked out with the GIL held, as that runs Python code. The source keeps the path
// and not the contents, so a later Check sees the file as it is then.
Board Read(const py::object& path) {
  auto [raw, file] = PathArg(path);
  ReadResult result;
  {
    const py::gil_scoped_release unlocked;
    result = ReadFile(raw);
  }
  return MakeBoard(std::move(result), file, Source{raw, std::nullopt});
}

Board ReadTextArg(const py::object& text, const std::string& name) {
  std::string bytes;
  // surrogateescape turns the lone surrogates that stand for undecodable bytes back into those
  // bytes: U+DCE9 becomes 0xE9. Bytes are taken as they are, and other types raise TypeError.
  if (py::isinstance<py::str>(text))
    bytes = text.attr("encode")("utf-8", "surrogateescape").cast<std::string>();
  else
    bytes = py::bytes(text);
  ReadResult result;
  {
    const py::gil_scoped_release unlocked;
    result = ReadText(bytes, name);
  }
  return MakeBoard(std::move(result), Text(name), Source{name, std::move(bytes)});
}

py::list DiagnosticDicts(const py::list& diagnostics) {
  py::list out;
  for (py::handle h : diagnostics) {
    const auto& d = h.cast<const Diagnostic&>();
    py::dict item;
    item["severity"] = d.severity;
    item["line"] = d.line;
    item["message"] = d.message;
    // The key is left out rather than set to None, so its presence tells a check's finding from a
    // reader's message.
    if (!d.check.is_none())
      item["check"] = d.check;
    out.append(std::move(item));
  }
  return out;
}

// NodeDicts builds new dicts and lists, so changing the result leaves the block as it was.
py::dict BlockDict(const Block& b) {
  py::dict out;
  out["name"] = b.name;
  out["type"] = b.type;
  out["line"] = b.line;
  out["attributes"] = NodeDicts(b.attributes);
  out["parameters"] = NodeDicts(b.parameters);
  out["ports"] = NodeDicts(b.ports);
  return out;
}

// Shows the board as it is now: after Check the findings are included. The version and repository
// that a Manager sets are not part of the dict.
py::dict BoardDict(const Board& board) {
  py::dict out;
  out["schema_version"] = 1;
  out["file"] = board.file;
  out["errors"] = board.errors;
  out["warnings"] = board.warnings;
  out["diagnostics"] = DiagnosticDicts(board.diagnostics);
  out["system_attributes"] = NodeDicts(board.systemAttributes);
  py::list blocks;
  for (py::handle b : board.blocks)
    blocks.append(BlockDict(b.cast<const Block&>()));
  out["blocks"] = std::move(blocks);
  return out;
}

// Returns the object in the list itself, not a copy. The name "" finds the first block without an
// INSTANCE name.
py::object BlockNamed(const Board& board, const py::str& name) {
  // The library's lookups: the first of that exact name.
  for (py::handle b : board.blocks) {
    if (b.cast<const Block&>().name.equal(name))
      return py::reinterpret_borrow<py::object>(b);
  }
  return py::none();
}

// Carries the outcome out of the part of Check that runs without the GIL, so it must hold no
// Python objects.
struct Findings {
  bool opened = false;
  std::string reason;
  std::vector<KelBoard::VbdChecks::Finding> found;
};

// Reads the source again into a document of its own, as the first one is gone. Updates `board` in
// place and returns just the findings. An unknown check name raises before anything is read; then,
// and when the file no longer opens, the board keeps its old diagnostics.
py::list Check(Board& board,
               bool strict,
               const std::vector<std::string>& enable,
               const std::vector<std::string>& disable) {
  KelBoard::VbdChecks checks;
  if (!strict)
    checks.Enable("all", false);
  // Enabling goes first, so a name in both lists ends up off: with `strict` false, enabling "a"
  // and "b" and disabling "b" leaves just "a".
  for (const auto& [names, on] : {std::make_pair(&enable, true), std::make_pair(&disable, false)}) {
    for (const std::string& name : *names) {
      if (!checks.Enable(name.c_str(), on))
        throw py::value_error("unknown check '" + name + "'; kelboard.checks() lists them");
    }
  }
  // Only ReadLocated sets this name; a board read by path or from text has none to give.
  if (!board.boardName.empty())
    checks.SetBoardName(board.boardName.c_str());

  Findings result;
  {
    // The order matters: the GIL is released before waiting for the reader's lock, and on leaving,
    // the lock goes before the GIL is taken back. Otherwise two threads could each hold one and
    // wait for the other.
    const py::gil_scoped_release unlocked;
    auto doc = std::make_unique<Vbd>();
    const std::lock_guard<std::mutex> hold(ReaderLock());
    int read = 0;
    if (board.source.text) {
      // The reader's messages go to the checks; the board has them already.
      MessageCollector collector(&checks);
      const std::string& text = *board.source.text;
      read = KelBoard::ParseVbd::ParseText(
          text.data(), text.size(), board.source.path.c_str(), doc.get());
      if (read == doc->GetErrorCode())
        checks.Run(*doc);
    } else {
      // These messages serve only to say why the file did not open.
      MessageCollector collector;
      read = checks.ReadAndCheck(board.source.path.c_str(), doc.get());
      if (read != doc->GetErrorCode())
        result.reason = OpenFailure(collector.Take());
    }
    // A reading that took place returns the document's own error count, zero or not; a different
    // number means the input was not opened.
    result.opened = read == doc->GetErrorCode();
    result.found = checks.GetFindings();
    // Freed here, while the GIL is still released.
    doc.reset();
  }
  if (!result.opened)
    RaiseOpenError(board.file, result.reason);

  py::list findings;
  for (const auto& f : result.found)
    findings.append(
        Diagnostic{SeverityText(f.severity), Line(f.line), Text(f.text.View()), py::str(f.check)});
  // The sum is a new list. With 2 reader messages, a call with 3 findings gives 5 entries, and a
  // later call with 1 finding gives 3, not 6.
  board.diagnostics = board.readerDiagnostics + findings;
  board.warnings = CountWarnings(board.diagnostics);
  return findings;
}

// A manager over repositories and search paths. Scans and lookups run with
// the reader's lock held: they may issue messages, which must not reach a
// reading's collector on another thread.
class Manager {
public:
  Manager(const std::vector<std::string>& repos,
          const std::vector<std::string>& searchPaths,
          bool useDefaults) {
    const py::gil_scoped_release unlocked;
    const std::lock_guard<std::mutex> hold(ReaderLock());
    m_man = std::make_unique<KelBoard::BdReposMan>();
    auto& paths = m_man->GetBdSearchPathSeqRef();
    // What a new manager holds beyond its defaults is counted before anything is added: 5 paths
    // with 2 defaults make 3 shared ones. The comparison below keeps the unsigned subtraction from
    // wrapping round.
    const auto defaults =
        static_cast<std::size_t>(KelBoard::BdReposMan::GetNumDefaultBdSearchPathDirs());
    m_sharedCount = paths.size() > defaults ? paths.size() - defaults : 0;
    if (!useDefaults) {
      // The manager expects callers to shorten its list and adds before its end.
      for (KelBoard::BdSearchPath* p : paths)
        delete p;
      // Clearing a list of plain pointers frees nothing, hence the deletes before it; without the
      // clearing the manager would keep dangling pointers.
      paths.clear();
      m_sharedCount = 0;
      m_defaults = false;
    }
    for (const std::string& dir : repos)
      Refused("repository", dir, m_man->AddBdRepos(dir.c_str()));
    for (const std::string& dir : searchPaths)
      Refused("search path", dir, m_man->AddBdSearchPath(dir.c_str()));
  }

  py::list Paths() {
    // Plain C++ data, filled without the GIL; the dicts are made from it once the GIL is back.
    // Boards does the same with Held.
    struct Entry {
      std::string origin, kind, directory;
      bool exists;
      std::size_t repositories;
    };
    std::vector<Entry> entries;
    {
      const py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> hold(ReaderLock());
      // A repository given directly counts as 1 when it has a boards directory and as 0 when not.
      for (BdRepos* r : m_man->GetBdReposSeqRef()) {
        const std::string dir = r->GetReposDir().c_str();
        entries.push_back({"option",
                           "repository",
                           dir,
                           KelSys::File::isdir(dir.c_str()),
                           KelSys::File::isdir((dir + "/boards").c_str()) ? 1u : 0u});
      }
      // The origin follows from the position. With 1 shared path, 1 added and the 2 defaults,
      // index 0 is "shared", 1 "option", 2 "user" and 3 "installation".
      const auto& paths = m_man->GetBdSearchPathSeqRef();
      for (std::size_t i = 0; i < paths.size(); ++i) {
        // The manager keeps its two defaults last, whatever was added.
        const char* origin = i < m_sharedCount                     ? "shared"
                             : m_defaults && i + 2 == paths.size() ? "user"
                             : m_defaults && i + 1 == paths.size() ? "installation"
                                                                   : "option";
        const std::string dir = paths[i]->GetSearchPathDir().c_str();
        entries.push_back({origin,
                           "search_path",
                           dir,
                           KelSys::File::isdir(dir.c_str()),
                           paths[i]->GetBdReposSeqRef().size()});
      }
    }
    py::list out;
    for (const Entry& e : entries) {
      py::dict d;
      d["origin"] = e.origin;
      d["kind"] = e.kind;
      d["directory"] = Text(e.directory);
      d["exists"] = e.exists;
      d["repositories"] = e.repositories;
      out.append(std::move(d));
    }
    return out;
  }

  // What `kelboard list` gives: every board held, in lookup order, with the
  // repository whose copy a lookup finds first beside each shadowed one.
  py::list Boards() {
    struct Held {
      std::string name, version, repository, file, shadowedBy;
    };
    std::vector<Held> held;
    {
      const py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> hold(ReaderLock());
      ScanBoards(*m_man, nullptr);
      // The first directory seen for each name and version. emplace leaves an existing entry
      // alone, so with the same board in A and then B, the row for A has no shadowing and the row
      // for B names A. This holds only while repositories are walked in lookup order.
      std::map<std::pair<std::string, std::string>, std::string> winner;
      for (BdRepos* repos : m_man->GetAllBdReposSeqCopy()) {
        if (!repos->GetReposValid())
          continue;
        const std::string dir = repos->GetReposDir().c_str();
        for (const BdCore* core : repos->GetBdCoreSeqRef()) {
          Held h{core->GetName().c_str(), core->GetVersion().c_str(), dir, BoardFile(*core), ""};
          const auto [it, first] = winner.emplace(std::make_pair(h.name, h.version), dir);
          if (!first)
            h.shadowedBy = it->second;
          held.push_back(std::move(h));
        }
      }
    }
    py::list out;
    for (const Held& h : held) {
      py::dict d;
      d["name"] = Text(h.name);
      d["version"] = Text(h.version);
      d["repository"] = Text(h.repository);
      d["file"] = Text(h.file);
      d["shadowed_by"] = h.shadowedBy.empty() ? py::object(py::none()) : Text(h.shadowedBy);
      out.append(std::move(d));
    }
    return out;
  }

  // Gives None when the board is not found, but raises when its file is found and cannot be
  // opened. Without a version the manager picks the newest.
  std::optional<Board> Find(const std::string& name, const std::optional<std::string>& version) {
    Located found;
    {
      // The core belongs to the manager, so Locate copies its texts while the lock is held.
      // ReadLocated has to wait for the end of this block, as it needs the GIL.
      const py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> hold(ReaderLock());
      const BdCore* core = version ? m_man->GetCoreByName(name.c_str(), version->c_str(), 0)
                                   : m_man->GetNewestCoreByName(name.c_str());
      if (!core)
        return std::nullopt;
      found = Locate(*core);
    }
    return ReadLocated(found);
  }

  // Every repository's copy of `name`, in the order a lookup tries them.
  std::vector<Board> FindAll(const std::string& name) {
    std::vector<Located> all;
    {
      const py::gil_scoped_release unlocked;
      const std::lock_guard<std::mutex> hold(ReaderLock());
      // The lists walked below are not filtered by this pattern, so each core's name is still
      // compared in full.
      ScanBoards(*m_man, KelBoard::BdCore::GetBoardDirPattern(name.c_str()).c_str());
      for (BdRepos* repos : m_man->GetAllBdReposSeqCopy()) {
        if (!repos->GetReposValid())
          continue;
        const auto& cores = repos->GetBdCoreSeqRef();
        // Newest first, as a lookup within a repository goes.
        for (auto it = cores.rbegin(); it != cores.rend(); ++it) {
          if ((*it)->GetName().Compare(name.c_str()) == 0)
            all.push_back(Locate(**it, repos->GetReposDir().c_str()));
        }
      }
    }
    // Made only now because a Board holds Python objects. One file that cannot be opened raises,
    // and the whole call then returns nothing.
    std::vector<Board> out;
    out.reserve(all.size());
    for (const Located& l : all)
      out.push_back(ReadLocated(l));
    return out;
  }

private:
  // What remains of a core after the lock is released: copied texts, no pointer into the manager.
  struct Located {
    std::string name, version, repository, file;
  };

  // 0 is success, 1 is not a directory, and other results are reported as a duplicate. It can
  // throw without the GIL because value_error is a plain C++ exception; pybind11 makes the Python
  // one after unwinding has taken the GIL back.
  static void Refused(const char* what, const std::string& dir, int result) {
    if (result == 1)
      throw py::value_error(std::string(what) + " " + dir + ": not a directory");
    if (result != 0)
      throw py::value_error(std::string(what) + " " + dir + ": given twice");
  }

  // Call with the reader's lock held. A repository not given is found by the core's address, so an
  // equal name and version elsewhere cannot be mistaken for it; it stays empty when no repository
  // holds the core.
  Located Locate(const BdCore& core, std::string repository = "") {
    if (repository.empty()) {
      for (BdRepos* repos : m_man->GetAllBdReposSeqCopy()) {
        const auto& cores = repos->GetBdCoreSeqRef();
        if (std::find(cores.begin(), cores.end(), &core) != cores.end()) {
          repository = repos->GetReposDir().c_str();
          break;
        }
      }
    }
    return {core.GetName().c_str(), core.GetVersion().c_str(), repository, BoardFile(core)};
  }

  // Call with the GIL held. Adds to a plain reading what only the manager knows.
  static Board ReadLocated(const Located& l) {
    ReadResult result;
    {
      const py::gil_scoped_release unlocked;
      result = ReadFile(l.file);
    }
    Board board = MakeBoard(std::move(result), Text(l.file), Source{l.file, std::nullopt});
    board.version = Text(l.version);
    board.repository = Text(l.repository);
    board.boardName = l.name;
    return board;
  }

  std::unique_ptr<KelBoard::BdReposMan> m_man;
  // How many entries at the front of the search path list were there before this object added its
  // own, defaults not counted.
  std::size_t m_sharedCount = 0;
  // Whether the last two entries are the manager's defaults; if this were wrong, Paths would label
  // a caller's own paths "user" and "installation".
  bool m_defaults = true;
};

// The names are those that Check accepts in `enable` and `disable`.
py::list CheckList() {
  py::list out;
  for (int i = 0; i < KelBoard::VbdChecks::GetNumChecks(); ++i)
    out.append(py::make_tuple(KelBoard::VbdChecks::GetCheckName(i),
                              KelBoard::VbdChecks::GetCheckDescription(i)));
  return out;
}

}  // namespace

}  // namespace kelpy

// pybind11 calls the functions bound here with the GIL held, which each gil_scoped_release in them
// relies on.
PYBIND11_MODULE(_kelboard, m) {
  using namespace kelpy;
  namespace py = pybind11;
  m.doc() = "Board definition files (.vbd): reading, finding and checking boards.";
  m.attr("__version__") = KELBOARD_VERSION_STRING;

  // Has to run before any board is read, as copying a node uses the type stored by this call.
  AddNodeType(m);

  py::class_<Diagnostic>(m, "Diagnostic", "One message about a board file.")
      .def_readonly("severity", &Diagnostic::severity, "\"error\" or \"warning\".")
      .def_readonly("line", &Diagnostic::line, "The line, None when not about a line.")
      .def_readonly("message", &Diagnostic::message)
      .def_readonly("check", &Diagnostic::check, "The board check that found it, else None.")
      .def("__repr__", [](const Diagnostic& d) {
        return py::str("Diagnostic(severity={!r}, line={!r}, message={!r}, check={!r})")
            .format(d.severity, d.line, d.message, d.check);
      });

  py::class_<Block>(m, "Block", "A block of a board: an FPGA, an I/O interface or an I/O adapter.")
      .def_readonly("name", &Block::name, "The INSTANCE name, \"\" without one.")
      .def_readonly("type", &Block::type, "The BLOCKTYPE text: FPGA, IO_INTERFACE, IO_ADAPTER.")
      .def_readonly("line", &Block::line, "The line of its BEGIN.")
      .def_readonly("attributes", &Block::attributes)
      .def_readonly("parameters", &Block::parameters)
      .def_readonly("ports", &Block::ports)
      .def(
          "attribute",
          [](const Block& b, const py::str& name) { return FirstNamed(b.attributes, name); },
          py::arg("name"))
      .def(
          "parameter",
          [](const Block& b, const py::str& name) { return FirstNamed(b.parameters, name); },
          py::arg("name"))
      .def(
          "port",
          [](const Block& b, const py::str& name) { return FirstNamed(b.ports, name); },
          py::arg("name"))
      .def("to_dict", &BlockDict)
      .def("__repr__", [](const Block& b) {
        return py::str("Block(name={!r}, type={!r}, line={!r})").format(b.name, b.type, b.line);
      });

  // check is the one method here that changes the object: it takes a Board& and replaces
  // `diagnostics` and `warnings`.
  py::class_<Board>(m, "Board", "A board file as read: a copy owned by Python.")
      .def_readonly("file", &Board::file)
      .def_readonly("version", &Board::version, "The board's version, for a board from a Manager.")
      .def_readonly("repository", &Board::repository, "Its repository, for a board from a Manager.")
      .def_readonly("errors", &Board::errors, "The reader's error count.")
      .def_readonly("warnings", &Board::warnings)
      .def_readonly("diagnostics", &Board::diagnostics)
      .def_readonly("system_attributes", &Board::systemAttributes)
      .def_readonly("blocks", &Board::blocks)
      .def(
          "block",
          [](const Board& b, const py::str& name) { return BlockNamed(b, name); },
          py::arg("name"))
      .def(
          "system_attribute",
          [](const Board& b, const py::str& name) { return FirstNamed(b.systemAttributes, name); },
          py::arg("name"))
      .def("to_dict", &BoardDict)
      .def("check",
           &Check,
           py::arg("strict") = true,
           py::arg("enable") = std::vector<std::string>(),
           py::arg("disable") = std::vector<std::string>())
      .def("__repr__", [](const Board& b) {
        return py::str("Board(file={!r}, errors={}, warnings={}, blocks=<{}>)")
            .format(b.file, b.errors, b.warnings, py::len(b.blocks));
      });

  // The options are keyword-only. The casters of pybind11/stl.h turn the results of find into a
  // Board or None and those of find_all into a list.
  py::class_<Manager>(m, "Manager", "Finds boards across repositories and search paths.")
      .def(py::init<const std::vector<std::string>&, const std::vector<std::string>&, bool>(),
           py::kw_only(),
           py::arg("repos") = std::vector<std::string>(),
           py::arg("search_paths") = std::vector<std::string>(),
           py::arg("use_defaults") = true)
      .def("paths", &Manager::Paths)
      .def("boards", &Manager::Boards)
      .def("find", &Manager::Find, py::arg("name"), py::arg("version") = py::none())
      .def("find_all", &Manager::FindAll, py::arg("name"));

  m.def("read", &Read, py::arg("path"), "Reads a board file.");
  m.def("read_text",
        &ReadTextArg,
        py::arg("text"),
        py::arg("name") = "<text>",
        "Reads board text; messages name it `name`.");
  m.def("checks", &CheckList, "The board checks: (name, description) pairs.");
}
