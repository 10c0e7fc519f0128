/*
 * Builds the argument and environment vectors for one run of the built tool, spawns it with its
 * three standard streams redirected, and turns its wait status and captured text into a Result
 * that a test can compare. Kelboard() is the usual path: it opens files in a temporary directory,
 * goes through Start() and Wait(), and reads the files back once the child has ended. A test that
 * needs its own descriptors or a memory limit calls Start() and Wait() directly, in that order.
 */
#include "ToolRun.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>

extern char** environ;

namespace KelToolTest {

namespace {

// Lowers the soft limit of this process's address space while it lives; a
// process started meanwhile inherits it.
class AddressSpaceLimit {
public:
  explicit AddressSpaceLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_AS, &m_previous);
    rlimit lower = m_previous;
    // The hard limit is left as it was and the soft one may not exceed it, so the request is
    // capped; an unchanged hard limit is also what lets the destructor raise the soft one again
    // without privileges.
    lower.rlim_cur = std::min(bytes, m_previous.rlim_max);
    ::setrlimit(RLIMIT_AS, &lower);
  }
  ~AddressSpaceLimit() { ::setrlimit(RLIMIT_AS, &m_previous); }
  AddressSpaceLimit(const AddressSpaceLimit&) = delete;
  AddressSpaceLimit& operator=(const AddressSpaceLimit&) = delete;

private:
  rlimit m_previous{};
};

}  // namespace

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

Strings Lines(const std::string& text) {
  Strings out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    out.push_back(line);
  return out;
}

std::string TempDir::Board(const std::string& repo,
                           const std::string& name,
                           const std::string& version,
                           const std::string& content) const {
  return Write(repo + "/boards/" + name + "_v" + version + "/data/" + name + "_v2_2_0.vbd",
               content);
}

pid_t Start(const Strings& args,
            const Env& env,
            int outFd,
            int errFd,
            rlim_t addressSpace,
            const std::string& input) {
  std::vector<std::string> envText;
  for (char** e = environ; *e; ++e) {
    const std::string entry = *e;
    // The '=' is part of each prefix, so a variable whose name merely begins with VARDEN_TLK is
    // still passed on.
    if (entry.rfind("KEL_SHARED_SEARCH_PATHS=", 0) != 0 && entry.rfind("VARDEN_TLK=", 0) != 0)
      envText.push_back(entry);
  }
  for (const auto& [k, v] : env)
    envText.push_back(k + "=" + v);
  std::vector<char*> envp;
  // The pointers reach into the strings of envText, so that vector must not grow or change between
  // here and the spawn.
  envp.reserve(envText.size() + 1);
  for (std::string& e : envText)
    envp.push_back(e.data());
  envp.push_back(nullptr);

  std::vector<std::string> argText{KELBOARD_TOOL};
  argText.insert(argText.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(argText.size() + 1);
  for (std::string& a : argText)
    argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, input.c_str(), O_RDONLY, 0);
  // The descriptors may be close-on-exec: the copies that dup2 makes on 1 and 2 do not carry that
  // flag and so survive the exec.
  posix_spawn_file_actions_adddup2(&actions, outFd, 1);
  posix_spawn_file_actions_adddup2(&actions, errFd, 2);
  pid_t pid = 0;
  int rc = 0;
  if (addressSpace) {
    // Has to live across the spawn, since the child inherits the limit at that moment.
    const AddressSpaceLimit limit(addressSpace);
    rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  } else {
    rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
  }
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    ADD_FAILURE() << "cannot start " << argv[0];
    return -1;
  }
  return pid;
}

int Wait(pid_t pid) {
  if (pid < 0)
    return -1;
  int wstatus = 0;
  ::waitpid(pid, &wstatus, 0);
  // A tool ended by SIGPIPE, signal 13, gives 128 + 13 = 141.
  return WIFEXITED(wstatus) ? WEXITSTATUS(wstatus) : 128 + WTERMSIG(wstatus);
}

int OpenFile(const std::string& path) {
  return ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

Result Kelboard(const Strings& args, const Env& env, int outFd, const std::string& input) {
  const KelTest::TempDir io;
  const std::string outPath = io.Path() + "/out";
  const std::string errPath = io.Path() + "/err";
  // A descriptor passed in stays the caller's to close.
  const int out = outFd >= 0 ? outFd : OpenFile(outPath);
  const int err = OpenFile(errPath);
  Result run;
  run.status = Wait(Start(args, env, out, err, 0, input));
  if (outFd < 0) {
    ::close(out);
    run.out = Slurp(outPath);
  }
  ::close(err);
  run.err = Slurp(errPath);
  return run;
}

std::string Describe(const Strings& args) {
  std::string s = "kelboard";
  for (const std::string& a : args)
    s += " " + a;
  return s;
}

void ExpectRefusal(const Result& run, int status, const std::string& what, const std::string& ctx) {
  EXPECT_EQ(run.status, status) << ctx << "\n" << run.err;
  EXPECT_EQ(run.out, "") << ctx;
  const Strings err = run.errLines();
  // Leaves this function early, which protects err[0] below.
  ASSERT_EQ(err.size(), 1u) << ctx << "\n" << run.err;
  EXPECT_EQ(err[0].rfind("kelboard: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find(what), std::string::npos) << ctx << ": " << err[0];
}

}  // namespace KelToolTest
