// kelboard fmt: the canonical layout of board files, printed, checked or
// written in place.
#include "Tool.h"

#include <KelBoard/VbdFormat.h>

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

namespace kelboard {

namespace {

namespace fs = std::filesystem;

// The option parser writes into these fields after AddFmtCommand has returned, so the object is
// held by a shared pointer.
struct FmtArgs {
  std::vector<std::string> files;
  bool inPlace = false;
  bool check = false;
};

bool ReadWhole(const std::string& path, std::string& text, std::string& reason) {
  std::error_code ec;
  // Tested first because opening a directory for reading can succeed on POSIX systems, the failure
  // showing up at the first read.
  if (fs::is_directory(path, ec)) {
    reason = std::strerror(EISDIR);
    return false;
  }
  // Binary mode keeps line ends as they are in the file, so the formatter sees the real bytes.
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    reason = std::strerror(errno);
    return false;
  }
  std::ostringstream s;
  s << in.rdbuf();
  text = s.str();
  return true;
}

// A view into the text given to SplitLines, which must stay alive and unchanged while the lines
// are used.
struct Line {
  std::string_view text;  // without its "\n"
  bool lineEnd;
};

std::vector<Line> SplitLines(std::string_view text) {
  // "a\nb" gives "a" with a line end and "b" without; "a\n" gives one line, and an empty text
  // none.
  std::vector<Line> out;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) {
      out.push_back({text.substr(pos), false});
      break;
    }
    out.push_back({text.substr(pos, nl - pos), true});
    pos = nl + 1;
  }
  return out;
}

void PutLine(std::string& out, char mark, const Line& line) {
  out += mark;
  out += line.text;
  out += '\n';
  if (!line.lineEnd)
    out += "\\ No newline at end of file\n";
}

// A unified diff with three lines of context. fmt keeps every line in its
// place, so line i of one text stands against line i of the other.
std::string UnifiedDiff(const std::string& file, std::string_view before, std::string_view after) {
  const std::vector<Line> a = SplitLines(before);
  const std::vector<Line> b = SplitLines(after);
  // Limits the comparison to lines both texts have.
  const std::size_t n = std::min(a.size(), b.size());
  constexpr std::size_t kContext = 3;
  std::vector<std::size_t> changed;
  for (std::size_t i = 0; i < n; ++i) {
    if (a[i].text != b[i].text)
      changed.push_back(i);
  }
  std::string out = "--- " + file + "\n+++ " + file + "\n";
  for (std::size_t k = 0; k < changed.size();) {
    // One hunk: changes less than two contexts apart.
    std::size_t last = k;
    // Changes at indexes 10 and 16 share a hunk, as their contexts overlap; 10 and 17 get two.
    while (last + 1 < changed.size() && changed[last + 1] - changed[last] <= 2 * kContext)
      ++last;
    // The test keeps the unsigned subtraction from wrapping near the top of the file.
    const std::size_t from = changed[k] > kContext ? changed[k] - kContext : 0;
    // `to` is exclusive. A lone change at index 10 in a long file gives 7 to 14, hence "@@ -8,7
    // +8,7 @@", since the header counts from 1.
    const std::size_t to = std::min(n, changed[last] + kContext + 1);
    out += "@@ -" + std::to_string(from + 1) + "," + std::to_string(to - from) + " +" +
           std::to_string(from + 1) + "," + std::to_string(to - from) + " @@\n";
    for (std::size_t i = from; i < to;) {
      if (a[i].text == b[i].text) {
        PutLine(out, ' ', a[i]);
        ++i;
        continue;
      }
      // Takes the whole run of neighbouring changed lines, so that all its old lines are printed
      // before its new ones.
      std::size_t j = i;
      while (j < to && a[j].text != b[j].text)
        ++j;
      for (std::size_t r = i; r < j; ++r)
        PutLine(out, '-', a[r]);
      for (std::size_t r = i; r < j; ++r)
        PutLine(out, '+', b[r]);
      i = j;
    }
    k = last + 1;
  }
  return out;
}

