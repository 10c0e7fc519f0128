// Repository trees built from the input, then searched by the manager. The
// input is a script, one command per line; lines that are no command are the
// content of the file that the last @board or @file began:
//
//   @board REPO NAME [VERSION]  a board file below REPO/boards
//   @file PATH                  a plain file
//   @dir PATH                   a directory
//   @link PATH TARGET           a symbolic link to TARGET (PATH itself: a loop)
//   @noperm PATH                takes every permission away
//   @man                        a fresh manager (the default one comes with the
//                               first command below, searching "search")
//   @addpath PATH, @addrepos PATH
//   @lookup NAME VERSION, @lookupflag NAME VERSION   (raw: may try to leave)
//   @parse, @list
//
// Paths of the tree are taken below the process's own directory T: their "."
// and ".." components are dropped, so the tree and its links stay inside T.
// Board names and versions for lookups are passed as given. The defaults of
// the manager point into T as well (shared search path T/shared, VARDEN_TLK
// T/inst/tlk). Every file that the reader reports on, every board found and
// every document read must lie inside T; a lookup must answer with the board
// it was asked for, and a name or version that is not one path component, or
// a set flag, must find nothing.
#include "FuzzSupport.h"

#include <KelBase/BaseUtils.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/BdSearchPath.h>
#include <KelBoard/Vbd.h>
#include <KelSys/FileName.h>
#include <KelSys/Msg.h>

#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using KelBoard::BdCore;
using KelBoard::BdRepos;
using KelBoard::BdReposMan;
using KelBoard::BdSearchPath;
using KelFuzz::Check;
using KelSys::StringBase;

constexpr std::size_t kMaxComponents = 8;
constexpr std::size_t kMaxComponentLength = 64;
constexpr std::size_t kMaxCommands = 200;

const std::string& Tree() { return KelFuzz::ProcessDir("fuzz_repos"); }

bool Inside(std::string_view path) {
  const std::string& t = Tree();
  const std::string lexical = KelSys::NormalizePathText(path);
  if (lexical != t && lexical.compare(0, t.size() + 1, t + "/") != 0)
    return false;
  char real[PATH_MAX];
  const std::string text(path);
  if (::realpath(text.c_str(), real)) {
    const std::string_view r(real);
    return r == t || r.substr(0, t.size() + 1) == t + "/";
  }
  return true;  // does not exist (or a loop): the lexical form decides
}

void CheckInside(std::string_view path, const char* what) {
  Check(Inside(path), what, std::string(path));
}

// The path that a message of `source` names after `prefix`, up to `suffix`.
void CheckNamedPath(const KelSys::MsgRecord& msg,
                    std::string_view source,
                    std::string_view prefix,
                    std::string_view suffix) {
  const std::string_view text(msg.text);
  if (source != msg.source || text.substr(0, prefix.size()) != prefix)
    return;
  const std::string_view rest = text.substr(prefix.size());
  const std::size_t end = rest.rfind(suffix);
  CheckInside(rest.substr(0, end), "a message names a path outside the tree");
}

void OnMsg(const KelSys::MsgRecord& msg, void*) {
  if (*msg.file)
    CheckInside(msg.file, "the reader reported on a file outside the tree");
  CheckNamedPath(msg, "KelBoard_BdCore", "Errors while parsing VBD file ", "\n");
  CheckNamedPath(msg, "KelBoard_BdSearchPath", "Search path ", " directly contains");
}

// One path component of a tree path or board directory: no separator, no NUL.
std::string Component(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c != '/' && c != '\0' && out.size() < kMaxComponentLength)
      out += c;
  }
  return out == "." || out == ".." ? std::string() : out;
}

bool IsComponent(const char* text, bool mayBeEmpty) {
  const std::string_view t(text);
  if (t.empty())
    return mayBeEmpty;
  return t.find('/') == std::string_view::npos && t != "." && t != "..";
}

