// Everything kelboard writes passes here, so standard output can be checked
// once at the end.
#include "Tool.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace kelboard {

namespace {

// The first error a write to standard output met; 0 while all went well.
int s_outErrno = 0;

void WriteOut(const std::string& text) {
  // After a failure the rest is lost anyway; only the first reason is told.
  if (s_outErrno || text.empty())
    return;
  if (std::fwrite(text.data(), 1, text.size(), stdout) != text.size())
    s_outErrno = errno ? errno : EIO;
}

}  // namespace

void PrintText(const std::string& text) { WriteOut(text); }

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

void PrintJsonText(const std::string& text) { WriteOut(text); }

void PrintErr(const std::string& line) {
  const std::string text = line + '\n';
  std::fwrite(text.data(), 1, text.size(), stderr);
}

int FinishOutput(int status) {
  if (std::fflush(stdout) != 0 && !s_outErrno)
    s_outErrno = errno ? errno : EIO;
  // Every write goes through WriteOut; an error flag without a recorded
  // reason can only come from elsewhere, and is still a failed output.
  if (!s_outErrno && std::ferror(stdout))
    s_outErrno = EIO;
  if (!s_outErrno)
    return status;
  PrintErr(std::string("kelboard: write error: ") + std::strerror(s_outErrno));
  return kUsage;
}

}  // namespace kelboard
