/*
 * Runs the message loop of the language server and keeps the session's state. Serve takes messages
 * from the reader and gives them to Handle, which parses them and treats those with an id as
 * requests and the rest as notifications. Request returns a result or throws, and Handle turns the
 * exception into an error response. Notify updates m_docs and marks documents in m_changed, which
 * PublishChanged later drains by sending their diagnostics. Requests other than initialize are
 * refused until initialize has succeeded and again after shutdown.
 */
#include "Server.h"

#include "Features.h"

#include <climits>
#include <new>

#ifndef KELBOARD_VERSION
#error "KELBOARD_VERSION must be defined by the build"
#endif

namespace kelboard::lsp {

namespace {

// JSON-RPC's and the protocol's error codes.
enum ErrorCode {
  kParseError = -32700,
  kInvalidRequest = -32600,
  kMethodNotFound = -32601,
  kInvalidParams = -32602,
  kInternalError = -32603,
  kServerNotInitialized = -32002,
};

// Thrown by the helpers and by Request, and caught in Handle. It is not a std::exception, so it
// needs a catch clause of its own.
struct RpcError {
  int code;
  std::string message;
};

// TextDocumentSyncKind.Full: every change carries the whole text.
constexpr int kFullSync = 1;

// A client's integer. A fraction, a text, or a number beyond long long is
// refused rather than converted: converting a float out of range is undefined.
long long IntegerOf(const nlohmann::json& value, const char* what) {
  // is_number_integer is true for unsigned values too, hence the second test: 9223372036854775808
  // is stored as unsigned and would not fit. 5.0 is stored as a float and is refused.
  if (!value.is_number_integer() ||
      (value.is_number_unsigned() &&
       value.get<unsigned long long>() > static_cast<unsigned long long>(LLONG_MAX)))
    throw RpcError{kInvalidParams, std::string(what) + " must be an integer"};
  return value.get<long long>();
}

// The fallback is for a missing member. A version that is present but not an integer, null
// included, throws.
long long VersionOf(const nlohmann::json& textDocument, long long otherwise) {
  const auto it = textDocument.find("version");
  return it == textDocument.end() ? otherwise : IntegerOf(*it, "a version");
}

Position PositionOf(const nlohmann::json& pos) {
  const auto line = IntegerOf(pos.at("line"), "a position's line");
  const auto character = IntegerOf(pos.at("character"), "a position's character");
  // Checked before the casts, since -1 as std::size_t would become a huge line number. A missing
  // member has already thrown from at(), which Handle reports as invalid params.
  if (line < 0 || character < 0)
    throw RpcError{kInvalidParams, "a position must not be negative"};
  return {static_cast<std::size_t>(line), static_cast<std::size_t>(character)};
}

// Null is not accepted here; Handle lets it pass in a test of its own.
bool IsValidId(const nlohmann::json& id) {
  return id.is_string() || id.is_number_integer() || id.is_number_unsigned();
}

}  // namespace

// After the first failed write all later messages are dropped, so a stream cut inside a message
// gets nothing appended to it.
void Server::Send(const Json& message) {
  if (m_writeFailed)
    return;
  // With the replace handler, bytes that are not UTF-8 become replacement characters; the default
  // handler would throw from dump.
  const std::string framed = Frame(message.dump(-1, ' ', false, Json::error_handler_t::replace));
  m_writeFailed = !m_out.Write(framed.data(), framed.size());
}

void Server::Respond(const Json& id, Json result) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
}

void Server::Fail(const Json& id, int code, const std::string& message) {
  Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
}

