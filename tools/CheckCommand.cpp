// kelboard check: read board files and report what the reader finds.
#include "Tool.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>

#include <cassert>

namespace kelboard {

namespace {

// One message kept for the JSON document. The file name is the checked
// file's, so it is not kept with each message.
struct Kept {
  KelSys::MsgSeverity severity;
  unsigned line;
  std::string text;  // without its line end
};

struct CheckedFile {
  std::string file;
  bool opened = false;
  int errors = 0;
  int warnings = 0;
  std::vector<Kept> kept;  // JSON only
};

std::string TextOf(const KelSys::MsgRecord& msg) {
  std::string text(msg.text);
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  return text;
}

// Text output goes out as the messages come, so memory does not grow with
// them; JSON keeps each file's messages until its counts are known.
CheckedFile CheckOne(const std::string& file, const Options& opts, Diagnostics& diags) {
  CheckedFile out;
  out.file = file;
  int errorMessages = 0;
  diags.SetListener([&](const KelSys::MsgRecord& msg) {
    const bool error = msg.severity == KelSys::MsgSeverity::Error;
    ++(error ? errorMessages : out.warnings);
    if (opts.json)
      out.kept.push_back({msg.severity, msg.line, TextOf(msg)});
    else if (error || !opts.quiet)
      PrintText(std::string(KelSys::FormatMsg(msg).c_str()) + '\n');
  });
  KelBoard::Vbd doc;
  // Blocks are dropped as they are read: check needs only the messages.
  const int result = KelBoard::ParseVbd::ParseBlocks(
      file.c_str(), &doc, [](KelBoard::VbdBlock*, void*) { return false; }, nullptr);
  diags.SetListener(nullptr);
  // A file that was read has its error count in the document; one that could
  // not be opened leaves the document untouched; one whose reading failed
  // part way has its errors counted but was not read.
  out.opened = result == doc.GetErrorCode() && !doc.GetReadFailed();
  out.errors = result == doc.GetErrorCode() ? result : errorMessages;
  return out;
}

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

std::string JsonText(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

// One element of "files", laid out as PrintJson lays out the whole document,
// written piece by piece.
void PrintFileJson(const CheckedFile& c, bool first) {
  std::string text = first ? "" : ",\n";
  text += "    {\n      \"file\": " + JsonText(c.file) +
          ",\n      \"errors\": " + std::to_string(c.errors) +
          ",\n      \"warnings\": " + std::to_string(c.warnings) + ",\n      \"diagnostics\": ";
  if (c.kept.empty()) {
    PrintJsonText(text + "[]\n    }");
    return;
  }
  text += "[\n";
  for (std::size_t i = 0; i < c.kept.size(); ++i) {
    const Kept& k = c.kept[i];
    text += i ? ",\n        {\n" : "        {\n";
    text += "          \"severity\": ";
    text += k.severity == KelSys::MsgSeverity::Error ? "\"error\"" : "\"warning\"";
    text += ",\n          \"line\": " + (k.line ? std::to_string(k.line) : "null") +
            ",\n          \"message\": " + JsonText(k.text) + "\n        }";
    // Out in pieces, so the text never holds more than a few messages.
    if (text.size() > 1 << 16) {
      PrintJsonText(text);
      text.clear();
    }
  }
  PrintJsonText(text + "\n      ]\n    }");
}

void PrintSummary(const CheckedFile& c) {
  if (!c.opened)
    Print("%s: cannot be read\n", c.file.c_str());
  else if (c.errors == 0 && c.warnings == 0)
    Print("%s: ok\n", c.file.c_str());
  else
    Print("%s: %s, %s\n",
          c.file.c_str(),
          Plural(c.errors, "error").c_str(),
          Plural(c.warnings, "warning").c_str());
}

}  // namespace

int RunCheck(const Options& opts, const std::vector<std::string>& files) {
  Diagnostics diags(Diagnostics::Mode::Forward, opts.quiet);
  int status = kOk;
  // FILE is required, so "files" is never the empty array.
  assert(!files.empty());
  if (opts.json)
    PrintJsonText("{\n  \"files\": [\n");
  for (std::size_t i = 0; i < files.size(); ++i) {
    const CheckedFile c = CheckOne(files[i], opts, diags);
    if (!c.opened)
      status = kUsage;
    else if (c.errors > 0 && status == kOk)
      status = kFailed;
    if (opts.json)
      PrintFileJson(c, i == 0);
    else if (!opts.quiet)
      PrintSummary(c);
  }
  if (opts.json)
    PrintJsonText("\n  ]\n}\n");
  return status;
}

}  // namespace kelboard
