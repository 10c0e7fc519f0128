// kelboard check: read board files and report what the reader and the board
// checks find, as compiler lines, JSON, SARIF or GitHub workflow commands.
#include "Checks.h"
#include "Tool.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>

#include <cassert>
#include <cstdio>

#ifndef KELBOARD_VERSION
#error "KELBOARD_VERSION must be defined by the build"
#endif

namespace kelboard {

namespace {

// One file's outcome. CheckOne's listener fills it while messages arrive, CheckOne sets the final
// counts after the reading, and Reporter::FileDone prints it. The defaults describe a file that
// could not be read, so an early return needs no further setup.
struct CheckedFile {
  std::string file;
  bool opened = false;
  int errors = 0;
  int warnings = 0;
  std::vector<Entry> kept;  // JSON only
};

// The reader's messages are two rules beside the checks: the checks' rules
// come first, in their fixed order, so a check's index is its rule index.
const char* const kReaderError = "reader-error";
const char* const kReaderWarning = "reader-warning";

// Appends a plain "s" unless n is 1: "0 errors", "1 error", "2 errors".
std::string Plural(int n, const char* word) {
  return std::to_string(n) + " " + word + (n == 1 ? "" : "s");
}

// A path as a URI reference: relative stays relative, absolute gets file://.
std::string Uri(const std::string& path) {
  std::string out = !path.empty() && path[0] == '/' ? "file://" : "";
  for (const char c : path) {
    // A plain char may be negative, and "%02X" would then print a sign-extended value such as
    // FFFFFFC3 instead of C3.
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
        c == '.' || c == '_' || c == '~' || c == '/') {
      out += c;
    } else {
      // Room for '%', two hex digits and the terminating null.
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", u);
      out += hex;
    }
  }
  return out;
}

// GitHub's workflow commands: data escapes %, CR and LF; property values
// also the ':' and ',' that separate them.
std::string GithubEscape(const std::string& text, bool property) {
  std::string out;
  for (const char c : text) {
    // The input is walked once and the output is not scanned again, so an inserted '%' is not
    // escaped twice: "50%" followed by LF gives "50%25%0A".
    if (c == '%')
      out += "%25";
    else if (c == '\r')
      out += "%0D";
    else if (c == '\n')
      out += "%0A";
    else if (property && c == ':')
      out += "%3A";
    else if (property && c == ',')
      out += "%2C";
    else
      out += c;
  }
  return out;
}

// Writes the chosen format. The calls must come as Begin, then for each file its Messages and one
// FileDone, then End: JSON and SARIF keep arrays and objects open in m_json between the calls,
// while github and gcc lines are printed directly.
class Reporter {
public:
  Reporter(const CheckRequest& req, const KelBoard::VbdChecks* checks)
      : m_req(req), m_checks(checks) {}

  void Begin() {
    if (m_req.format == "json") {
      m_json.BeginObject();
      m_json.Key("schema_version");
      m_json.Int(1);
      m_json.Key("files");
      m_json.BeginArray();
    } else if (m_req.format == "sarif") {
      BeginSarif();
    }
  }

  // One message of `file`, as it comes.
  void Message(const std::string& file, const KelSys::MsgRecord& msg, CheckedFile& into) {
    if (m_req.format == "json") {
      // Held back until FileDone, because the error and warning totals are written ahead of the
      // diagnostics and are not known until the reading ends.
      into.kept.push_back(EntryOf(msg));
    } else if (m_req.format == "sarif") {
      SarifResult(file, msg);
    } else if (m_req.format == "github") {
      const Entry e = EntryOf(msg);
      std::string line = e.severity == KelSys::MsgSeverity::Error ? "::error " : "::warning ";
      line += "file=" + GithubEscape(file, true);
      if (e.line)
        line += ",line=" + std::to_string(e.line);
      if (e.check)
        line += std::string(",title=") + e.check;
      PrintText(line + "::" + GithubEscape(e.text, false) + "\n");
    } else if (msg.severity == KelSys::MsgSeverity::Error || !m_req.opts.quiet) {
      // --quiet holds back warnings in this format alone; the other three report them regardless.
      PrintText(std::string(KelSys::FormatMsg(msg).c_str()) + '\n');
    }
  }

  void FileDone(const CheckedFile& c) {
    if (m_req.format == "json")
      FileJson(c);
    else if (m_req.format == "gcc" && !m_req.opts.quiet)
      Summary(c);
  }

