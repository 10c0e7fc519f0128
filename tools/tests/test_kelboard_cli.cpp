// Runs the built kelboard on fixtures and on the sample tree, and compares
// its exit status, its JSON (parsed, field by field) and its text output.

#include "ToolRun.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/resource.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace KelToolTest;

// These paths are compared with the tool's output character by character, so the tests pass them
// to the tool in exactly this spelling.
const std::string kSamples = std::string(KEL_SOURCE_DIR) + "/examples";
const std::string kSearch = kSamples + "/search";
const std::string kDemo = kSearch + "/demo_repo";
const std::string kVendor = kSearch + "/vendor_repo";
const std::string kFaulty = kSamples + "/faulty/faulty_board.vbd";

// Where a board of the sample layout keeps its file.
std::string
BoardFile(const std::string& repo, const std::string& name, const std::string& version) {
  // The version stands in the directory name alone; the file name ends in a fixed "_v2_2_0". For
  // "pipit_mini" and "1_00_a" the result ends in
  // "/boards/pipit_mini_v1_00_a/data/pipit_mini_v2_2_0.vbd".
  return repo + "/boards/" + name + "_v" + version + "/data/" + name + "_v2_2_0.vbd";
}

// A small board that the tests expect to read without a message. Its BOARD_NAME stays wren
// whatever directory it is written to, so under another name it sets off board-name-mismatch when
// that check is on.
const char* const kCleanBoard = "ATTRIBUTE BOARD_NAME = wren\n"
                                "BEGIN FPGA\n"
                                "\tATTRIBUTE INSTANCE = fpga_0\n"
                                "END\n";

// ---------------------------------------------------------------- usage

TEST(Usage, WrongUseIsOneLineOnStderrAndStatus2) {
  // Each line of the table must lead to a message that mentions "--help". A file that cannot be
  // read also gives status 2, so for the cases naming f.vbd it is this text, not the status, that
  // proves the usage was refused.
  const std::vector<Strings> cases = {
      {},                       // no subcommand
      {"check"},                // no file
      {"find"},                 // no name
      {"show"},                 // nothing to show
      {"show", "a", "b", "c"},  // too many
      {"list", "--bogus"},      // unknown option
      {"paths", "--repo"},      // option without its value
      {"check", "--format", "xml", "f.vbd"},
      {"show", "--pretty", "--compact", "f.vbd"},
  };
  for (const Strings& args : cases)
    ExpectRefusal(Kelboard(args), 2, "--help", Describe(args));
}

TEST(Usage, AnUnknownCommandOrCheckNamesTheClosestOne) {
  // The words "lst", "shw" and "chek" are close to a command and get one suggestion; "frobnicate"
  // is close to none and gets the list instead. In the second case the command stands behind
  // "--repo x", so the tool must step over the option and its value to find the word to complain
  // about.
  const std::vector<std::pair<Strings, std::string>> cases = {
      {{"lst"}, "unknown command 'lst'; did you mean 'list'?"},
      {{"--repo", "x", "shw", "b"}, "unknown command 'shw'; did you mean 'show'?"},
      {{"frobnicate"}, "unknown command 'frobnicate'; the commands are check, show"},
      {{"help", "chek"}, "unknown command 'chek'; did you mean 'check'?"},
      {{"check", "-W", "such-check", "f.vbd"}, "-W such-check: no such check"},
      {{"check", "-Wno-bogus", "f.vbd"}, "-Wno-bogus: no such check"},
      {{"check", "--json", "--format", "sarif", "f.vbd"}, "ask for two formats"},
      {{"list", "-E", "bogus"}, "-E bogus: no such check"},
      {{"list", "--where", "IOTYPE"}, "--where IOTYPE: give KEY=VALUE"},
  };
  for (const auto& [args, what] : cases)
    ExpectRefusal(Kelboard(args), 2, what, Describe(args));
}

TEST(Usage, HelpCommandAndShortVersion) {
  const Result help = Kelboard({"help", "list"});
  EXPECT_EQ(help.status, 0);
  // The two ways to ask for help are compared with each other, so the help text can change without
  // touching this line.
  EXPECT_EQ(help.out, Kelboard({"list", "--help"}).out);
  // Each subcommand's help lists the global options too.
  EXPECT_NE(help.out.find("--search-path DIR"), std::string::npos) << help.out;
  EXPECT_NE(help.out.find("--where KEY=VALUE"), std::string::npos) << help.out;
  EXPECT_EQ(Kelboard({"-V"}).out, Kelboard({"--version"}).out);
}

