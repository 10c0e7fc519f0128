// gen: writes the benchmarks' board files and repository trees.
//
//   gen board (--blocks N --ports M | --size-mb X [--ports M]) [--params P] [--seed S] --out FILE
//   gen wide --size-mb X (--single | --many) --out FILE
//   gen tree --repos R --boards B [--one-name] [--seed S] --out DIR
#include "BoardGen.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

// Turns a mode word and its options into calls of the kelbench writers and reports the outcome on
// stderr. ParseArgs gathers the options as plain texts, and Number converts them when a mode asks
// for them. Each mode checks its options before it creates any output, so a usage error doesn't
// truncate an existing file. The board and wide modes go through OpenOut, a writer and Finish,
// while tree leaves the files to WriteTree. Bad arguments give status 2, failed output 1.
int Usage() {
  std::fprintf(stderr,
               "usage: gen board (--blocks N --ports M | --size-mb X [--ports M]) [--params P] "
               "[--seed S] --out FILE\n"
               "       gen wide --size-mb X (--single | --many) --out FILE\n"
               "       gen tree --repos R --boards B [--one-name] [--seed S] --out DIR\n");
  return 2;
}

// "--name value" pairs and "--flag" switches after the mode word.
bool ParseArgs(int argc, char** argv, std::map<std::string, std::string>& args) {
  for (int i = 2; i < argc; ++i) {
    const std::string key = argv[i];
    if (key.rfind("--", 0) != 0)
      return false;
    // Switches take no value; the "1" is a filler, as main only asks whether the key is present.
    if (key == "--single" || key == "--many" || key == "--one-name") {
      args[key] = "1";
      continue;
    }
    if (i + 1 >= argc)
      return false;
    // The increment steps over the value, so the loop goes on at the next option. A repeated
    // option keeps its last value.
    args[key] = argv[++i];
  }
  return true;
}

// Returns false only when the option is absent, and then leaves `out` alone so that the caller's
// default stands. A malformed value ends the program instead.
bool Number(const std::map<std::string, std::string>& args, const char* key, double& out) {
  const auto it = args.find(key);
  if (it == args.end())
    return false;
  char* end = nullptr;
  out = std::strtod(it->second.c_str(), &end);
  // Refuses text with no number at its start, text with anything after the number, such as "5x",
  // and values below zero.
  if (end == it->second.c_str() || *end || out < 0) {
    std::fprintf(
        stderr, "gen: %s wants a non-negative number, not '%s'\n", key, it->second.c_str());
    std::exit(2);
  }
  return true;
}

std::FILE* OpenOut(const std::string& path) {
  std::FILE* out = std::fopen(path.c_str(), "wb");
  if (!out)
    std::fprintf(stderr, "gen: %s: %s\n", path.c_str(), std::strerror(errno));
  return out;
}

int Finish(std::FILE* out, const std::string& path, const kelbench::GenStats& s) {
  // The error flag has to be read before fclose, which ends the stream. fclose can fail as well,
  // when it flushes the last buffered bytes, so both results count.
  const bool failed = std::ferror(out) != 0;
  if (std::fclose(out) != 0 || failed) {
    std::fprintf(stderr, "gen: %s: write failed\n", path.c_str());
    return 1;
  }
  std::fprintf(stderr,
               "gen: %s: %llu bytes, %llu lines, %llu blocks, %llu ports, %llu params\n",
               path.c_str(),
               static_cast<unsigned long long>(s.bytes),
               static_cast<unsigned long long>(s.lines),
               static_cast<unsigned long long>(s.blocks),
               static_cast<unsigned long long>(s.ports),
               static_cast<unsigned long long>(s.params));
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2)
    return Usage();
  const std::string mode = argv[1];
  std::map<std::string, std::string> args;
  if (!ParseArgs(argc, argv, args) || !args.count("--out"))
    return Usage();
  const std::string outPath = args["--out"];
  double seed = 1;
  // The result can be ignored: without --seed the 1 stays.
  Number(args, "--seed", seed);

  if (mode == "board") {
    kelbench::BoardShape shape;
    shape.seed = static_cast<std::uint64_t>(seed);
    double blocks = 0, ports = 0, params = 0, sizeMb = 0;
    const bool bySize = Number(args, "--size-mb", sizeMb);
    const bool byCount = Number(args, "--blocks", blocks);
    // Equal means both or neither were given; exactly one of --size-mb and --blocks must choose
    // the size.
    if (bySize == byCount)
      return Usage();
    // 48 ports a block keeps a block near 5 KB, the size of a rich real one.
    shape.ports = Number(args, "--ports", ports) ? static_cast<std::uint32_t>(ports) : 48;
    // The default port count serves only --size-mb; with --blocks, --ports is required.
    if (byCount && !args.count("--ports"))
      return Usage();
    if (Number(args, "--params", params))
      shape.params = static_cast<std::uint32_t>(params);
    shape.blocks = static_cast<std::uint64_t>(blocks);
    std::FILE* out = OpenOut(outPath);
    if (!out)
      return 1;
    // Fractions work, as the product is cut to whole bytes only at the end: 1.5 gives 1572864.
    const auto target = static_cast<std::uint64_t>(sizeMb * 1024 * 1024);
    // In count mode the byte target is 0 and the block count travels in `shape`; in size mode
    // `shape.blocks` is 0 instead.
    return Finish(out, outPath, kelbench::WriteBoard(out, shape, bySize ? target : 0));
  }
  if (mode == "wide") {
    double sizeMb = 0;
    const bool single = args.count("--single") != 0;
    // The two flags compare equal when both or neither are there, so exactly one is accepted.
    if (!Number(args, "--size-mb", sizeMb) || single == (args.count("--many") != 0))
      return Usage();
    std::FILE* out = OpenOut(outPath);
    if (!out)
      return 1;
    const auto bytes = static_cast<std::uint64_t>(sizeMb * 1024 * 1024);
    return Finish(out, outPath, kelbench::WriteWideBoard(out, bytes, single));
  }
  if (mode == "tree") {
    double repos = 0, boards = 0;
    if (!Number(args, "--repos", repos) || !Number(args, "--boards", boards))
      return Usage();
    std::string error;
    // Here --out names a directory, so OpenOut and Finish aren't used; failure comes back as false
    // with its text in `error`.
    if (!kelbench::WriteTree(outPath,
                             static_cast<std::uint32_t>(repos),
                             static_cast<std::uint32_t>(boards),
                             static_cast<std::uint64_t>(seed),
                             error,
                             args.count("--one-name") != 0)) {
      std::fprintf(stderr, "gen: %s\n", error.c_str());
      return 1;
    }
    std::fprintf(stderr,
                 "gen: %s: %u repositories of %u boards\n",
                 outPath.c_str(),
                 static_cast<unsigned>(repos),
                 static_cast<unsigned>(boards));
    return 0;
  }
  return Usage();
}
