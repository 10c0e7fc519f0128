// kelboard check: read board files and report what the reader finds.
#include "Tool.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>

namespace kelboard {

namespace {

struct CheckedFile {
  std::string file;
  bool opened = false;
  int errors = 0;
  int warnings = 0;
  std::vector<Diagnostic> diagnostics;
};

CheckedFile CheckOne(const std::string& file, Diagnostics& diags) {
  CheckedFile out;
  out.file = file;
  KelBoard::Vbd doc;
  const int result = KelBoard::ParseVbd::Parse(file.c_str(), &doc);
  // A file that was read has its error count in the document; one that could
  // not be opened leaves the document untouched.
  out.opened = result == doc.GetErrorCode();
  out.diagnostics = diags.Take();
  for (const Diagnostic& d : out.diagnostics) {
    if (d.severity == KelSys::MsgSeverity::Warning)
      ++out.warnings;
  }
  out.errors = out.opened ? result : static_cast<int>(out.diagnostics.size()) - out.warnings;
  return out;
}

std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

}  // namespace

int RunCheck(const Options& opts, const std::vector<std::string>& files) {
  Diagnostics diags(Diagnostics::Mode::Collect, opts.quiet);
  std::vector<CheckedFile> checked;
  int status = kOk;
  for (const std::string& file : files) {
    checked.push_back(CheckOne(file, diags));
    const CheckedFile& c = checked.back();
    if (!c.opened)
      status = kUsage;
    else if (c.errors > 0 && status == kOk)
      status = kFailed;
  }

  if (opts.json) {
    Json out = {{"files", Json::array()}};
    for (const CheckedFile& c : checked) {
      Json list = Json::array();
      for (const Diagnostic& d : c.diagnostics) {
        list.push_back(
            {{"severity", d.severity == KelSys::MsgSeverity::Error ? "error" : "warning"},
             {"line", d.line ? Json(d.line) : Json()},
             {"message", d.text}});
      }
      out["files"].push_back({{"file", c.file},
                              {"errors", c.errors},
                              {"warnings", c.warnings},
                              {"diagnostics", std::move(list)}});
    }
    PrintJson(out);
    return status;
  }

  for (const CheckedFile& c : checked) {
    for (const Diagnostic& d : c.diagnostics) {
      if (d.severity == KelSys::MsgSeverity::Error || !opts.quiet)
        Print("%s\n", d.formatted.c_str());
    }
    if (opts.quiet)
      continue;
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
  return status;
}

}  // namespace kelboard