TEST(Usage, HelpAndVersion) {
  const Result help = Kelboard({"--help"});
  EXPECT_EQ(help.status, 0);
  for (const char* word : {"check",
                           "show",
                           "list",
                           "find",
                           "paths",
                           "--repo",
                           "--search-path",
                           "--json",
                           "-q",
                           "Examples:"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;

  for (const char* sub : {"check", "show", "list", "find", "paths"}) {
    const Result r = Kelboard({sub, "--help"});
    EXPECT_EQ(r.status, 0) << sub;
    // The space after the subcommand demands that something follows it, which a bare mention at
    // the end of a line would not satisfy.
    EXPECT_NE(r.out.find(std::string("kelboard ") + sub + " "), std::string::npos)
        << sub << " --help has no example:\n"
        << r.out;
  }

  const Result version = Kelboard({"--version"});
  EXPECT_EQ(version.status, 0);
  // The whole output is compared: one line with the version this test was built with, and nothing
  // around it.
  EXPECT_EQ(version.out, std::string("kelboard ") + KELBOARD_VERSION + "\n");
}

// ---------------------------------------------------------------- check

struct Expected {
  // Compared directly with the "line" number of the JSON diagnostics and, as decimal text, with
  // the compiler-style lines.
  unsigned line;
  std::string severity;
  std::string message;
};

// faulty/EXPECTED.txt: "LINE: error|warning: TEXT" per message.
std::vector<Expected> FaultyExpected() {
  std::vector<Expected> out;
  for (const std::string& l : Lines(Slurp(kSamples + "/faulty/EXPECTED.txt"))) {
    if (l.empty())
      continue;
    // Splits at the first two separators, so a later ": " stays in the message. For "10: error:
    // bad name: x", a is 2 and b is 9: the parts are "10", the 9 - 2 - 2 = 5 characters "error",
    // and "bad name: x" from position 11.
    const std::size_t a = l.find(": ");
    const std::size_t b = l.find(": ", a + 2);
    out.push_back({static_cast<unsigned>(std::stoul(l.substr(0, a))),
                   l.substr(a + 2, b - a - 2),
                   l.substr(b + 2)});
  }
  return out;
}

TEST(Check, FaultyFileJsonListsEveryMessageAtItsLine) {
  const std::vector<Expected> expected = FaultyExpected();
  // Without this, an EXPECTED.txt that is missing or nearly empty would leave little or nothing
  // for the loops below to compare.
  ASSERT_GT(expected.size(), 10u);
  const Result run = Kelboard({"check", "--json", kFaulty});
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(run.err, "");
  // Each call of json() parses the output again and returns a new value, so the document is kept
  // in a variable for the references f and diags to stay valid.
  const Json doc = run.json();
  ASSERT_EQ(doc["files"].size(), 1u);
  const Json& f = doc["files"][0];
  EXPECT_EQ(f["file"], kFaulty);
  int errors = 0;
  int warnings = 0;
  const Json& diags = f["diagnostics"];
  // The sizes must agree before the loop indexes both sequences with the same i.
  ASSERT_EQ(diags.size(), expected.size()) << diags.dump(1);
  // Message i is held against line i of EXPECTED.txt, so the order of the diagnostics is tested
  // along with their content.
  for (std::size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(diags[i]["line"], expected[i].line) << i;
    EXPECT_EQ(diags[i]["severity"], expected[i].severity) << i;
    EXPECT_EQ(diags[i]["message"], expected[i].message) << i;
    // The conditional yields one of the two counters itself, not a copy, and the increment applies
    // to it. A severity other than "error" counts as a warning.
    ++(expected[i].severity == "error" ? errors : warnings);
  }
  EXPECT_EQ(f["errors"], errors);
  EXPECT_EQ(f["warnings"], warnings);
}

TEST(Check, TextIsFileLineSeverityTextThenSummaryAndQuietKeepsOnlyErrors) {
  const std::vector<Expected> expected = FaultyExpected();
  Strings all;
  Strings errorsOnly;
  int errors = 0;
  for (const Expected& e : expected) {
    const std::string line =
        kFaulty + ":" + std::to_string(e.line) + ": " + e.severity + ": " + e.message;
    all.push_back(line);
    if (e.severity == "error") {
      errorsOnly.push_back(line);
      ++errors;
    }
  }
  // What is not an error in the expected list is a warning, so the remainder gives the second
  // number of the summary line.
  const int warnings = static_cast<int>(expected.size()) - errors;
  // Only the warnings need a singular form here, because the sample has 18 errors. The summary is
  // the last line of the output, after the messages of the file.
  all.push_back(kFaulty + ": " + std::to_string(errors) + " errors, " + std::to_string(warnings) +
                (warnings == 1 ? " warning" : " warnings"));

  const Result text = Kelboard({"check", kFaulty});
  EXPECT_EQ(text.status, 1);
  EXPECT_EQ(Lines(text.out), all);
  EXPECT_EQ(text.err, "");

  // With -q the warnings and the summary line both go, but the status still tells that the file
  // has errors.
  const Result quiet = Kelboard({"check", "-q", kFaulty});
  EXPECT_EQ(quiet.status, 1);
  EXPECT_EQ(Lines(quiet.out), errorsOnly);
}

TEST(Check, ExitStatusIsTheWorstOfTheFiles) {
  TempDir dir;
  const std::string clean = dir.Write("clean.vbd", kCleanBoard);
  // An unquoted ALERT that goes on after a comma only warns.
  const std::string warned = dir.Write("warned.vbd",
                                       "BEGIN IO_INTERFACE\n"
                                       "\tATTRIBUTE INSTANCE = leds_0\n"
                                       "\tATTRIBUTE ALERT = Close J3 first, LEVEL = CAUTION\n"
                                       "END\n");
  // This path is deliberately not created, which makes it the file that cannot be opened in the
  // cases below.
  const std::string missing = dir.Path() + "/missing.vbd";

  struct Case {
    Strings files;
    int status;
    // Runs parallel to `files`: entry i holds the counts for file i, also for a file that could
    // not be read.
    std::vector<std::pair<int, int>> counts;  // errors, warnings per file
  };
  // Written out instead of counted, so it has to change together with the faulty sample; the show
  // tests below carry the same 18.
  const int faultyErrors = 18;
  // Status 0 allows warnings, 1 means an error in a file that was read, and 2 a file that was not
  // read. The highest wins wherever it occurs: kFaulty, missing, clean gives 1, 2 and 0, so the
  // run ends with 2. An unread file counts as one error, and the files after it still get their
  // entry.
  const std::vector<Case> cases = {
      {{clean}, 0, {{0, 0}}},
      {{warned}, 0, {{0, 1}}},
      {{clean, kFaulty}, 1, {{0, 0}, {faultyErrors, 1}}},
      {{kFaulty, missing, clean}, 2, {{faultyErrors, 1}, {1, 0}, {0, 0}}},
      {{dir.Path()}, 2, {{1, 0}}},  // a directory is no board file
      // Opens as a regular file, but its reading fails: not read, so 2.
      {{"/proc/self/mem", clean}, 2, {{1, 0}, {0, 0}}},
  };
  for (const Case& c : cases) {
    Strings args{"check", "--json"};
    args.insert(args.end(), c.files.begin(), c.files.end());
    const Result run = Kelboard(args);
    EXPECT_EQ(run.status, c.status) << Describe(args);
    const Json doc = run.json();
    // The loop below indexes the files of the document by the position of the argument, so a
    // missing entry has to stop the test first.
    ASSERT_EQ(doc["files"].size(), c.files.size()) << Describe(args);
    for (std::size_t i = 0; i < c.files.size(); ++i) {
      const Json& f = doc["files"][i];
      EXPECT_EQ(f["file"], c.files[i]);
      EXPECT_EQ(f["errors"], c.counts[i].first) << c.files[i];
      EXPECT_EQ(f["warnings"], c.counts[i].second) << c.files[i];
    }
  }

  // A file that cannot be read: one error about the file, at no line.
  const Json doc = Kelboard({"check", "--json", missing}).json();
  const Json& diags = doc["files"][0]["diagnostics"];
  ASSERT_EQ(diags.size(), 1u);
  EXPECT_EQ(diags[0]["severity"], "error");
  // Null, not 0, stands for "no line", so a script cannot mistake it for a position in the file.
  EXPECT_TRUE(diags[0]["line"].is_null());
  EXPECT_NE(diags[0]["message"].get<std::string>().find("cannot open"), std::string::npos);
}

std::vector<std::string> SampleBoardFiles() {
  std::vector<std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(kSearch)) {
    if (e.path().extension() == ".vbd")
      out.push_back(e.path().string());
  }
  // A directory iterator gives its entries in no particular order; sorting makes the argument list
  // the same on every run.
  std::sort(out.begin(), out.end());
  return out;
}

TEST(Check, EverySampleBoardIsClean) {
  const Strings files = SampleBoardFiles();
  // Four boards in demo_repo and two in vendor_repo, the same six that the list tests expect. A
  // new sample board changes this number and those tables.
  ASSERT_EQ(files.size(), 6u);
  Strings args{"check", "--json"};
  args.insert(args.end(), files.begin(), files.end());
  const Result run = Kelboard(args);
  EXPECT_EQ(run.status, 0);
  const Json doc = run.json();
  ASSERT_EQ(doc["files"].size(), files.size());
  for (const Json& f : doc["files"]) {
    // A clean board must have no diagnostics at all, so warnings are counted as strictly as errors
    // here.
    EXPECT_EQ(f["errors"], 0) << f["file"];
    EXPECT_EQ(f["warnings"], 0) << f["file"];
    EXPECT_TRUE(f["diagnostics"].empty()) << f["file"];
  }
}

// What reads clean but is wrong: one finding for each mistake, at its line.
const char* const kReadsCleanButWrong = "BEGIN IO_INTERFACE\n"
                                        "  ATTRIBUTE INSTANCE = leds\n"
                                        "  ATTRIBUTE INSTANCE_NOTE = first\n"
                                        "  ATTRIBUTE IOTYPE = VRD_GPIO_V1\n"
                                        "  ATTRIBUTE SPEED = HIGH\n"
                                        "  PORT led = LED, DIR = Q, CLOCK_FREQ_HZ = (24MHz)\n"
                                        "END\n"
                                        "BEGIN IO_ADAPTER\n"
                                        "  ATTRIBUTE EXCLUDE_IO_IF = no_such_block\n"
                                        "END\n";

// "LINE NAME" for each finding of a check --json file entry.
Strings Findings(const Json& file) {
  Strings out;
  for (const Json& d : file["diagnostics"]) {
    // Messages of the reader itself carry no "check" key and are passed over, which leaves the
    // findings of the board checks. An entry looks like "8 missing-instance warning", with the
    // severity as its last word.
    if (d.contains("check"))
      out.push_back(std::to_string(d["line"].get<int>()) + " " + d["check"].get<std::string>() +
                    " " + d["severity"].get<std::string>());
  }
  return out;
}

TEST(Check, BoardChecksAsTheOptionsAskForThem) {
  TempDir dir;
  const std::string file = dir.Write("wrong.vbd", kReadsCleanButWrong);
  // In the order of the file's lines. The table below refers to these by index, so inserting a
  // finding here shifts the meaning of all[0] to all[5].
  const Strings all = {"3 instance-renamed warning",
                       "5 duplicate-speed warning",
                       "6 unknown-direction warning",
                       "6 number-with-unit warning",
                       "8 missing-instance warning",
                       "9 dangling-exclude warning"};
  struct Case {
    Strings options;
    int status;
    Strings findings;
  };
  // -W turns a check on as a warning and -E turns it on as an error, while -Werror raises what the
  // checks that run have found. One finding at error level is enough for status 1; warnings alone
  // leave it at 0. Taking number-with-unit and duplicate-speed out of --strict drops all[3] and
  // all[1], and leaves the other four in order.
  const std::vector<Case> cases = {
      {{}, 0, {}},  // no check asked for: as the reader alone
      {{"--strict"}, 0, all},
      {{"-W", "missing-instance"}, 0, {"8 missing-instance warning"}},
      {{"-Wmissing-instance", "-Wdangling-exclude"},
       0,
       {"8 missing-instance warning", "9 dangling-exclude warning"}},
      {{"--strict", "-Wno-number-with-unit", "-Wno-duplicate-speed"},
       0,
       {all[0], all[2], all[4], all[5]}},
      {{"--strict", "-Werror"},
       1,
       {"3 instance-renamed error",
        "5 duplicate-speed error",
        "6 unknown-direction error",
        "6 number-with-unit error",
        "8 missing-instance error",
        "9 dangling-exclude error"}},
      {{"-E", "unknown-direction"}, 1, {"6 unknown-direction error"}},
      {{"--strict", "-E", "unknown-direction"},
       1,
       {all[0], all[1], "6 unknown-direction error", all[3], all[4], all[5]}},
      {{"-Werror"}, 0, {}},  // no check runs, so nothing becomes an error
  };
  for (const Case& c : cases) {
    Strings args{"check", "--json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(file);
    const Result run = Kelboard(args);
    const std::string ctx = Describe(args);
    EXPECT_EQ(run.status, c.status) << ctx << "\n" << run.err;
    const Json f = run.json()["files"][0];
    EXPECT_EQ(Findings(f), c.findings) << ctx;
    std::size_t errors = 0;
    // The severity is the last word of a finding, after a space, and check names hold no spaces,
    // so " error" cannot match inside a name.
    for (const std::string& finding : c.findings)
      errors += finding.find(" error") != std::string::npos ? 1 : 0;
    EXPECT_EQ(f["errors"], errors) << ctx;
    // The reader has nothing to say about this board, so the counts of the file entry are exactly
    // those of the findings. With --strict and -E unknown-direction that is 1 error and 6 - 1 = 5
    // warnings.
    EXPECT_EQ(f["warnings"], c.findings.size() - errors) << ctx;
  }

  // In text, a finding is a compiler line that ends with its check's name;
  // the message text in JSON is without it.
  const Result text = Kelboard({"check", "-W", "missing-instance", file});
  EXPECT_EQ(text.status, 0);
  const Strings lines = Lines(text.out);
  // One finding and the summary line; the size is asserted because both lines are indexed next.
  ASSERT_EQ(lines.size(), 2u) << text.out;
  EXPECT_EQ(lines[0].rfind(file + ":8: warning: block has no INSTANCE", 0), 0u) << lines[0];
  // " [missing-instance]" is 19 characters: a space, two brackets and the 16 letters and hyphen of
  // the name.
  EXPECT_EQ(lines[0].substr(lines[0].size() - 19), " [missing-instance]") << lines[0];
  EXPECT_EQ(lines[1], file + ": 0 errors, 1 warning");
  const Json json = Kelboard({"check", "--json", "-W", "missing-instance", file}).json();
  // Rebuilds the text line from the JSON message. After the file name the line has ":8: warning:
  // ", which is 13 characters, and the message begins right behind it.
  EXPECT_EQ(json["files"][0]["diagnostics"][0]["message"].get<std::string>() +
                " [missing-instance]",
            lines[0].substr(file.size() + 13));
}

TEST(Check, StandardInputIsReadAsANamedFile) {
  TempDir dir;
  // The same bytes as the faulty sample under another name. This path is opened as the tool's
  // standard input and is not among its arguments, so it cannot show up in the output by way of
  // them.
  const std::string input = dir.Write("in.vbd", Slurp(kFaulty));
  const Result file = Kelboard({"check", kFaulty});
  const Result piped = Kelboard({"check", "-"}, {}, -1, input);
  EXPECT_EQ(piped.status, 1);
  // The same lines, with the file's name replaced.
  std::string want = file.out;
  // Replaces one occurrence in each pass. The loop ends because "<stdin>" does not contain the
  // path that is being searched for.
  for (std::size_t at; (at = want.find(kFaulty)) != std::string::npos;)
    want.replace(at, kFaulty.size(), "<stdin>");
  EXPECT_EQ(piped.out, want);

  const Result named =
      Kelboard({"check", "--json", "--stdin-name", "boards/staged.vbd", "-"}, {}, -1, input);
  const Json f = named.json()["files"][0];
  EXPECT_EQ(f["file"], "boards/staged.vbd");
  // Giving the text another name must not change what is found in it, so the error count is that
  // of the file itself.
  EXPECT_EQ(f["errors"], Kelboard({"check", "--json", kFaulty}).json()["files"][0]["errors"]);

  // The checks that read the file again read the text.
  const std::string wrong = dir.Write("wrong.vbd", kReadsCleanButWrong);
  const Json strict = Kelboard({"check", "--json", "--strict", "-"}, {}, -1, wrong).json();
  EXPECT_EQ(Findings(strict["files"][0]),
            Findings(Kelboard({"check", "--json", "--strict", wrong}).json()["files"][0]));

  // 'show' accepts "-" as well; apart from the file's label, the blocks must be the same as for
  // the file on disk.
  const Json shown = Kelboard({"show", "--json", "-"}, {}, -1, input).json();
  EXPECT_EQ(shown["file"], "<stdin>");
  EXPECT_EQ(shown["blocks"], Kelboard({"show", "--json", kFaulty}).json()["blocks"]);

  // The name is only a label: nothing is written under it.
  const Json outside =
      Kelboard({"check", "--json", "--stdin-name", "../x.vbd", "-"}, {}, -1, input).json();
  EXPECT_EQ(outside["files"][0]["file"], "../x.vbd");
  // An empty label is refused as wrong use, with status 2, before any result reaches standard
  // output.
  ExpectRefusal(Kelboard({"check", "--stdin-name", "", "-"}, {}, -1, input),
                2,
                "--stdin-name: give a name",
                "an empty name");
}

TEST(Check, GithubWorkflowCommands) {
  TempDir dir;
  // The comma and the colon in the name are there on purpose: both are separators in a workflow
  // command.
  const std::string file = dir.Write("a,b:c.vbd", kReadsCleanButWrong);
  const Result run = Kelboard(
      {"check", "--format", "github", "-W", "missing-instance", "-E", "dangling-exclude", file});
  EXPECT_EQ(run.status, 1);
  // Within a property the comma is written %2C and the colon %3A. The directory is inserted
  // unescaped, so this expects a temporary path that needs no escaping.
  const std::string shown = dir.Path() + "/a%2Cb%3Ac.vbd";
  // Two checks are on, one as a warning by -W and one as an error by -E, and the command name at
  // the start of each line follows that severity. There is no summary line in this format.
  const Strings lines = Lines(run.out);
  ASSERT_EQ(lines.size(), 2u) << run.out;
  EXPECT_EQ(
      lines[0].rfind("::warning file=" + shown + ",line=8,title=missing-instance::block has no", 0),
      0u)
      << lines[0];
  EXPECT_EQ(
      lines[1].rfind("::error file=" + shown + ",line=9,title=dangling-exclude::EXCLUDE_IO_IF", 0),
      0u)
      << lines[1];

  // Messages of the reader belong to no check, so their lines have no title property.
  const Result reader = Kelboard({"check", "--format", "github", kFaulty});
  const Strings got = Lines(reader.out);
  const std::vector<Expected> want = FaultyExpected();
  ASSERT_EQ(got.size(), want.size()) << reader.out;
  for (std::size_t i = 0; i < want.size(); ++i) {
    std::string text = want[i].message;
    // Escapes '%' in two steps through a placeholder byte. Replacing it directly by "%25" would
    // find the new '%' again on the next pass and never end. The messages must not contain the
    // byte \x01 themselves.
    for (std::size_t at; (at = text.find('%')) != std::string::npos;)
      text.replace(at, 1, "\x01");
    std::string line = "::" + want[i].severity + " file=" + kFaulty +
                       ",line=" + std::to_string(want[i].line) + "::" + text;
    for (std::size_t at; (at = line.find('\x01')) != std::string::npos;)
      line.replace(at, 1, "%25");
    EXPECT_EQ(got[i], line);
  }
}

// What SARIF 2.1.0 requires, and code-scanning services read: the log's
// version and $schema; each run's tool.driver with a name and rules, each
// rule with a unique id and a short description; each result with a ruleId
// that is the id of rules[ruleIndex], a level of the four the standard
// names, a message text, and a physical location whose artifact URI is a
// URI reference and whose region.startLine is 1 or more.
TEST(Check, SarifHoldsWhatTheStandardRequires) {
  TempDir dir;
  // The space in the name has to become %20 in the URI, which is checked further down.
  const std::string wrong = dir.Write("my board.vbd", kReadsCleanButWrong);
  const std::string missing = dir.Path() + "/missing.vbd";
  // The tool inherits the working directory of this process, so a path relative to it names the
  // same file for both. The next line stops the test if the result is absolute after all, since
  // the relative case would then not be tested.
  const std::string relative = fs::relative(kFaulty).string();
  ASSERT_NE(relative[0], '/');
  const Result run = Kelboard({"check",
                               "--format",
                               "sarif",
                               "--strict",
                               "-E",
                               "dangling-exclude",
                               wrong,
                               relative,
                               kFaulty,
                               missing});
  // The missing file decides the status, although the faulty one has errors of its own; the log
  // must still be one complete document.
  EXPECT_EQ(run.status, 2);
  const Json log = run.json();
  EXPECT_EQ(log["version"], "2.1.0");
  ASSERT_TRUE(log["$schema"].is_string());
  EXPECT_NE(log["$schema"].get<std::string>().find("sarif-schema-2.1.0"), std::string::npos);
  ASSERT_EQ(log["runs"].size(), 1u);
  const Json& run0 = log["runs"][0];
  const Json& driver = run0["tool"]["driver"];
  EXPECT_EQ(driver["name"], "kelboard");
  std::map<std::string, std::size_t> ruleIndex;
  for (std::size_t i = 0; i < driver["rules"].size(); ++i) {
    const Json& rule = driver["rules"][i];
    ASSERT_TRUE(rule["id"].is_string()) << rule.dump();
    // emplace() reports false for an id that is already in the map, which is how a duplicate
    // shows. The map also gives the position of a rule by its id for the checks after the loop.
    EXPECT_TRUE(ruleIndex.emplace(rule["id"].get<std::string>(), i).second)
        << "twice: " << rule["id"];
    ASSERT_TRUE(rule["shortDescription"]["text"].is_string()) << rule.dump();
    EXPECT_FALSE(rule["shortDescription"]["text"].get<std::string>().empty()) << rule.dump();
  }
  for (const char* id : {"duplicate-instance", "missing-instance", "keyword-typo", "reader-error"})
    EXPECT_EQ(ruleIndex.count(id), 1u) << id;
  // The rule shows the level in force for this run: -E raised dangling-exclude, so its default
  // level has to read "error".
  EXPECT_EQ(driver["rules"][ruleIndex["dangling-exclude"]]["defaultConfiguration"]["level"],
            "error");

  // One result for each message that the compiler-style output gives.
  Strings want;
  for (const std::string& line :
       Lines(Kelboard(
                 {"check", "--strict", "-E", "dangling-exclude", wrong, relative, kFaulty, missing})
                 .out)) {
    // Keeps the message lines and drops the summaries: a line such as "FILE: 18 errors, 1 warning"
    // contains neither ": error: " nor ": warning: ".
    if (line.find(": error: ") != std::string::npos ||
        line.find(": warning: ") != std::string::npos)
      want.push_back(line);
  }
  const Json& results = run0["results"];
  // Result i is compared with text line i, so both runs must use the same options and the same
  // order of files.
  ASSERT_EQ(results.size(), want.size());
  // A file given by an absolute path becomes a file URI, with the space percent-encoded.
  const std::string wrongUri = "file://" + dir.Path() + "/my%20board.vbd";
  for (std::size_t i = 0; i < results.size(); ++i) {
    const Json& r = results[i];
    const std::string ctx = want[i];
    // The type is checked before the value is converted, and the value is held against the number
    // of rules before it is used as an index.
    ASSERT_TRUE(r["ruleIndex"].is_number_unsigned()) << ctx;
    ASSERT_LT(r["ruleIndex"].get<std::size_t>(), driver["rules"].size()) << ctx;
    EXPECT_EQ(r["ruleId"], driver["rules"][r["ruleIndex"].get<std::size_t>()]["id"]) << ctx;
    const std::string level = r["level"];
    EXPECT_TRUE(level == "error" || level == "warning" || level == "note" || level == "none")
        << ctx;
    // In the text line the severity stands between ": " and ": ", so the level of the result must
    // be the one printed there.
    EXPECT_NE(ctx.find(": " + level + ": "), std::string::npos) << ctx;
    ASSERT_TRUE(r["message"]["text"].is_string()) << ctx;
    // Containment, not equality: the text line has the file and the severity in front of the
    // message and may have the check's name behind it.
    EXPECT_NE(ctx.find(r["message"]["text"].get<std::string>()), std::string::npos) << ctx;
    ASSERT_EQ(r["locations"].size(), 1u) << ctx;
    const Json& where = r["locations"][0]["physicalLocation"];
    const std::string uri = where["artifactLocation"]["uri"];
    EXPECT_EQ(uri.find(' '), std::string::npos) << uri;
    // The text line begins with the file as it was given, which tells whose result this is.
    // Results for kFaulty match neither branch and get just the checks that hold for every URI.
    if (ctx.rfind(wrong, 0) == 0) {
      EXPECT_EQ(uri, wrongUri);
    } else if (ctx.rfind(relative + ":", 0) == 0) {
      EXPECT_EQ(uri, relative);  // a relative reference stays one
    }
    // A result about the file as a whole has no region. When there is one, its line must be the
    // number that the text line gives after the file name.
    if (where.contains("region")) {
      ASSERT_TRUE(where["region"]["startLine"].is_number_unsigned()) << ctx;
      EXPECT_GE(where["region"]["startLine"].get<int>(), 1) << ctx;
      EXPECT_NE(ctx.find(":" + std::to_string(where["region"]["startLine"].get<int>()) + ": "),
                std::string::npos)
          << ctx;
    } else {
      EXPECT_EQ(uri, "file://" + missing) << ctx;  // only the file that cannot be opened
    }
  }
}

// ---------------------------------------------------------------- show

// One of every value kind, with known lines.
// clang-format off
const char* const kShowBoard =
    "# Wren test board\n"                                                           // 1
    "ATTRIBUTE BOARD_NAME = wren\n"                                                 // 2
    "ATTRIBUTE DESC = 'Wren, a board for tests'\n"                                  // 3
    "\n"                                                                            // 4
    "BEGIN IO_INTERFACE\n"                                                          // 5
    "\tATTRIBUTE INSTANCE = uart_0\n"                                               // 6
    "\tATTRIBUTE IOTYPE = VRD_UART_V1\n"                                            // 7
    "\tATTRIBUTE EXCLUDE_IO_IF = leds_0 flash_0\n"                                  // 8
    "\tPARAMETER C_BASEADDR = 0x40600000, RANGE = (0:31, 64:127)\n"                 // 9
    "\tPORT tx = TXD, DIR = O, UCF_NET_STRING = (A1, B2), CLOCK_FREQ_HZ = (100:200, 50)\n"  // 10
    "END\n"                                                                         // 11
    "\n"                                                                            // 12
    "BEGIN FPGA\n"                                                                  // 13
    "\tATTRIBUTE INSTANCE = fpga_0\n"                                               // 14
    "\tATTRIBUTE CONNECTOR = J1, PINS = (40)\n"                                     // 15
    "END\n";                                                                        // 16
// clang-format on

Json Node(const std::string& name, Json line, Json value, Json subs = Json::array()) {
  // Each inner pair starts with a string, so the library builds an object from the list, not an
  // array of arrays. The line is a Json value so that a caller can pass nullptr for an entry
  // without a line.
  return {{"name", name}, {"line", line}, {"value", value}, {"subs", subs}};
}

TEST(Show, JsonHoldsEveryNodeWithLineAndTypedValue) {
  TempDir dir;
  const std::string file = dir.Write("wren.vbd", kShowBoard);
  const Result run = Kelboard({"show", "--json", file});
  EXPECT_EQ(run.status, 0) << run.err;
  EXPECT_EQ(run.err, "");
  const Json doc = run.json();

  EXPECT_EQ(doc["file"], file);
  EXPECT_EQ(doc["errors"], 0);
  EXPECT_EQ(
      doc["system_attributes"],
      Json::array({Node("BOARD_NAME", 2, "wren"), Node("DESC", 3, "Wren, a board for tests")}));

  // The blocks are indexed below, so their number is asserted first.
  ASSERT_EQ(doc["blocks"].size(), 2u);
  const Json& uart = doc["blocks"][0];
  EXPECT_EQ(uart["name"], "uart_0");
  EXPECT_EQ(uart["line"], 5);
  EXPECT_EQ(uart["attributes"],
            Json::array({Node("BLOCKTYPE", 5, "IO_INTERFACE"),
                         Node("INSTANCE", 6, "uart_0"),
                         Node("IOTYPE", 7, "VRD_UART_V1"),
                         Node("EXCLUDE_IO_IF", 8, Json::array({"leds_0", "flash_0"})),
                         Node("SPEED", nullptr, "LOW")}));
  // RANGE becomes one pair for each range, with the bounds as strings: "0:31, 64:127" gives
  // ["0","31"] and ["64","127"]. The "text" field keeps the spelling from the file next to the
  // split value.
  EXPECT_EQ(uart["parameters"], Json::parse(R"([
    {"name": "C_BASEADDR", "line": 9, "value": "0x40600000", "subs": [
      {"name": "RANGE", "line": 9, "value": [["0", "31"], ["64", "127"]],
       "text": "0:31, 64:127", "subs": []}]}])"));
  // CLOCK_FREQ_HZ holds numbers, unlike RANGE above, and a single frequency is a list of one:
  // "100:200, 50" gives [100, 200] and [50]. UCF_NET_STRING is a plain list of strings and has no
  // "text" field.
  EXPECT_EQ(uart["ports"], Json::parse(R"([
    {"name": "tx", "line": 10, "value": "TXD", "subs": [
      {"name": "DIR", "line": 10, "value": "O", "subs": []},
      {"name": "UCF_NET_STRING", "line": 10, "value": ["A1", "B2"], "subs": []},
      {"name": "CLOCK_FREQ_HZ", "line": 10, "value": [[100, 200], [50]],
       "text": "100:200, 50", "subs": []}]}])"));

  const Json& fpga = doc["blocks"][1];
  EXPECT_EQ(fpga["name"], "fpga_0");
  EXPECT_EQ(fpga["line"], 13);
  // PINS = (40) has one element in its parentheses, and the value is the plain string "40" instead
  // of a list of one.
  EXPECT_EQ(fpga["attributes"],
            Json::array({Node("BLOCKTYPE", 13, "FPGA"),
                         Node("INSTANCE", 14, "fpga_0"),
                         Node("CONNECTOR", 15, "J1", Json::array({Node("PINS", 15, "40")}))}));
  // Empty lists are written as empty arrays, so a script can loop over them without testing for
  // the key.
  EXPECT_EQ(fpga["parameters"], Json::array());
  EXPECT_EQ(fpga["ports"], Json::array());
}

TEST(Show, TextIsAnIndentedTreeWithListsInBrackets) {
  TempDir dir;
  const std::string file = dir.Write("wren.vbd", kShowBoard);
  const Result run = Kelboard({"show", file});
  EXPECT_EQ(run.status, 0);
  // The block type stands in the heading of the block, so BLOCKTYPE is not repeated among the
  // attributes. The second block has neither parameters nor ports, and the headings for them are
  // left out.
  const Strings expected = {
      file + " (0 errors)",
      "system attributes",
      "  BOARD_NAME = wren",
      "  DESC = Wren, a board for tests",
      "block uart_0: IO_INTERFACE, line 5",
      "  attributes",
      "    INSTANCE = uart_0",
      "    IOTYPE = VRD_UART_V1",
      "    EXCLUDE_IO_IF = [leds_0, flash_0]",
      "    SPEED = LOW",
      "  parameters",
      "    C_BASEADDR = 0x40600000",
      "      RANGE = [[0, 31], [64, 127]]",
      "  ports",
      "    tx = TXD",
      "      DIR = O",
      "      UCF_NET_STRING = [A1, B2]",
      "      CLOCK_FREQ_HZ = [[100, 200], [50]]",
      "block fpga_0: FPGA, line 13",
      "  attributes",
      "    INSTANCE = fpga_0",
      "    CONNECTOR = J1",
      "      PINS = 40",
  };
  EXPECT_EQ(Lines(run.out), expected);
}

// Every node has the four fields, and a line unless it is the SPEED entry.
void ExpectWellFormed(const Json& node, const std::string& where) {
  // The assertion returns from this call when a key is missing, so the lines below can read
  // "name", "line" and "subs".
  for (const char* key : {"name", "line", "value", "subs"})
    ASSERT_TRUE(node.contains(key)) << where << " lacks " << key << ": " << node.dump();
  if (node["name"] == "SPEED")
    EXPECT_TRUE(node["line"].is_null()) << where;
  else
    EXPECT_GT(node["line"].get<int>(), 0) << where << ": " << node.dump();
  // Goes down into the sub-entries and extends the path with each name, so that a failure message
  // tells where in the tree it happened.
  for (const Json& sub : node["subs"])
    ExpectWellFormed(sub, where + "/" + node["name"].get<std::string>());
}

TEST(Show, EverySampleBoardAndTheFaultyOne) {
  for (const std::string& file : SampleBoardFiles()) {
    const Result run = Kelboard({"show", "--json", file});
    EXPECT_EQ(run.status, 0) << file;
    const Json doc = run.json();
    EXPECT_EQ(doc["file"], file);
    EXPECT_EQ(doc["errors"], 0) << file;
    // The board's directory is named after BOARD_NAME.
    const std::string dirName = fs::path(file).parent_path().parent_path().filename().string();
    ASSERT_FALSE(doc["system_attributes"].empty()) << file;
    EXPECT_EQ(doc["system_attributes"][0]["name"], "BOARD_NAME") << file;
    // For a file in boards/pipit_mini_v1_00_a/data the directory name is "pipit_mini_v1_00_a".
    // Adding "_v" to the value makes the whole name count: a BOARD_NAME of "pipit" would look for
    // "pipit_v" and fail.
    EXPECT_EQ(dirName.rfind(doc["system_attributes"][0]["value"].get<std::string>() + "_v", 0), 0u)
        << file;
    ASSERT_FALSE(doc["blocks"].empty()) << file;
    for (const Json& block : doc["blocks"]) {
      const std::string where = file + ":" + block["name"].get<std::string>();
      EXPECT_GT(block["line"].get<int>(), 0) << where;
      // Scripts may rely on the block type being the first attribute, so its position is tested
      // too.
      EXPECT_EQ(block["attributes"][0]["name"], "BLOCKTYPE") << where;
      for (const char* list : {"attributes", "parameters", "ports"}) {
        for (const Json& node : block[list])
          ExpectWellFormed(node, where);
      }
      for (const Json& port : block["ports"])
        EXPECT_TRUE(port["value"].is_string()) << where;
    }
  }

  // With errors the document still shows what was read, and the status says so.
  const Result run = Kelboard({"show", "--json", "-q", kFaulty});
  // The same status that 'check' gives for an error in a file that was read; the document on
  // standard output is complete all the same.
  EXPECT_EQ(run.status, 1);
  const Json doc = run.json();
  EXPECT_EQ(doc["errors"], 18);
  Strings names;
  for (const Json& block : doc["blocks"])
    names.push_back(block["name"]);
  // Five blocks survive the 18 errors, in the order of the file, so an error does not stop the
  // reading of what follows.
  EXPECT_EQ(names,
            (Strings{"level_shifter_0", "uart_0", "flash_0", "push_buttons", "exp_adapter"}));
  // Its diagnostics go to stderr, never into the document.
  EXPECT_NE(run.err.find(kFaulty + ":10: error: "), std::string::npos) << run.err;
}

TEST(Show, ByNameThroughTheRepositories) {
  struct Case {
    Strings args;
    std::string file;
  };
  // pipit_mini is in both sample repositories. The search path alone gives the copy in demo_repo,
  // and --repo puts vendor_repo ahead of it. The kestrel cases show that leaving out the version
  // picks 1_10_a over 1_00_a.
  const std::vector<Case> cases = {
      {{"kestrel_s100", "1_00_a"}, BoardFile(kDemo, "kestrel_s100", "1_00_a")},
      {{"kestrel_s100"}, BoardFile(kDemo, "kestrel_s100", "1_10_a")},  // highest version
      {{"pipit_mini"}, BoardFile(kDemo, "pipit_mini", "1_00_a")},
      {{"--repo", kVendor, "pipit_mini"}, BoardFile(kVendor, "pipit_mini", "1_00_a")},
  };
  for (const Case& c : cases) {
    Strings args{"show", "--json", "--search-path", kSearch};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = Kelboard(args);
    EXPECT_EQ(run.status, 0) << Describe(args) << "\n" << run.err;
    const Json doc = run.json();
    EXPECT_EQ(doc["file"], c.file) << Describe(args);
    EXPECT_FALSE(doc["blocks"].empty());
  }

  // A board that is not found is status 1, unlike wrong use or an unreadable file, which are
  // status 2.
  ExpectRefusal(Kelboard({"show", "--search-path", kSearch, "no_such_board"}),
                1,
                "no board no_such_board",
                "unknown name");
  ExpectRefusal(Kelboard({"show", "--search-path", kSearch, "kestrel_s100", "9_99_z"}),
                1,
                "no board kestrel_s100 9_99_z",
                "unknown version");
  const Result missing = Kelboard({"show", "--json", "no/such/file.vbd"});
  // This argument is taken as a file, not as a board's name, so its absence is a read failure and
  // not a failed lookup. Nothing may reach standard output, not even with --json.
  EXPECT_EQ(missing.status, 2);
  EXPECT_EQ(missing.out, "");
  EXPECT_NE(missing.err.find("no/such/file.vbd"), std::string::npos) << missing.err;
}

TEST(Show, TextThatIsNotUtf8StillMakesValidJson) {
  TempDir dir;
  // The byte E9 is an accented e in Latin-1, but in UTF-8 it opens a three-byte sequence that the
  // line end cuts off.
  const std::string file = dir.Write("latin1.vbd",
                                     "ATTRIBUTE BOARD_NAME = caf\xe9\n"
                                     "BEGIN FPGA\n\tATTRIBUTE INSTANCE = fpga_0\nEND\n");
  const Result run = Kelboard({"show", "--json", file});
  EXPECT_EQ(run.status, 0) << run.err;
  // EF BF BD is U+FFFD, the replacement character, in UTF-8. The parser would reject the raw byte,
  // so reaching this comparison already shows that the output is valid.
  EXPECT_EQ(run.json()["system_attributes"][0]["value"], "caf\xef\xbf\xbd");
}

// One U+FFFD for each maximal subpart of a broken sequence, as Python's
// decoder gives, so that its scripts compare equal to what the tool wrote.
TEST(Show, EachBrokenUtf8SequenceIsOneReplacement) {
  const std::string r = "\xef\xbf\xbd";
  // A hexadecimal escape takes every hex digit that follows, so "a\xe9" and "b" are separate
  // literals; joined, the b would become part of the escape. E2 82 is a correct beginning that was
  // cut short and counts as one. In E0 80 80 the second byte cannot follow the first, so each of
  // the three bytes is replaced by itself.
  const struct {
    std::string bytes, json;
  } cases[] = {
      {"a\xe9"
       "b",
       "a" + r + "b"},              // a Latin-1 byte
      {"\xe2\x82", r},              // three bytes cut short
      {"\xe2\x82x", r + "x"},       // cut short, then text
      {"\xf0\x9f\x98", r},          // four bytes cut short
      {"\xe0\x80\x80", r + r + r},  // overlong
      {"\xed\xa0\x80", r + r + r},  // a surrogate
      {"\xc0\xaf", r + r},          // never a lead byte
      {"\xff\xfe", r + r},
      {"\xf0\x9f\x98\x80 \xc3\xa9", "\xf0\x9f\x98\x80 \xc3\xa9"},  // kept
  };
  TempDir dir;
  for (const auto& c : cases) {
    // The bytes stand inside quotes, so the space in the last case belongs to the value and is not
    // read as a separator.
    const std::string file = dir.Write("b.vbd", "ATTRIBUTE DESC = '" + c.bytes + "'\n");
    const Result run = Kelboard({"show", "--json", file});
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.json()["system_attributes"][0]["value"], c.json) << c.bytes;
  }
}

// ---------------------------------------------------------------- list

struct Row {
  // The file is not part of the row, because ExpectRows() derives it from these three fields.
  std::string name, version, repository;
  std::string shadowedBy;  // "" for null
};

void ExpectRows(const Json& list, const std::vector<Row>& rows, const std::string& ctx) {
  // Stops the comparison when the number of rows differs, before the loop indexes the list; the
  // dump shows what came instead.
  ASSERT_EQ(list.size(), rows.size()) << ctx << "\n" << list.dump(1);
  // Row i must be entry i, so a list with the right boards in another order fails.
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const Json& e = list[i];
    const Row& r = rows[i];
    EXPECT_EQ(e["name"], r.name) << ctx << " #" << i;
    EXPECT_EQ(e["version"], r.version) << ctx << " #" << i;
    EXPECT_EQ(e["repository"], r.repository) << ctx << " #" << i;
    EXPECT_EQ(e["file"], BoardFile(r.repository, r.name, r.version)) << ctx << " #" << i;
    if (r.shadowedBy.empty())
      EXPECT_TRUE(e["shadowed_by"].is_null()) << ctx << " #" << i << ": " << e.dump();
    else
      EXPECT_EQ(e["shadowed_by"], r.shadowedBy) << ctx << " #" << i;
  }
}

