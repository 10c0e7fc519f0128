// Everything kelboard writes passes here: standard output is checked once at
// the end, and text for a terminal cannot carry control sequences.
#include "Tool.h"

#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kelboard {

namespace {

// The first error a write to standard output met; 0 while all went well.
int s_outErrno = 0;

bool IsTerminal(int fd) {
  static const bool out = ::isatty(STDOUT_FILENO) == 1;
  static const bool err = ::isatty(STDERR_FILENO) == 1;
  return fd == STDOUT_FILENO ? out : err;
}

// C0 controls (the tab and the line end aside), DEL, and C1 controls in
// their UTF-8 form, which some terminals also obey.
std::size_t ControlLength(const std::string& text, std::size_t i) {
  const auto c = static_cast<unsigned char>(text[i]);
  if ((c < 0x20 && c != '\t' && c != '\n') || c == 0x7f)
    return 1;
  if (c == 0xc2 && i + 1 < text.size()) {
    const auto next = static_cast<unsigned char>(text[i + 1]);
    if (next >= 0x80 && next <= 0x9f)
      return 2;
  }
  return 0;
}

void WriteOut(std::string_view text) {
  // After a failure the rest is lost anyway; only the first reason is told.
  if (s_outErrno || text.empty())
    return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    s_outErrno = errno ? errno : EIO;
}

}  // namespace

std::string EscapeControls(const std::string& text) {
  std::string out;
  std::size_t done = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = ControlLength(text, i);
    if (n == 0) {
      ++i;
      continue;
    }
    out.append(text, done, i - done);
    for (std::size_t k = 0; k < n; ++k) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned char>(text[i + k]));
      out += hex;
    }
    i += n;
    done = i;
  }
  if (done == 0)
    return text;
  out.append(text, done, std::string::npos);
  return out;
}

void PrintText(const std::string& text) {
  WriteOut(IsTerminal(STDOUT_FILENO) ? EscapeControls(text) : text);
}

void Print(const char* format, ...) {
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int size = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string text(size > 0 ? static_cast<std::size_t>(size) : 0, '\0');
  if (size > 0)
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  PrintText(text);
}

void PrintJsonText(std::string_view text) { WriteOut(text); }

void PrintErr(const std::string& line) {
  const std::string text = (IsTerminal(STDERR_FILENO) ? EscapeControls(line) : line) + '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

int FinishOutput(int status) {
  if (std::fflush(stdout) != 0 && !s_outErrno)
    s_outErrno = errno ? errno : EIO;
  // Every write of the tool goes through WriteOut. Anything else that writes
  // to standard output (std::cout shares the stdio buffer) leaves only the
  // error flag, with no reason kept; that is still a failed output.
  if (!s_outErrno && std::ferror(stdout))
    s_outErrno = EIO;
  if (!s_outErrno)
    return status;
  PrintErr(std::string("kelboard: write error: ") + std::strerror(s_outErrno));
  return kUsage;
}

}  // namespace kelboard
