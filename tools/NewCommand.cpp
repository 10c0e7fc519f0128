// kelboard new: a board file skeleton where the repository looks for it.
#include "Tool.h"

#include <KelBase/BaseUtils.h>
#include <KelBase/Value.h>
#include <KelBoard/BdCore.h>
#include <KelBoard/BdParam.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelBoard/VbdWriter.h>
#include <KelSys/File.h>

#include <CLI/CLI.hpp>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>

namespace kelboard {

namespace {

namespace fs = std::filesystem;

// Makes a starter board file from a name and a version and puts it under the one repository given
// with --repo. AddNewCommand binds the arguments to a shared NewArgs, which the returned handler
// passes to RunNew. RunNew checks the repository, derives the path, lets Skeleton build the
// document and turns it into text, all before the disk is touched, so a name the format cannot
// hold leaves no directory behind. CreateNew writes the text last and refuses to replace a file.
struct NewArgs {
  std::string name;
  std::string version;
};

// Stores the value as a string whatever Node is, so Skeleton can build and add an attribute in one
// expression.
template <typename Node> Node* Named(const char* name, const std::string& value) {
  auto* node = new Node(name);
  node->SetKelValuePtr(new KelBase::StrVal(value.c_str()));
  return node;
}

// System attributes and one FPGA block, each with a word on what goes there.
void Skeleton(const std::string& name, const std::string& version, KelBoard::Vbd& doc) {
  // The name and version go in unchecked here; WriteString in RunNew tells whether a board file
  // can hold them.
  doc.AddCommentStr(("Board " + name + ", version " + version + ".").c_str());
  doc.AddCommentStr("Replace the values marked 'unknown', then add a block for each interface");
  doc.AddCommentStr("and adapter of the board. 'kelboard check' reports what is wrong,");
  doc.AddCommentStr("'kelboard fmt -i' lays the file out.");
  doc.AddPsfComp(KelBoard::Vbd::SYS_ATTRIBUTE_NODE, Named<KelBoard::BdParam>("BOARD_NAME", name));
  doc.AddPsfComp(KelBoard::Vbd::SYS_ATTRIBUTE_NODE,
                 Named<KelBoard::BdParam>("BOARD_VENDOR", "unknown"));
  doc.AddPsfComp(KelBoard::Vbd::SYS_ATTRIBUTE_NODE,
                 Named<KelBoard::BdParam>("SHORT_DESC", name + " board"));
  doc.AddPsfComp(KelBoard::Vbd::SYS_ATTRIBUTE_NODE,
                 Named<KelBoard::BdParam>("DESC", name + " board, version " + version));

  auto* fpga = new KelBoard::VbdBlock();
  fpga->AddCommentStr("The FPGA device of the board.");
  fpga->AddProperty(KelBoard::VbdBlock::ATTRIBUTE_NODE,
                    Named<KelBoard::BdParam>("BLOCKTYPE", "FPGA"));
  fpga->AddProperty(KelBoard::VbdBlock::ATTRIBUTE_NODE,
                    Named<KelBase::Property>("INSTANCE", "fpga_0"));
  fpga->SetName("fpga_0");
  for (const char* attr : {"FAMILY", "DEVICE", "PACKAGE", "SPEED_GRADE"})
    fpga->AddProperty(KelBoard::VbdBlock::ATTRIBUTE_NODE,
                      Named<KelBase::Property>(attr, "unknown"));
  doc.AddPsfComp(KelBoard::Vbd::BLOCK_NODE, fpga);
}

// Creates `path` with `text`; false with the reason when it cannot, `exists`
// set when the file was there already.
bool CreateNew(const std::string& path,
               const std::string& text,
               bool& exists,
               std::string& reason) {
  // O_EXCL makes the test for an existing file and its creation one step, so a board already there
  // is not overwritten even when two runs race. The umask narrows 0666.
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) {
    // Set apart from other failures because RunNew returns kFailed for an existing board and
    // kUsage for the rest.
    exists = errno == EEXIST;
    reason = std::strerror(errno);
    return false;
  }
  bool ok = WriteAll(fd, text);
  const int err = errno;
  // close stands left of && so that the descriptor is released even when the write failed.
  ok = ::close(fd) == 0 && ok;
  // A partly written file is removed; left behind, it would make the next run report that the
  // board exists.
  if (!ok) {
    reason = std::strerror(err);
    ::unlink(path.c_str());
  }
  return ok;
}

int RunNew(const Options& opts, const NewArgs& args) {
  if (opts.repos.size() != 1) {
    UsageError("new: give the repository as one --repo DIR; run 'kelboard new --help' for usage");
    return kUsage;
  }
  const std::string& repo = opts.repos.front();
  // Tested up front because create_directories below would otherwise create a mistyped repository
  // path.
  if (!KelSys::File::isdir(repo.c_str())) {
    UsageError("--repo " + repo + ": not a directory; give the directory that holds boards/");
    return kUsage;
  }
  KelSys::FileName coreDir;
  if (!KelBoard::BdCore::GetReposCoreDir(KelBase::BaseUtils::CreateFileNameDir(repo.c_str()),
                                         args.name.c_str(),
                                         args.version.c_str(),
                                         coreDir)) {
    UsageError("new: NAME and VERSION must each be one path component (no '/', not '.' or "
               "'..', NAME not empty)");
    return kUsage;
  }
  const std::string file =
      KelBoard::BdCore::GetPsfFileName(coreDir, args.name.c_str()).Normalize(true).c_str();

  KelBoard::Vbd doc;
  Skeleton(args.name, args.version, doc);
  KelBoard::VbdWriter writer;
  std::string text;
  if (!writer.WriteString(doc, text)) {
    UsageError("new: a board file cannot hold this name or version: " +
               std::string(writer.GetError()));
    return kUsage;
  }

  std::error_code ec;
  // A directory that exists already is no error, so a board directory lacking its file gets one.
  // Failures come back in ec instead of as an exception.
  fs::create_directories(coreDir.Normalize(true).c_str(), ec);
  bool exists = false;
  std::string reason;
  if (ec) {
    reason = ec.message();
  } else if (CreateNew(file, text, exists, reason)) {
    // --json prints its object even with --quiet; only the plain path is silenced.
    if (opts.json)
      PrintJson({{"name", args.name}, {"version", args.version}, {"file", file}});
    else if (!opts.quiet)
      std::printf("%s\n", file.c_str());
    return kOk;
  }
  // When making the directories failed, CreateNew did not run and exists is still false, so that
  // case takes the last message.
  if (exists) {
    std::fprintf(stderr,
                 "kelboard: board %s %s already exists: %s\n",
                 args.name.c_str(),
                 args.version.c_str(),
                 file.c_str());
    return kFailed;
  }
  std::fprintf(stderr, "kelboard: %s: cannot be created: %s\n", file.c_str(), reason.c_str());
  return kUsage;
}

}  // namespace

Command AddNewCommand(CLI::App& app) {
  // Shared because the handler runs after this function has returned: the options write into these
  // strings during parsing, and the copy held by the lambda keeps them alive until then.
  auto args = std::make_shared<NewArgs>();
  CLI::App* create =
      app.add_subcommand("new", "Create a board file skeleton where the repository looks for it");
  create->add_option("NAME", args->name, "Board name")->required();
  create->add_option("VERSION", args->version, "Board version, for instance 1_00_a")->required();
  create->footer("Example:\n  kelboard new tern_eval 1_00_a --repo ./my_repo\n"
                 "creates my_repo/boards/tern_eval_v1_00_a/data/tern_eval_v2_2_0.vbd and prints "
                 "its path.\nExit status: 0 created, 1 the board exists already, 2 wrong use or "
                 "a file that cannot be created.");
  return {create, [args](const Options& opts) { return RunNew(opts, *args); }};
}

}  // namespace kelboard
