/*
 * Runs the reader on a file or a text and turns the outcome into a ReadResult. Both ways lock,
 * install a collector, parse into a fresh document, take the messages and then settle whether the
 * input was opened. Two helpers for repositories scan for boards and give the path of a board's
 * file.
 */
#include "Reading.h"

#include <KelBoard/BdCore.h>
#include <KelBoard/BdRepos.h>
#include <KelBoard/BdReposMan.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/VbdChecks.h>
#include <KelSys/FileName.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <system_error>
#include <unistd.h>

namespace kelpy {

namespace {

constexpr std::string_view kCannotOpen = "cannot open file: ";

std::string WithoutLineEnd(const char* text) {
  std::string out(text);
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
    out.pop_back();
  return out;
}

// A file had errors or none: the count is in the document. One that could not
// be opened leaves the document untouched and the reader says why.
void Settle(int result, ReadResult& out) {
  // A result of 3 with 3 in the document counts as opened; a result that differs from the
  // document's count does not.
  out.opened = result == out.doc->GetErrorCode();
  if (!out.opened)
    out.reason = OpenFailure(out.messages);
}

}  // namespace

std::string OpenFailure(const std::vector<Message>& messages) {
  for (const Message& m : messages) {
    if (m.severity == KelSys::MsgSeverity::Error && m.line == 0 &&
        std::string_view(m.text).substr(0, kCannotOpen.size()) == kCannotOpen)
      return m.text.substr(kCannotOpen.size());
  }
  return "";
}

std::mutex& ReaderLock() {
  static std::mutex lock;
  return lock;
}

MessageCollector::MessageCollector(KelBoard::VbdChecks* checks) : m_checks(checks) {
  m_previous = KelSys::SetMsgHandler({&MessageCollector::Receive, this});
}

MessageCollector::~MessageCollector() { KelSys::SetMsgHandler(m_previous); }

std::vector<Message> MessageCollector::Take() {
  std::vector<Message> out;
  // The swap empties the store, so a later call returns only newer messages.
  out.swap(m_kept);
  return out;
}

void MessageCollector::Receive(const KelSys::MsgRecord& msg, void* self) {
  auto& c = *static_cast<MessageCollector*>(self);
  if (c.m_checks)
    c.m_checks->NoteReaderMessage(msg);
  c.m_kept.push_back({msg.severity, msg.file, msg.line, WithoutLineEnd(msg.text)});
}

ReadResult ReadFile(const std::string& path) {
  ReadResult out;
  out.doc = std::make_unique<KelBoard::Vbd>();
  // Locked before the collector exists, so the collector, destroyed first, puts the old handler
  // back while the lock is still held.
  const std::lock_guard<std::mutex> hold(ReaderLock());
  MessageCollector collector;
  const int result = KelBoard::ParseVbd::Parse(path.c_str(), out.doc.get());
  // Must come before Settle, which searches out.messages for the reason.
  out.messages = collector.Take();
  Settle(result, out);
  return out;
}

ReadResult ReadText(const std::string& text, const std::string& name) {
  ReadResult out;
  out.doc = std::make_unique<KelBoard::Vbd>();
  const std::lock_guard<std::mutex> hold(ReaderLock());
  MessageCollector collector;
  const int result =
      KelBoard::ParseVbd::ParseText(text.data(), text.size(), name.c_str(), out.doc.get());
  out.messages = collector.Take();
  Settle(result, out);
  return out;
}

void ScanBoards(KelBoard::BdReposMan& man, const char* filter) {
  // With ADD_ONLY_NODE a repository adds the boards it finds but loads no document.
  for (KelBoard::BdRepos* repos : man.GetAllBdReposSeqCopy())
    repos->ParsePsfFiles(KelBoard::BdRepos::ADD_ONLY_NODE, filter);
}

std::string BoardFile(const KelBoard::BdCore& core) {
  return KelBoard::BdCore::GetPsfFileName(core.GetCoreDir(), core.GetName().c_str())
      .Normalize(true)
      .c_str();
}

}  // namespace kelpy
