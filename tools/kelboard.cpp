// kelboard: check, show and find board definition files.
#include "Checks.h"
#include "JsonWriter.h"
#include "Tool.h"
#include "lsp/LspCommand.h"

#include <KelBoard/CloseNames.h>

#include <CLI/CLI.hpp>

#include <exception>
#include <sstream>
#include <string>

#ifndef KELBOARD_VERSION
#error "KELBOARD_VERSION must be defined by the build"
#endif

namespace {

// The foot of the main help. The exit statuses described here have to agree with ExitStatus in
// Tool.h.
const char* const kExamples =
    "Examples:\n"
    "  kelboard check board.vbd more/*.vbd     report errors as file:line: error: text\n"
    "  kelboard show boards/x_v1_00_a/data/x_v2_2_0.vbd\n"
    "  kelboard show --search-path /opt/boards kestrel_s100 1_10_a\n"
    "  kelboard list --search-path examples/search --parse\n"
    "  kelboard find --all pipit_mini --search-path examples/search\n"
    "  kelboard paths --repo ./my_repo\n"
    "\n"
    "Lookup order: --repo directories, then KEL_SHARED_SEARCH_PATHS, --search-path\n"
    "directories, the user repository and the installation's boards (VARDEN_TLK).\n"
    "Exit status: 0 done, 1 errors in a board file or nothing found, 2 wrong use,\n"
    "a file that cannot be read, or output that cannot be written.";

// An empty directory name would mean the working directory, which a script
// expanding an unset variable never meant.
std::string RefuseEmpty(std::string& dir) {
  // For a CLI11 validator an empty result means the value is accepted, and other text is the error
  // message.
  return dir.empty() ? "an empty directory name; give '.' for the working directory" : "";
}

// Options before or after the subcommand name both work.
void AddCommonOptions(CLI::App& app, kelboard::Options& opts) {
  // CLI11 keeps references to the members of `opts` and fills them during the parse, so `opts`
  // must outlive `app`'s parsing.
  const CLI::Validator nonEmpty(RefuseEmpty, "");
  // A vector option could take several words at once. With allow_extra_args(false) each use takes
  // one, so in "list --repo a kestrel*" the last word remains the PATTERN.
  app.add_option(
         "--repo", opts.repos, "Add a repository (the directory holding boards/); repeatable")
      ->type_name("DIR")
      ->check(nonEmpty)
      ->allow_extra_args(false);
  app.add_option("--search-path",
                 opts.searchPaths,
                 "Add a search path (two levels above boards/); repeatable")
      ->type_name("DIR")
      ->check(nonEmpty)
      ->allow_extra_args(false);
  app.add_flag("--json", opts.json, "Print one JSON document on standard output");
  app.add_flag("-q,--quiet", opts.quiet, "Print only errors: no warnings, no summaries");
  // These two leave nothing in `opts`: their callbacks set the JSON layout directly while the
  // words are parsed. Giving both is a parse error.
  auto* pretty = app.add_flag("--pretty", "JSON indented (the default on a terminal)");
  auto* compact = app.add_flag("--compact", "JSON on one line (the default elsewhere)");
  pretty->excludes(compact);
  pretty->each([](const std::string&) { kelboard::SetJsonLayout(kelboard::JsonLayout::Pretty); });
  compact->each([](const std::string&) { kelboard::SetJsonLayout(kelboard::JsonLayout::Compact); });
  app.add_option("--stdin-name", opts.stdinName, "The name of standard input ('-') in output")
      ->type_name("NAME")
      ->allow_extra_args(false);
}

// -W NAME, -Wno-NAME, -Werror, -E NAME and --strict for a subcommand that
// runs the board checks.
void AddCheckOptions(CLI::App& sub, kelboard::CheckOptions& checks) {
  // Called for check and for list, each with its own CheckOptions, so the flags of one do not
  // touch the other.
  sub.add_flag("--strict", checks.strict, "Run every board check besides the reader");
  // There is one option here, not three: CLI11 takes what follows a one-letter option as its
  // value, so "-Wno-dangling-exclude" stores "no-dangling-exclude" and "-Werror" stores "error".
  sub.add_option("-W",
                 checks.warn,
                 "-W NAME runs one check, -Wno-NAME skips it, -Werror makes findings errors")
      ->type_name("NAME")
      ->allow_extra_args(false);
  sub.add_option("-E", checks.error, "Run the check NAME with its findings as errors")
      ->type_name("NAME")
      ->allow_extra_args(false);
}

// The global options, for the foot of each subcommand's help.
std::string GlobalOptionsText(const CLI::App& app) {
  // Reads the options back from `app`, so it must run after AddCommonOptions; an option added
  // there appears in the help by itself.
  std::string text = "\nGlobal options (before or after the subcommand):\n";
  for (const CLI::Option* opt : app.get_options()) {
    if (opt->get_name() == "--help")
      continue;
    std::string name = opt->get_name(false, true);
    // Flags take no value and have type size 0, so they are listed without a type name.
    if (!opt->get_type_name().empty() && opt->get_type_size() != 0)
      name += " " + opt->get_type_name();
    // Pads the name to 22 columns: "--repo DIR" has 10 characters and gets 12 spaces. A name of 22
    // or more still gets one space, and the test keeps the unsigned subtraction from wrapping.
    text += "  " + name + std::string(name.size() < 22 ? 22 - name.size() : 1, ' ') +
            opt->get_description() + "\n";
  }
  return text;
}

// The first word that is no option nor an option's value: what the user
// meant as the subcommand.
std::string CommandWord(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // These options take the next word as their value, so both are skipped: "--repo a foo" yields
    // "foo". A new global option with a value has to be added here and in HelpAsOption, or its
    // value would be taken for the command. The form "--repo=a" is a single word and needs no
    // extra step.
    if (arg == "--repo" || arg == "--search-path" || arg == "--stdin-name") {
      ++i;
      continue;
    }
    if (!arg.empty() && arg[0] != '-')
      return arg;
  }
  return "";
}

