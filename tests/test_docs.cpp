// The board authors' reference, docs/board-files.md: every board file snippet
// on the page (a `vbd` block) reads with exactly the messages of the
// `messages` block that follows it, and every message of the page's table of
// reader messages is shown by at least one of those examples. A `findings`
// block after the messages lists what the checks find in the snippet, and the
// page's table of checks agrees with the library's list, one example each.

#include "NodeText.h"

#include <KelBoard/Vbd.h>
#include <KelBoard/VbdChecks.h>

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <string>
#include <vector>

namespace {

using KelTest::Strings;

const std::string kPage = std::string(KEL_SOURCE_DIR) + "/docs/board-files.md";
// The heading of the section whose table lists the reader's messages.
const std::string kReaderMessagesHeading = "### Messages while reading a file";
// The heading of the section whose table lists the checks.
const std::string kChecksHeading = "## Checks";
// A findings block may name the board directory the snippet lies in.
const std::string kFindingsInfo = "findings";
const std::string kBoardOption = " board=";

struct Example {
  std::size_t line = 0;  // of the opening fence of the vbd block on the page
  std::string board;     // the snippet, each line ended by a line break
  Strings expected;      // "line: error|warning: text"
  bool checked = false;  // a findings block follows the messages
  std::string boardDir;  // its board directory name, "" when none
  Strings findings;      // "line: warning: text [check]"
};

struct Page {
  Strings lines;
  std::vector<Example> examples;
  Strings faults;  // what is wrong with the page's examples
};

std::string Where(std::size_t line) { return "docs/board-files.md:" + std::to_string(line); }

Page ReadPage() {
  Page page;
  std::ifstream in(kPage);
  if (!in) {
    page.faults.push_back("cannot read " + kPage);
    return page;
  }
  for (std::string line; std::getline(in, line);)
    page.lines.push_back(line);

  struct Fence {
    std::string info;
    std::size_t line;
    Strings body;
    bool textBefore;  // page text between the previous fence and this one
  };
  std::vector<Fence> fences;
  bool textSinceFence = true;
  for (std::size_t i = 0; i < page.lines.size(); ++i) {
    const std::string& line = page.lines[i];
    if (line.rfind("```", 0) != 0) {
      if (line.find_first_not_of(" \t") != std::string::npos)
        textSinceFence = true;
      continue;
    }
    Fence f{line.substr(3), i + 1, {}, textSinceFence};
    std::size_t j = i + 1;
    while (j < page.lines.size() && page.lines[j].rfind("```", 0) != 0)
      f.body.push_back(page.lines[j++]);
    if (j == page.lines.size()) {
      page.faults.push_back(Where(f.line) + ": fence never closed");
      break;
    }
    fences.push_back(f);
    textSinceFence = false;
    i = j;
  }

  const std::regex messageLine(R"(\d+: (error|warning): .+)");
  for (std::size_t k = 0; k < fences.size(); ++k) {
    const Fence& f = fences[k];
    if (f.info == "messages") {
      if (k == 0 || fences[k - 1].info != "vbd" || f.textBefore)
        page.faults.push_back(Where(f.line) + ": messages block without a vbd block before it");
      continue;
    }
    if (f.info.rfind(kFindingsInfo, 0) == 0) {
      if (k == 0 || fences[k - 1].info != "messages" || f.textBefore)
        page.faults.push_back(Where(f.line) +
                              ": findings block without a messages block before it");
      continue;
    }
    if (f.info != "vbd")
      continue;
    if (k + 1 == fences.size() || fences[k + 1].info != "messages" || fences[k + 1].textBefore) {
      page.faults.push_back(Where(f.line) + ": vbd block not followed by a messages block");
      continue;
    }
    Example ex;
    ex.line = f.line;
    for (const std::string& l : f.body)
      ex.board += l + "\n";
    for (const std::string& m : fences[k + 1].body) {
      if (m.empty())
        continue;
      if (!std::regex_match(m, messageLine))
        page.faults.push_back(Where(f.line) + ": not a message line: " + m);
      ex.expected.push_back(m);
    }
    if (k + 2 < fences.size() && fences[k + 2].info.rfind(kFindingsInfo, 0) == 0 &&
        !fences[k + 2].textBefore) {
      const Fence& found = fences[k + 2];
      ex.checked = true;
      const std::string options = found.info.substr(kFindingsInfo.size());
      if (options.rfind(kBoardOption, 0) == 0)
        ex.boardDir = options.substr(kBoardOption.size());
      else if (!options.empty())
        page.faults.push_back(Where(found.line) + ": unknown findings option: " + options);
      const std::regex findingLine(R"(\d+: warning: .+ \[[a-z-]+\])");
      for (const std::string& m : found.body) {
        if (!std::regex_match(m, findingLine))
          page.faults.push_back(Where(found.line) + ": not a finding line: " + m);
        ex.findings.push_back(m);
      }
    }
    page.examples.push_back(ex);
  }
  return page;
}

TEST(Docs, PageHoldsWellFormedExamples) {
  const Page page = ReadPage();
  EXPECT_EQ(page.faults, Strings{});
  EXPECT_FALSE(page.examples.empty()) << "no vbd examples on " << kPage;
}

TEST(Docs, EveryExampleGivesTheMessagesShown) {
  const Page page = ReadPage();
  ASSERT_FALSE(page.examples.empty());
  for (const Example& ex : page.examples) {
    SCOPED_TRACE("example at " + Where(ex.line));
    const KelTest::Parsed p = KelTest::ParseText(ex.board);
    EXPECT_EQ(p.msgs, ex.expected);
    int errors = 0;
    for (const std::string& m : ex.expected)
      errors += m.find(": error: ") != std::string::npos ? 1 : 0;
    EXPECT_EQ(p.rc, errors) << "errors are counted, warnings are not";
  }
}

// A message of the table as a pattern: `<word>` stands for any text.
std::regex MessagePattern(const std::string& text) {
  static const std::regex placeholder(R"(<[A-Za-z][A-Za-z -]*>)");
  std::string re;
  std::size_t from = 0;
  auto literal = [&re](const std::string& s) {
    for (char c : s) {
      if (std::string("\\^$.|?*+()[]{}").find(c) != std::string::npos)
        re += '\\';
      re += c;
    }
  };
  for (std::sregex_iterator it(text.begin(), text.end(), placeholder), end; it != end; ++it) {
    literal(text.substr(from, static_cast<std::size_t>(it->position()) - from));
    re += ".+";
    from = static_cast<std::size_t>(it->position() + it->length());
  }
  literal(text.substr(from));
  return std::regex(re);
}

TEST(Docs, EveryReaderMessageOfTheTableHasAnExample) {
  const Page page = ReadPage();
  Strings shown;  // the text of every message the examples give
  for (const Example& ex : page.examples) {
    for (const std::string& m : ex.expected)
      shown.push_back(m.substr(m.find(": ", m.find(": ") + 2) + 2));
  }

  Strings table;  // the first cell of each row, between its backquotes
  bool inSection = false;
  for (const std::string& line : page.lines) {
    if (line.rfind("#", 0) == 0)
      inSection = line == kReaderMessagesHeading;
    else if (inSection && line.rfind("| `", 0) == 0)
      table.push_back(line.substr(3, line.find("` |") - 3));
  }
  ASSERT_FALSE(table.empty()) << "no message table under \"" << kReaderMessagesHeading << "\"";
  for (const std::string& message : table) {
    const std::regex pattern = MessagePattern(message);
    bool found = false;
    for (const std::string& s : shown)
      found = found || std::regex_match(s, pattern);
    EXPECT_TRUE(found) << "no example shows: " << message;
  }
}

// What every check finds in a snippet, as "line: warning: text [check]".
Strings Findings(const Example& ex, Strings& readerMsgs) {
  KelTest::TempDir dir;
  const std::string path = dir.Write("board.vbd", ex.board);
  KelBoard::VbdChecks checks;
  if (!ex.boardDir.empty())
    checks.SetBoardName(ex.boardDir.c_str());
  KelTest::MsgCapture cap;
  KelBoard::Vbd doc;
  checks.ReadAndCheck(path.c_str(), &doc);
  Strings out;
  for (const KelTest::Msg& m : cap.All()) {
    const std::string line =
        std::to_string(m.line) +
        (m.severity == KelSys::MsgSeverity::Error ? ": error: " : ": warning: ") + m.text;
    (m.tool == "TLK" ? out : readerMsgs).push_back(line);
  }
  return out;
}

TEST(Docs, EveryCheckedExampleGivesTheFindingsShown) {
  const Page page = ReadPage();
  std::size_t checked = 0;
  for (const Example& ex : page.examples) {
    if (!ex.checked)
      continue;
    ++checked;
    SCOPED_TRACE("example at " + Where(ex.line));
    Strings reader;
    EXPECT_EQ(Findings(ex, reader), ex.findings);
    EXPECT_EQ(reader, ex.expected) << "the checks leave the reader's messages as they are";
  }
  EXPECT_GT(checked, 0u) << "no findings blocks on " << kPage;
}

TEST(Docs, TheTableOfChecksIsTheLibrarysListWithAnExampleEach) {
  const Page page = ReadPage();
  Strings table;  // "name: description" per row
  bool inSection = false;
  for (const std::string& line : page.lines) {
    if (line.rfind("## ", 0) == 0)
      inSection = line == kChecksHeading;
    else if (inSection && line.rfind("| [`", 0) == 0) {
      const std::size_t nameEnd = line.find("`]");
      const std::size_t cell = line.find(" | ", nameEnd);
      if (nameEnd == std::string::npos || cell == std::string::npos)
        continue;
      std::string description = line.substr(cell + 3);
      description = description.substr(0, description.rfind(" |"));
      table.push_back(line.substr(4, nameEnd - 4) + ": " + description);
    }
  }
  Strings library;
  for (int i = 0; i < KelBoard::VbdChecks::GetNumChecks(); ++i)
    library.push_back(std::string(KelBoard::VbdChecks::GetCheckName(i)) + ": " +
                      KelBoard::VbdChecks::GetCheckDescription(i));
  EXPECT_EQ(table, library);

  std::set<std::string> shown;
  for (const Example& ex : page.examples) {
    for (const std::string& f : ex.findings)
      shown.insert(f.substr(f.rfind(" [") + 2, f.size() - f.rfind(" [") - 3));
  }
  for (int i = 0; i < KelBoard::VbdChecks::GetNumChecks(); ++i) {
    const std::string name = KelBoard::VbdChecks::GetCheckName(i);
    EXPECT_EQ(shown.count(name), 1u) << "no example shows a finding of " << name;
  }
}

}  // namespace
