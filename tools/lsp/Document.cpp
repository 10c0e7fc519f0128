#include "Document.h"

#include "ReadText.h"

#include <KelBoard/Vbd.h>
#include <KelBoard/VbdChecks.h>

#include <algorithm>

namespace kelboard::lsp {

namespace {

struct Collect {
  std::vector<Finding>* out;

  static void Receive(const KelSys::MsgRecord& msg, void* self) {
    auto* c = static_cast<Collect*>(self);
    std::string text(msg.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    c->out->push_back({msg.line, msg.severity, std::move(text), {}});
  }
};

void Ignore(const KelSys::MsgRecord&, void*) {}

// The reader's messages for a statement it rejected as a whole, the ones
// VbdChecks::NoteReaderMessage keeps. The server gives the checker their
// text from the editor's buffer, as the disk may not hold that text yet.
bool RejectsStatement(const Finding& f) {
  static const std::string kPrefix = "Syntax error. Expecting ";
  return f.severity == KelSys::MsgSeverity::Error && f.line > 0 &&
         f.text.compare(0, kPrefix.size(), kPrefix) == 0;
}

}  // namespace

Analysis Analyse(const std::string& text, const std::string& fileName) {
  Analysis a;
  a.board = std::make_unique<KelBoard::Vbd>();
  Collect collect{&a.findings};
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&Collect::Receive, &collect});
  ReadBoardText(text, fileName.c_str(), a.board.get());

  KelBoard::VbdChecks checks;
  // The checker issues its findings as messages too; they are taken from
  // GetFindings instead, without the check's name in the text.
  KelSys::SetMsgHandler({&Ignore, nullptr});
  std::vector<unsigned> rejected;
  for (const Finding& f : a.findings) {
    if (RejectsStatement(f))
      rejected.push_back(f.line);
  }
  // One pass over the text for all rejected lines.
  std::sort(rejected.begin(), rejected.end());
  rejected.erase(std::unique(rejected.begin(), rejected.end()), rejected.end());
  std::size_t from = 0;
  unsigned lineNo = 1;
  for (unsigned line : rejected) {
    while (lineNo < line && from != std::string::npos) {
      from = text.find('\n', from);
      if (from != std::string::npos)
        ++from;
      ++lineNo;
    }
    if (from == std::string::npos)
      break;
    std::size_t to = text.find('\n', from);
    if (to == std::string::npos)
      to = text.size();
    if (to > from && text[to - 1] == '\r')
      --to;
    checks.NoteRejectedStatement(fileName.c_str(), line, text.substr(from, to - from).c_str());
  }
  checks.Run(*a.board);
  KelSys::SetMsgHandler(previous);
  for (const KelBoard::VbdChecks::Finding& f : checks.GetFindings())
    a.findings.push_back({f.line, f.severity, f.text.c_str(), f.check});
  return a;
}

Document::Document(std::string uri, std::string text)
    : m_uri(std::move(uri)), m_text(std::move(text)), m_lines(m_text) {}

Document::~Document() = default;
Document::Document(Document&&) noexcept = default;
Document& Document::operator=(Document&&) noexcept = default;

void Document::SetText(std::string text) {
  m_text = std::move(text);
  m_lines = LineIndex(m_text);
  m_readerStarts.clear();
  m_analysed = false;
}

void Document::Replace(Position from, Position to, const std::string& text, Encoding enc) {
  std::size_t a = m_lines.Offset(m_text, from, enc);
  std::size_t b = m_lines.Offset(m_text, to, enc);
  if (b < a)
    std::swap(a, b);
  std::string next = m_text.substr(0, a);
  next += text;
  next.append(m_text, b, std::string::npos);
  SetText(std::move(next));
}

const Analysis& Document::Analysed() {
  if (!m_analysed) {
    m_analysis = Analyse(m_text, m_uri);
    m_analysed = true;
  }
  return m_analysis;
}

std::size_t Document::EditorLine(unsigned readerLine) {
  if (m_readerStarts.empty()) {
    m_readerStarts.push_back(0);
    for (std::size_t i = m_text.find('\n'); i != std::string::npos; i = m_text.find('\n', i + 1))
      m_readerStarts.push_back(i + 1);
  }
  if (readerLine == 0)
    return 0;
  const std::size_t index = std::min<std::size_t>(readerLine, m_readerStarts.size()) - 1;
  return m_lines.At(m_text, m_readerStarts[index], Encoding::Utf8).line;
}

}  // namespace kelboard::lsp
