// How long `kelboard lsp` takes from a change to its diagnostics, as an
// editor sees it: a generated board of about 1 MB is opened, then changed
// again and again (the whole text sent each time, as with full sync), and the
// time from writing each didChange to reading the publishDiagnostics of that
// version is measured over the pipes.
//   bench_lsp [--tool PATH] [--bytes N] [--changes K] [--limit-ms MS]
// Prints the figures; exits 1 when the median exceeds the limit.
#include "BoardGen.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// Runs the tool as a child process and exchanges framed JSON-RPC messages with it over two pipes.
// Server owns the process, the pipe ends and the bytes read but not yet parsed; Send writes one
// message, Receive takes the next one out, and Diagnostics drops messages until the wanted version
// arrives. main generates the text first, then goes through initialize, initialized and didOpen
// before the timed changes, each answered before the next is sent. Failures are thrown and end in
// main as status 2, apart from the 1 for a missed limit.
extern char** environ;

namespace {

using Json = nlohmann::json;
using Clock = std::chrono::steady_clock;

struct Server {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  // Bytes read beyond the last message returned. They must survive between Receive calls, since
  // one read can end inside a message or hold several.
  std::string buffer;

  explicit Server(const std::string& tool) {
    int a[2];
    int b[2];
    // Close-on-exec keeps the parent's pipe ends out of the child. If the child inherited the
    // write end of its own input, it would never see end of file there. The dup2 copies at 0 and 1
    // stay open across the exec.
    if (::pipe2(a, O_CLOEXEC) != 0 || ::pipe2(b, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, a[0], 0);
    posix_spawn_file_actions_adddup2(&actions, b[1], 1);
    char* argv[] = {const_cast<char*>(tool.c_str()), const_cast<char*>("lsp"), nullptr};
    const int rc = posix_spawn(&pid, tool.c_str(), &actions, nullptr, argv, environ);
    // The child's ends are closed here whether or not the spawn worked. While the parent held the
    // write end of the output pipe, a dead child would never show up as end of file in Receive.
    posix_spawn_file_actions_destroy(&actions);
    ::close(a[0]);
    ::close(b[1]);
    in = a[1];
    out = b[0];
    if (rc != 0)
      throw std::runtime_error("cannot start " + tool);
  }
  // Both pipes are closed before the wait: a child still reading gets end of file, and one stuck
  // in a write gets an error. Waiting first could block for good.
  ~Server() {
    ::close(in);
    ::close(out);
    if (pid > 0)
      ::waitpid(pid, nullptr, 0);
  }

  void Send(const Json& msg) {
    const std::string body = msg.dump();
    // The length counts bytes of the UTF-8 body, not characters, and leaves out the header itself.
    const std::string framed = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    std::size_t done = 0;
    while (done < framed.size()) {
      // A pipe holds far less than a 1 MB message, so a write may take only part of it or block
      // until the server reads; the loop goes on from `done`.
      const ssize_t n = ::write(in, framed.data() + done, framed.size() - done);
      if (n <= 0)
        throw std::runtime_error("the server stopped reading");
      done += static_cast<std::size_t>(n);
    }
  }

  Json Receive() {
    for (;;) {
      // The buffer is tried before any read, because the message may already be there in full from
      // an earlier call.
      const std::size_t end = buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::size_t length = std::stoul(buffer.substr(std::strlen("Content-Length: ")));
        // With "Content-Length: 20", `end` is 18, the body starts at 22 and the message is whole
        // once 42 bytes are buffered. Until then nothing is removed.
        if (buffer.size() >= end + 4 + length) {
          Json msg = Json::parse(buffer.substr(end + 4, length));
          buffer.erase(0, end + 4 + length);
          return msg;
        }
      }
      pollfd p{out, POLLIN, 0};
      // The minute applies to each wait for more bytes, not to the whole message.
      if (::poll(&p, 1, 60000) <= 0)
        throw std::runtime_error("no answer from the server within a minute");
      char chunk[65536];
      const ssize_t n = ::read(out, chunk, sizeof chunk);
      if (n <= 0)
        throw std::runtime_error("the server closed its output");
      buffer.append(chunk, static_cast<std::size_t>(n));
    }
  }

