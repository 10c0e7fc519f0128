// Deterministic board files and repository trees for the benchmarks. Every
// choice comes from a fixed-seed generator, so the same arguments always give
// the same bytes.
#ifndef KELBENCH_BOARDGEN_H
#define KELBENCH_BOARDGEN_H

#include <cstdint>
#include <cstdio>
#include <string>

namespace kelbench {

// splitmix64: tiny, fast, and the same sequence on every platform.
class Rng {
public:
  explicit Rng(std::uint64_t seed) : m_state(seed) {}
  std::uint64_t Next();
  // A value in [0, n); n must not be 0.
  std::uint32_t Below(std::uint32_t n) { return static_cast<std::uint32_t>(Next() % n); }

private:
  std::uint64_t m_state;
};

struct GenStats {
  std::uint64_t bytes = 0;
  std::uint64_t lines = 0;
  std::uint64_t blocks = 0;
  std::uint64_t ports = 0;
  std::uint64_t params = 0;
};

struct BoardShape {
  // Rounds of one FPGA, one IO_INTERFACE and one IO_ADAPTER block each.
  std::uint64_t blocks = 1;
  std::uint32_t ports = 8;   // per block
  std::uint32_t params = 0;  // per block; 0 picks ports / 4 + 1
  std::uint64_t seed = 1;
  std::string name = "genboard";
};

// Writes a board of `shape.blocks` rounds. When `targetBytes` is not 0 the
// number of rounds is instead the smallest that reaches that size. Round i
// depends only on the seed and i, so a smaller file is a prefix, in blocks,
// of a larger one with the same seed.
GenStats WriteBoard(std::FILE* out, const BoardShape& shape, std::uint64_t targetBytes = 0);

// One IO_INTERFACE block whose ports carry about `bytes` of sub-properties:
// all on one PORT line (`single`), or eight to a line.
GenStats WriteWideBoard(std::FILE* out, std::uint64_t bytes, bool single);

// A tree's names: repository r is `<root>/<RepoDirName(r)>`; its board j has
// the tree-wide index k = r * (B / 2) + j, so each repository shares half its
// boards with the next one (the later copy is shadowed). Every eighth index
// is a second version of the board before it.
std::string RepoDirName(std::uint32_t r);
std::uint64_t TreeBoardIndex(std::uint32_t r, std::uint32_t j, std::uint32_t boardsPerRepo);
std::string TreeBoardName(std::uint64_t k);
std::string TreeBoardVersion(std::uint64_t k);

// R repositories of B small boards each below `root` (created as needed).
// With `oneName` every board is a version of the same board instead, named
// TreeBoardName(0) in version OneNameVersion(j). Returns false, with the
// reason in `error`, when a file cannot be written.
bool WriteTree(const std::string& root,
               std::uint32_t repos,
               std::uint32_t boards,
               std::uint64_t seed,
               std::string& error,
               bool oneName = false);
std::string OneNameVersion(std::uint32_t j);

}  // namespace kelbench

#endif