// `relative` below the tree, without ".", ".." and empty components.
std::string TreePath(std::string_view relative) {
  std::string out = Tree();
  std::size_t parts = 0;
  std::size_t i = 0;
  while (i <= relative.size() && parts < kMaxComponents) {
    std::size_t j = relative.find('/', i);
    if (j == std::string_view::npos)
      j = relative.size();
    const std::string part = Component(relative.substr(i, j - i));
    if (!part.empty()) {
      out += "/" + part;
      ++parts;
    }
    i = j + 1;
  }
  return out;
}

// Splits "a b c" at blanks into at most `n` words; the last takes the rest.
std::vector<std::string> Words(std::string_view text, std::size_t n) {
  std::vector<std::string> out;
  while (out.size() + 1 < n) {
    const std::size_t sp = text.find(' ');
    if (sp == std::string_view::npos)
      break;
    out.emplace_back(text.substr(0, sp));
    text.remove_prefix(sp + 1);
  }
  out.emplace_back(text);
  return out;
}

void MakeParents(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
}

class Run {
public:
  ~Run() { DropManager(); }

  void Command(std::string_view cmd, std::string_view arg) {
    if (cmd == "board") {
      const std::vector<std::string> w = Words(arg, 3);
      const std::string name = Component(w.size() > 1 ? w[1] : "");
      const std::string version = Component(w.size() > 2 ? w[2] : "");
      if (name.empty())
        return;
      const std::string dir =
          TreePath(w[0]) + "/boards/" + name + (version.empty() ? "" : "_v" + version) + "/data/";
      Begin(dir + name + "_v2_2_0.vbd");
    } else if (cmd == "file") {
      Begin(TreePath(arg));
    } else if (cmd == "dir") {
      std::error_code ec;
      fs::create_directories(TreePath(arg), ec);
    } else if (cmd == "link") {
      const std::vector<std::string> w = Words(arg, 2);
      const std::string at = TreePath(w[0]);
      MakeParents(at);
      std::error_code ec;
      fs::create_symlink(TreePath(w.size() > 1 ? w[1] : w[0]), at, ec);
    } else if (cmd == "noperm") {
      ::chmod(TreePath(arg).c_str(), 0);
    } else if (cmd == "man") {
      DropManager();
      m_man = std::make_unique<BdReposMan>();
    } else if (cmd == "addpath" || cmd == "addrepos") {
      BdReposMan& man = Manager();
      const std::string dir = TreePath(arg);
      const int rc =
          cmd == "addpath" ? man.AddBdSearchPath(dir.c_str()) : man.AddBdRepos(dir.c_str());
      Check(rc >= 0 && rc <= 2, "add result out of range");
    } else if (cmd == "lookup" || cmd == "lookupflag") {
      const std::vector<std::string> w = Words(arg, 2);
      // What the library receives: C texts, ending at a NUL.
      const std::string name = w[0].c_str();
      const std::string version = w.size() > 1 ? w[1].c_str() : "";
      const bool flag = cmd == "lookupflag";
      BdCore* core = Manager().GetCoreByName(name.c_str(), version.c_str(), flag ? 1 : 0);
      if (flag)
        Check(core == nullptr, "a lookup with the flag set found a board");
      if (!IsComponent(name.c_str(), false) || !IsComponent(version.c_str(), true))
        Check(core == nullptr, "a name or version that leaves its directory found a board", name);
      if (core) {
        Check(core->GetName().Compare(name.c_str(), 1) == 0, "lookup found another name");
        Check(version.empty() || core->GetVersion().Compare(version.c_str(), 1) == 0,
              "lookup found another version");
        CheckCore(core);
      }
    } else if (cmd == "parse") {
      Parse();
    } else if (cmd == "list") {
      List();
    }
  }

  void Content(std::string_view line) {
    if (!m_out.is_open())
      return;
    m_out.write(line.data(), static_cast<std::streamsize>(line.size()));
    m_out.put('\n');
  }

