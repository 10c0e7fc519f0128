#include "Document.h"

#include "ReadText.h"

#include <KelBoard/Vbd.h>
#include <KelBoard/VbdChecks.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace kelboard::lsp {

namespace {

// Collects the reader's messages and lets the checker note them.
struct Collect {
  std::vector<Finding>* out;
  KelBoard::VbdChecks* checks;

  static void Receive(const KelSys::MsgRecord& msg, void* self) {
    auto* c = static_cast<Collect*>(self);
    c->checks->NoteReaderMessage(msg);
    std::string text(msg.text);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
      text.pop_back();
    c->out->push_back({msg.line, msg.severity, std::move(text), {}});
  }
};

void Ignore(const KelSys::MsgRecord&, void*) {}

// A private copy of the editor's text on disk, gone with the object.
class ScratchFile {
public:
  explicit ScratchFile(const std::string& text) {
    const char* dir = std::getenv("TMPDIR");
    m_path = std::string(dir && *dir ? dir : "/tmp") + "/kelboard-lsp-XXXXXX";
    const int fd = ::mkstemp(m_path.data());
    if (fd < 0) {
      m_path.clear();
      return;
    }
    std::size_t done = 0;
    while (done < text.size()) {
      const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
      if (n < 0 && errno == EINTR)
        continue;
      if (n <= 0)
        break;
      done += static_cast<std::size_t>(n);
    }
    ::close(fd);
    if (done < text.size()) {
      ::unlink(m_path.c_str());
      m_path.clear();
    }
  }
  ~ScratchFile() {
    if (!m_path.empty())
      ::unlink(m_path.c_str());
  }
  ScratchFile(const ScratchFile&) = delete;
  ScratchFile& operator=(const ScratchFile&) = delete;

  // Empty when no copy could be written.
  const std::string& Path() const { return m_path; }

private:
  std::string m_path;
};

}  // namespace

Analysis Analyse(const std::string& text, const std::string& fileName) {
  Analysis a;
  a.board = std::make_unique<KelBoard::Vbd>();
  KelBoard::VbdChecks checks;
  // Some checks read how lines were written from the nodes' file when they
  // finish; the disk may not hold the editor's text yet, so the nodes name a
  // private copy of it. Without one, those checks find nothing.
  const ScratchFile copy(text);
  const std::string& nodesFile = copy.Path().empty() ? fileName : copy.Path();

  Collect collect{&a.findings, &checks};
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&Collect::Receive, &collect});
  ReadBoardText(text, nodesFile.c_str(), a.board.get());
  // The checker issues its findings as messages too; they are taken from
  // GetFindings instead, without the check's name in the text.
  KelSys::SetMsgHandler({&Ignore, nullptr});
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
