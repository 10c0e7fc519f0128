// The language server: JSON-RPC over the base protocol's framing, the
// lifecycle, the documents and the dispatch to the features.
#ifndef KELBOARD_LSP_SERVER_H
#define KELBOARD_LSP_SERVER_H

#include "Document.h"
#include "Framing.h"

#include <nlohmann/json.hpp>

#include <set>
#include <string>

namespace kelboard::lsp {

class Server {
public:
  explicit Server(ByteSink& out) : m_out(out) {}

  // Handles one message's content.
  void Handle(const std::string& body);
  // Sends the diagnostics of every document changed since they were last
  // sent.
  void PublishChanged();

  bool Exited() const { return m_exited; }
  // The exit code the protocol asks for: 0 after shutdown, 1 otherwise.
  int ExitCode() const { return m_shutdown ? 0 : 1; }

private:
  using Json = nlohmann::json;

  void Send(const Json& message);
  void Respond(const Json& id, Json result);
  void Fail(const Json& id, int code, const std::string& message);

  Json Request(const std::string& method, const Json& params);
  void Notify(const std::string& method, const Json& params);

  Json Initialize(const Json& params);
  Document* Find(const Json& params);
  // A document text of the message being handled, with its stray bytes.
  std::string TextOf(const Json& text) const;
  void Changed(Document& doc);

  ByteSink& m_out;
  bool m_initialized = false;
  bool m_shutdown = false;
  bool m_exited = false;
  bool m_writeFailed = false;
  bool m_escaped = false;  // the message held bytes that are not UTF-8
  Encoding m_encoding = Encoding::Utf16;
  Documents m_docs;
  std::set<std::string> m_changed;
};

// Reads messages from `in` until the exit notification or the end of the
// input and returns the exit code. Diagnostics wait while more messages are
// pending, so a burst of changes is read once.
int Serve(ByteSource& in, ByteSink& out);

}  // namespace kelboard::lsp

#endif