TEST(List, EveryBoardInLookupOrderWithTheShadowedOnesMarked) {
  const Result run = Kelboard({"list", "--json", "--search-path", kSearch});
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.err, "");
  // Repositories come in lookup order, and within one the boards go by name and then by rising
  // version. An entry is shadowed by an earlier one of the same name and version: the second
  // pipit_mini is, while kestrel_s100 1_00_a is not, although a higher version exists.
  ExpectRows(run.json()["boards"],
             {{"kestrel_s100", "1_00_a", kDemo, ""},
              {"kestrel_s100", "1_10_a", kDemo, ""},
              {"marlin_ddr_dev", "2_00_b", kDemo, ""},
              {"pipit_mini", "1_00_a", kDemo, ""},
              {"heron_eth_kit", "1_00_a", kVendor, ""},
              {"pipit_mini", "1_00_a", kVendor, kDemo}},
             "search path only");
  // Error counts need the files to be read, which happens with --parse.
  EXPECT_FALSE(run.json()["boards"][0].contains("errors"));

  // A directly added repository comes first, so its copy wins, and it shadows
  // itself where the search path lists it again.
  const Result first = Kelboard({"list", "--json", "--search-path", kSearch, "--repo", kVendor});
  ExpectRows(first.json()["boards"],
             {{"heron_eth_kit", "1_00_a", kVendor, ""},
              {"pipit_mini", "1_00_a", kVendor, ""},
              {"kestrel_s100", "1_00_a", kDemo, ""},
              {"kestrel_s100", "1_10_a", kDemo, ""},
              {"marlin_ddr_dev", "2_00_b", kDemo, ""},
              {"pipit_mini", "1_00_a", kDemo, kVendor},
              {"heron_eth_kit", "1_00_a", kVendor, kVendor},
              {"pipit_mini", "1_00_a", kVendor, kVendor}},
             "--repo first");
}