  void Finish() {
    m_out.close();
    Parse();
    List();
  }

private:
  void Begin(const std::string& path) {
    m_out.close();
    MakeParents(path);
    m_out.open(path, std::ios::binary | std::ios::trunc);
  }

  BdReposMan& Manager() {
    if (!m_man) {
      m_man = std::make_unique<BdReposMan>();
      m_man->AddBdSearchPath((Tree() + "/search").c_str());
    }
    m_out.flush();
    return *m_man;
  }

  // Repositories outlive managers and search paths: the run deletes them.
  void DropManager() {
    if (!m_man)
      return;
    std::vector<BdRepos*> repos = m_man->GetBdReposSeqRef();
    for (const BdSearchPath* path : m_man->GetBdSearchPathSeqRef())
      repos.insert(repos.end(), path->GetBdReposSeqRef().begin(), path->GetBdReposSeqRef().end());
    m_man.reset();
    for (BdRepos* r : repos)
      delete r;
  }

  void CheckCore(BdCore* core) {
    Check(IsComponent(core->GetName().c_str(), false) &&
              IsComponent(core->GetVersion().c_str(), true),
          "a board whose name or version is no single path component");
    CheckInside(core->GetCoreDir().GetFullName().View(), "a board directory outside the tree");
    const auto* doc =
        dynamic_cast<const KelBoard::Vbd*>(core->GetPsfFileObj(BdCore::PSF_FILE_NODE));
    Check(doc != nullptr, "a board without its document");
    if (!doc->GetFileNameStr().IsEmpty())
      CheckInside(doc->GetFileNameStr().View(), "a document read from outside the tree");
  }

  void Parse() {
    BdReposMan& man = Manager();
    const std::size_t repos = man.GetAllBdReposSeqCopy().size();  // no search path is invalid here
    const int n = man.ParsePsfFiles(nullptr);
    Check(n >= -static_cast<int>(repos), "ParsePsfFiles below minus the number of repositories");
  }

  void List() {
    // Whatever the vector held stays in front.
    std::vector<BdCore*> out(m_lists++ % 3, nullptr);
    const std::size_t before = out.size();
    const int n = Manager().GetBdCoreSeqRef(out);
    Check(n >= 0 && static_cast<std::size_t>(n) == out.size(),
          "GetBdCoreSeqRef result is not the size");
    for (std::size_t i = 0; i < before; ++i)
      Check(out[i] == nullptr, "GetBdCoreSeqRef changed what the vector held");
    for (std::size_t i = before; i < out.size(); ++i) {
      Check(out[i] != nullptr, "GetBdCoreSeqRef listed a null board");
      CheckCore(out[i]);
    }
  }

  std::unique_ptr<BdReposMan> m_man;
  std::ofstream m_out;
  unsigned m_lists = 0;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  const std::string& t = Tree();
  ::setenv("VARDEN_TLK", (t + "/inst/tlk").c_str(), 1);
  const std::vector<StringBase> shared{StringBase(t + "/shared")};
  KelBase::BaseUtils::SetListOfSharedSearchPaths(&shared);
  KelSys::SetMsgHandler({&OnMsg, nullptr});
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  {
    Run run;
    std::size_t commands = 0;
    std::size_t i = 0;
    while (i < input.size()) {
      std::size_t j = input.find('\n', i);
      if (j == std::string_view::npos)
        j = input.size();
      const std::string_view line = input.substr(i, j - i);
      i = j + 1;
      if (line.empty() || line[0] != '@') {
        run.Content(line);
        continue;
      }
      if (++commands > kMaxCommands)
        break;
      const std::size_t sp = line.find(' ');
      run.Command(line.substr(1, sp == std::string_view::npos ? line.npos : sp - 1),
                  sp == std::string_view::npos ? std::string_view() : line.substr(sp + 1));
    }
    run.Finish();
  }
  KelFuzz::EmptyDir(Tree());
  return 0;
}