const CLI::App* FindCommand(const CLI::App& app, const std::string& name) {
  // The empty filter asks CLI11 for all registered subcommands; without an argument
  // get_subcommands gives those that were parsed.
  for (const CLI::App* sub : app.get_subcommands({})) {
    if (sub->get_name() == name)
      return sub;
  }
  return nullptr;
}

// "help CMD" is "CMD --help" and a lone "help" is "--help", so the help
// is the same both ways.
std::vector<std::string> HelpAsOption(const CLI::App& app, int argc, char** argv) {
  // Works on a copy and starts at 1, as word 0 is the program name.
  std::vector<std::string> words(argv, argv + argc);
  for (std::size_t i = 1; i < words.size(); ++i) {
    if (words[i] == "--repo" || words[i] == "--search-path" || words[i] == "--stdin-name") {
      ++i;
    } else if (words[i] == "help") {
      // "--repo a help show" becomes "--repo a show --help". If the next word is no subcommand,
      // nothing is changed and the help subcommand deals with it in Run.
      if (i + 1 == words.size())
        words[i] = "--help";
      else if (FindCommand(app, words[i + 1]))
        std::swap(words[i], words[i + 1]), words[i + 1] = "--help";
      break;
    } else if (!words[i].empty() && words[i][0] != '-') {
      // The first plain word is the subcommand, so a later "help" is an ordinary argument: "find
      // help" looks for a board called help.
      break;
    }
  }
  return words;
}

std::string UnknownCommand(const CLI::App& app, const std::string& word) {
  // Collects the names twice, as a list to compare with and as text for the message, which lists
  // all commands when no name is close enough.
  std::vector<KelSys::StringBase> names;
  std::string all;
  for (const CLI::App* sub : app.get_subcommands({})) {
    names.emplace_back(sub->get_name().c_str());
    all += (all.empty() ? "" : ", ") + sub->get_name();
  }
  const auto close = KelBoard::CloseNames::Find(word.c_str(), names, 1);
  if (!close.empty())
    return "unknown command '" + word + "'; did you mean '" + close[0].c_str() + "'?";
  return "unknown command '" + word + "'; the commands are " + all;
}