TEST(List, TextIsAnAlignedTable) {
  const Result run = Kelboard({"list", "--search-path", kSearch});
  EXPECT_EQ(run.status, 0);
  const Strings lines = Lines(run.out);
  // A header and the six sample boards.
  ASSERT_EQ(lines.size(), 7u) << run.out;
  EXPECT_EQ(lines[0].rfind("NAME ", 0), 0u) << lines[0];
  const std::size_t repoColumn = lines[0].find("REPOSITORY");
  const std::size_t fileColumn = lines[0].find("FILE");
  ASSERT_NE(repoColumn, std::string::npos);
  for (std::size_t i = 1; i < lines.size(); ++i) {
    // Names and versions hold no '/', so the first one in a row starts the repository path. It
    // must lie exactly under the heading.
    EXPECT_EQ(lines[i].find('/'), repoColumn) << lines[i];
    // The second search has to start behind the repository path to find the file's own first '/'.
    // vendor_repo is two characters longer than demo_repo, so in its rows the search begins on the
    // last letter of the path, which is still past its last slash.
    EXPECT_EQ(lines[i].find('/', repoColumn + kDemo.size() + 1), fileColumn) << lines[i];
  }
  // The last row is the copy of pipit_mini in vendor_repo. Row 4 is the winning copy in demo_repo
  // and must have no such note.
  const std::string note = "  (shadowed by " + kDemo + ")";
  ASSERT_GT(lines[6].size(), note.size());
  EXPECT_EQ(lines[6].substr(lines[6].size() - note.size()), note) << lines[6];
  EXPECT_EQ(lines[4].find("shadowed"), std::string::npos);
}