  // Waits for the diagnostics of `version`; returns how many there are.
  std::size_t Diagnostics(int version) {
    for (;;) {
      const Json msg = Receive();
      // Replies have no method, so the default makes them fail the first test, and `params` is
      // touched only for the right notification. A missing version becomes -1, which matches none
      // of the versions used here, as they start at 1.
      if (msg.value("method", "") == "textDocument/publishDiagnostics" &&
          msg["params"].value("version", -1) == version)
        return msg["params"]["diagnostics"].size();
    }
  }
};

std::string GenerateBoard(std::uint64_t bytes) {
  char* data = nullptr;
  std::size_t size = 0;
  std::FILE* mem = ::open_memstream(&data, &size);
  if (!mem)
    throw std::runtime_error("open_memstream failed");
  kelbench::BoardShape shape;
  shape.name = "latency_board";
  kelbench::WriteBoard(mem, shape, bytes);
  // The stream must be closed before `data` and `size` are used: only a flush or close brings them
  // up to date. The buffer then belongs to the caller, hence the free after the copy.
  std::fclose(mem);
  std::string text(data, size);
  std::free(data);
  return text;
}

double Ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

}  // namespace

int main(int argc, char** argv) {
  std::string tool = KELBENCH_TOOL_PATH;
  std::uint64_t bytes = 1 << 20;
  int changes = 30;
  double limit = 100;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string opt = argv[i];
    if (opt == "--tool")
      tool = argv[i + 1];
    else if (opt == "--bytes")
      bytes = std::strtoull(argv[i + 1], nullptr, 10);
    else if (opt == "--changes")
      changes = std::atoi(argv[i + 1]);
    else if (opt == "--limit-ms")
      limit = std::atof(argv[i + 1]);
    else {
      std::fprintf(stderr, "bench_lsp: unknown option %s\n", opt.c_str());
      return 2;
    }
  }
  try {
    // Without this, writing to a server that has exited would kill the benchmark by signal; now
    // write returns -1 and Send throws.
    std::signal(SIGPIPE, SIG_IGN);
    const std::string board = GenerateBoard(bytes);
    const auto lines = std::count(board.begin(), board.end(), '\n');
    const std::string uri = "file:///bench/latency_board.vbd";
    Server server(tool);
    server.Send({{"jsonrpc", "2.0"},
                 {"id", 1},
                 {"method", "initialize"},
                 {"params", {{"capabilities", Json::object()}}}});
    // The protocol wants the initialize reply before the client sends anything more.
    server.Receive();
    server.Send({{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", Json::object()}});

    const Clock::time_point opened = Clock::now();
    server.Send({{"jsonrpc", "2.0"},
                 {"method", "textDocument/didOpen"},
                 {"params",
                  {{"textDocument",
                    {{"uri", uri}, {"languageId", "vbd"}, {"version", 1}, {"text", board}}}}}});
    server.Diagnostics(1);
    const double openMs = Ms(Clock::now() - opened);

    // Every other change adds a faulty line at the end, so each change
    // gives other diagnostics than the one before.
    std::vector<double> times;
    std::size_t found = 0;
    // Version 1 went with didOpen. The default 30 changes use versions 2 to 31: the 15 even ones
    // send the plain board, the 15 odd ones the board with the extra line.
    for (int v = 2; v < changes + 2; ++v) {
      const std::string text = v % 2 ? board + "PARAMETER stray = 1\n" : board;
      // The text is built before the clock starts, but packing it into JSON and writing it to the
      // pipe count in the time.
      const Clock::time_point sent = Clock::now();
      server.Send({{"jsonrpc", "2.0"},
                   {"method", "textDocument/didChange"},
                   {"params",
                    {{"textDocument", {{"uri", uri}, {"version", v}}},
                     {"contentChanges", {{{"text", text}}}}}}});
      found = server.Diagnostics(v);
      times.push_back(Ms(Clock::now() - sent));
    }
    server.Send({{"jsonrpc", "2.0"}, {"id", 2}, {"method", "shutdown"}});
    server.Receive();
    server.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});

    std::sort(times.begin(), times.end());
    // For an even count this is the upper of the two middle values: with 30 times, index 15, the
    // 16th smallest.
    const double median = times[times.size() / 2];
    std::printf("document: %zu bytes, %ld lines\n", board.size(), static_cast<long>(lines));
    std::printf("open to diagnostics: %.1f ms\n", openMs);
    std::printf("change to diagnostics over %d changes: min %.1f ms, median %.1f ms, max %.1f ms "
                "(last: %zu diagnostics)\n",
                changes,
                times.front(),
                median,
                times.back(),
                found);
    std::printf("limit %.0f ms: %s\n", limit, median <= limit ? "met" : "MISSED");
    return median <= limit ? 0 : 1;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_lsp: %s\n", e.what());
    return 2;
  }
}