// Replaces the file by a temporary file beside it holding `text`, with the
// same mode; the rename makes the change all at once.
bool WriteInPlace(const std::string& file, const std::string& text, std::string& reason) {
  std::error_code ec;
  // Resolves symbolic links, so the rename replaces the file itself and leaves a link to it in
  // place.
  const fs::path real = fs::canonical(file, ec);
  if (ec) {
    reason = ec.message();
    return false;
  }
  struct stat st {};
  if (::stat(real.c_str(), &st) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // Kept in the same directory because a rename cannot cross file systems. mkstemp overwrites the
  // X's, so `temp` then holds the real name.
  std::string temp = real.string() + ".kelboard-fmt-XXXXXX";
  const int fd = ::mkstemp(temp.data());
  if (fd < 0) {
    reason = std::strerror(errno);
    return false;
  }
  // mkstemp creates the file with access for its owner alone, so the original mode is copied over.
  bool ok = ::fchmod(fd, st.st_mode & 07777) == 0 && WriteAll(fd, text);
  // The content is forced to disk before the rename gives it the file's name.
  ok = ok && ::fsync(fd) == 0;
  // Saved before close can overwrite it.
  const int err = errno;
  ok = ::close(fd) == 0 && ok;
  if (ok && ::rename(temp.c_str(), real.c_str()) == 0)
    return true;
  reason = std::strerror(ok ? errno : err);
  ::unlink(temp.c_str());
  return false;
}

int RunFmt(const FmtArgs& args) {
  if (args.inPlace && args.check) {
    UsageError("fmt: -i and --check do not go together; run 'kelboard fmt --help' for usage");
    return kUsage;
  }
  KelBoard::VbdFormat format;
  int status = kOk;
  std::string text;
  std::string out;
  for (const std::string& file : args.files) {
    std::string reason;
    if (!ReadWhole(file, text, reason)) {
      std::fprintf(stderr, "kelboard: %s: cannot be read: %s\n", file.c_str(), reason.c_str());
      // A file that fails does not stop the rest, and its status stays: kFailed below replaces
      // nothing but kOk.
      status = kUsage;
      continue;
    }
    const std::size_t changed = format.FormatText(text, out);
    if (args.check) {
      if (changed == 0)
        continue;
      const std::string diff = UnifiedDiff(file, text, out);
      std::fwrite(diff.data(), 1, diff.size(), stdout);
      if (status == kOk)
        status = kFailed;
    } else if (args.inPlace) {
      // A file already in canonical form is not touched, so its modification time stays.
      if (changed != 0 && !WriteInPlace(file, out, reason)) {
        std::fprintf(
            stderr, "kelboard: %s: cannot be rewritten: %s\n", file.c_str(), reason.c_str());
        status = kUsage;
      }
    } else {
      std::fwrite(out.data(), 1, out.size(), stdout);
    }
  }
  std::fflush(stdout);
  return status;
}

}  // namespace

Command AddFmtCommand(CLI::App& app) {
  // The options hold references to these fields and the returned action holds a copy of the
  // pointer, which keeps them alive until the command runs.
  auto args = std::make_shared<FmtArgs>();
  CLI::App* fmt = app.add_subcommand(
      "fmt", "Lay board files out in the canonical form, never changing their meaning");
  fmt->add_option("FILE", args->files, "Board definition files")->required();
  fmt->add_flag("-i,--in-place", args->inPlace, "Rewrite each file that would change, in place");
  fmt->add_flag("--check",
                args->check,
                "Change nothing; print a unified diff of what would change and exit 1 if any");
  fmt->footer(
      "Examples:\n  kelboard fmt board.vbd             print the canonical form\n"
      "  kelboard fmt -i boards/*/data/*.vbd\n"
      "  kelboard fmt --check examples/search/*/boards/*/data/*.vbd\n"
      "Statements inside a block are indented by two blanks, pairs read 'name = value, ...'.\n"
      "Comments, blank lines, line ends and every line the reader reports stay as they are.\n"
      "Exit status: 0 done (--check: nothing would change), 1 a file would change,\n"
      "2 wrong use or a file that cannot be read or rewritten.");
  return {fmt, [args](const Options&) { return RunFmt(*args); }};
}

}  // namespace kelboard