TEST(List, FindsBoardsWithoutReadingThemUnlessAskedTo) {
  TempDir dir;
  dir.Board("site/repo", "good", "1_00_a", kCleanBoard);
  dir.Board("site/repo", "broken", "1_00_a", "PARAMETER C_X = 1\nBEGIN NOPE\n");
  dir.MakeDir("site/repo/boards/fileless_v1_00_a/data");  // no board file: no board
  const std::string repo = dir.Path() + "/site/repo";

  const Result plain = Kelboard({"list", "--json", "--repo", repo});
  // The board "broken" is in the list and the status is still 0, which shows that its content
  // played no part.
  EXPECT_EQ(plain.status, 0);
  EXPECT_EQ(plain.err, "");
  ExpectRows(plain.json()["boards"],
             {{"broken", "1_00_a", repo, ""}, {"good", "1_00_a", repo, ""}},
             "plain");
  // Held in a variable because a loop over plain.json()["boards"] would walk into a temporary that
  // is gone before the first pass.
  const Json plainDoc = plain.json();
  for (const Json& e : plainDoc["boards"])
    EXPECT_FALSE(e.contains("errors")) << e.dump();

  const Result parsed = Kelboard({"list", "--json", "--parse", "--repo", repo});
  // The errors of one board are enough for status 1 once the files are read, even though the other
  // board is clean.
  EXPECT_EQ(parsed.status, 1);
  EXPECT_EQ(parsed.err, "");  // counts only; 'check' tells the details
  const Json list = parsed.json()["boards"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "broken");
  EXPECT_EQ(list[0]["errors"], 3);  // PARAMETER outside, unknown block type, no END
  EXPECT_EQ(list[1]["errors"], 0);
}

TEST(List, PatternAndWhereAnswerInOneCall) {
  struct Case {
    Strings args;
    // The last path component is enough here to tell the two sample repositories apart.
    Strings boards;  // "name version repository-basename"
  };
  // The pattern is a shell-style wildcard on the name, and --where compares a whole value: VRD_DDR
  // does not find VRD_DDR_V1. Conditions add up, so each further one can only shorten the list.
  // When nothing matches, the JSON is an empty list and the status stays 0.
  const std::vector<Case> cases = {
      {{"kestrel*"}, {"kestrel_s100 1_10_a demo_repo", "kestrel_s100 1_00_a demo_repo"}},
      {{"--where", "IOTYPE=VRD_DDR_V1"}, {"marlin_ddr_dev 2_00_b demo_repo"}},
      // Both must hold: heron has a UART but another vendor.
      {{"--where", "BOARD_VENDOR=Tallowmere Electronics", "--where", "IOTYPE=VRD_UART_V1"},
       {"kestrel_s100 1_00_a demo_repo",
        "kestrel_s100 1_10_a demo_repo",
        "pipit_mini 1_00_a demo_repo",
        "pipit_mini 1_00_a vendor_repo"}},
      {{"--where", "BOARD_VENDOR=Brackwater Systems"}, {"heron_eth_kit 1_00_a vendor_repo"}},
      {{"p*", "--where", "IOTYPE=VRD_SDRAM_V1"},
       {"pipit_mini 1_00_a demo_repo", "pipit_mini 1_00_a vendor_repo"}},
      {{"--where", "IOTYPE=VRD_DDR"}, {}},  // values compare whole
      {{"nope*"}, {}},
  };
  for (const Case& c : cases) {
    Strings args{"list", "--json", "--search-path", kSearch};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = Kelboard(args);
    EXPECT_EQ(run.status, 0) << Describe(args) << run.err;
    const Json doc = run.json();
    Strings got;
    for (const Json& b : doc["boards"])
      got.push_back(b["name"].get<std::string>() + " " + b["version"].get<std::string>() + " " +
                    fs::path(b["repository"].get<std::string>()).filename().string());
    // Both sides are sorted, so this test is about which boards are chosen; their order has its
    // own test above.
    std::sort(got.begin(), got.end());
    Strings want = c.boards;
    std::sort(want.begin(), want.end());
    EXPECT_EQ(got, want) << Describe(args);
  }
  const Result none = Kelboard({"list", "--search-path", kSearch, "--where", "IOTYPE=NONE"});
  EXPECT_EQ(none.status, 0);
  // Without a match the text form prints no table, not even a header. The hint goes to standard
  // error, so a script that reads standard output sees nothing.
  EXPECT_EQ(none.out, "");
  EXPECT_EQ(none.errLines(),
            Strings{"kelboard: no board matches; see 'kelboard list' for every board"});
}

TEST(List, ParseSummarisesEachBoardAndStrictCountsFindings) {
  TempDir dir;
  // This board has no BOARD_NAME, so it gets the six findings of its mistakes and none for a name
  // that differs from its directory.
  dir.Board("site/repo", "wrong", "1_00_a", kReadsCleanButWrong);
  dir.Board("site/repo", "wren", "1_00_a", kCleanBoard);
  dir.Board("site/repo", "good", "1_00_a", kCleanBoard);  // BOARD_NAME is wren
  const std::string repo = dir.Path() + "/site/repo";
  const Json plain = Kelboard({"list", "--json", "--parse", "--repo", repo}).json();
  ASSERT_EQ(plain["boards"].size(), 3u);
  // Counting findings needs a check to be asked for; --parse by itself counts what the reader
  // reports.
  EXPECT_FALSE(plain["boards"][0].contains("findings"));
  const Result strict = Kelboard({"list", "--json", "--parse", "--strict", "--repo", repo});
  // Findings are warnings unless raised, so even seven of them, 1 + 0 + 6, leave the status at 0.
  EXPECT_EQ(strict.status, 0);
  const Json boards = strict.json()["boards"];
  ASSERT_EQ(boards.size(), 3u);
  EXPECT_EQ(boards[0]["name"], "good");
  EXPECT_EQ(boards[0]["findings"], 1);  // board-name-mismatch
  EXPECT_EQ(boards[1]["name"], "wren");
  EXPECT_EQ(boards[1]["findings"], 0);
  EXPECT_EQ(boards[1]["blocks"], Json::parse(R"([{"name": "fpga_0", "type": "FPGA"}])"));
  EXPECT_EQ(boards[1]["iotypes"], Json::array());
  EXPECT_EQ(boards[1]["system_attributes"],
            Json::parse(R"([{"name": "BOARD_NAME", "value": "wren"}])"));
  EXPECT_EQ(boards[2]["name"], "wrong");
  EXPECT_EQ(boards[2]["findings"], 6);
  EXPECT_EQ(boards[2]["errors"], 0);
  EXPECT_EQ(boards[2]["iotypes"], Json::array({"VRD_GPIO_V1"}));
  // The first block is called "first" and not "leds": the INSTANCE_NOTE line renamed it, which is
  // what instance-renamed reports. The second block has no INSTANCE and keeps an empty name.
  EXPECT_EQ(boards[2]["blocks"], Json::parse(R"([{"name": "first", "type": "IO_INTERFACE"},
                                                 {"name": "", "type": "IO_ADAPTER"}])"));
  const Json one =
      Kelboard({"list", "--json", "--parse", "-W", "board-name-mismatch", "--repo", repo}).json();
  // With a single check on, the board "wrong" drops from 6 findings to 0, so the count follows the
  // selection.
  EXPECT_EQ(one["boards"][0]["findings"], 1);
  EXPECT_EQ(one["boards"][2]["findings"], 0);
  // The same findings as above, now raised to errors, turn the status from 0 into 1.
  EXPECT_EQ(Kelboard({"list", "--parse", "--strict", "-Werror", "--repo", repo}).status, 1);
  const Strings text = Lines(Kelboard({"list", "--parse", "--strict", "--repo", repo}).out);
  ASSERT_EQ(text.size(), 4u);
  // "ERRORS  FINDINGS" has 6 + 2 + 8 = 16 characters, so these two columns end the heading line.
  EXPECT_EQ(text[0].substr(text[0].size() - 16), "ERRORS  FINDINGS") << text[0];
  // The number is aligned to the right under FINDINGS. Row 3 is "wrong", the last board by name.
  EXPECT_EQ(text[3].substr(text[3].size() - 4), "   6") << text[3];
}

// ---------------------------------------------------------------- common options

TEST(Options, RefusedDirectoriesAreOneClearLine) {
  TempDir dir;
  const std::string file = dir.Write("plain.txt", "x");
  const std::string missing = dir.Path() + "/missing";
  struct Case {
    Strings args;
    std::string what;
  };
  // Each case ends with status 2, although no board is called "x" and a failed lookup would give
  // 1: the directories are judged before the lookup starts. A trailing slash does not make a
  // second directory, so kSearch and kSearch + "/" count as the same one given twice.
  const std::vector<Case> cases = {
      {{"list", "--repo", missing}, "not a directory"},
      {{"list", "--repo", file}, "not a directory"},
      {{"paths", "--repo", kDemo, "--repo", kDemo}, "given twice"},
      {{"find", "x", "--search-path", file}, "not a directory"},
      {{"show", "x", "--search-path", kSearch, "--search-path", kSearch + "/"}, "given twice"},
      // An unset variable in a script must not mean the working directory.
      {{"list", "--repo", ""}, "--repo: an empty directory name"},
      {{"paths", "--search-path", ""}, "--search-path: an empty directory name"},
      {{"find", "x", "--repo", kDemo, "--repo", ""}, "--repo: an empty directory name"},
      {{"show", "x", "--search-path", ""}, "--search-path: an empty directory name"},
      {{"check", "--repo", "", kFaulty}, "--repo: an empty directory name"},
  };
  for (const Case& c : cases)
    ExpectRefusal(Kelboard(c.args), 2, c.what, Describe(c.args));

  // The same directory on KEL_SHARED_SEARCH_PATHS and on the command line.
  ExpectRefusal(
      Kelboard({"paths", "--search-path", kSearch}, {{"KEL_SHARED_SEARCH_PATHS", kSearch}}),
      2,
      "given twice",
      "shared and option");
}

// ---------------------------------------------------------------- find

