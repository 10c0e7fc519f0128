// load_doc: what a C++ caller pays to load a board into a document: Parse,
// then delete the document. Prints nothing but errors; exit status 1 when
// the file had errors, 2 when it could not be read.
//
//   load_doc FILE
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>

#include <cstdio>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: load_doc FILE\n");
    return 2;
  }
  auto* doc = new KelBoard::Vbd();
  const int errors = KelBoard::ParseVbd::Parse(argv[1], doc);
  const bool opened = errors == doc->GetErrorCode();
  delete doc;
  return !opened ? 2 : errors != 0 ? 1 : 0;
}
