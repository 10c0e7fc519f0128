// Reads one board file and prints what the tests compare: the result, one
// line per message ("line: error|warning: text"), the number of system
// attributes read, and "read failed" when the document says so. Tests run it where the process
// itself must differ (a library preloaded into it).
#include "TestSupport.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>

#include <cstdio>
#include <string>

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: parse_one FILE\n");
    return 2;
  }
  std::string out;
  {
    KelTest::MsgCapture cap;
    KelBoard::Vbd doc;
    out = "result " + std::to_string(KelBoard::ParseVbd::Parse(argv[1], &doc)) + "\n";
    for (const std::string& line : cap.Lines())
      out += line + "\n";
    out += "attributes " +
           std::to_string(doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE).size()) + "\n";
    if (doc.GetReadFailed())
      out += "read failed\n";
  }
  std::fputs(out.c_str(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 1;
}