TEST(Find, PicksWhatTheLookupPicks) {
  struct Case {
    // The board's name has to come first, because the checks below read it as args[0]; options and
    // the version follow.
    Strings args;
    int status;
    std::string version;     // found version, "" when none
    std::string repository;  // "" when none
  };
  const std::vector<Case> cases = {
      {{"kestrel_s100"}, 0, "1_10_a", kDemo},  // no version: the highest on disk
      {{"kestrel_s100", "1_00_a"}, 0, "1_00_a", kDemo},
      {{"pipit_mini"}, 0, "1_00_a", kDemo},
      {{"pipit_mini", "--repo", kVendor}, 0, "1_00_a", kVendor},
      {{"heron_eth_kit", "1_00_a"}, 0, "1_00_a", kVendor},
      {{"kestrel_s100", "9_99_z"}, 1, "", ""},
      {{"no_such_board"}, 1, "", ""},
  };
  for (const Case& c : cases) {
    Strings args{"find", "--json", "--search-path", kSearch};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const Result run = Kelboard(args);
    const std::string ctx = Describe(args);
    EXPECT_EQ(run.status, c.status) << ctx;
    // The name is echoed even when nothing was found, which lets a caller match the answer to its
    // question.
    const Json doc = run.json()["board"];
    EXPECT_EQ(doc["name"], c.args[0]) << ctx;
    if (c.status == 0) {
      EXPECT_EQ(doc["version"], c.version) << ctx;
      EXPECT_EQ(doc["repository"], c.repository) << ctx;
      EXPECT_EQ(doc["file"], BoardFile(c.repository, c.args[0], c.version)) << ctx;
      EXPECT_EQ(run.err, "") << ctx;
    } else {
      // A failed lookup still writes a document, with null in these fields, and says why in one
      // line on standard error. The text form of the same failure leaves standard output empty.
      EXPECT_TRUE(doc["repository"].is_null()) << ctx;
      EXPECT_TRUE(doc["file"].is_null()) << ctx;
      ASSERT_EQ(run.errLines().size(), 1u) << ctx;
      EXPECT_NE(run.err.find("no board " + c.args[0]), std::string::npos) << run.err;
    }
  }

  const Result text = Kelboard({"find", "--search-path", kSearch, "marlin_ddr_dev"});
  EXPECT_EQ(text.status, 0);
  // The labels are padded to a common width, and the values start in the same column.
  EXPECT_EQ(Lines(text.out),
            (Strings{"board       marlin_ddr_dev 2_00_b",
                     "file        " + BoardFile(kDemo, "marlin_ddr_dev", "2_00_b"),
                     "repository  " + kDemo}));
}

TEST(Find, AllListsEveryHolderInPrecedenceOrderAndMarksTheWinner) {
  const Result pipit =
      Kelboard({"find", "--all", "--json", "--search-path", kSearch, "pipit_mini"});
  EXPECT_EQ(pipit.status, 0);
  // The copy that loses is listed too, with the repository that hides it.
  ExpectRows(pipit.json()["boards"],
             {{"pipit_mini", "1_00_a", kDemo, ""}, {"pipit_mini", "1_00_a", kVendor, kDemo}},
             "pipit_mini");

  // The first repository that holds a board wins over a higher version in a
  // later one; within a repository versions go in natural order (1_9 < 1_10).
  TempDir dir;
  // Compared as plain text, "1_9_a" would come after "1_10_a" because '9' is greater than '1'.
  // These two versions make such a comparison fail the test.
  dir.Board("site/a_repo", "wren", "1_9_a", kCleanBoard);
  dir.Board("site/a_repo", "wren", "1_10_a", kCleanBoard);
  dir.Board("site/b_repo", "wren", "2_00_a", kCleanBoard);
  // Its directory starts with "wren" as well, so matching by prefix alone would let it into the
  // results for wren.
  dir.Board("site/b_repo", "wren_mini", "1_00_a", kCleanBoard);  // another board, same prefix
  const std::string site = dir.Path() + "/site";
  const std::string a = site + "/a_repo";
  const std::string b = site + "/b_repo";

  const Json found = Kelboard({"find", "--json", "--search-path", site, "wren"}).json()["board"];
  // b_repo has the higher 2_00_a, but a_repo comes first and holds the board, so the choice is
  // made among its versions.
  EXPECT_EQ(found["version"], "1_10_a");
  EXPECT_EQ(found["repository"], a);

  const Result all = Kelboard({"find", "--all", "--json", "--search-path", site, "wren"});
  EXPECT_EQ(all.status, 0);
  // Highest version first within a repository, the reverse of 'list', so that the first entry is
  // the winner. None is shadowed, since no name and version occurs twice.
  ExpectRows(all.json()["boards"],
             {{"wren", "1_10_a", a, ""}, {"wren", "1_9_a", a, ""}, {"wren", "2_00_a", b, ""}},
             "wren");

  const Result text = Kelboard({"find", "--all", "--search-path", site, "wren"});
  const Strings lines = Lines(text.out);
  ASSERT_EQ(lines.size(), 5u) << text.out;
  // The star marks the board that 'find' without --all would pick; the other rows have spaces in
  // its place, which keeps the columns aligned.
  EXPECT_EQ(lines[1].rfind("*  wren  1_10_a", 0), 0u) << lines[1];
  EXPECT_EQ(lines[2].rfind("   wren  1_9_a", 0), 0u) << lines[2];
  EXPECT_EQ(lines[3].rfind("   wren  2_00_a", 0), 0u) << lines[3];

  const Result none = Kelboard({"find", "--all", "--json", "--search-path", site, "heron"});
  // With --json an empty result is still a document, so the status and the line on standard error
  // are what tell that nothing was found.
  EXPECT_EQ(none.status, 1);
  EXPECT_EQ(none.json(), Json::parse(R"({"schema_version": 1, "boards": []})"));
  EXPECT_EQ(none.errLines().size(), 1u);
}

// ---------------------------------------------------------------- paths

TEST(Paths, LookupOrderWithOriginExistenceAndCounts) {
  TempDir dir;
  // Each boards directory makes its parent a repository; the search paths are the directories one
  // level above. The numbers of them made here are the counts expected below.
  dir.MakeDir("shared/r1/boards");
  dir.MakeDir("inst/tlk_user_repository/u1/boards");
  dir.MakeDir("inst/tlk_user_repository/u2/boards");
  dir.Board("inst/tlk/board/r1", "owl", "1_00_a", kCleanBoard);
  const std::string shared = dir.Path() + "/shared";
  const std::string gone = dir.Path() + "/gone";
  // The list is separated by a colon, and its second directory is never created. The two defaults
  // come from VARDEN_TLK: "_user_repository" is added to its name for the user's, and "/board" is
  // added below it for the installation's.
  const Env env = {{"KEL_SHARED_SEARCH_PATHS", shared + ":" + gone},
                   {"VARDEN_TLK", dir.Path() + "/inst/tlk"}};

  const Result run = Kelboard({"paths", "--json", "--search-path", kSearch, "--repo", kDemo}, env);
  EXPECT_EQ(run.status, 0) << run.err;
  // A repository given directly stands in front of the search paths, whatever the order on the
  // command line. Then come the shared paths, those from options, the user's and the
  // installation's. A missing shared directory keeps its place with "exists" false. The last
  // number is the repositories found: 2 in the samples, 2 for u1 and u2, 1 for r1.
  const Json expected = Json::parse(R"([
    {"origin": "option", "kind": "repository", "exists": true, "repositories": 1},
    {"origin": "shared", "kind": "search_path", "exists": true, "repositories": 1},
    {"origin": "shared", "kind": "search_path", "exists": false, "repositories": 0},
    {"origin": "option", "kind": "search_path", "exists": true, "repositories": 2},
    {"origin": "user", "kind": "search_path", "exists": true, "repositories": 2},
    {"origin": "installation", "kind": "search_path", "exists": true, "repositories": 1}
  ])");
  // Parallel to `expected`; these paths depend on the temporary directory and cannot stand in the
  // literal above.
  const Strings dirs = {kDemo,
                        shared,
                        gone,
                        kSearch,
                        dir.Path() + "/inst/tlk_user_repository",
                        dir.Path() + "/inst/tlk/board"};
  const Json got = run.json()["paths"];
  ASSERT_EQ(got.size(), expected.size()) << got.dump(1);
  for (std::size_t i = 0; i < got.size(); ++i) {
    Json want = expected[i];
    // Completes the expected entry, so that the whole object is compared and an unexpected extra
    // key would fail too.
    want["directory"] = dirs[i];
    EXPECT_EQ(got[i], want) << i;
  }

  // The installation's board is found through the same order.
  const Json owl = Kelboard({"find", "--json", "owl"}, env).json()["board"];
  // No option is given here: the environment alone is enough to reach the installation's board,
  // through the last entry of the order.
  EXPECT_EQ(owl["repository"], dir.Path() + "/inst/tlk/board/r1");

  // Without VARDEN_TLK the two defaults are there and hold nothing.
  const Result unset = Kelboard({"paths", "--json"});
  const Json defaults = unset.json()["paths"];
  ASSERT_EQ(defaults.size(), 2u);
  EXPECT_EQ(defaults[0]["origin"], "user");
  EXPECT_EQ(defaults[1]["origin"], "installation");
  for (const Json& e : defaults) {
    EXPECT_EQ(e["exists"], false);
    EXPECT_EQ(e["repositories"], 0);
  }
  const Result unsetText = Kelboard({"paths"});
  EXPECT_NE(unsetText.out.find("VARDEN_TLK is not set"), std::string::npos) << unsetText.out;
  // Empty reads as unset, and says so.
  const Result empty = Kelboard({"paths"}, {{"VARDEN_TLK", ""}});
  // The text form tells empty and unset apart, while the JSON of both is the same, as the last
  // line checks.
  EXPECT_NE(empty.out.find("VARDEN_TLK is empty: no user repository"), std::string::npos)
      << empty.out;
  EXPECT_EQ(Kelboard({"paths", "--json"}, {{"VARDEN_TLK", ""}}).json(), unset.json());
}

TEST(Paths, LibraryWarningsReachStderrAndQuietDropsThem) {
  // A search path that points at a repository, one level too low.
  const Result run = Kelboard({"paths", "--json", "--search-path", kDemo});
  EXPECT_EQ(run.status, 0);
  // The given path and the two defaults. The path is only warned about, not refused, so it stays
  // in the list and the status stays 0.
  EXPECT_EQ(run.json()["paths"].size(), 3u);  // stdout stays one JSON document
  const Strings err = run.errLines();
  ASSERT_EQ(err.size(), 1u) << run.err;
  // This line starts with "warning: " and not with "kelboard: ", so ExpectRefusal() would not fit
  // here even apart from the status.
  EXPECT_EQ(err[0].rfind("warning: ", 0), 0u) << err[0];
  EXPECT_NE(err[0].find("directly contains boards directory"), std::string::npos) << err[0];

  const Result quiet = Kelboard({"paths", "-q", "--search-path", kDemo});
  EXPECT_EQ(quiet.status, 0);
  EXPECT_EQ(quiet.err, "");
}

TEST(Show, JsonCarriesTheDiagnosticsAndEachBlocksType) {
  const Result run = Kelboard({"show", "--json", "-q", kFaulty});
  EXPECT_EQ(run.status, 1);
  // The contract's key order, at the top and in a block.
  const auto doc = nlohmann::ordered_json::parse(run.out);
  // An ordinary Json object sorts its keys, so only the ordered type above can show the order in
  // which they were written.
  Strings keys;
  for (const auto& item : doc.items())
    keys.push_back(item.key());
  EXPECT_EQ(keys,
            (Strings{"schema_version",
                     "file",
                     "errors",
                     "warnings",
                     "diagnostics",
                     "system_attributes",
                     "blocks"}));
  keys.clear();
  for (const auto& item : doc["blocks"][0].items())
    keys.push_back(item.key());
  EXPECT_EQ(keys, (Strings{"name", "type", "line", "attributes", "parameters", "ports"}));

  // The messages are those of 'check', the counts too.
  const Json checked = Kelboard({"check", "--json", kFaulty}).json()["files"][0];
  // Parsed a second time as the ordinary type, because the values to compare with came from json()
  // and have that type.
  const Json plain = Json::parse(run.out);
  EXPECT_EQ(plain["diagnostics"], checked["diagnostics"]);
  EXPECT_EQ(plain["errors"], checked["errors"]);
  EXPECT_EQ(plain["warnings"], checked["warnings"]);
  // The "type" of a block repeats its BLOCKTYPE attribute. A block without that attribute would
  // leave `type` empty and be expected to show an empty string.
  for (const Json& block : plain["blocks"]) {
    std::string type;
    for (const auto& attr : block["attributes"]) {
      if (attr["name"] == "BLOCKTYPE")
        type = attr["value"];
    }
    EXPECT_EQ(block["type"], type) << block["name"];
  }
}

