/*
 * Turns the check options into a configured checker and library messages into the entries of the
 * JSON outputs. MakeChecker validates all names before it builds anything, then applies the
 * options in a fixed sequence. CheckOf tells a check's finding from a reader message; EntryOf
 * relies on it to clean the text, and WriteReading writes the entries through WriteEntry. The
 * remaining functions read standard input whole and pass the text to the parser.
 */
#include "Checks.h"

#include <KelBoard/ParseVbd.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace kelboard {

namespace {

// `shown` is the option as the user would write it, for the message.
bool KnownCheck(const std::string& name, const std::string& shown) {
  if (name == "all" || KelBoard::VbdChecks::FindCheck(name.c_str()) >= 0)
    return true;
  std::string names;
  for (int i = 0; i < KelBoard::VbdChecks::GetNumChecks(); ++i)
    names += std::string(i ? ", " : "") + KelBoard::VbdChecks::GetCheckName(i);
  UsageError(shown + ": no such check; the checks are " + names);
  return false;
}

bool NamesKnown(const CheckOptions& opts) {
  for (const std::string& w : opts.warn) {
    // "-Wno-NAME" arrives as "no-NAME". The prefix is cut for the lookup and put back for the
    // message.
    const bool off = w.rfind("no-", 0) == 0;
    if (w != "error" && !KnownCheck(off ? w.substr(3) : w, off ? "-W" + w : "-W " + w))
      return false;
  }
  for (const std::string& e : opts.error) {
    if (!KnownCheck(e, "-E " + e))
      return false;
  }
  return true;
}

}  // namespace

bool MakeChecker(const CheckOptions& opts, std::unique_ptr<KelBoard::VbdChecks>& out) {
  // Cleared first, so the caller holds null after a failure and also when no check is asked for.
  out.reset();
  if (!NamesKnown(opts))
    return false;
  // "error" and "no-NAME" do not name a check to turn on: -Werror alone yields no checker, and
  // still succeeds.
  bool named = !opts.error.empty();
  for (const std::string& w : opts.warn) {
    if (w != "error" && w.rfind("no-", 0) != 0)
      named = true;
  }
  if (!opts.strict && !named)
    return true;
  auto checks = std::make_unique<KelBoard::VbdChecks>();
  // Without --strict only the checks named are on.
  if (!opts.strict)
    checks->Enable("all", false);
  // Later values win: "-W a" followed by "-Wno-a" leaves a off.
  for (const std::string& w : opts.warn) {
    if (w == "error") {
      // Changes the severity but switches no check on.
      checks->SetError("all", true);
    } else if (w.rfind("no-", 0) == 0) {
      checks->Enable(w.substr(3).c_str(), false);
    } else {
      checks->Enable(w.c_str(), true);
    }
  }
  // Applied after all -W values, so "-E a" turns a on even beside "-Wno-a".
  for (const std::string& e : opts.error) {
    checks->Enable(e.c_str(), true);
    checks->SetError(e.c_str(), true);
  }
  out = std::move(checks);
  return true;
}

const char* CheckOf(const KelSys::MsgRecord& msg) {
  if (std::strcmp(msg.tool, "TLK") != 0)
    return nullptr;
  const int index = KelBoard::VbdChecks::FindCheck(msg.source);
  // Returns the library's own name, not msg.source, so a kept Entry does not point into the
  // message.
  return index >= 0 ? KelBoard::VbdChecks::GetCheckName(index) : nullptr;
}

Entry EntryOf(const KelSys::MsgRecord& msg) {
  Entry e{msg.severity, msg.line, msg.text, CheckOf(msg)};
  // The line end has to go first, because the suffix is compared with the very end: "text [name]"
  // plus LF becomes "text".
  while (!e.text.empty() && (e.text.back() == '\n' || e.text.back() == '\r'))
    e.text.pop_back();
  if (e.check) {
    const std::string suffix = std::string(" [") + e.check + "]";
    if (e.text.size() >= suffix.size() &&
        e.text.compare(e.text.size() - suffix.size(), suffix.size(), suffix) == 0)
      e.text.erase(e.text.size() - suffix.size());
  }
  return e;
}

void WriteEntry(JsonWriter& out, const Entry& e) {
  out.BeginObject();
  out.Key("severity");
  out.String(e.severity == KelSys::MsgSeverity::Error ? "error" : "warning");
  out.Key("line");
  if (e.line)
    out.Int(e.line);
  else
    out.Null();
  out.Key("message");
  out.String(e.text);
  if (e.check) {
    out.Key("check");
    out.String(e.check);
  }
  out.EndObject();
}

// Needs an open object and leaves it open for the caller to close.
void WriteReading(JsonWriter& out,
                  std::string_view file,
                  int errors,
                  int warnings,
                  const std::vector<Entry>& entries) {
  out.Key("file");
  out.String(file);
  out.Key("errors");
  out.Int(errors);
  out.Key("warnings");
  out.Int(warnings);
  out.Key("diagnostics");
  out.BeginArray();
  for (const Entry& e : entries)
    WriteEntry(out, e);
  out.EndArray();
}

bool ReadStandardInput(std::string& text) {
  char buf[1 << 16];
  for (;;) {
    const ssize_t n = ::read(STDIN_FILENO, buf, sizeof buf);
    if (n > 0) {
      text.append(buf, static_cast<std::size_t>(n));
    } else if (n == 0) {
      return true;
    } else if (errno != EINTR) {
      // An interrupted read is simply tried again; other errors end up here, and the text read so
      // far stays in `text`.
      PrintErr(std::string("kelboard: standard input: ") + std::strerror(errno));
      return false;
    }
  }
}

bool StdinNameUsable(const std::string& name) {
  if (name.empty())
    UsageError("--stdin-name: give a name for standard input's messages");
  return !name.empty();
}

int ReadText(const std::string& text, const std::string& name, KelBoard::Vbd* doc) {
  return KelBoard::ParseVbd::ParseText(text.data(), text.size(), name.c_str(), doc);
}

}  // namespace kelboard