void Server::Handle(const std::string& raw) {
  // Bytes that are not UTF-8 are no reason to drop a message: an editor
  // sends a file's stray bytes as they are.
  m_escaped = !IsValidUtf8(raw);
  // The last argument turns parse exceptions off, so bad input comes back as a discarded value.
  // m_escaped stays set while this message is handled, because TextOf needs it to undo the
  // escaping.
  const Json msg = m_escaped ? Json::parse(EscapeStrayBytes(raw), nullptr, false)
                             : Json::parse(raw, nullptr, false);
  if (msg.is_discarded()) {
    Fail(nullptr, kParseError, "the message is not JSON");
    return;
  }
  if (!msg.is_object()) {
    Fail(nullptr, kInvalidRequest, "a message must be a JSON object (batches are not supported)");
    return;
  }
  const auto idIt = msg.find("id");
  const auto methodIt = msg.find("method");
  const bool hasId = idIt != msg.end();
  // A null id passes, so such a message is treated as a request and answered with a null id.
  if (hasId && !IsValidId(*idIt) && !idIt->is_null()) {
    Fail(nullptr, kInvalidRequest, "an id must be a number or a string");
    return;
  }
  if (methodIt == msg.end()) {
    // A response to a request of ours; the server sends none, so it is dropped.
    if (hasId && (msg.contains("result") || msg.contains("error")))
      return;
    Fail(hasId ? *idIt : Json(), kInvalidRequest, "a request needs a method");
    return;
  }
  if (!methodIt->is_string()) {
    if (hasId)
      Fail(*idIt, kInvalidRequest, "the method must be a string");
    return;
  }
  const std::string method = methodIt->get<std::string>();
  // Diagnostics wait only while changes follow each other; anything else
  // sees them sent first.
  if (method != "textDocument/didChange" && method != "textDocument/didOpen" && method != "exit")
    PublishChanged();
  const auto paramsIt = msg.find("params");
  // A null params is taken as none, as some clients send it for "exit".
  const Json params = paramsIt != msg.end() && !paramsIt->is_null() ? *paramsIt : Json::object();
  // A request learns of the mistake; a notification is dropped, as it has no id to answer to.
  if (!params.is_object() && !params.is_array()) {
    if (hasId)
      Fail(*idIt, kInvalidParams, "params must be an object or an array");
    return;
  }

  if (!hasId) {
    try {
      Notify(method, params);
    } catch (const RpcError&) {  // a notification gets no answer, not even an error
    } catch (const Json::exception&) {
    } catch (const std::bad_alloc&) {
    }
    return;
  }

  const Json& id = *idIt;
  // The features and helpers may use at() and get() without checks of their own: a missing member
  // or a wrong type throws Json::exception, which is answered here as invalid params.
  try {
    Respond(id, Request(method, params));
  } catch (const RpcError& e) {
    Fail(id, e.code, e.message);
  } catch (const Json::exception& e) {
    Fail(id, kInvalidParams, e.what());
  } catch (const std::bad_alloc&) {
    Fail(id, kInternalError, "out of memory");
  }
}

Json Server::Initialize(const Json& params) {
  // UTF-16 is the protocol's default. UTF-8 wins wherever it stands in the client's list, whatever
  // the order of preference. The choice holds for the session, since Request refuses a second
  // initialize.
  m_encoding = Encoding::Utf16;
  const Json* encodings = nullptr;
  if (params.is_object()) {
    const Json::json_pointer where("/capabilities/general/positionEncodings");
    // at() throws for a path that does not exist, so contains() is asked first. A client without
    // this capability keeps the default.
    if (params.contains(where))
      encodings = &params.at(where);
  }
  if (encodings && encodings->is_array()) {
    for (const Json& e : *encodings) {
      if (e == "utf-8")
        m_encoding = Encoding::Utf8;
    }
  }
  m_initialized = true;
  return {{"capabilities",
           {{"positionEncoding", m_encoding == Encoding::Utf8 ? "utf-8" : "utf-16"},
            {"textDocumentSync",
             {{"openClose", true}, {"change", kFullSync}, {"save", {{"includeText", false}}}}},
            {"documentSymbolProvider", true},
            {"hoverProvider", true},
            {"completionProvider", {{"triggerCharacters", {" ", "=", ","}}}},
            {"definitionProvider", true},
            {"documentFormattingProvider", true}}},
          {"serverInfo", {{"name", "kelboard"}, {"version", KELBOARD_VERSION}}}};
}

// Undoes the escaping that Handle applied to the whole message, so a document gets back the bytes
// the editor sent. It depends on m_escaped and is meant for use while that message is handled.
std::string Server::TextOf(const Json& text) const {
  return m_escaped ? RestoreStrayBytes(text.get<std::string>()) : text.get<std::string>();
}

// Null means the document is not open; a missing uri throws. The pointer is dead once the entry is
// erased from m_docs.
Document* Server::Find(const Json& params) {
  const std::string uri = params.at("textDocument").at("uri").get<std::string>();
  const auto it = m_docs.find(uri);
  return it == m_docs.end() ? nullptr : &it->second;
}

// A set of URIs and not of pointers: repeated changes collapse into one entry, and an entry whose
// document is gone can be skipped.
void Server::Changed(Document& doc) { m_changed.insert(doc.Uri()); }