TEST(Show, JsonLayoutIsCompactOffATerminalUnlessAskedOtherwise) {
  const std::string file = BoardFile(kDemo, "marlin_ddr_dev", "2_00_b");
  // Kelboard() sends standard output to a file, so this run shows the default away from a
  // terminal.
  const Result plain = Kelboard({"show", "--json", file});
  const Result compact = Kelboard({"show", "--json", "--compact", file});
  // --pretty stands in front of the subcommand here and behind it for 'list' below; both positions
  // have to work.
  const Result pretty = Kelboard({"--pretty", "show", "--json", file});
  EXPECT_EQ(plain.out, compact.out);
  // Has to keep the order of the keys: the ordinary type would sort them, and its dump would
  // differ from the text even where the tool is right.
  const auto doc = nlohmann::ordered_json::parse(plain.out);
  // The streamed text is what a whole-document dump gives, in either layout.
  EXPECT_EQ(compact.out, doc.dump() + "\n");
  EXPECT_EQ(pretty.out, doc.dump(2) + "\n");
  // The other outputs follow the same options.
  const Result list = Kelboard({"list", "--json", "--pretty", "--search-path", kSearch});
  // Parsing the output and dumping it again with an indent of 2 gives the same text only if it was
  // laid out that way.
  EXPECT_EQ(list.out, nlohmann::ordered_json::parse(list.out).dump(2) + "\n");
  const Result paths = Kelboard({"paths", "--json"});
  EXPECT_EQ(Lines(paths.out).size(), 1u) << paths.out;
}

TEST(Show, ABoardNotFoundGetsAWayForward) {
  TempDir dir;
  dir.Board("site/repo", "wren", "1_00_a", kCleanBoard);
  // A board directory whose data file has another name than the lookup's.
  dir.Write("site/repo/boards/baz_v1_00_a/data/baz_v1_00_a.vbd", kCleanBoard);
  const std::string site = dir.Path() + "/site";
  struct Case {
    Strings args;
    Strings err;
  };
  // A near name is suggested even if just the case differs, while "zzz" is near nothing and gets
  // one line. Without a repository the message says how to add one instead of pointing at 'list'.
  // For "baz" the directory exists, so the second line names the file that was found and the one
  // the lookup wants.
  const std::vector<Case> cases = {
      {{"show", "--search-path", kSearch, "KESTREL_S100"},
       {"kelboard: no board KESTREL_S100 in any repository; see 'kelboard list' and 'kelboard "
        "paths'",
        "kelboard: did you mean kestrel_s100?"}},
      {{"find", "--search-path", kSearch, "pipt_mini"},
       {"kelboard: no board pipt_mini in any repository; see 'kelboard list' and 'kelboard paths'",
        "kelboard: did you mean pipit_mini?"}},
      {{"show", "--search-path", kSearch, "zzz"},
       {"kelboard: no board zzz in any repository; see 'kelboard list' and 'kelboard paths'"}},
      {{"show", "pipit_mini"},
       {"kelboard: no board pipit_mini: no repository is configured; add one with --repo or "
        "--search-path"}},
      {{"show", "--search-path", site, "baz"},
       {"kelboard: no board baz in any repository; see 'kelboard list' and 'kelboard paths'",
        "kelboard: note: " + site +
            "/repo/boards/baz_v1_00_a/data holds baz_v1_00_a.vbd, but the "
            "lookup needs baz_v2_2_0.vbd"}},
      {{"find", "--all", "--search-path", site, "wrn"},
       {"kelboard: no board wrn in any repository; see 'kelboard list' and 'kelboard paths'",
        "kelboard: did you mean wren?"}},
  };
  for (const Case& c : cases) {
    const Result run = Kelboard(c.args);
    EXPECT_EQ(run.status, 1) << Describe(c.args);
    EXPECT_EQ(run.out, "") << Describe(c.args);
    // All lines are compared, so a suggestion too many fails the test as much as a missing one.
    EXPECT_EQ(run.errLines(), c.err) << Describe(c.args);
  }
}

TEST(Paths, PrintAsTheUserGaveThem) {
  // The tool runs in the same working directory as this test, so the relative form leads it to the
  // same samples.
  const std::string relative = fs::relative(kSearch).string();
  ASSERT_NE(relative[0], '/');
  const Json paths = Kelboard({"paths", "--json", "--search-path", relative + "/"}).json();
  // The trailing slash is dropped, but the path is not made absolute.
  EXPECT_EQ(paths["paths"][0]["directory"], relative);
  const Json list = Kelboard({"list", "--json", "--search-path", relative}).json()["boards"];
  ASSERT_FALSE(list.empty());
  // What is found below a relative directory stays relative, so output can be compared between
  // machines with different roots. The lines after this check the same for 'find' and 'show'.
  EXPECT_EQ(list[0]["repository"], relative + "/demo_repo");
  EXPECT_EQ(list[0]["file"], BoardFile(relative + "/demo_repo", "kestrel_s100", "1_00_a"));
  const Json found =
      Kelboard({"find", "--json", "--repo", relative + "/vendor_repo", "heron_eth_kit"}).json();
  EXPECT_EQ(found["board"]["repository"], relative + "/vendor_repo");
  const Json shown = Kelboard({"show", "--json", "--search-path", relative, "pipit_mini"}).json();
  EXPECT_EQ(shown["file"], BoardFile(relative + "/demo_repo", "pipit_mini", "1_00_a"));
}

// ---------------------------------------------------------------- output

// Standard output on /dev/full: every way of writing something fails the
// same way; writing nothing is no failure.
TEST(Output, AFailedWriteIsOneLineOnStderrAndStatus2) {
  TempDir dir;
  const std::string clean = dir.Write("clean.vbd", kCleanBoard);
  // One case for each way of producing output, since each might write through other code: text and
  // JSON, documents and help. For the faulty file the write error must win over its own status 1.
  const std::vector<Strings> cases = {
      {"check", clean},
      {"check", "--json", clean},
      {"check", kFaulty},  // 1 without the write error
      {"show", clean},
      {"show", "--json", clean},
      {"show", "--search-path", kSearch, "pipit_mini"},
      {"list", "--search-path", kSearch},
      {"list", "--json", "--parse", "--search-path", kSearch},
      {"find", "--search-path", kSearch, "pipit_mini"},
      {"find", "--all", "--json", "--search-path", kSearch, "pipit_mini"},
      {"paths"},
      {"paths", "--json"},
      {"--help"},
      {"show", "--help"},
      {"--version"},
  };
  for (const Strings& args : cases) {
    // Each write to this device fails with ENOSPC, though opening it succeeds. Kelboard() leaves a
    // descriptor it was given open, so the test closes it after each run.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(full, 0) << std::strerror(errno);
    const Result run = Kelboard(args, {}, full);
    ::close(full);
    EXPECT_EQ(run.status, 2) << Describe(args);
    // The exact text also proves that the failure is reported once, and not again when the buffers
    // are flushed at the end.
    EXPECT_EQ(run.err, "kelboard: write error: No space left on device\n") << Describe(args);
  }

  const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
  ASSERT_GE(full, 0);
  // A clean file with -q has neither messages nor a summary, so nothing is written and the full
  // device goes unnoticed.
  const Result silent = Kelboard({"check", "-q", clean}, {}, full);
  ::close(full);
  EXPECT_EQ(silent.status, 0);
  EXPECT_EQ(silent.err, "");
}

// A board whose tree is far longer than any output buffer.
std::string BigBoard() {
  std::string text = "ATTRIBUTE BOARD_NAME = wren\n";
  // 3000 blocks of about 47 bytes make an input of some 140,000 bytes, and 'show' prints several
  // lines for each block.
  for (int i = 0; i < 3000; ++i)
    text += "BEGIN FPGA\n\tATTRIBUTE INSTANCE = fpga_" + std::to_string(i) + "\nEND\n";
  return text;
}

class SigpipeIgnored {
public:
  // An ignored signal stays ignored across an exec, whereas a handler would be reset to the
  // default. A tool started during this object's life therefore inherits the setting without any
  // change to Start().
  SigpipeIgnored() : m_previous(std::signal(SIGPIPE, SIG_IGN)) {}
  ~SigpipeIgnored() { std::signal(SIGPIPE, m_previous); }
  SigpipeIgnored(const SigpipeIgnored&) = delete;
  SigpipeIgnored& operator=(const SigpipeIgnored&) = delete;

private:
  // The setting from before, put back by the destructor so that later tests start their tools as
  // if this object had not existed.
  void (*m_previous)(int);
};

// Runs the tool into a pipe whose reading end is already closed.
Result IntoClosedPipe(const Strings& args) {
  int fds[2];
  // The reading end is closed before the tool starts, so there is no moment in which a write could
  // succeed. Close-on-exec keeps the pipe's own descriptors out of the tool, which gets just the
  // copy on its standard output.
  if (::pipe2(fds, O_CLOEXEC) != 0) {
    ADD_FAILURE() << "pipe: " << std::strerror(errno);
    // A default Result has status -1, which matches no status the callers expect.
    return {};
  }
  ::close(fds[0]);
  const Result run = Kelboard(args, {}, fds[1]);
  ::close(fds[1]);
  return run;
}

TEST(Output, AClosedPipeIsAWriteErrorWhenSigpipeIsIgnored) {
  TempDir dir;
  const std::string clean = dir.Write("clean.vbd", kCleanBoard);
  const std::string big = dir.Write("big.vbd", BigBoard());
  // Small output fails at the last flush, big output while it is written.
  const std::vector<Strings> cases = {{"check", clean}, {"show", big}, {"show", "--json", big}};
  {
    // Limited to the loop: the run after the block needs the former setting back.
    const SigpipeIgnored ignored;
    for (const Strings& args : cases) {
      const Result run = IntoClosedPipe(args);
      EXPECT_EQ(run.status, 2) << Describe(args);
      // A failed write to a pipe without a reader returns EPIPE once the signal is ignored, and
      // the tool then reports it as it does a full device.
      EXPECT_EQ(run.err, "kelboard: write error: Broken pipe\n") << Describe(args);
    }
  }
  // Otherwise the signal ends it, silently, as it ends any other tool.
  const Result killed = IntoClosedPipe({"show", big});
  // SIGPIPE is 13, so Wait() gives 128 + 13 = 141. This expects the setting that the guard
  // restored to be the default one.
  EXPECT_EQ(killed.status, 128 + SIGPIPE);
  EXPECT_EQ(killed.err, "");
}

// ---------------------------------------------------------------- unreadable boards

// A repository with a readable board "g" and the board "u" whose file is
// found on disk but will not open.
struct UnreadableRepo {
  // Members are initialised in the order of their declaration, and the three below use `dir`, so
  // it has to stay first.
  TempDir dir;
  std::string repo = dir.Path() + "/repo";
  std::string good = dir.Board("repo", "g", "1_00_a", kCleanBoard);
  // Written like the good board, with the same content; the tests make it unreadable afterwards.
  // Its last component, "u_v2_2_0.vbd", is the name that the preloaded library is told to refuse.
  std::string file = dir.Board("repo", "u", "1_00_a", kCleanBoard);
};

