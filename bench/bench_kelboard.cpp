// Benchmarks of the reader, the repository lookups and scans, and the
// kelboard tool as a whole process. The data is generated on first use into a
// fresh directory below $TMPDIR (or /tmp) and removed at exit; set
// KELBENCH_KEEP=1 to keep it.
#include "BoardGen.h"

#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelSys/Msg.h>

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <spawn.h>
#include <string>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <tuple>
#include <unistd.h>
#include <vector>

// POSIX leaves this declaration to the program. Run passes it on, so children get this process's
// environment.
extern char** environ;

namespace {

namespace fs = std::filesystem;

// Every message of the library lands here; the generated data must read
// without any.
int g_messages = 0;
// Prints the first five messages and counts the rest silently. BM_Parse and BM_Scan set the count
// back to 0, which also allows five more to be printed.
void CountMessage(const KelSys::MsgRecord& msg, void*) {
  if (g_messages++ < 5)
    std::fprintf(stderr, "bench: unexpected message: %s\n", KelSys::FormatMsg(msg).c_str());
}

// Owns the temporary directory and remembers the path of each file or tree made in it. An empty
// string in a map means "not made yet". The references handed out stay valid as more is generated,
// because std::map does not move its elements.
class DataDir {
public:
  // Runs for the global object at normal exit and after std::exit, but not when a signal kills the
  // process. An empty root means nothing was generated, so there is nothing to remove.
  ~DataDir() {
    if (m_root.empty())
      return;
    // The variable's presence is what counts, whatever its value.
    if (std::getenv("KELBENCH_KEEP")) {
      std::fprintf(stderr, "bench: data kept in %s\n", m_root.c_str());
      return;
    }
    // The overload with an error code does not throw for a file system error; an exception leaving
    // a destructor would end the program.
    std::error_code ec;
    fs::remove_all(m_root, ec);
  }

  // Creates the directory on the first call. m_root is set only after mkdtemp succeeds, so the
  // destructor never sees a path that was not created.
  const std::string& Root() {
    if (m_root.empty()) {
      const char* tmp = std::getenv("TMPDIR");
      // An empty TMPDIR counts as unset. mkdtemp overwrites the X characters in place, which is
      // why the pattern is a modifiable string.
      std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/kelbench.XXXXXX";
      if (!mkdtemp(pattern.data())) {
        std::perror("bench: mkdtemp");
        std::exit(1);
      }
      m_root = pattern;
    }
    return m_root;
  }

  // A generated board file of about `mb` megabytes, made once.
  const std::string& Board(int mb) {
    // operator[] inserts an empty path for a new size. The path is filled in before the file is
    // written, but a failed write exits the process, so no later call gets the path of a broken
    // file.
    std::string& path = m_boards[mb];
    if (path.empty()) {
      path = Root() + "/board_" + std::to_string(mb) + "mb.vbd";
      kelbench::BoardShape shape;
      // With params left at 0, each block also gets 48 / 4 + 1 = 13 parameters. The size is cast
      // before the shift, so mb = 50 gives 52,428,800 bytes in 64-bit arithmetic.
      shape.ports = 48;
      Write(path, [&](std::FILE* out) {
        kelbench::WriteBoard(out, shape, static_cast<std::uint64_t>(mb) << 20);
      });
    }
    return path;
  }

  const std::string& Wide(bool single) {
    std::string& path = m_wide[single];
    if (path.empty()) {
      path = Root() + (single ? "/wide_single.vbd" : "/wide_many.vbd");
      Write(path, [&](std::FILE* out) { kelbench::WriteWideBoard(out, 1 << 20, single); });
    }
    return path;
  }

  // A tree of `repos` repositories of `boards` boards each, made once; with
  // `oneName`, versions of one board.
  const std::string& Tree(std::uint32_t repos, std::uint32_t boards, bool oneName = false) {
    // All three arguments form the key, and all three show in the directory name, so tree_1x10000
    // and tree_1x10000_one_name can exist side by side.
    std::string& path = m_trees[{repos, boards, oneName}];
    if (path.empty()) {
      path = Root() + "/tree_" + std::to_string(repos) + "x" + std::to_string(boards) +
             (oneName ? "_one_name" : "");
      std::string error;
      if (!kelbench::WriteTree(path, repos, boards, 1, error, oneName)) {
        std::fprintf(stderr, "bench: %s\n", error.c_str());
        std::exit(1);
      }
    }
    return path;
  }

private:
  // Opens, fills through `fn` and closes. Any failure ends the whole run, since a benchmark over a
  // partial file would give misleading numbers.
  template <typename Fn> static void Write(const std::string& path, Fn fn) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) {
      std::perror(path.c_str());
      std::exit(1);
    }
    fn(out);
    if (std::fclose(out) != 0) {
      std::perror(path.c_str());
      std::exit(1);
    }
  }

  std::string m_root;
  std::map<int, std::string> m_boards;
  std::map<bool, std::string> m_wide;
  std::map<std::tuple<std::uint32_t, std::uint32_t, bool>, std::string> m_trees;
};

