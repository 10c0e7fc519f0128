/*
 * Produces synthetic board text, and directory trees filled with it, from seeded pseudo-random
 * draws. WriteBoard emits a header and then rounds of three blocks; each round starts its own
 * generator, and the block, parameter and port writers draw from it in turn, so an added or moved
 * draw changes what follows in that round. The text passes through one buffering writer, which
 * also holds the counters handed back to the caller, so it has to be flushed before they are
 * copied. WriteTree turns a board index into a name, a version and a seed, then has WriteBoard
 * fill one file for each board.
 */
#include "BoardGen.h"

#include <cerrno>
#include <cstring>
#include <filesystem>

namespace kelbench {

std::uint64_t Rng::Next() {
  // The state itself only steps by a fixed odd constant and wraps modulo 2^64, so it visits every
  // 64-bit value before it repeats. The scrambling below works on a copy and never feeds back into
  // the state.
  std::uint64_t z = (m_state += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}

namespace {

// Buffers the text and counts what was written; flushes in large pieces.
class Writer {
public:
  // Eol is where a full buffer is noticed, so the text can pass kChunk by the rest of a line; the
  // extra 4096 bytes let a usual line end without a reallocation. A longer line still fits, as the
  // string grows.
  explicit Writer(std::FILE* out) : m_out(out) { m_buf.reserve(kChunk + 4096); }
  // A last resort for text still pending; `out` must still be open here. Bytes flushed at this
  // point come too late for a copy of `stats` already returned, so the public functions flush
  // first.
  ~Writer() { Flush(); }

  void Put(const char* text) { m_buf += text; }
  void Put(const std::string& text) { m_buf += text; }
  void Num(std::uint64_t n) { m_buf += std::to_string(n); }
  // Ends a line and counts it.
  void Eol() {
    m_buf += '\n';
    ++stats.lines;
    // Tested at line ends only, so a line goes to fwrite in one piece and a flush may carry more
    // than kChunk bytes.
    if (m_buf.size() >= kChunk)
      Flush();
  }
  // Flushed and pending bytes together. The size loops need this sum: stats.bytes alone stays 0
  // until the first flush, about 1 MiB into the text.
  std::uint64_t Written() const { return stats.bytes + m_buf.size(); }
  void Flush() {
    if (m_buf.empty())
      return;
    // Adds what fwrite reports as taken, not what was asked for.
    stats.bytes += std::fwrite(m_buf.data(), 1, m_buf.size(), m_out);
    m_buf.clear();
  }

  GenStats stats;

private:
  static constexpr std::size_t kChunk = 1 << 20;
  std::FILE* m_out;
  std::string m_buf;
};

// N comes from the array itself, so a longer table needs no other change. Each pick costs one draw
// whatever N is: a new entry changes which texts are picked but does not shift the draws after it.
template <std::size_t N> const char* Pick(Rng& rng, const char* const (&list)[N]) {
  return list[rng.Below(static_cast<std::uint32_t>(N))];
}

const char* const kDirs[] = {"I", "O", "IO"};
const char* const kStandards[] = {"LVCMOS33", "LVCMOS25", "LVDS_25", "SSTL2_I", "HSTL_I"};
const char* const kSensitivity[] = {"LEVEL_HIGH", "LEVEL_LOW", "EDGE_RISING", "EDGE_FALLING"};
const char* const kPriority[] = {"LOW", "MEDIUM", "HIGH"};
const char* const kInitial[] = {"GND", "VCC"};
const char* const kIoTypes[] = {"VRD_GPIO_V1",
                                "VRD_IIC_V1",
                                "VRD_SPI_V1",
                                "VRD_UART_V1",
                                "VRD_DDR_V1",
                                "VRD_EMC_V1",
                                "VRD_SDRAM_V1",
                                "VRD_ETHERNET_V1"};
// In rising order: a range takes a lower one, then a higher one.
const char* const kClocks[] = {
    "25000000", "50000000", "100000000", "125000000", "133000000", "200000000"};
constexpr std::uint32_t kClockCount = sizeof kClocks / sizeof kClocks[0];

// A pin place: a letter from A to T and a number from 1 to 26, so draws of 2 and 16 give C17. The
// two draws sit in separate statements to fix their order; as operands of one expression they
// could be evaluated either way round.
void Loc(Writer& w, Rng& rng) {
  w.Put(std::string(1, static_cast<char>('A' + rng.Below(20))));
  w.Num(1 + rng.Below(26));
}

// Writes one PORT line. `kind` indexes kPrefix and also selects the case below, so both must keep
// the same order. Block 7, port 3 of kind 1 starts as "data_7_3 = DATA_7_3"; the underscore
// between the two numbers keeps block 1, port 23 apart from block 12, port 3.
void WritePort(Writer& w, Rng& rng, std::uint64_t blockId, std::uint32_t k) {
  w.Put("\tPORT ");
  const std::uint32_t kind = rng.Below(6);
  static const char* const kPrefix[] = {"clk", "data", "irq", "rst", "led", "addr"};
  const std::string id = std::to_string(blockId) + "_" + std::to_string(k);
  w.Put(kPrefix[kind]);
  w.Put("_" + id + " = ");
  std::string conn = kPrefix[kind];
  // Plain ASCII arithmetic, right for lower-case letters only; a prefix with a digit or an
  // underscore would come out garbled.
  for (char& c : conn)
    c = static_cast<char>(c - 'a' + 'A');
  w.Put(conn + "_" + id);
  w.Put(", DIR = ");
  w.Put(Pick(rng, kDirs));
  switch (kind) {
  case 0:  // a clock input with its frequency ranges
    w.Put(", IOSTANDARD = ");
    w.Put(Pick(rng, kStandards));
    w.Put(", CLOCK_FREQ_HZ = (");
    if (rng.Below(2)) {
      // A range, low to high, then one more fixed rate.
      const std::uint32_t lo = rng.Below(kClockCount - 1);
      w.Put(kClocks[lo]);
      w.Put(":");
      // The upper index lies from lo + 1 to the last entry. With six clocks and lo = 1 the draw is
      // Below(4), giving 2 to 5; with the largest lo, 4, it is Below(1), giving 5, so Below never
      // gets 0.
      w.Put(kClocks[lo + 1 + rng.Below(kClockCount - 1 - lo)]);
      w.Put(", ");
    }
    w.Put(Pick(rng, kClocks));
    w.Put(")");
    break;
  case 1: {  // a bus with its bit ranges and pin placement
    // 8, 16 or 32 bits, written as two equal halves: a width of 16 gives RANGE = (0:7, 8:15) and
    // IO_IS = data_...[15:0].
    const std::uint32_t width = 8u << rng.Below(3);
    w.Put(", RANGE = (0:");
    w.Num(width / 2 - 1);
    w.Put(", ");
    w.Num(width / 2);
    w.Put(":");
    w.Num(width - 1);
    w.Put("), IO_IS = data_" + id + "[");
    w.Num(width - 1);
    w.Put(":0], UCF_NET_STRING = (LOC=");
    Loc(w, rng);
    w.Put(", IOSTANDARD=");
    w.Put(Pick(rng, kStandards));
    w.Put(")");
    break;
  }
  case 2:  // an interrupt line
    w.Put(", SIGIS = INTERRUPT, SENSITIVITY = ");
    w.Put(Pick(rng, kSensitivity));
    w.Put(", INTERRUPT_PRIORITY = ");
    w.Put(Pick(rng, kPriority));
    break;
  case 3:  // a reset with its value at power-up; the standard in double quotes
    w.Put(", IOSTANDARD = \"");
    w.Put(Pick(rng, kStandards));
    w.Put("\", INITIALVAL = ");
    w.Put(Pick(rng, kInitial));
    break;
  case 4: {  // a row of pins
    w.Put(", UCF_NET_STRING = (");
    // Two to seven pins; places may repeat, as nothing compares them.
    const std::uint32_t n = 2 + rng.Below(6);
    for (std::uint32_t i = 0; i < n; ++i) {
      if (i)
        w.Put(", ");
      Loc(w, rng);
    }
    w.Put("), INITIALVAL = ");
    w.Put(Pick(rng, kInitial));
    break;
  }
  default: {  // an address bus
    // The highest bit, 11 to 30, so the bus is 12 to 31 bits wide.
    const std::uint32_t top = 11 + rng.Below(20);
    w.Put(", RANGE = (0:");
    w.Num(top);
    w.Put("), IO_IS = addr_" + id + "[");
    w.Num(top);
    w.Put(":0]");
    break;
  }
  }
  // Drawn for every port of any kind, and about one line in sixteen gets a trailing comment. It
  // has to stay the last text before Eol, since it runs to the end of the line.
  if (rng.Below(16) == 0)
    w.Put("   # checked at bring-up");
  w.Eol();
}

// Writes one PARAMETER line in one of four forms. The index k is part of the name, so names differ
// within a block but recur from block to block.
void WriteParam(Writer& w, Rng& rng, std::uint32_t k) {
  w.Put("\tPARAMETER ");
  switch (rng.Below(4)) {
  case 0: {
    // One of 64 windows of 1 MiB: a draw of 5 gives 0x80500000 with the range ending at
    // 0x805FFFFF. The highest base is 0x83F00000, so neither sum overflows 32 bits.
    const std::uint32_t base = 0x80000000u + (rng.Below(64) << 20);
    // The longest text is 67 characters, with a ten-digit k, so it fits with its terminator.
    char text[96];
    std::snprintf(text,
                  sizeof text,
                  "C_BASEADDR_%u = 0x%08X, RANGE = (0x%08X:0x%08X)",
                  k,
                  base,
                  base,
                  base + 0xFFFFFu);
    w.Put(text);
    break;
  }
  case 1:
    w.Put("C_WIDTH_" + std::to_string(k) + " = 32, RANGE = (8, 16, 32)");
    break;
  case 2:
    w.Put("C_MEM_" + std::to_string(k) + " = 0x1000000, MEMORY_TYPE = ");
    w.Put(rng.Below(2) ? "FLASH" : "ZBT");
    break;
  default:
    w.Put("C_MODE_" + std::to_string(k) + " = ");
    w.Put(rng.Below(2) ? "RGMII" : "MII");
    w.Put(", RANGE = (0:3, 8:11)");
    break;
  }
  w.Eol();
}

// Writes one block from BEGIN to END. `type` must be 0, 1 or 2, as it indexes both tables. Block
// numbers run through all types while instance names carry the round: round 4, type 1 is block 13
// and instance io_if_4.
void WriteBlock(Writer& w, Rng& rng, int type, std::uint64_t round, const BoardShape& shape) {
  static const char* const kTypes[] = {"FPGA", "IO_INTERFACE", "IO_ADAPTER"};
  static const char* const kInstance[] = {"fpga_", "io_if_", "adapter_"};
  const std::uint64_t blockId = round * 3 + static_cast<std::uint64_t>(type);
  w.Put("# ------------------------------------------------ block ");
  w.Num(blockId);
  w.Eol();
  w.Put("BEGIN ");
  w.Put(kTypes[type]);
  w.Eol();
  w.Put("\tATTRIBUTE INSTANCE = ");
  w.Put(kInstance[type]);
  w.Num(round);
  w.Eol();
  if (type == 0) {
    w.Put("\tATTRIBUTE FAMILY = ventra5");
    w.Eol();
    w.Put("\tATTRIBUTE DEVICE = vt5l50");
    w.Eol();
  } else if (type == 1) {
    w.Put("\tATTRIBUTE IOTYPE = ");
    w.Put(Pick(rng, kIoTypes));
    w.Eol();
    if (rng.Below(4) == 0) {
      w.Put("\tATTRIBUTE ALERT = 'Fit jumper JP");
      w.Num(1 + rng.Below(9));
      w.Put(" before use, otherwise calibration fails'");
      w.Eol();
    }
    // Two names separated by a tab. The second belongs to the following round even when this is
    // the last one, so the text depends on the round alone and not on how many come after it.
    if (rng.Below(4) == 0) {
      w.Put("\tATTRIBUTE EXCLUDE_IO_IF = adapter_");
      w.Num(round);
      w.Put("\tio_if_");
      w.Num(round + 1);
      w.Eol();
    }
  } else {
    w.Put("\tATTRIBUTE ADAPTER_TYPE = MEZZ_40");
    w.Eol();
    w.Put("\tATTRIBUTE CONNECTOR = J");
    w.Num(1 + rng.Below(20));
    w.Put(", POSITION = (TOP EDGE)");
    w.Eol();
  }
  // A shape with 48 ports and params = 0 gets 13 parameters, one with 4 ports gets 2. As 0 means
  // "derive", a block has at least one parameter.
  const std::uint32_t params = shape.params ? shape.params : shape.ports / 4 + 1;
  for (std::uint32_t k = 0; k < params; ++k)
    WriteParam(w, rng, k);
  for (std::uint32_t k = 0; k < shape.ports; ++k) {
    // A comment line goes in before ports 15, 31, 47 and so on; it adds to the line count but not
    // to the ports.
    if (k % 16 == 15) {
      w.Put("\t# pins of the next group share one bank");
      w.Eol();
    }
    WritePort(w, rng, blockId, k);
  }
  w.Put("END");
  if (type == 0)
    w.Put("   # fpga");
  w.Eol();
  w.Eol();
  // Counts single blocks, unlike BoardShape::blocks, which counts rounds: a shape of 2 ends with 6
  // here.
  ++w.stats.blocks;
  w.stats.ports += shape.ports;
  w.stats.params += params;
}

// Takes no draws, so the header is the same for every seed and only the name changes its length.
void WriteHeader(Writer& w, const std::string& name) {
  w.Put("# Generated board " + name + " for the benchmarks.");
  w.Eol();
  w.Eol();
  w.Put("ATTRIBUTE BOARD_NAME = " + name);
  w.Eol();
  w.Put("ATTRIBUTE BOARD_VENDOR = Tallowmere Electronics");
  w.Eol();
  w.Put("ATTRIBUTE SHORT_DESC = Generated board");
  w.Eol();
  w.Put("ATTRIBUTE DESC = 'Generated board, many blocks, every kind of port'");
  w.Eol();
  w.Put("ATTRIBUTE LONG_DESC = 'Blocks of each type, in rounds: an FPGA, an I/O interface and an "
        "I/O adapter, with clocks, buses, interrupts, resets and pin rows.'");
  w.Eol();
  w.Put("ATTRIBUTE NOTE = 'Not a real board; sizes are chosen by the generator.'");
  w.Eol();
  w.Eol();
}

}  // namespace

// The caller keeps ownership of `out` and closes it. The size is tested before a round starts, so
// the file passes the target by up to one round, and a target smaller than the header gives no
// blocks at all.
GenStats WriteBoard(std::FILE* out, const BoardShape& shape, std::uint64_t targetBytes) {
  Writer w(out);
  WriteHeader(w, shape.name);
  for (std::uint64_t round = 0; targetBytes ? w.Written() < targetBytes : round < shape.blocks;
       ++round) {
    // The product wraps harmlessly in unsigned arithmetic. The three blocks of a round share this
    // generator in type order, so a change to the draws of the first alters the other two, but no
    // later round.
    Rng rng(shape.seed * 0x100000001B3ull + round);
    for (int type = 0; type < 3; ++type)
      WriteBlock(w, rng, type, round, shape);
  }
  // Moves the pending bytes into stats.bytes before the copy below is made.
  w.Flush();
  return w.stats;
}

// Uses no random draws. `sub` keeps counting across ports, so with eight to a line the nine texts
// shift: the first line ends with the eighth text, and the second starts with the ninth and goes
// on with the first.
GenStats WriteWideBoard(std::FILE* out, std::uint64_t bytes, bool single) {
  static const char* const kSubs[] = {"SUB = value",
                                      "RANGE = (0:7, 8:15)",
                                      "CLOCK_FREQ_HZ = (100000000)",
                                      "UCF_NET_STRING = (LOC=P1, IOSTANDARD=LVCMOS33)",
                                      "SIGIS = INTERRUPT",
                                      "SENSITIVITY = EDGE_RISING",
                                      "INTERRUPT_PRIORITY = HIGH",
                                      "INITIALVAL = GND",
                                      "IO_IS = data[7:0]"};
  constexpr std::size_t kCount = sizeof kSubs / sizeof kSubs[0];
  Writer w(out);
  WriteHeader(w, single ? "wide_single" : "wide_many");
  w.Put("BEGIN IO_INTERFACE");
  w.Eol();
  w.Put("\tATTRIBUTE INSTANCE = wide_0");
  w.Eol();
  w.Put("\tATTRIBUTE IOTYPE = VRD_GPIO_V1");
  w.Eol();
  std::uint64_t sub = 0;
  std::uint64_t port = 0;
  while (w.Written() < bytes) {
    w.Put("\tPORT wide_" + std::to_string(port) + " = WIDE_" + std::to_string(port));
    ++port;
    // The maximum stands for "no limit": the inner loop then ends by size alone, which also ends
    // the outer loop after one port. The size can end it because Written() includes the buffer; no
    // flush happens in the middle of a line.
    const std::uint64_t perLine = single ? UINT64_MAX : 8;
    for (std::uint64_t i = 0; i < perLine && w.Written() < bytes; ++i, ++sub) {
      w.Put(", ");
      w.Put(kSubs[sub % kCount]);
    }
    w.Eol();
  }
  w.Put("END");
  w.Eol();
  w.Flush();
  // WriteBlock is not used here, so these two counters are set by hand; params stays 0.
  w.stats.blocks = 1;
  w.stats.ports = port;
  return w.stats;
}

// Pads to at least three digits: 7 gives repo_007 and 1000 gives repo_1000, so names sort by
// number below 1000 only.
std::string RepoDirName(std::uint32_t r) {
  char text[32];
  std::snprintf(text, sizeof text, "repo_%03u", r);
  return text;
}

// The cast makes the product 64-bit. With 500 boards each, board 0 of repository 1 has index 250,
// the same as board 250 of repository 0.
std::uint64_t TreeBoardIndex(std::uint32_t r, std::uint32_t j, std::uint32_t boardsPerRepo) {
  return static_cast<std::uint64_t>(r) * (boardsPerRepo / 2) + j;
}

// Index 15 is stepped back to 14 before both the family and the number are taken, so both give
// heron_eth_kit_00014. The step back happens only from 7 upwards, so k never goes below 0.
std::string TreeBoardName(std::uint64_t k) {
  static const char* const kFamilies[] = {
      "kestrel_s100", "pipit_mini", "heron_eth_kit", "marlin_ddr_dev", "wren_pcie_x4_eval", "tern"};
  if (k % 8 == 7)
    --k;
  char text[64];
  std::snprintf(
      text, sizeof text, "%s_%05llu", kFamilies[k % 6], static_cast<unsigned long long>(k));
  return text;
}

// Must use the same k % 8 test as TreeBoardName. "2_00_a" is not in the table, so a pair sharing a
// name never shares a version: index 14 gets 1_00_b and index 15 gets 2_00_a.
std::string TreeBoardVersion(std::uint64_t k) {
  static const char* const kVersions[] = {"1_00_a", "1_10_a", "1_00_b"};
  return k % 8 == 7 ? "2_00_a" : kVersions[k % 3];
}

// Five padded digits keep text order and number order the same up to 99999.
std::string OneNameVersion(std::uint32_t j) {
  char text[32];
  std::snprintf(text, sizeof text, "1_00_%05u", j);
  return text;
}

// Stops at the first failure and leaves what was already written in place; `error` is set only
// then.
bool WriteTree(const std::string& root,
               std::uint32_t repos,
               std::uint32_t boards,
               std::uint64_t seed,
               std::string& error,
               bool oneName) {
  namespace fs = std::filesystem;
  for (std::uint32_t r = 0; r < repos; ++r) {
    const fs::path boardsDir = fs::path(root) / RepoDirName(r) / "boards";
    for (std::uint32_t j = 0; j < boards; ++j) {
      const std::uint64_t k = TreeBoardIndex(r, j, boards);
      const std::string name = TreeBoardName(oneName ? 0 : k);
      const std::string version = oneName ? OneNameVersion(j) : TreeBoardVersion(k);
      // For example repo_000/boards/kestrel_s100_00000_v1_00_a/data. The board's version appears
      // in the directory name only; the file name ends in the same _v2_2_0.vbd for all boards.
      const fs::path data = boardsDir / (name + "_v" + version) / "data";
      std::error_code ec;
      fs::create_directories(data, ec);
      if (ec) {
        error = data.string() + ": " + ec.message();
        return false;
      }
      const fs::path file = data / (name + "_v2_2_0.vbd");
      std::FILE* out = std::fopen(file.c_str(), "wb");
      if (!out) {
        error = file.string() + ": " + std::strerror(errno);
        return false;
      }
      BoardShape shape;
      shape.blocks = 1;
      shape.ports = 4;
      // Seeded by the tree-wide index, so a board shared by two repositories has the same bytes in
      // both. With `oneName` the versions still differ in content.
      shape.seed = seed + k;
      shape.name = name;
      WriteBoard(out, shape);
      // Closing pushes out what stdio still holds, so a full disk may show up only here.
      if (std::fclose(out) != 0) {
        error = file.string() + ": " + std::strerror(errno);
        return false;
      }
    }
  }
  return true;
}

}  // namespace kelbench
