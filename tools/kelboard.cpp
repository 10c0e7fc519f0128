// kelboard: check, show and find board definition files.
#include "Tool.h"

#include <CLI/CLI.hpp>

#include <exception>
#include <sstream>
#include <string>

#ifndef KELBOARD_VERSION
#error "KELBOARD_VERSION must be defined by the build"
#endif

namespace {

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
  return dir.empty() ? "an empty directory name; give '.' for the working directory" : "";
}

// Options before or after the subcommand name both work.
void AddCommonOptions(CLI::App& app, kelboard::Options& opts) {
  const CLI::Validator nonEmpty(RefuseEmpty, "");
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
}

int Run(int argc, char** argv) {
  kelboard::Options opts;
  CLI::App app{"Reads FPGA board definition files (.vbd) and finds them in board repositories.",
               "kelboard"};
  app.set_version_flag("--version", std::string("kelboard ") + KELBOARD_VERSION);
  app.require_subcommand(1);
  app.fallthrough();
  app.footer(kExamples);
  AddCommonOptions(app, opts);

  std::vector<std::string> files;
  CLI::App* check =
      app.add_subcommand("check", "Read board files and report their errors and warnings");
  check->add_option("FILE", files, "Board definition files")->required();
  check->footer("Example:\n  kelboard check examples/faulty/faulty_board.vbd\n"
                "Exit status: 0 no errors, 1 errors, 2 a file cannot be read.");

  std::vector<std::string> target;
  CLI::App* show = app.add_subcommand("show", "Print a board document as a tree");
  show->add_option("BOARD", target, "A board file, or a board NAME and optional VERSION to look up")
      ->required()
      ->expected(1, 2);
  show->footer("Examples:\n  kelboard show "
               "examples/search/demo_repo/boards/pipit_mini_v1_00_a/data/pipit_mini_v2_2_0.vbd\n"
               "  kelboard show --search-path examples/search kestrel_s100 1_00_a\n"
               "Without a VERSION the highest version on disk is shown.");

  bool parse = false;
  CLI::App* list =
      app.add_subcommand("list", "List every board of every repository, in lookup order");
  list->add_flag("--parse", parse, "Also read each board file and show its error count");
  list->footer("Example:\n  kelboard list --search-path examples/search\n"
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

  try {
    app.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) {
      // --help, --version: written like all other output, so a failed write
      // is noticed.
      std::ostringstream out;
      std::ostringstream err;
      const int status = app.exit(e, out, err);
      kelboard::PrintText(out.str());
      return status;
    }
    std::string where = "kelboard";
    for (const CLI::App* sub : app.get_subcommands())
      where += " " + sub->get_name();
    kelboard::UsageError(std::string(e.what()) + "; run '" + where + " --help' for usage");
    return kelboard::kUsage;
  }

  try {
    if (check->parsed())
      return kelboard::RunCheck(opts, files);
    if (show->parsed())
      return kelboard::RunShow(opts, target);
    if (list->parsed())
      return kelboard::RunList(opts, parse);
    if (find->parsed())
      return kelboard::RunFind(opts, name, version, all);
    if (paths->parsed())
      return kelboard::RunPaths(opts);
    for (const kelboard::Command* c : {&fmt, &create}) {
      if (c->app->parsed())
        return c->run(opts);
    }
  } catch (const std::exception& e) {
    kelboard::PrintErr(std::string("kelboard: ") + e.what());
    return kelboard::kFailed;
  }
  return kelboard::kUsage;
}

}  // namespace

int main(int argc, char** argv) { return kelboard::FinishOutput(Run(argc, argv)); }
