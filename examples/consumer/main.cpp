// Finds a board through a repository manager and prints its blocks.
#include <KelBoard/BdCore.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelBoard/Version.h>

#include <cstdio>

// Exits with 2 for bad usage or a search path that is no directory, 1 if the board is not found or
// its document reports an error, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: consumer SEARCH_PATH BOARD [VERSION]\n");
    return 2;
  }
  std::printf("built against KelBoard %s\n", KELBOARD_VERSION_STRING);
  KelBoard::BdReposMan man;
  if (man.AddBdSearchPath(argv[1]) == 1) {
    std::fprintf(stderr, "%s: not a directory\n", argv[1]);
    return 2;
  }
  KelBoard::BdCore* board = man.GetCoreByName(argv[2], argc > 3 ? argv[3] : "", 0);
  if (!board) {
    std::fprintf(stderr, "no board %s\n", argv[2]);
    return 1;
  }
  // The cast is unchecked and relies on this node's object being a Vbd.
  auto* doc = static_cast<KelBoard::Vbd*>(board->GetPsfFileObj(KelBoard::BdCore::PSF_FILE_NODE));
  std::printf("%s version %s\n", board->GetName().c_str(), board->GetVersion().c_str());
  for (const KelBase::PsfComp* comp : doc->GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    const auto* block = static_cast<const KelBoard::VbdBlock*>(comp);
    std::printf("  %-14s %s\n",
                block->GetPropertyValueStr(KelBoard::VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").c_str(),
                block->GetName().c_str());
  }
  // Tested only after printing, so the blocks that were read are listed even when the document has
  // errors.
  return doc->GetErrorCode() == 0 ? 0 : 1;
}