DataDir g_data;

// Gives 0 when the file cannot be examined; the byte rate then shows as 0.
std::uint64_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<std::uint64_t>(st.st_size) : 0;
}

// Also counts a last line without a newline. It reads the whole file, so it is called before the
// timed loop; a side effect is that the file is probably in the page cache by then.
std::uint64_t CountLines(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::uint64_t lines = 0;
  std::string line;
  while (std::getline(in, line))
    ++lines;
  return lines;
}

double Seconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// ---------------------------------------------------------------- reader

void BM_Parse(benchmark::State& state, const std::string& path) {
  const std::uint64_t bytes = FileSize(path);
  const std::uint64_t lines = CountLines(path);
  double freeSeconds = 0;
  g_messages = 0;
  for (auto _ : state) {
    auto* doc = new KelBoard::Vbd();
    const int errors = KelBoard::ParseVbd::Parse(path.c_str(), doc);
    // Freeing the document is kept out of the parse time and measured with its own clock, to be
    // reported as free_ms.
    state.PauseTiming();
    const auto t0 = std::chrono::steady_clock::now();
    delete doc;
    freeSeconds += Seconds(std::chrono::steady_clock::now() - t0);
    if (errors != 0) {
      // SkipWithError does not leave a range-based loop by itself, hence the break here and in the
      // other benchmarks.
      state.SkipWithError("the generated file has errors");
      break;
    }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // The library multiplies such a counter by the iterations and divides by the time: 1000 lines
  // over 10 iterations in 2 s give 5000 lines/s. The value passed must therefore be that of one
  // iteration.
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
  // A mean per iteration: 0.5 s over 100 iterations gives 5 ms. The inner test avoids a division
  // by zero when no iteration was completed.
  state.counters["free_ms"] = benchmark::Counter(
      freeSeconds * 1e3 / static_cast<double>(state.iterations() ? state.iterations() : 1));
  state.counters["file_MB"] = static_cast<double>(bytes) / (1 << 20);
}

// ParseBlocks with every block dropped as it is handed over, as check reads:
// `blocks` counts them, `kept_blocks` must stay 0.
void BM_ParseBlocks(benchmark::State& state, const std::string& path) {
  const std::uint64_t bytes = FileSize(path);
  std::uint64_t blocks = 0;
  // Captures nothing; the counter reaches it through the untyped pointer given as the last
  // argument of ParseBlocks, so that must point to a 64-bit unsigned integer.
  auto drop = [](KelBoard::VbdBlock*, void* user) {
    ++*static_cast<std::uint64_t*>(user);
    return false;
  };
  std::size_t kept = 0;
  for (auto _ : state) {
    // Lives on the stack of the loop body, so its destruction falls inside the measured time,
    // unlike in BM_Parse.
    KelBoard::Vbd doc;
    if (KelBoard::ParseVbd::ParseBlocks(path.c_str(), &doc, drop, &blocks) != 0) {
      state.SkipWithError("the generated file has errors");
      break;
    }
    kept += doc.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE).size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  // `blocks` adds up over all iterations and is divided back to a figure for one file. The kept
  // count is left as a sum, since any value other than 0 is already a surprise.
  state.counters["blocks"] = static_cast<double>(blocks) /
                             static_cast<double>(state.iterations() ? state.iterations() : 1);
  state.counters["kept_blocks"] = static_cast<double>(kept);
}

// The floor under any line reader: a getline loop over the same file.
void BM_GetlineFloor(benchmark::State& state, const std::string& path) {
  const std::uint64_t bytes = FileSize(path);
  std::uint64_t lines = 0;
  for (auto _ : state) {
    std::FILE* in = std::fopen(path.c_str(), "rb");
    // A null buffer with capacity 0 makes getline allocate, and it enlarges the buffer as needed,
    // so one free after the loop is enough. Starting afresh each time puts that allocation into
    // the measured time.
    char* buf = nullptr;
    std::size_t cap = 0;
    // Reset each time, because the rate counter below does the multiplication by iterations
    // itself.
    lines = 0;
    while (getline(&buf, &cap, in) > 0)
      ++lines;
    std::free(buf);
    std::fclose(in);
    benchmark::DoNotOptimize(lines);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["lines/s"] =
      benchmark::Counter(static_cast<double>(lines), benchmark::Counter::kIsIterationInvariantRate);
}

// What fresh memory costs the first time it is touched: the reader's
// footprint times this is a floor under its time.
void BM_TouchFreshMemory(benchmark::State& state) {
  const std::size_t bytes = static_cast<std::size_t>(state.range(0)) << 20;
  const long page = sysconf(_SC_PAGESIZE);
  for (auto _ : state) {
    // A new mapping for each iteration: munmap returns the pages, so the next round has to fault
    // them in again. Reusing one mapping would measure memory that is already present.
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) {
      state.SkipWithError("mmap failed");
      break;
    }
    // volatile keeps the compiler from dropping stores that nobody reads. One byte per page is
    // enough to have it backed: 400 MB in pages of 4096 bytes takes 102,400 writes.
    auto* c = static_cast<volatile char*>(p);
    for (std::size_t i = 0; i < bytes; i += static_cast<std::size_t>(page))
      c[i] = 1;
    munmap(p, bytes);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}

// ---------------------------------------------------------------- repositories

constexpr std::uint32_t kLookupBoards = 10000;

// One repository of 10,000 boards, all found (without reading their files).
KelBoard::BdRepos& LookupRepos() {
  static KelBoard::BdRepos* repos = [] {
    auto* r = new KelBoard::BdRepos();
    r->SetReposDir((g_data.Tree(1, kLookupBoards) + "/" + kelbench::RepoDirName(0)).c_str());
    r->ParsePsfFiles(static_cast<KelBoard::BdRepos::NodeType>(2), nullptr);
    return r;
  }();
  return *repos;
}

// Uses the same tree on disk as LookupRepos but its own objects, so lookups through one do not
// warm up the other.
KelBoard::BdReposMan& LookupMan() {
  static KelBoard::BdReposMan* man = [] {
    auto* m = new KelBoard::BdReposMan();
    m->AddBdRepos((g_data.Tree(1, kLookupBoards) + "/" + kelbench::RepoDirName(0)).c_str());
    m->GetBdReposSeqRef().front()->ParsePsfFiles(static_cast<KelBoard::BdRepos::NodeType>(2),
                                                 nullptr);
    return m;
  }();
  return *man;
}

enum class Want { Oldest, Newest, Miss };

// The name and version of the board looked up, or an absent one.
std::pair<std::string, std::string> Target(const KelBoard::BdRepos& repos, Want want) {
  if (want == Want::Miss)
    return {"no_such_board", ""};
  const auto& cores = repos.GetBdCoreSeqRef();
  const KelBoard::BdCore* core = want == Want::Oldest ? cores.front() : cores.back();
  return {core->GetName().c_str(), core->GetVersion().c_str()};
}

// Compares the version as well as the name, because the generated tree holds boards that share a
// name and differ only in version.
bool Expected(const KelBoard::BdCore* got,
              const std::pair<std::string, std::string>& want,
              Want kind) {
  if (kind == Want::Miss)
    return got == nullptr;
  return got && got->GetName().Compare(want.first.c_str()) == 0 &&
         got->GetVersion().Compare(want.second.c_str()) == 0;
}

void BM_LookupRepos(benchmark::State& state, Want want) {
  KelBoard::BdRepos& repos = LookupRepos();
  if (repos.GetBdCoreSeqRef().size() != kLookupBoards) {
    state.SkipWithError("the repository does not hold 10,000 boards");
    return;
  }
  const auto target = Target(repos, want);
  // The first lookup of a known board reads its file; time the ones after.
  auto lookup = [&] {
    return static_cast<KelBoard::BdCore*>(repos.GetCoreByName(
        KelBoard::BdRepos::CORE_NODE, target.first.c_str(), target.second.c_str(), 0));
  };
  // Besides checking the result, this call is the first lookup that the timed loop is meant to
  // leave out.
  if (!Expected(lookup(), target, want)) {
    state.SkipWithError("wrong lookup result");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(lookup());
  state.counters["boards"] = static_cast<double>(repos.GetBdCoreSeqRef().size());
}

void BM_LookupMan(benchmark::State& state, Want want) {
  KelBoard::BdReposMan& man = LookupMan();
  // The manager was given a single repository, so the front one supplies the target and its size
  // is the full number of boards.
  const KelBoard::BdRepos& repos = *man.GetBdReposSeqRef().front();
  if (repos.GetBdCoreSeqRef().size() != kLookupBoards) {
    state.SkipWithError("the repository does not hold 10,000 boards");
    return;
  }
  const auto target = Target(repos, want);
  auto lookup = [&] { return man.GetCoreByName(target.first.c_str(), target.second.c_str(), 0); };
  // As in BM_LookupRepos, the checked call comes first and keeps any first-time work out of the
  // loop.
  if (!Expected(lookup(), target, want)) {
    state.SkipWithError("wrong lookup result");
    return;
  }
  for (auto _ : state)
    benchmark::DoNotOptimize(lookup());
}

// Finding every board of a repository of B boards, with or without reading
// their files, and with B versions of one board. Twice B should cost twice the
// time.
void BM_Scan(benchmark::State& state, bool parse, bool oneName) {
  const auto boards = static_cast<std::uint32_t>(state.range(0));
  // The tree is generated here if needed, before the loop starts.
  const std::string dir = g_data.Tree(1, boards, oneName) + "/" + kelbench::RepoDirName(0);
  const auto type =
      parse ? KelBoard::BdRepos::PSF_FILE_NODE : static_cast<KelBoard::BdRepos::NodeType>(2);
  g_messages = 0;
  for (auto _ : state) {
    auto* repos = new KelBoard::BdRepos();
    repos->SetReposDir(dir.c_str());
    const int found = repos->ParsePsfFiles(type, nullptr);
    // Freeing the repository is not timed. The checks also run while the clock is stopped.
    state.PauseTiming();
    delete repos;
    // A full count is not enough: a board can be found and still give a message when read, so the
    // message count must be 0 too.
    if (found != static_cast<int>(boards) || g_messages != 0) {
      state.SkipWithError("the scan did not find every board cleanly");
      break;
    }
    state.ResumeTiming();
  }
  // Gives the library the problem size, from which Complexity() fits a growth curve over the three
  // sizes registered below.
  state.SetComplexityN(boards);
  // kInvert turns boards per second into seconds per board: 2500 boards in 5 ms come out as 2
  // microseconds.
  state.counters["time/board"] = benchmark::Counter(static_cast<double>(boards),
                                                    benchmark::Counter::kIsIterationInvariantRate |
                                                        benchmark::Counter::kInvert);
}

// ---------------------------------------------------------------- whole processes

std::string ToolPath() {
  if (const char* env = std::getenv("KELBOARD_TOOL"))
    return env;
  for (const char* candidate : {KELBENCH_TOOL_PATH, KELBENCH_SOURCE_DIR "/build/tools/kelboard"}) {
    if (::access(candidate, X_OK) == 0)
      return candidate;
  }
  return {};
}

struct RunResult {
  int status = -1;  // exit status, -1 when it did not run or ended by a signal
  std::string out;  // standard output when captured
};

// Runs `argv` with standard output to /dev/null (or captured) and standard
// error to /dev/null; the child's exit status.
RunResult Run(const std::vector<std::string>& args, bool capture = false) {
  // `args` must hold at least the program name. Any failure before the child runs returns the
  // default status of -1, which callers treat like any other unexpected status.
  RunResult result;
  std::vector<char*> argv;
  for (const std::string& a : args)
    argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  int pipeFd[2] = {-1, -1};
  if (capture && pipe(pipeFd) != 0)
    return result;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (capture) {
    // These actions take place in the child: the write end of the pipe becomes its standard
    // output, and the read end, which it has no use for, is closed.
    posix_spawn_file_actions_adddup2(&actions, pipeFd[1], 1);
    posix_spawn_file_actions_addclose(&actions, pipeFd[0]);
  } else {
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  }
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t pid = 0;
  // Searches PATH, so plain names such as "find" and "wc" work. It returns the error number
  // instead of setting errno.
  const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (capture) {
    // The parent must close its copy of the write end before reading; while it is open, the read
    // loop below would never see the end of the output.
    close(pipeFd[1]);
    // Reads everything before waiting for the child. In the other order, a child that fills the
    // pipe would block on its write while this process waits for it to exit.
    if (rc == 0) {
      char buf[4096];
      for (ssize_t n; (n = read(pipeFd[0], buf, sizeof buf)) > 0;)
        result.out.append(buf, static_cast<std::size_t>(n));
    }
    close(pipeFd[0]);
  }
  if (rc != 0)
    return result;
  int status = 0;
  // A child ended by a signal does not count as exited, so the status stays -1.
  if (waitpid(pid, &status, 0) == pid && WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  return result;
}

// No peak memory here: a spawned child's ru_maxrss includes this process's.
void BM_Process(benchmark::State& state, std::vector<std::string> args, int wantStatus) {
  // The child's work shows in the wall time; the CPU time in the report is that of this process.
  // Starting the process is part of what is measured.
  for (auto _ : state) {
    const RunResult r = Run(args);
    if (r.status != wantStatus) {
      state.SkipWithError(("'" + args[0] + "' exited with " + std::to_string(r.status)).c_str());
      break;
    }
  }
}

void BM_Tool(benchmark::State& state, std::vector<std::string> args) {
  const std::string tool = ToolPath();
  if (tool.empty()) {
    state.SkipWithError("kelboard not built: configure with -DKELBOARD_EXTRA_SUBDIRS=tools, or "
                        "point KELBOARD_TOOL at it");
    return;
  }
  // `args` is taken by value, so the tool's path can be put in front without touching the caller's
  // list.
  args.insert(args.begin(), tool);
  BM_Process(state, args, 0);
}

// Peak memory of reading the 50 MB file, from a process that does nothing
// else: resident bytes per byte of file, and the heap the document keeps.
void BM_PeakMemory(benchmark::State& state, int mb) {
  const std::string& file = g_data.Board(mb);
  RunResult r;
  // Registered with a single iteration, so `r` holds the result of the one run. Output is captured
  // because the figures come back as text.
  for (auto _ : state)
    r = Run({KELBENCH_PEAK_MEM, "--expect-clean", file}, true);
  if (r.status != 0) {
    state.SkipWithError("peak_mem failed or the file has errors");
    return;
  }
  std::map<std::string, double> kv;
  // Splits the output at blanks and newlines into key=value pairs: "parse_s=0.8" is stored as 0.8
  // under parse_s. Pieces without an equals sign, including the empty ones between two separators,
  // are skipped.
  for (std::size_t at = 0; at < r.out.size();) {
    std::size_t end = r.out.find_first_of(" \n", at);
    if (end == std::string::npos)
      end = r.out.size();
    const std::string pair = r.out.substr(at, end - at);
    const std::size_t eq = pair.find('=');
    if (eq != std::string::npos)
      kv[pair.substr(0, eq)] = std::atof(pair.c_str() + eq + 1);
    at = end + 1;
  }
  // Looking up an absent key inserts 0, so a figure that peak_mem does not print appears as 0 and
  // not as an error. The key names must match its output.
  state.counters["rss_per_file_byte"] = kv["rss_per_byte"];
  state.counters["heap_per_file_byte"] = kv["heap_per_byte"];
  state.counters["allocs_per_comp"] = kv["allocs_per_comp"];
  state.counters["live_B_per_comp"] = kv["live_per_comp"];
  state.counters["parse_s"] = kv["parse_s"];
}

// Ties names to functions and runs nothing yet. The data is requested inside the lambdas, so a run
// filtered down to a few benchmarks generates only what those need, and benchmarks naming the same
// file share it.
void Register() {
  using benchmark::kMicrosecond;
  using benchmark::kMillisecond;
  using benchmark::kNanosecond;
  using benchmark::RegisterBenchmark;

  RegisterBenchmark("Parse/1MB", [](benchmark::State& s) {
    BM_Parse(s, g_data.Board(1));
  })->Unit(kMillisecond);
  RegisterBenchmark("Parse/50MB", [](benchmark::State& s) {
    BM_Parse(s, g_data.Board(50));
  })->Unit(kMillisecond);
  RegisterBenchmark("Parse/1MB_one_line", [](benchmark::State& s) {
    BM_Parse(s, g_data.Wide(true));
  })->Unit(kMillisecond);
  RegisterBenchmark("Parse/1MB_many_lines", [](benchmark::State& s) {
    BM_Parse(s, g_data.Wide(false));
  })->Unit(kMillisecond);
  RegisterBenchmark("ParseBlocks/50MB_dropped", [](benchmark::State& s) {
    BM_ParseBlocks(s, g_data.Board(50));
  })->Unit(kMillisecond);
  RegisterBenchmark("Floor/getline_50MB", [](benchmark::State& s) {
    BM_GetlineFloor(s, g_data.Board(50));
  })->Unit(kMillisecond);
  RegisterBenchmark("Floor/touch_fresh_memory_MB", BM_TouchFreshMemory)
      ->Arg(400)
      ->Unit(kMillisecond);
  RegisterBenchmark("PeakMemory/50MB", [](benchmark::State& s) { BM_PeakMemory(s, 50); })
      ->Iterations(1)
      ->Unit(kMillisecond);

  RegisterBenchmark("Lookup/BdRepos/known_oldest_of_10000", [](benchmark::State& s) {
    BM_LookupRepos(s, Want::Oldest);
  })->Unit(kMicrosecond);
  RegisterBenchmark("Lookup/BdRepos/known_newest_of_10000", [](benchmark::State& s) {
    BM_LookupRepos(s, Want::Newest);
  })->Unit(kNanosecond);
  RegisterBenchmark("Lookup/BdRepos/miss_of_10000", [](benchmark::State& s) {
    BM_LookupRepos(s, Want::Miss);
  })->Unit(kMicrosecond);
  RegisterBenchmark("Lookup/BdReposMan/known_oldest_of_10000", [](benchmark::State& s) {
    BM_LookupMan(s, Want::Oldest);
  })->Unit(kMicrosecond);
  RegisterBenchmark("Lookup/BdReposMan/miss_of_10000", [](benchmark::State& s) {
    BM_LookupMan(s, Want::Miss);
  })->Unit(kMicrosecond);

  struct ScanKind {
    const char* name;
    bool parse;
    bool oneName;
  };
  for (const ScanKind& k : {ScanKind{"Scan/no_parse", false, false},
                            ScanKind{"Scan/with_parse", true, false},
                            ScanKind{"Scan/one_name_no_parse", false, true}}) {
    // Captures k by value: the list it refers to is gone by the time the benchmark runs.
    RegisterBenchmark(k.name, [k](benchmark::State& s) { BM_Scan(s, k.parse, k.oneName); })
        ->Arg(2500)
        ->Arg(5000)
        ->Arg(10000)
        ->Complexity()
        ->Unit(kMillisecond);
  }

  // 20 repositories of 500 boards are 10,000 files, but with a step of 250 between repositories
  // only 19 * 250 + 500 = 5250 distinct indices.
  RegisterBenchmark("Process/kelboard_list/20x500", [](benchmark::State& s) {
    BM_Tool(s, {"list", "--search-path", g_data.Tree(20, 500)});
  })->Unit(kMillisecond);
  // Walks the same tree with find, as a yardstick for the listing above.
  RegisterBenchmark("Process/find_vbd/20x500", [](benchmark::State& s) {
    BM_Process(s, {"find", g_data.Tree(20, 500), "-name", "*.vbd"}, 0);
  })->Unit(kMillisecond);
  RegisterBenchmark("Process/kelboard_check/1MB", [](benchmark::State& s) {
    BM_Tool(s, {"check", g_data.Board(1)});
  })->Unit(kMillisecond);
  RegisterBenchmark("Process/kelboard_check/50MB", [](benchmark::State& s) {
    BM_Tool(s, {"check", g_data.Board(50)});
  })->Unit(kMillisecond);
  // Counting lines in the same file gives a yardstick for the check of 50 MB.
  RegisterBenchmark("Process/wc_l/50MB", [](benchmark::State& s) {
    BM_Process(s, {"wc", "-l", g_data.Board(50)}, 0);
  })->Unit(kMillisecond);
}

}  // namespace

int main(int argc, char** argv) {
  // Installed before any benchmark can call the library, so that no message is missed.
  KelSys::SetMsgHandler({CountMessage, nullptr});
  Register();
  // Removes the options it knows from argv; what is left over is then reported as unrecognized,
  // and the program ends before any data is generated.
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv))
    return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