// Found by name, the board fails as it does when named by its file: status
// 2, the reader's one line, nothing on standard output. 'list --parse' marks
// it and exits 2.
void ExpectUnreadableEverywhere(const UnreadableRepo& r, const Env& env) {
  // Serves as the reference: the runs by name below are compared with this one's status and
  // message.
  const Result direct = Kelboard({"show", r.file}, env);
  EXPECT_EQ(direct.status, 2);
  EXPECT_EQ(direct.out, "");
  EXPECT_EQ(direct.err, r.file + ": error: cannot open file: Permission denied\n");

  const std::vector<Strings> byName = {{"show", "--repo", r.repo, "u"},
                                       {"show", "--repo", r.repo, "u", "1_00_a"},
                                       {"show", "--json", "--repo", r.repo, "u"}};
  // With and without a version, and with --json: the message must name the file and not the board,
  // and no half-written document may appear.
  for (const Strings& args : byName) {
    const Result run = Kelboard(args, env);
    EXPECT_EQ(run.status, direct.status) << Describe(args);
    EXPECT_EQ(run.out, "") << Describe(args);
    EXPECT_EQ(run.err, direct.err) << Describe(args);
  }

  const Result text = Kelboard({"list", "--parse", "--repo", r.repo}, env);
  EXPECT_EQ(text.status, 2);
  const Strings lines = Lines(text.out);
  // The heading and the boards "g" and "u", in this order because the list goes by name.
  ASSERT_EQ(lines.size(), 3u) << text.out;
  EXPECT_EQ(lines[0].substr(lines[0].size() - 6), "ERRORS") << lines[0];
  EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "  0") << lines[1];
  // Two spaces and the ten letters of "unreadable" make the 12 characters; the word takes the
  // place of the number of errors.
  EXPECT_EQ(lines[2].substr(lines[2].size() - 12), "  unreadable") << lines[2];

  const Result json = Kelboard({"list", "--json", "--parse", "--repo", r.repo}, env);
  EXPECT_EQ(json.status, 2);
  const Json list = json.json()["boards"];
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]["name"], "g");
  EXPECT_EQ(list[0]["errors"], 0);
  EXPECT_EQ(list[0]["readable"], true);
  EXPECT_EQ(list[1]["name"], "u");
  // Null and not 0, since a count of 0 would claim that the board was read and is clean.
  EXPECT_TRUE(list[1]["errors"].is_null()) << list[1].dump();
  EXPECT_EQ(list[1]["readable"], false);
}

// Open fails for root too through a preloaded library, while the file is
// still there for the existence test. A directory, a FIFO or a dangling link
// at the file's place would not do: the existence test wants a regular file,
// so the board would not be found at all.
TEST(UnreadableBoard, OpenRefusedReadsAsForTheFile) {
  const UnreadableRepo r;
  // The variables go into the tool's environment alone, so this process can still open the file.
  // The board "g" has another file name and opens as usual.
  ExpectUnreadableEverywhere(
      r, {{"LD_PRELOAD", KELBOARD_DENY_OPEN}, {"KELBOARD_TEST_DENY_OPEN", "u_v2_2_0.vbd"}});
}

TEST(UnreadableBoard, ModeZeroReadsAsForTheFile) {
  // Root is not bound by the mode bits, so the file would open and the expectations below could
  // not hold.
  if (::geteuid() == 0)
    GTEST_SKIP() << "root opens a file of mode 000; OpenRefusedReadsAsForTheFile covers this";
  const UnreadableRepo r;
  fs::permissions(r.file, fs::perms::none);
  ExpectUnreadableEverywhere(r, {});
}

// ---------------------------------------------------------------- many errors

// 100,000 bad lines under a 3,000-character path: a tool that kept the path
// with every message would need about a gigabyte.
TEST(Check, MemoryDoesNotGrowWithErrorsTimesThePathLength) {
#ifdef KELBOARD_SANITIZED
  // Only the limit on the address space is at odds with a sanitizer, so the whole test is left out
  // in such a build.
  GTEST_SKIP() << "a sanitizer reserves more address space than the limit allows";
#else
  TempDir dir;
  std::string relative;
  // Each directory name has 250 characters, below the usual limit of 255 for one component. Twelve
  // of them with their slashes make 12 × 251 = 3012 characters, more than the 3000 asserted below
  // and still within the usual 4096 for a path.
  for (int i = 0; i < 12; ++i)
    relative += std::string(250, 'd') + "/";
  std::string lines;
  const int bad = 100000;
  // Each line gives one error of its own, so the number of diagnostics equals the number of lines.
  for (int i = 0; i < bad; ++i)
    lines += "x\n";
  const std::string file = dir.Write(relative + "bad.vbd", lines);
  ASSERT_GT(file.size(), 3000u);

  const std::string outPath = dir.Path() + "/out";
  const std::string errPath = dir.Path() + "/err";
  // Both forms are run, since each has its own way of writing the messages and could hold on to
  // them separately.
  for (const bool json : {false, true}) {
    const Strings args = json ? Strings{"check", "--json", file} : Strings{"check", file};
    // The text (about 300 MB) goes to /dev/null: its status and standard
    // error tell whether it ran out of memory.
    const int out = json ? OpenFile(outPath) : ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const int err = OpenFile(errPath);
    // 256u << 20 is 268,435,456 bytes. One copy of the path with each message would already need
    // 100,000 × 3,000 = 300,000,000, so such a tool could not finish within the limit.
    const int status = Wait(Start(args, {}, out, err, 256u << 20));
    ::close(out);
    ::close(err);
    // Status 1 is the ordinary answer for a file with errors; running out of memory would show as
    // another status or as text on standard error.
    EXPECT_EQ(status, 1) << Describe(args);
    EXPECT_EQ(Slurp(errPath), "") << Describe(args);
    if (json) {
      // The last argument turns exceptions off: a document that was cut short gives a discarded
      // value, and the test can fail with its own message.
      const Json doc = Json::parse(Slurp(outPath), nullptr, false);
      ASSERT_FALSE(doc.is_discarded()) << "not one JSON document";
      const Json& f = doc["files"][0];
      EXPECT_EQ(f["errors"], bad);
      ASSERT_EQ(f["diagnostics"].size(), static_cast<std::size_t>(bad));
      EXPECT_EQ(f["diagnostics"][bad - 1]["line"], bad);
    }
  }
#endif
}

// ---------------------------------------------------------------- terminals

// Runs the tool with standard output, or standard error, on a pseudo-terminal
// in raw mode (no line end translation); the other stream goes to a file.
// False when no pseudo-terminal can be had.
bool OnTerminal(const Strings& args, bool errorOnTerminal, Result& run) {
  // O_NOCTTY keeps the terminal from becoming the controlling one of this process, and
  // close-on-exec keeps the master out of the tool.
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (master < 0)
    return false;
  // The other side can be opened only after it has been granted and unlocked, in this order. A
  // null name leads to the same clean-up as a failed open.
  const char* name =
      ::grantpt(master) == 0 && ::unlockpt(master) == 0 ? ::ptsname(master) : nullptr;
  const int slave = name ? ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC) : -1;
  if (slave < 0) {
    ::close(master);
    return false;
  }
  termios mode{};
  ::tcgetattr(slave, &mode);
  ::cfmakeraw(&mode);
  ::tcsetattr(slave, TCSANOW, &mode);

  TempDir io;
  const std::string otherPath = io.Path() + "/other";
  const int other = OpenFile(otherPath);
  // This process must close its own copy of the slave right after the start: while one is open,
  // the read below would wait for more instead of ending.
  const pid_t pid = errorOnTerminal ? Start(args, {}, other, slave) : Start(args, {}, slave, other);
  ::close(slave);
  ::close(other);
  // Read while the tool runs; the end is EIO once it has closed the terminal.
  std::string seen;
  char buf[4096];
  // Has to run before the tool is waited for. A terminal holds a limited amount of unread output,
  // so a tool with more to say would block, and waiting for it first would never end.
  for (;;) {
    const ssize_t n = ::read(master, buf, sizeof buf);
    if (n > 0)
      seen.append(buf, static_cast<std::size_t>(n));
    else if (n < 0 && errno == EINTR)
      continue;
    else
      break;
  }
  ::close(master);
  // The tool has closed the terminal by now, so this collects its status and also makes sure that
  // the other stream's file is complete before it is read.
  run.status = Wait(pid);
  (errorOnTerminal ? run.err : run.out) = seen;
  (errorOnTerminal ? run.out : run.err) = Slurp(otherPath);
  return true;
}

// A value with the escape sequences that retitle a terminal and clear it, and
// a bad line whose message quotes one.
// clang-format off
const char* const kControlBoard =
    "ATTRIBUTE BOARD_NAME = wren\x1b]0;owned\x07\n"                           // 1
    "ATTRIBUTE DESC = 'tab\there, del\x7f, csi\xc2\x9b" "2J, caf\xc3\xa9'\n"  // 2
    "BEGIN FPGA\n"                                                            // 3
    "\tATTRIBUTE INSTANCE = fpga_0\n"                                         // 4
    "\tPORT tx = TXD, DIR = O, \x1b[2J\n"                                     // 5
    "END\n";                                                                  // 6
// clang-format on

TEST(Terminal, ControlBytesFromAFileAreShownAsHex) {
  TempDir dir;
  const std::string file = dir.Write("ctl.vbd", kControlBoard);
  // Ends at the opening quote of the found text; each comparison below adds the escape sequence in
  // the form that its stream should show.
  const std::string message = file +
                              ":5: error: Syntax error in PORT sub-property. Expecting name = "
                              "value, found '";

  Result show;
  // Having no terminal skips the test here. The later calls assert instead, because this one has
  // shown that a terminal can be had.
  if (!OnTerminal({"show", file}, false, show))
    GTEST_SKIP() << "no pseudo-terminal here";
  EXPECT_EQ(show.status, 1);
  const Strings lines = Lines(show.out);
  ASSERT_GE(lines.size(), 4u) << show.out;
  EXPECT_EQ(lines[2], "  BOARD_NAME = wren\\x1B]0;owned\\x07");
  // The tab stays, and so does UTF-8 text that is no control.
  EXPECT_EQ(lines[3], "  DESC = tab\there, del\\x7F, csi\\xC2\\x9B2J, caf\xc3\xa9");
  // Each stream is judged by itself: in the same run standard output was escaped for the terminal
  // and standard error, a file, kept the raw byte.
  EXPECT_EQ(show.err, message + "\x1b[2J'\n") << "standard error is a file here";

  Result echoed;
  ASSERT_TRUE(OnTerminal({"show", file}, true, echoed));
  EXPECT_EQ(echoed.err, message + "\\x1B[2J'\n");
  // With the terminal on standard error the roles are exchanged, and standard output equals that
  // of a run without any terminal.
  EXPECT_EQ(echoed.out, Kelboard({"show", file}).out) << "standard output is a file here";

  Result check;
  ASSERT_TRUE(OnTerminal({"check", file}, false, check));
  // The messages of 'check' go to standard output, so here they are escaped; the summary after
  // them also shows the singular of "error".
  EXPECT_EQ(check.out, message + "\\x1B[2J'\n" + file + ": 1 error, 0 warnings\n");

  // Names from the disk too: a board directory named with an escape.
  const std::string odd = "odd\x1b[2J";
  dir.Board("repo", odd, "1_00_a", kCleanBoard);
  Result list;
  ASSERT_TRUE(OnTerminal({"list", "--repo", dir.Path() + "/repo"}, false, list));
  EXPECT_NE(list.out.find("odd\\x1B[2J  1_00_a"), std::string::npos) << list.out;
  // The byte must be absent from the whole table, which covers the repository and file columns
  // too, where the same name occurs again.
  EXPECT_EQ(list.out.find('\x1b'), std::string::npos) << list.out;

  // JSON escapes by itself, the same on a terminal as anywhere.
  Result json;
  ASSERT_TRUE(OnTerminal({"show", "--json", file}, false, json));
  // Indented on a terminal, as --pretty gives it elsewhere.
  EXPECT_EQ(json.out, Kelboard({"show", "--json", "--pretty", file}).out);
  // Parsing gives back the original bytes, so the escapes in the document lose nothing, unlike the
  // hex form in text output.
  EXPECT_EQ(json.json()["system_attributes"][0]["value"], "wren\x1b]0;owned\x07");
}

// Piped or written to a file, text keeps its bytes: callers compare them.
TEST(Terminal, TextElsewhereKeepsItsBytes) {
  TempDir dir;
  const std::string file = dir.Write("ctl.vbd", kControlBoard);
  // The same board as in the test above, run through Kelboard(), whose streams are files.
  const Result show = Kelboard({"show", file});
  const Strings lines = Lines(show.out);
  ASSERT_GE(lines.size(), 3u) << show.out;
  // The raw escape and bell bytes are expected here, where a terminal would have shown \x1B and
  // \x07.
  EXPECT_EQ(lines[2], "  BOARD_NAME = wren\x1b]0;owned\x07");
  const Result check = Kelboard({"check", file});
  EXPECT_NE(check.out.find("found '\x1b[2J'"), std::string::npos) << check.out;
}

}  // namespace
