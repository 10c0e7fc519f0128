// What check, show and list share beyond Tool.h: the board checks as the
// options ask for them, messages as JSON diagnostics, and standard input.
#ifndef KELBOARD_CHECKS_H
#define KELBOARD_CHECKS_H

#include "JsonWriter.h"

#include <KelBoard/VbdChecks.h>
#include <KelSys/Msg.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace KelBoard {
class Vbd;
}

namespace kelboard {

// --strict, -W NAME, -Wno-NAME, -Werror, -E NAME in the order given.
struct CheckOptions {
  bool strict = false;
  std::vector<std::string> warn;   // "-W" values: NAME, no-NAME, error
  std::vector<std::string> error;  // "-E" values
};

struct CheckRequest {
  Options opts;
  std::vector<std::string> files;  // "-" is standard input
  std::string format = "gcc";      // gcc, json, sarif, github
  CheckOptions checks;
};

struct ListRequest {
  Options opts;
  bool parse = false;
  std::string pattern;             // shell pattern for board names; "" all
  std::vector<std::string> where;  // KEY=VALUE, all must hold
  CheckOptions checks;
};

// Null when no check is asked for (no --strict, no -W NAME, no -E); false,
// after a usage line, for an unknown check name.
bool MakeChecker(const CheckOptions& opts, std::unique_ptr<KelBoard::VbdChecks>& out);

// The check whose finding `msg` is, or null for any other message.
const char* CheckOf(const KelSys::MsgRecord& msg);

// One message as the JSON outputs carry it.
struct Entry {
  KelSys::MsgSeverity severity;
  unsigned line;
  std::string text;   // without its line end, nor the check's " [name]"
  const char* check;  // null unless a board check found it
};
Entry EntryOf(const KelSys::MsgRecord& msg);
void WriteEntry(JsonWriter& out, const Entry& e);
// "file", "errors", "warnings" and "diagnostics" of one reading, into the
// object that is open: check's files and show's document share them.
void WriteReading(JsonWriter& out,
                  std::string_view file,
                  int errors,
                  int warnings,
                  const std::vector<Entry>& entries);

// Reads all of standard input; false, after a line on standard error, when
// it cannot be read.
bool ReadStandardInput(std::string& text);

// False, after a usage line, for an empty name: messages must name a file.
bool StdinNameUsable(const std::string& name);

// Reads `text` into `doc` as ParseVbd::Parse reads a file of those bytes,
// the messages and the document's nodes naming `name`; returns the error
// count.
int ReadText(const std::string& text, const std::string& name, KelBoard::Vbd* doc);

}  // namespace kelboard

#endif