// Builds the options, rewrites the words for help, parses, and hands over to one subcommand. The
// result is the exit status, which main passes through FinishOutput.
int Run(int argc, char** argv) {
  kelboard::Options opts;
  CLI::App app{"Reads FPGA board definition files (.vbd) and finds them in board repositories.",
               "kelboard"};
  app.set_version_flag("-V,--version", std::string("kelboard ") + KELBOARD_VERSION);
  // A call without a subcommand is a parse error and ends in the handler below with kUsage.
  app.require_subcommand(1);
  // Lets a subcommand pass an option it does not know up to `app`, which is how global options
  // work after the subcommand name. Subcommands copy this setting when they are created, so it
  // must be set before the first one is added.
  app.fallthrough();
  app.footer(kExamples);
  AddCommonOptions(app, opts);

  kelboard::CheckRequest checkReq;
  CLI::App* check =
      app.add_subcommand("check", "Read board files and report their errors and warnings");
  check->add_option("FILE", checkReq.files, "Board definition files; - reads standard input")
      ->required();
  check
      ->add_option("--format", checkReq.format, "gcc (file:line: error: text), json, sarif, github")
      ->check(CLI::IsMember({"gcc", "json", "sarif", "github"}))
      ->type_name("FORMAT");
  AddCheckOptions(*check, checkReq.checks);
  check->footer("Examples:\n  kelboard check examples/faulty/faulty_board.vbd\n"
                "  kelboard check --strict -Wno-dangling-exclude board.vbd\n"
                "  git show :board.vbd | kelboard check --stdin-name board.vbd -\n"
                "Exit status: 0 no errors, 1 errors (with -Werror or -E also findings),\n"
                "2 a file cannot be read.");

  std::vector<std::string> target;
  CLI::App* show = app.add_subcommand("show", "Print a board document as a tree");
  // At least one and at most two words get through, so RunShow can use args[0] without a test.
  show->add_option("BOARD",
                   target,
                   "A board file (- reads standard input), or a board NAME and optional VERSION")
      ->required()
      ->expected(1, 2);
  show->footer("Examples:\n  kelboard show "
               "examples/search/demo_repo/boards/pipit_mini_v1_00_a/data/pipit_mini_v2_2_0.vbd\n"
               "  kelboard show --search-path examples/search kestrel_s100 1_00_a\n"
               "Without a VERSION the highest version on disk is shown.");

  kelboard::ListRequest listReq;
  CLI::App* list =
      app.add_subcommand("list", "List every board of every repository, in lookup order");
  list->add_option("PATTERN", listReq.pattern, "Only boards whose name matches (shell pattern)");
  list->add_flag("--parse", listReq.parse, "Also read each board file and show its error count");
  list->add_option("--where",
                   listReq.where,
                   "Only boards with a system or block attribute KEY of VALUE; repeatable")
      ->type_name("KEY=VALUE")
      ->allow_extra_args(false);
  AddCheckOptions(*list, listReq.checks);
  list->footer("Examples:\n  kelboard list --search-path examples/search\n"
               "  kelboard list --search-path examples/search --where IOTYPE=VRD_DDR_V1\n"
               "Boards are found by their files' existence; no file is read without --parse.\n"
               "Exit status with --parse: 1 errors in a board file, 2 a board file that\n"
               "cannot be read (shown as unreadable).");

  std::string name;
  std::string version;
  bool all = false;
  CLI::App* find =
      app.add_subcommand("find", "Tell which file a lookup picks, and from which repository");
  find->add_option("NAME", name, "Board name")->required();
  find->add_option("VERSION", version, "Board version (default: the highest on disk)");
  find->add_flag("--all", all, "List every repository that holds the board; * marks the winner");
  find->footer("Example:\n  kelboard find --all --search-path examples/search pipit_mini\n"
               "Exit status: 1 when no repository holds the board.");

  CLI::App* paths =
      app.add_subcommand("paths", "Show the search paths and repositories, in lookup order");
  paths->footer("Example:\n  kelboard paths --search-path examples/search");

  const kelboard::Command fmt = kelboard::AddFmtCommand(app);
  const kelboard::Command create = kelboard::AddNewCommand(app);
  const kelboard::Command lsp = {
      app.add_subcommand("lsp", "Serve the Language Server Protocol on stdin and stdout"),
      [](const kelboard::Options&) { return kelboard::RunLsp(); }};

  std::string helpTopic;
  CLI::App* help = app.add_subcommand("help", "Show the help of kelboard or of one subcommand");
  help->add_option("COMMAND", helpTopic, "A subcommand");

  // Must follow the last add_subcommand, because a subcommand added later would miss the global
  // options in its help. The text is appended to the footer a subcommand already has.
  const std::string global = GlobalOptionsText(app);
  for (CLI::App* sub : app.get_subcommands({}))
    sub->footer(sub->get_footer() + "\n" + global);

  // Needs the subcommands to be registered, since it looks up the word after "help" among them.
  std::vector<std::string> words = HelpAsOption(app, argc, argv);
  // The pointers lead into the strings of `words`, which must stay unchanged while argc and argv
  // are in use. Both are replaced so that CommandWord later sees the same words as the parser.
  std::vector<char*> wordPtrs;
  wordPtrs.reserve(words.size());
  for (std::string& w : words)
    wordPtrs.push_back(w.data());
  argc = static_cast<int>(wordPtrs.size());
  argv = wordPtrs.data();
  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    // CLI11 reports a request for help or the version as an exception too, with exit code 0.
    if (e.get_exit_code() == 0) {
      // --help, --version: written like all other output, so a failed write
      // is noticed.
      std::ostringstream out;
      std::ostringstream err;
      const int status = app.exit(e, out, err);
      kelboard::PrintText(out.str());
      return status;
    }
    // Names the subcommands that were parsed before the error, so the hint can read "run 'kelboard
    // show --help'" instead of pointing to the main help.
    std::string where = "kelboard";
    for (const CLI::App* sub : app.get_subcommands())
      where += " " + sub->get_name();
    const std::string word = CommandWord(argc, argv);
    // All three must hold before the word is called an unknown command: no subcommand was
    // recognised, there is a plain word, and it names no command. Otherwise the parser's own
    // message is used.
    if (app.get_subcommands().empty() && !word.empty() && !FindCommand(app, word)) {
      kelboard::UsageError(UnknownCommand(app, word));
      return kelboard::kUsage;
    }
    kelboard::UsageError(std::string(e.what()) + "; run '" + where + " --help' for usage");
    return kelboard::kUsage;
  }

  // Reached when HelpAsOption left "help" in place, as in "help nosuch", which is refused as
  // unknown, or "help --json", which has no topic and shows the main help.
  if (help->parsed()) {
    if (helpTopic.empty()) {
      kelboard::PrintText(app.help());
      return kelboard::kOk;
    }
    const CLI::App* topic = FindCommand(app, helpTopic);
    if (!topic) {
      kelboard::UsageError(UnknownCommand(app, helpTopic));
      return kelboard::kUsage;
    }
    kelboard::PrintText(topic->help());
    return kelboard::kOk;
  }
  if (opts.json) {
    // "gcc" counts as no choice here, so --json overrides it even when it was given explicitly;
    // sarif and github are refused.
    if (checkReq.format != "gcc" && checkReq.format != "json") {
      kelboard::UsageError("--json and --format " + checkReq.format +
                           " ask for two formats; give one");
      return kelboard::kUsage;
    }
    checkReq.format = "json";
  }
  // The other direction: --format json also sets the global flag, so the two agree. This has to
  // come before `opts` is copied into a request below.
  if (checkReq.format == "json")
    opts.json = true;

  try {
    if (check->parsed()) {
      // The request carries its own copy, taken after the parse and the format settling.
      checkReq.opts = opts;
      return kelboard::RunCheck(checkReq);
    }
    if (show->parsed())
      return kelboard::RunShow(opts, target);
    if (list->parsed()) {
      listReq.opts = opts;
      return kelboard::RunList(listReq);
    }
    if (find->parsed())
      return kelboard::RunFind(opts, name, version, all);
    if (paths->parsed())
      return kelboard::RunPaths(opts);
    // These three carry their own function in Command, so each needs only its entry in this list.
    for (const kelboard::Command* c : {&fmt, &create, &lsp}) {
      if (c->app->parsed())
        return c->run(opts);
    }
  } catch (const std::exception& e) {
    // An exception that escapes a subcommand becomes one line and status 1 instead of ending the
    // program abnormally.
    kelboard::PrintErr(std::string("kelboard: ") + e.what());
    return kelboard::kFailed;
  }
  // The parse lets no call through without a subcommand, so this is reached only if one was added
  // without a branch above.
  return kelboard::kUsage;
}

}  // namespace

// Output is flushed after Run has returned, so a write that fails late still turns the status into
// kUsage.
int main(int argc, char** argv) { return kelboard::FinishOutput(Run(argc, argv)); }
