// What the tool's tests share: starting the built kelboard with its output
// captured, and a temporary directory that also writes boards.
#ifndef KELBOARD_TOOLS_TESTS_TOOLRUN_H
#define KELBOARD_TOOLS_TESTS_TOOLRUN_H

#include "TestSupport.h"

#include <nlohmann/json.hpp>

#include <sys/resource.h>
#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace KelToolTest {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;
using Env = std::map<std::string, std::string>;

std::string Slurp(const std::string& path);
Strings Lines(const std::string& text);

// A temporary directory that also writes boards in the repository layout.
class TempDir : public KelTest::TempDir {
public:
  // `repo` (relative)/boards/NAME_vVERSION/data/NAME_v2_2_0.vbd; its full path.
  std::string Board(const std::string& repo,
                    const std::string& name,
                    const std::string& version,
                    const std::string& content) const;
};

struct Result {
  int status = -1;
  std::string out;
  std::string err;
  Json json() const { return Json::parse(out); }  // the whole of stdout, or it throws
  Strings errLines() const { return Lines(err); }
};

// Starts the tool with `args`, its standard input from `input`, its standard
// output on `outFd` and its standard error on `errFd`, its address space
// limited to `addressSpace` bytes when that is not 0; -1 when it cannot be
// started. The lookup's environment variables are cleared so the host's
// boards never leak in; `env` sets what a case needs.
pid_t Start(const Strings& args,
            const Env& env,
            int outFd,
            int errFd,
            rlim_t addressSpace = 0,
            const std::string& input = "/dev/null");

// The exit status, or 128 + the signal that ended the tool.
int Wait(pid_t pid);

int OpenFile(const std::string& path);

// Runs the tool with `args`; standard output goes to `outFd` when one is
// given, else into the result.
Result Kelboard(const Strings& args,
                const Env& env = {},
                int outFd = -1,
                const std::string& input = "/dev/null");

// "kelboard ARGS...", for failure messages.
std::string Describe(const Strings& args);

// A refusal: the status, nothing on stdout, one line on stderr that begins
// with "kelboard: " and says `what`.
void ExpectRefusal(const Result& run,
                   int status,
                   const std::string& what,
                   const std::string& ctx = "");

}  // namespace KelToolTest

#endif