  void End() {
    if (m_req.format == "json") {
      m_json.EndArray();
      m_json.EndObject();
    } else if (m_req.format == "sarif") {
      // Closes, innermost first, the four levels BeginSarif leaves open.
      m_json.EndArray();   // results
      m_json.EndObject();  // run
      m_json.EndArray();   // runs
      m_json.EndObject();
    }
    m_json.Flush();
  }

private:
  void FileJson(const CheckedFile& c) {
    m_json.BeginObject();
    WriteReading(m_json, c.file, c.errors, c.warnings, c.kept);
    m_json.EndObject();
  }

  static void Summary(const CheckedFile& c) {
    // Must be tested before the counts: a file that was not read can have no errors counted and
    // would otherwise be called ok.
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

  // Writes one entry of the open "rules" array. Its position there is what a result's ruleIndex
  // refers to, so the order of the calls matters.
  void Rule(const char* id, const char* text, bool error) {
    m_json.BeginObject();
    m_json.Key("id");
    m_json.String(id);
    m_json.Key("shortDescription");
    m_json.BeginObject();
    m_json.Key("text");
    m_json.String(text);
    m_json.EndObject();
    m_json.Key("defaultConfiguration");
    m_json.BeginObject();
    m_json.Key("level");
    m_json.String(error ? "error" : "warning");
    m_json.EndObject();
    m_json.EndObject();
  }

  // Writes everything that precedes the results and leaves the root object, "runs", the run and
  // "results" open for SarifResult and End. The rules are complete before the first message is
  // seen.
  void BeginSarif() {
    m_json.BeginObject();
    m_json.Key("$schema");
    m_json.String("https://docs.oasis-open.org/sarif/sarif/v2.1.0/errata01/os/schemas/"
                  "sarif-schema-2.1.0.json");
    m_json.Key("version");
    m_json.String("2.1.0");
    m_json.Key("runs");
    m_json.BeginArray();
    m_json.BeginObject();
    m_json.Key("tool");
    m_json.BeginObject();
    m_json.Key("driver");
    m_json.BeginObject();
    m_json.Key("name");
    m_json.String("kelboard");
    m_json.Key("version");
    m_json.String(KELBOARD_VERSION);
    m_json.Key("rules");
    m_json.BeginArray();
    for (int i = 0; i < KelBoard::VbdChecks::GetNumChecks(); ++i) {
      const char* name = KelBoard::VbdChecks::GetCheckName(i);
      // Without a checker the checks are still listed, at level warning, so the rule indexes do
      // not depend on the options.
      Rule(name, KelBoard::VbdChecks::GetCheckDescription(i), m_checks && m_checks->IsError(name));
    }
    // The error rule must precede the warning rule: SarifResult adds 0 for the one and 1 for the
    // other.
    Rule(kReaderError, "The reader could not read a statement as written", true);
    Rule(kReaderWarning, "The reader read a statement but warns about it", false);
    m_json.EndArray();
    m_json.EndObject();  // driver
    m_json.EndObject();  // tool
    m_json.Key("results");
    m_json.BeginArray();
  }

  void SarifResult(const std::string& file, const KelSys::MsgRecord& msg) {
    const Entry e = EntryOf(msg);
    const bool error = e.severity == KelSys::MsgSeverity::Error;
    // With 5 checks, their findings use 0 to 4, a reader error 5 and a reader warning 6.
    const int index = e.check ? KelBoard::VbdChecks::FindCheck(e.check)
                              : KelBoard::VbdChecks::GetNumChecks() + (error ? 0 : 1);
    m_json.BeginObject();
    m_json.Key("ruleId");
    m_json.String(e.check ? e.check : error ? kReaderError : kReaderWarning);
    m_json.Key("ruleIndex");
    m_json.Int(index);
    m_json.Key("level");
    m_json.String(error ? "error" : "warning");
    m_json.Key("message");
    m_json.BeginObject();
    m_json.Key("text");
    m_json.String(e.text);
    m_json.EndObject();
    m_json.Key("locations");
    m_json.BeginArray();
    m_json.BeginObject();
    m_json.Key("physicalLocation");
    m_json.BeginObject();
    m_json.Key("artifactLocation");
    m_json.BeginObject();
    m_json.Key("uri");
    m_json.String(Uri(file));
    m_json.EndObject();
    if (e.line) {
      m_json.Key("region");
      m_json.BeginObject();
      m_json.Key("startLine");
      m_json.Int(e.line);
      m_json.EndObject();
    }
    m_json.EndObject();
    m_json.EndObject();
    m_json.EndArray();
    m_json.EndObject();
  }

  // A reference, so the request must outlive the reporter.
  const CheckRequest& m_req;
  // Null when the options ask for no check.
  const KelBoard::VbdChecks* m_checks;
  JsonWriter m_json;
};

// Carries the checker, which may be null, through the untyped user pointer of ParseBlocks.
struct BlockFeed {
  KelBoard::VbdChecks* checks;
};

// Blocks are dropped as they are read: check needs only the messages, and
// the checks keep only names, references and lines.
bool CheckAndDrop(KelBoard::VbdBlock* block, void* user) {
  if (auto* checks = static_cast<BlockFeed*>(user)->checks)
    checks->CheckBlock(*block);
  return false;
}

// Covers the system attributes, which are taken from the document once it has been read and not
// from the block callback.
void CheckSysAttributes(KelBoard::VbdChecks& checks, const KelBoard::Vbd& doc) {
  for (const KelBase::PsfComp* attr : doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE))
    checks.CheckSysAttribute(*attr);
}

// Reads one file with the listener installed, then settles its counts. The checker and the
// diagnostics are shared by all files, so both are reset before the next one.
CheckedFile CheckOne(const std::string& file,
                     const CheckRequest& req,
                     KelBoard::VbdChecks* checks,
                     Diagnostics& diags,
                     Reporter& report) {
  CheckedFile out;
  const bool stdinText = file == "-";
  out.file = stdinText ? req.opts.stdinName : file;
  int errorMessages = 0;
  int errorFindings = 0;
  // The lambda refers to locals of this call, so it must be taken off on every way out, the early
  // return included.
  diags.SetListener([&](const KelSys::MsgRecord& msg) {
    const bool error = msg.severity == KelSys::MsgSeverity::Error;
    const bool finding = CheckOf(msg) != nullptr;
    // Warnings go straight into the result. Errors are counted apart, since the document's own
    // count may be used in their place.
    ++(error ? errorMessages : out.warnings);
    if (error && finding)
      ++errorFindings;
    // The checker hears of the reader's messages but not of its own findings.
    if (checks && !finding)
      checks->NoteReaderMessage(msg);
    report.Message(out.file, msg, out);
  });
  KelBoard::Vbd doc;
  int result = 0;
  if (stdinText) {
    std::string text;
    if (!ReadStandardInput(text)) {
      diags.SetListener(nullptr);
      return out;
    }
    // The text always opens, so the checks always run.
    result = ReadText(text, out.file, &doc);
    if (checks)
      checks->Run(doc);
  } else {
    BlockFeed feed{checks};
    result = KelBoard::ParseVbd::ParseBlocks(file.c_str(), &doc, &CheckAndDrop, &feed);
    if (checks) {
      // The same comparison as in `read` below: after a reading that failed, the document's
      // attributes are not checked.
      if (result == doc.GetErrorCode())
        CheckSysAttributes(*checks, doc);
      checks->Finish();
    }
  }
  diags.SetListener(nullptr);
  // A file that was read has its error count in the document; one that could
  // not be opened leaves the document untouched; one whose reading failed
  // part way has its errors counted but was not read.
  const bool read = result >= 0 && result == doc.GetErrorCode();
  out.opened = read && !doc.GetReadFailed();
  // With 2 reader errors and 1 error finding, a file that was read gets 2 + 1 = 3. Otherwise
  // errorMessages is used alone, as it already includes the findings.
  out.errors = read ? result + errorFindings : errorMessages;
  if (checks)
    checks->ClearFindings();
  return out;
}

}  // namespace

int RunCheck(const CheckRequest& req) {
  std::unique_ptr<KelBoard::VbdChecks> checks;
  // Check names and the name for standard input are validated before Begin, so wrong use cannot
  // leave half a JSON document behind.
  if (!MakeChecker(req.checks, checks))
    return kUsage;
  for (const std::string& file : req.files) {
    if (file == "-" && !StdinNameUsable(req.opts.stdinName))
      return kUsage;
  }
  Diagnostics diags(Diagnostics::Mode::Forward, req.opts.quiet);
  int status = kOk;
  // FILE is required, so "files" is never the empty array.
  assert(!req.files.empty());
  Reporter report(req, checks.get());
  report.Begin();
  for (const std::string& file : req.files) {
    const CheckedFile c = CheckOne(file, req, checks.get(), diags, report);
    // An unreadable file outranks errors found, whatever the order: errors, unreadable, errors
    // gives kFailed, kUsage, kUsage.
    if (!c.opened)
      status = kUsage;
    else if (c.errors > 0 && status == kOk)
      status = kFailed;
    report.FileDone(c);
  }
  report.End();
  return status;
}

}  // namespace kelboard
