// Reads board definition files and prints what each holds.
#include <KelBase/Value.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <cstdio>

using namespace KelBoard;

// Exits with 2 when no file is given, 1 if at least one file had errors, and 0 otherwise.
int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: kelboard_demo FILE.vbd...\n");
    return 2;
  }
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    // A new document for each file keeps one file's blocks out of the next one's listing.
    Vbd doc;
    // Errors don't stop the run: whatever the document holds is still printed.
    const int errors = ParseVbd::Parse(argv[i], &doc);
    std::printf("%s: %d error(s)\n", argv[i], errors);
    for (const KelBase::PsfComp* attr : doc.GetPsfCompSeqRef(Vbd::SYS_ATTRIBUTE_NODE))
      std::printf("  %s = %s\n", attr->GetName().c_str(), attr->GetValueStr().c_str());
    for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(Vbd::BLOCK_NODE)) {
      const auto* block = static_cast<const VbdBlock*>(comp);
      std::printf("  block %-16s %-12s %zu parameter(s), %zu port(s), %zu attribute(s)\n",
                  block->GetName().c_str(),
                  block->GetPropertyValueStr(VbdBlock::ATTRIBUTE_NODE, "BLOCKTYPE").c_str(),
                  block->GetPropSeqRef(VbdBlock::PARAMETER_NODE).size(),
                  block->GetPropSeqRef(VbdBlock::PORT_NODE).size(),
                  block->GetPropSeqRef(VbdBlock::ATTRIBUTE_NODE).size());
    }
    // Set but never reset, so a bad first file followed by a good one still gives 1.
    if (errors != 0)
      status = 1;
  }
  return status;
}