Json Server::Request(const std::string& method, const Json& params) {
  if (method == "initialize") {
    // Tested ahead of the lifecycle checks below, which would otherwise refuse the very request
    // that starts the session.
    if (m_initialized)
      throw RpcError{kInvalidRequest, "initialize may be sent only once"};
    return Initialize(params);
  }
  if (!m_initialized)
    throw RpcError{kServerNotInitialized, "the server is not initialized yet"};
  if (m_shutdown)
    throw RpcError{kInvalidRequest, "the server is shutting down"};
  if (method == "shutdown") {
    // This also makes ExitCode return 0. The loop keeps running until "exit" or the end of the
    // input.
    m_shutdown = true;
    return nullptr;
  }

  using Feature = Json (*)(Document&, Position, Encoding);
  // The three requests that carry a position share one signature, so they share the lookup and the
  // parsing below.
  Feature positional = nullptr;
  if (method == "textDocument/hover")
    positional = &HoverAt;
  else if (method == "textDocument/completion")
    positional = &CompletionAt;
  else if (method == "textDocument/definition")
    positional = &DefinitionAt;
  if (positional) {
    Document* doc = Find(params);
    // Read before doc is tested, so a malformed position is an error even for a document that is
    // not open. With a good position such a document gives a null result.
    const Position pos = PositionOf(params.at("position"));
    return doc ? positional(*doc, pos, m_encoding) : Json();
  }
  if (method == "textDocument/documentSymbol") {
    Document* doc = Find(params);
    return doc ? Symbols(*doc, m_encoding) : Json();
  }
  if (method == "textDocument/formatting") {
    Document* doc = Find(params);
    return doc ? FormattingEdits(*doc, m_encoding) : Json();
  }
  throw RpcError{kMethodNotFound, "unknown method " + method};
}

void Server::Notify(const std::string& method, const Json& params) {
  // Handled before the lifecycle test, so "exit" works in any state.
  if (method == "exit") {
    m_exited = true;
    return;
  }
  // Before initialize and after shutdown, notifications are dropped.
  if (!m_initialized || m_shutdown)
    return;
  if (method == "textDocument/didOpen") {
    const Json& item = params.at("textDocument");
    const std::string uri = item.at("uri").get<std::string>();
    // The new document is complete before the old one is erased, so a bad text or version throws
    // with m_docs untouched. The erase is needed because emplace keeps an existing entry.
    Document doc(uri, TextOf(item.at("text")));
    doc.SetVersion(VersionOf(item, 0));
    m_docs.erase(uri);
    Changed(m_docs.emplace(uri, std::move(doc)).first->second);
  } else if (method == "textDocument/didChange") {
    Document* doc = Find(params);
    if (!doc)
      return;
    // Changes apply in order, and each range refers to the text left by the one before. A change
    // without a range replaces the whole text.
    for (const Json& change : params.at("contentChanges")) {
      const std::string text = TextOf(change.at("text"));
      if (change.contains("range")) {
        const Json& range = change.at("range");
        doc->Replace(PositionOf(range.at("start")), PositionOf(range.at("end")), text, m_encoding);
      } else {
        doc->SetText(text);
      }
    }
    doc->SetVersion(VersionOf(params.at("textDocument"), doc->Version()));
    Changed(*doc);
  } else if (method == "textDocument/didSave") {
    // Initialize asks for saves without text, so this acts just for clients that send it anyway.
    Document* doc = Find(params);
    if (doc && params.contains("text")) {
      doc->SetText(TextOf(params.at("text")));
      Changed(*doc);
    }
  } else if (method == "textDocument/didClose") {
    Document* doc = Find(params);
    if (!doc)
      return;
    // Copied first, because doc no longer exists after the erase and the URI is still needed for
    // the two steps that follow.
    const std::string uri = doc->Uri();
    m_docs.erase(uri);
    m_changed.erase(uri);
    // Its diagnostics go with it.
    Send({{"jsonrpc", "2.0"},
          {"method", "textDocument/publishDiagnostics"},
          {"params", {{"uri", uri}, {"diagnostics", Json::array()}}}});
  }
  // Any other notification ($/cancelRequest, initialized, ...) needs nothing.
}

void Server::PublishChanged() {
  for (const std::string& uri : m_changed) {
    const auto it = m_docs.find(uri);
    if (it == m_docs.end())
      continue;
    // The catch sits inside the loop, so one document that runs out of memory does not hold back
    // the others. The set is cleared regardless, and that document waits for its next change.
    try {
      Send({{"jsonrpc", "2.0"},
            {"method", "textDocument/publishDiagnostics"},
            {"params", Diagnostics(it->second, m_encoding)}});
    } catch (const std::bad_alloc&) {  // too big to read: no diagnostics, no crash
    }
  }
  m_changed.clear();
}

int Serve(ByteSource& in, ByteSink& out) {
  MessageReader reader(in);
  Server server(out);
  std::string body;
  for (;;) {
    const MessageReader::Status status = reader.Next(body);
    if (status == MessageReader::Status::End)
      break;
    // Any status besides End and Message is passed over, and the loop reads on.
    if (status == MessageReader::Status::Message)
      server.Handle(body);
    // Asked before publishing, so no diagnostics follow an exit.
    if (server.Exited())
      break;
    if (!reader.Pending())
      server.PublishChanged();
  }
  return server.ExitCode();
}

}  // namespace kelboard::lsp
