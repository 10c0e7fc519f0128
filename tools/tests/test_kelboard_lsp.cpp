// Drives the built `kelboard lsp` over pipes, as an editor would: framing,
// the lifecycle, the protocol's error answers, and every feature. Every wait
// has a deadline, so a server that hangs fails the test instead of blocking it.

#include <KelBoard/Vbd.h>
#include <KelBoard/VbdChecks.h>
#include <KelBoard/VbdFormat.h>
#include <KelSys/Msg.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <functional>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

// POSIX has programs declare this themselves. It is handed to posix_spawn so that the server runs
// with the test's own environment.
extern char** environ;

namespace {

using Json = nlohmann::json;
using Strings = std::vector<std::string>;
using Clock = std::chrono::steady_clock;

const std::string kFaulty = std::string(KEL_SOURCE_DIR) + "/examples/faulty/faulty_board.vbd";
const std::string kPage = std::string(KEL_SOURCE_DIR) + "/docs/board-files.md";
// The document that the helpers below use unless told otherwise. No file has to exist there,
// because the server gets the text through didOpen.
const std::string kUri = "file:///work/board.vbd";

// Sanitizer builds are several times slower; the deadline only has to tell
// a slow answer from none.
constexpr std::chrono::seconds kDeadline{30};

// Binary mode keeps CRLF and other bytes as they are. A file that cannot be opened gives an empty
// string and no error, so callers have to notice that themselves.
std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The length counts bytes, not characters, which is what size() gives. The body "42" becomes
// "Content-Length: 2", an empty line and the two digits.
std::string Frame(const std::string& body) {
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// One `kelboard lsp` with its standard input and output on pipes.
class Lsp {
public:
  Lsp() {
    int in[2];
    int out[2];
    // Close-on-exec keeps the test's pipe ends out of the child. If the server inherited the write
    // end of its own input, it would never see the end of input after CloseInput.
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe failed");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // dup2 clears close-on-exec on the copy, so the child keeps descriptors 0 and 1 while the
    // originals close when the tool starts.
    posix_spawn_file_actions_adddup2(&actions, in[0], 0);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    char* argv[] = {const_cast<char*>(KELBOARD_TOOL), const_cast<char*>("lsp"), nullptr};
    // posix_spawn returns its error number instead of setting errno, so rc can wait until the
    // descriptors that belong to the child are closed here.
    const int rc = posix_spawn(&m_pid, KELBOARD_TOOL, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    if (rc != 0)
      throw std::runtime_error("cannot start " + std::string(KELBOARD_TOOL));
  }
  ~Lsp() {
    // Closing the input comes first because it is what makes a healthy server leave. The kill is
    // for one that is still running at the deadline, and the waitpid after it reaps the process. A
    // test that has already called Wait leaves m_pid at -1 and skips this.
    CloseInput();
    if (m_pid > 0 && Wait() == kTimedOut) {
      ::kill(m_pid, SIGKILL);
      ::waitpid(m_pid, nullptr, 0);
    }
    ::close(m_out);
  }
  // A copy would close the same descriptors and wait for the same process a second time.
  Lsp(const Lsp&) = delete;
  Lsp& operator=(const Lsp&) = delete;

  // Sends the bytes as given, so a test can break the framing on purpose. A pipe may take just a
  // part of a large message, hence the loop over what is left.
  void SendRaw(const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
      const ssize_t n = ::write(m_in, bytes.data() + done, bytes.size() - done);
      if (n <= 0)
        throw std::runtime_error("the server does not read its input");
      done += static_cast<std::size_t>(n);
    }
  }
  // dump throws on a string that is not valid UTF-8, so a text with a bad byte has to go through
  // SendRaw.
  void Send(const Json& msg) { SendRaw(Frame(msg.dump())); }
  // There is no id, which is what makes it a notification: the server owes no answer, and a test
  // needs Flush or Diagnostics to see its effect.
  void Notify(const std::string& method, const Json& params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", params}});
  }
  // The whole response to a request; the notifications before it are kept.
  Json Call(const std::string& method, const Json& params = Json::object()) {
    // Ids count up from 1 for each server, so a late answer cannot be taken for that of another
    // request.
    const int id = ++m_lastId;
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    return AwaitResponse(id);
  }
  // Takes messages until the answer to this id arrives. The deadline applies to each message, not
  // to the whole wait.
  Json AwaitResponse(const Json& id) {
    for (;;) {
      Json msg = Receive(kDeadline);
      // A message with both an id and a method is a request from the server, not an answer, even
      // when the ids are equal. Error answers with a null id do not match either and are kept with
      // the rest, where Flush finds them.
      if (msg.contains("id") && msg["id"] == id && !msg.contains("method"))
        return msg;
      m_notifications.push_back(std::move(msg));
    }
  }
  // The result of a request, which must not fail.
  Json Result(const std::string& method, const Json& params = Json::object()) {
    // EXPECT is used because ASSERT cannot stand in a function that returns a value. After an
    // error the caller gets null and goes on, with the failure already recorded.
    const Json response = Call(method, params);
    EXPECT_FALSE(response.contains("error")) << method << ": " << response.dump();
    return response.value("result", Json());
  }
  // The error code a request gets, 0 when it succeeds.
  int ErrorCode(const std::string& method, const Json& params = Json::object()) {
    const Json response = Call(method, params);
    return response.contains("error") ? response["error"]["code"].get<int>() : 0;
  }

  // The next message from the server, the ones kept by Call first; fails
  // the test after the deadline.
  Json Next(std::chrono::seconds deadline = kDeadline) {
    // Kept messages arrived before anything still in the pipe, so taking them first preserves the
    // server's order.
    if (!m_notifications.empty()) {
      Json msg = std::move(m_notifications.front());
      m_notifications.pop_front();
      return msg;
    }
    return Receive(deadline);
  }
  // The next message from the pipe.
  Json Receive(std::chrono::seconds deadline) {
    // The end is fixed once, so a server that trickles single bytes cannot push it further away.
    const Clock::time_point until = Clock::now() + deadline;
    for (;;) {
      // The buffer starts at a message's first byte. For "Content-Length: 2" the header ends at
      // offset 17, so the message is complete at 17 + 4 + 2 = 23 bytes.
      const std::size_t end = m_buffer.find("\r\n\r\n");
      if (end != std::string::npos) {
        const std::string header = m_buffer.substr(0, end);
        const std::string prefix = "Content-Length: ";
        if (header.rfind(prefix, 0) != 0)
          throw std::runtime_error("bad header from the server: " + header);
        // stoul stops at the first character that is no digit, so further header lines after the
        // length do no harm.
        const std::size_t length = std::stoul(header.substr(prefix.size()));
        // One read can bring half a message or several. With too few bytes the loop reads on and
        // parses the header again; bytes beyond this message stay in the buffer for the next call.
        if (m_buffer.size() >= end + 4 + length) {
          Json msg = Json::parse(m_buffer.substr(end + 4, length));
          m_buffer.erase(0, end + 4 + length);
          return msg;
        }
      }
      if (!ReadSome(until))
        throw std::runtime_error("no message from the server in time");
    }
  }
  // The next publishDiagnostics params for `uri`, other messages skipped.
  Json Diagnostics(const std::string& uri = kUri, std::chrono::seconds deadline = kDeadline) {
    // Skipped messages are dropped, not put back, so a test that waits for two documents must ask
    // in the order they are published. The deadline starts anew with each message.
    for (;;) {
      Json msg = Next(deadline);
      // Answers have no method, and the empty default lets them pass as other messages instead of
      // throwing.
      if (msg.value("method", "") == "textDocument/publishDiagnostics" &&
          msg["params"]["uri"] == uri)
        return msg["params"];
    }
  }
  // Answers a request, which proves the server handled everything sent
  // before it, and hands out the messages that came before the answer.
  std::vector<Json> Flush() {
    // The document was never opened, so the right answer is null and the request changes nothing.
    // Since the server works through its input in order, whatever earlier messages caused has been
    // sent by the time the answer comes.
    const Json answer = Call("textDocument/hover",
                             {{"textDocument", {{"uri", "file:///none"}}},
                              {"position", {{"line", 0}, {"character", 0}}}});
    // The default string tells an absent result from a null one: without a result member the value
    // would be "no result" and the check would fail.
    EXPECT_EQ(answer.value("result", Json("no result")), nullptr) << answer.dump();
    std::vector<Json> earlier(m_notifications.begin(), m_notifications.end());
    m_notifications.clear();
    return earlier;
  }
  // Flush empties the queue, so whatever was there is gone after this call, also when the answer
  // is false.
  bool Quiet() { return Flush().empty(); }

  void CloseInput() {
    if (m_in >= 0)
      ::close(m_in);
    // Marks the end as closed. The destructor calls this again, and closing the same number twice
    // could hit a descriptor opened since.
    m_in = -1;
  }
  // Lies outside both kinds of result that Wait gives: exit codes run from 0 to 255, and signals
  // come out as small negative numbers.
  static constexpr int kTimedOut = -1000;
  // The exit code, -signal when killed, kTimedOut when still running.
  int Wait() {
    // waitpid has no timeout of its own, so it is asked without blocking every 2 ms. An exit with
    // 1 gives 1, and a death by SIGKILL gives -9.
    const Clock::time_point until = Clock::now() + kDeadline;
    while (Clock::now() < until) {
      int status = 0;
      const pid_t r = ::waitpid(m_pid, &status, WNOHANG);
      if (r == m_pid) {
        // A reaped process id may be given to another process, so it is forgotten here. This is
        // also how the destructor knows that nothing is left to wait for.
        m_pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
      }
      ::usleep(2000);
    }
    return kTimedOut;
  }

  // initialize (offering `encodings` when given) and initialized.
  Json Start(const Json& encodings = nullptr) {
    // Without encodings the "general" member is left out altogether, as from a client that knows
    // nothing of them. The server then has to fall back to utf-16.
    Json caps = Json::object();
    if (!encodings.is_null())
      caps["general"] = {{"positionEncodings", encodings}};
    const Json result = Result("initialize", {{"processId", nullptr}, {"capabilities", caps}});
    Notify("initialized", Json::object());
    return result;
  }
  // Opens with the full text. The version comes back in the diagnostics, which lets a test tell
  // which text they belong to.
  void Open(const std::string& text, const std::string& uri = kUri, int version = 1) {
    Notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri}, {"languageId", "vbd"}, {"version", version}, {"text", text}}}});
  }
  // The single change has no range, so it replaces the whole document, as fits the sync kind 1
  // that the server announces. The outermost braces around it make the array; with one pair fewer,
  // contentChanges would be an object.
  void Change(const std::string& text, int version, const std::string& uri = kUri) {
    Notify("textDocument/didChange",
           {{"textDocument", {{"uri", uri}, {"version", version}}},
            {"contentChanges", {{{"text", text}}}}});
  }
  // Asks about a place in the kUri document. Line and character count from 0, and characters are
  // in the unit agreed on by Start.
  Json At(const std::string& method, std::size_t line, std::size_t character) {
    return Result(method,
                  {{"textDocument", {{"uri", kUri}}},
                   {"position", {{"line", line}, {"character", character}}}});
  }

private:
  // Adds whatever the pipe holds to m_buffer, which may be less or more than one message. It
  // returns false when time is up and throws when the server has closed its output.
  bool ReadSome(Clock::time_point until) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
    // A negative timeout would make poll wait without end, so an expired deadline has to be caught
    // before the call.
    if (left <= 0)
      return false;
    pollfd p{m_out, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(left)) <= 0)
      return false;
    char chunk[65536];
    const ssize_t n = ::read(m_out, chunk, sizeof chunk);
    // When the server exits, poll reports the hang-up and read returns 0. The test then fails at
    // once instead of waiting for the deadline.
    if (n <= 0)
      throw std::runtime_error("the server closed its output");
    m_buffer.append(chunk, static_cast<std::size_t>(n));
    return true;
  }

  // The server's process id, or -1 before the start and again once Wait has reaped it.
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  int m_lastId = 0;
  // Bytes read from the server that Receive has not yet handed out as messages.
  std::string m_buffer;
  // Messages that came while AwaitResponse looked for another one, oldest first. Besides
  // notifications these can be error answers with a null id.
  std::deque<Json> m_notifications;
};

// "line: error|warning: text [code]" for each diagnostic, line 1-based.
Strings Lines(const Json& diagnostics) {
  Strings out;
  for (const Json& d : diagnostics["diagnostics"]) {
    // The protocol counts lines from 0, the library from 1, hence the + 1. Severity 1 is an error
    // in the protocol, and anything else is written as a warning here.
    std::string line = std::to_string(d["range"]["start"]["line"].get<int>() + 1) + ": " +
                       (d["severity"] == 1 ? "error" : "warning") + ": " +
                       d["message"].get<std::string>();
    // The board checks' findings carry a code and the reader's messages do not, so the suffix
    // keeps the two apart in comparisons.
    if (d.contains("code"))
      line += " [" + d["code"].get<std::string>() + "]";
    out.push_back(line);
  }
  return out;
}

// Keeps the server's order, so comparing the result also tests the order in which the values are
// offered.
Strings Labels(const Json& completion) {
  Strings out;
  for (const Json& item : completion["items"])
    out.push_back(item["label"]);
  return out;
}

// --- lifecycle -------------------------------------------------------------

TEST(LspLifecycle, InitializeAnnouncesTheFeaturesAndShutdownThenExitEndsWithZero) {
  Lsp lsp;
  const Json result = lsp.Start();
  const Json& caps = result["capabilities"];
  EXPECT_EQ(caps["positionEncoding"], "utf-16");
  // In the protocol 1 stands for full synchronization: a change carries the whole text, as Change
  // sends it.
  EXPECT_EQ(caps["textDocumentSync"]["change"], 1);
  EXPECT_EQ(caps["textDocumentSync"]["openClose"], true);
  for (const char* feature :
       {"documentSymbolProvider", "hoverProvider", "completionProvider", "definitionProvider"})
    EXPECT_TRUE(caps.contains(feature)) << feature;
  EXPECT_EQ(result["serverInfo"]["name"], "kelboard");

  // -32600 is JSON-RPC's invalid request. The server stays initialized after it, as the shutdown
  // below succeeds.
  EXPECT_EQ(lsp.ErrorCode("initialize", {{"capabilities", Json::object()}}), -32600)
      << "initialize is sent once only";
  EXPECT_EQ(lsp.Result("shutdown"), nullptr);
  EXPECT_EQ(lsp.ErrorCode("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}),
            -32600)
      << "requests after shutdown are invalid";
  lsp.Notify("exit", nullptr);
  // The shutdown request is what makes this 0; the same exit without it gives 1 in the next test.
  EXPECT_EQ(lsp.Wait(), 0);
}

TEST(LspLifecycle, ExitWithoutShutdownOrAtTheEndOfInputEndsWithOne) {
  {
    Lsp lsp;
    lsp.Start();
    lsp.Notify("exit", nullptr);
    EXPECT_EQ(lsp.Wait(), 1);
  }
  {
    Lsp lsp;
    lsp.Start();
    // No exit message at all here: the server has to take the end of its input as the end of the
    // session.
    lsp.CloseInput();
    EXPECT_EQ(lsp.Wait(), 1);
  }
}

TEST(LspLifecycle, BeforeInitializeRequestsFailAndNotificationsAreDropped) {
  Lsp lsp;
  // -32002 is the protocol's code for a server that is not yet initialized.
  EXPECT_EQ(lsp.ErrorCode(
                "textDocument/hover",
                {{"textDocument", {{"uri", kUri}}}, {"position", {{"line", 0}, {"character", 0}}}}),
            -32002);
  EXPECT_EQ(lsp.ErrorCode("shutdown"), -32002);
  lsp.Open("PORT stray = X\n");  // dropped: no diagnostics, not open later
  lsp.Start();
  // A PORT outside a block is an error, so a document that had been kept would show up here as
  // published diagnostics.
  EXPECT_TRUE(lsp.Quiet());
  EXPECT_EQ(lsp.Result("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}}),
            nullptr);
}

TEST(LspLifecycle, ExitBeforeInitializeEndsTheServer) {
  Lsp lsp;
  lsp.Notify("exit", nullptr);
  // Exit is obeyed even now, unlike the didOpen that is dropped in the test above. As no shutdown
  // came first, the status is 1.
  EXPECT_EQ(lsp.Wait(), 1);
}

// --- what a client may get wrong ---------------------------------------------

TEST(LspRobustness, BadMessagesGetTheProtocolsErrorsAndTheServerGoesOn) {
  // The bytes go out as they stand, with their header, so a case can break the framing as well as
  // the body.
  struct Case {
    const char* what;
    std::string bytes;
    int code;  // of the error response with id null; 0: no answer at all
  };
  // A harmless body for the cases with an odd header. It is a notification, so whether the server
  // reads or skips it, no answer is due.
  const std::string valid = R"({"jsonrpc":"2.0","method":"initialized","params":{}})";
  // -32700 is a parse error and -32600 an invalid request. The length of 5 cuts the body to {"jso,
  // which does not parse, and the rest must be skipped up to the next header. A batch gets one
  // error as a whole, not one for the request inside. After the garbage, the next header starts on
  // the very same line.
  const Case cases[] = {
      {"malformed JSON", Frame(R"({"jsonrpc":"2.0","id":)"), -32700},
      {"a batch", Frame(R"([{"jsonrpc":"2.0","id":9,"method":"shutdown"}])"), -32600},
      {"a number", Frame("42"), -32600},
      {"an object id", Frame(R"({"jsonrpc":"2.0","id":{},"method":"shutdown"})"), -32600},
      {"no method", Frame(R"({"jsonrpc":"2.0","id":null})"), -32600},
      {"no Content-Length", "Content-Type: x\r\n\r\n" + valid, 0},
      {"a Content-Length that is no number", "Content-Length: twelve\r\n\r\n" + valid, 0},
      {"a Content-Length too short", "Content-Length: 5\r\n\r\n" + valid, -32700},
      {"a response of the client's", Frame(R"({"jsonrpc":"2.0","id":7,"result":null})"), 0},
      {"an unknown notification", Frame(R"({"jsonrpc":"2.0","method":"x/unknown"})"), 0},
      {"a notification with bad params",
       Frame(R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":3}})"),
       0},
      {"header lines ended by a bare line feed",
       "Content-Length: " + std::to_string(valid.size()) + "\n\n" + valid,
       0},
      {"100 KB of garbage with no line end", std::string(100000, 'x'), 0},
  };
  // One server takes all the cases in turn, so bytes left over from one would upset those after
  // it.
  Lsp lsp;
  lsp.Start();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lsp.SendRaw(c.bytes);
    // The request after it must be answered: the stream is in step again.
    const std::vector<Json> before = lsp.Flush();
    // Has to be an ASSERT, because before[0] is read next. It also fails on a second error for the
    // same message.
    ASSERT_EQ(before.size(), c.code ? 1U : 0U) << (before.empty() ? "" : before.front().dump());
    if (c.code) {
      EXPECT_EQ(before[0]["error"]["code"], c.code);
      EXPECT_EQ(before[0]["id"], nullptr);
    }
  }
}

TEST(LspRobustness, RequestsGetMethodNotFoundOrInvalidParams) {
  Lsp lsp;
  lsp.Start();
  EXPECT_EQ(lsp.ErrorCode("textDocument/rename"), -32601);
  // The protocol lets a server ignore unknown notifications that begin with "$/", but a request
  // must still be answered, with -32601 for method not found.
  EXPECT_EQ(lsp.ErrorCode("$/unknown"), -32601);
  EXPECT_EQ(lsp.ErrorCode("textDocument/hover", {{"textDocument", {{"uri", kUri}}}}), -32602)
      << "no position";
  EXPECT_EQ(lsp.ErrorCode(
                "textDocument/hover",
                {{"textDocument", {{"uri", 5}}}, {"position", {{"line", 0}, {"character", 0}}}}),
            -32602);
  // -1 is an integer but no line number, so it counts as invalid parameters, -32602.
  EXPECT_EQ(lsp.ErrorCode("textDocument/definition",
                          {{"textDocument", {{"uri", kUri}}},
                           {"position", {{"line", -1}, {"character", 0}}}}),
            -32602);
  // Numbers that are no long long: refused, never converted.
  const Json notIntegers[] = {
      Json::parse("4111111111111111111111111111111"), 1.5, Json(18446744073709551615ULL), "3"};
  // Each value is tried both as line and as character. The 31-digit number is parsed as a
  // floating-point value, and 18446744073709551615 is 2^64 - 1, which fits an unsigned 64-bit
  // integer but not a signed one.
  for (const Json& line : notIntegers) {
    EXPECT_EQ(lsp.ErrorCode("textDocument/hover",
                            {{"textDocument", {{"uri", kUri}}},
                             {"position", {{"line", line}, {"character", 0}}}}),
              -32602)
        << line.dump();
    EXPECT_EQ(lsp.ErrorCode("textDocument/completion",
                            {{"textDocument", {{"uri", kUri}}},
                             {"position", {{"line", 0}, {"character", line}}}}),
              -32602)
        << line.dump();
  }
}

TEST(LspRobustness, NotificationsForDocumentsNeverOpenedAreIgnored) {
  Lsp lsp;
  lsp.Start();
  const Json doc = {{"uri", "file:///never.vbd"}, {"version", 2}};
  lsp.Notify("textDocument/didChange",
             {{"textDocument", doc}, {"contentChanges", {{{"text", "X"}}}}});
  lsp.Notify("textDocument/didSave", {{"textDocument", doc}, {"text", "END"}});
  lsp.Notify("textDocument/didClose", {{"textDocument", doc}});
  // Closing an open document publishes an empty list. For one that was never opened even that
  // would be a message too many.
  EXPECT_TRUE(lsp.Quiet());
}

TEST(LspRobustness, TheEndOfInputInsideAMessageEndsTheServerCleanly) {
  // The input ends inside a body, at the start of a body and inside the header. The second
  // announces about 100 TB, so a server that reserved that much up front would fail instead of
  // ending with 1.
  for (const std::string& bytes : {std::string("Content-Length: 1000\r\n\r\n{\"jsonrpc\""),
                                   std::string("Content-Length: 99999999999999\r\n\r\n{"),
                                   std::string("Content-Length: 10\r\n")}) {
    SCOPED_TRACE(bytes);
    Lsp lsp;
    lsp.Start();
    lsp.SendRaw(bytes);
    lsp.CloseInput();
    // A crash would show as a negative number here, since Wait returns minus the signal.
    EXPECT_EQ(lsp.Wait(), 1);
  }
}

TEST(LspRobustness, A50MbDocumentIsReadAndAnswered) {
  std::string text = "ATTRIBUTE BOARD_NAME = big\n";
  const std::string block = "BEGIN IO_INTERFACE\n"
                            "\tATTRIBUTE INSTANCE = uart_%\n"
                            "\tATTRIBUTE IOTYPE = VRD_UART_V1\n"
                            "\tPORT tx = TXD, DIR = O, RANGE = (0:3), IO_IS = gpio_out[3:0]\n"
                            "END\n";
  for (int i = 0; text.size() < 50u * 1024 * 1024; ++i) {
    std::string b = block;
    // Each block gets its own instance name, uart_0, uart_1 and so on, so the checks find no
    // duplicates and the last line stays the one thing to report.
    b.replace(b.find('%'), 1, std::to_string(i));
    text += b;
  }
  text += "PARAMETER stray = 1\n";
  // The text ends with a line feed, so the number of line feeds is also the 1-based number of the
  // last line, the stray PARAMETER.
  const std::size_t lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
  Lsp lsp;
  lsp.Start();
  lsp.Open(text);
  const Json diags = lsp.Diagnostics(kUri, std::chrono::seconds(300));
  EXPECT_EQ(Lines(diags),
            Strings{std::to_string(lines) + ": error: Syntax error. Expecting ATTRIBUTE"});
  // Counted from 0, lines - 2 is the END above the last line. Column 5 lies beyond its three
  // letters, and the protocol takes such a column as the end of the line.
  const Json hover = lsp.At("textDocument/hover", lines - 2, 5);
  EXPECT_NE(hover, nullptr);
}

// --- diagnostics ----------------------------------------------------------

struct Checked {
  // The two lists are kept apart because the server publishes the reader's messages first and the
  // findings after them, whatever their lines.
  Strings reader;  // "line: error: text"
  Strings checks;  // "line: warning: text [check]"
};

// What the library itself says about a file: the reader's messages and the
// board checks' findings.
Checked CheckWithTheLibrary(const std::string& file) {
  Checked out;
  // The handler is a plain function pointer with a void pointer beside it, so the target list
  // travels through self instead of a capture.
  struct Sink {
    Strings* reader;
    static void Receive(const KelSys::MsgRecord& msg, void* self) {
      if (std::string(msg.tool) == "TLK" && std::string(msg.source).find('-') != std::string::npos)
        return;  // a finding, taken from GetFindings below
      // Trailing line feeds are cut off so that the text equals a diagnostic's message.
      std::string text = msg.text;
      while (!text.empty() && text.back() == '\n')
        text.pop_back();
      static_cast<Sink*>(self)->reader->push_back(
          std::to_string(msg.line) + ": " +
          (msg.severity == KelSys::MsgSeverity::Error ? "error" : "warning") + ": " + text);
    }
  } sink{&out.reader};
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&Sink::Receive, &sink});
  KelBoard::Vbd doc;
  KelBoard::VbdChecks checks;
  checks.ReadAndCheck(file.c_str(), &doc);
  // The sink is a local variable, so the previous handler must be back before this function
  // returns; a later message would otherwise be written through a dangling pointer.
  KelSys::SetMsgHandler(previous);
  for (const auto& f : checks.GetFindings())
    out.checks.push_back(std::to_string(f.line) + ": warning: " + f.text.c_str() + " [" + f.check +
                         "]");
  return out;
}

// The same for a text: the reader's messages, then the findings.
Strings LibrarySays(const std::string& text) {
  // mkstemp writes the final name over the X's, so this has to be an array that can be changed,
  // not a pointer to a literal.
  char path[] = "/tmp/kelboard-lsp-test-XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd < 0 || ::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write a temporary file");
  ::close(fd);
  // The library reads from disk here while the server works on the text in memory, so equal
  // results show that the two ways agree.
  const Checked c = CheckWithTheLibrary(path);
  ::unlink(path);
  Strings all = c.reader;
  all.insert(all.end(), c.checks.begin(), c.checks.end());
  return all;
}

// True when a line starts with the prefix and ends with the code in brackets. For keyword-typo, 12
// characters, the last 14 are compared with "[keyword-typo]". The size test comes first because
// the subtraction would wrap around on a shorter line.
bool HasCode(const Strings& lines, const std::string& prefix, const std::string& code) {
  return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
    return l.rfind(prefix, 0) == 0 && l.size() > code.size() + 3 &&
           l.compare(l.size() - code.size() - 2, code.size() + 2, "[" + code + "]") == 0;
  });
}

TEST(LspDiagnostics, TheSampleGetsTheReadersMessagesAndTheBoardChecksEachAtItsLine) {
  const Checked expected = CheckWithTheLibrary(kFaulty);
  // Both lists must hold something, or the comparison below could pass without having tested one
  // of the two sources.
  ASSERT_FALSE(expected.reader.empty());
  ASSERT_FALSE(expected.checks.empty());
  Strings all = expected.reader;
  all.insert(all.end(), expected.checks.begin(), expected.checks.end());

  Lsp lsp;
  lsp.Start();
  lsp.Open(Slurp(kFaulty), kUri, 3);
  const Json diags = lsp.Diagnostics();
  EXPECT_EQ(diags["version"], 3);
  EXPECT_EQ(Lines(diags), all);
  // The misspelled keyword is both a reader error and a check's finding.
  bool typo = false;
  for (const Json& d : diags["diagnostics"]) {
    EXPECT_EQ(d["source"], "kelboard");
    typo = typo || (d.value("code", "") == "keyword-typo" && d["range"]["start"]["line"] == 30 &&
                    d["severity"] == 2);
  }
  EXPECT_TRUE(typo);
  // Each diagnostic covers its whole line.
  const Json& first = diags["diagnostics"][0];
  EXPECT_EQ(first["range"]["start"]["character"], 0);
  EXPECT_EQ(first["range"]["end"]["character"], 25);  // "PARAMETER C_BOARD_REV = 3"
}

TEST(LspDiagnostics, EveryChangeIsReadFromTheEditorsTextAndCloseClearsThem) {
  Lsp lsp;
  lsp.Start();
  lsp.Open("BEGIN FPGA\n\tATTRIBUTE INSTANCE = fpga_0\nEND\n");
  // A clean text still gets a message with an empty list; without it this wait would run into the
  // deadline.
  EXPECT_EQ(Lines(lsp.Diagnostics()), Strings{});

  const std::string text = "BEGIN FPGA\n\tATTRIBUTE INSTANCE = fpga_0\n\tparameter C_X = 1\nEND\n";
  lsp.Change(text, 2);
  const Json changed = lsp.Diagnostics();
  EXPECT_EQ(changed["version"], 2);
  const Strings lines = Lines(changed);
  EXPECT_EQ(lines, LibrarySays(text));
  EXPECT_TRUE(HasCode(lines, "3: warning: ", "keyword-typo")) << lines.size();

  lsp.Notify("textDocument/didSave", {{"textDocument", {{"uri", kUri}}}});
  lsp.Notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
  // This is the first message after the one for version 2. Had the save published the faulty
  // text's diagnostics again, they would turn up here and the list would not be empty.
  EXPECT_EQ(Lines(lsp.Diagnostics()), Strings{});
  // The place is the BEGIN on the first line, which has help as long as the document is open.
  EXPECT_EQ(lsp.At("textDocument/hover", 0, 1), nullptr) << "closed documents are forgotten";
}

TEST(LspDiagnostics, ABurstOfChangesEndsWithTheDiagnosticsOfTheLastText) {
  Lsp lsp;
  lsp.Start();
  std::string burst;
  std::string text = "ATTRIBUTE BOARD_NAME = x\n";
  lsp.Open(text);
  // Takes the answer to the open first, so what the loop below reads belongs to the changes.
  lsp.Diagnostics();
  for (int v = 2; v <= 40; ++v) {
    text += "PORT p" + std::to_string(v) + " = X\n";
    lsp.Change(text, v);
  }
  Json last;
  // The server may answer each version or skip some when newer text is waiting, and both are
  // accepted. If version 40 never comes, Receive throws at its deadline and ends the loop.
  do {
    last = lsp.Diagnostics();
  } while (last["version"] != 40);
  EXPECT_EQ(last["diagnostics"].size(), 39U);
  EXPECT_EQ(Lines(last).back(), "40: error: Syntax error. Expecting ATTRIBUTE");
}

TEST(LspDiagnostics, LinesCountAsTheEditorCountsThem) {
  struct Case {
    const char* what;
    std::string text;
    std::size_t line;  // 0-based, of the editor
  };
  // With the lone CR the reader sees PORT on its second line and the editor on its third, index 2.
  // The length 28 in the NUL case is needed because a string built from a literal alone stops at
  // the NUL: 15 characters, the NUL, the line feed and 11 more.
  const Case cases[] = {
      {"LF", "ATTRIBUTE A = 1\n\nPORT x = y\n", 2},
      {"CRLF", "ATTRIBUTE A = 1\r\n\r\nPORT x = y\r\n", 2},
      // The reader ends lines at LF only; the editor also at a lone CR.
      {"a lone CR", "ATTRIBUTE A = 1\r# note\nPORT x = y\n", 2},
      {"a NUL byte before", std::string("ATTRIBUTE A = 1\0\nPORT x = y\n", 28), 1},
  };
  Lsp lsp;
  lsp.Start();
  int version = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lsp.Open(c.text, kUri, ++version);
    const Json diags = lsp.Diagnostics();
    bool found = false;
    for (const Json& d : diags["diagnostics"]) {
      if (d["message"] == "Syntax error. Expecting ATTRIBUTE") {
        EXPECT_EQ(d["range"]["start"]["line"], c.line);
        // Column 10 holds for the CRLF case as well, so the carriage return does not count as part
        // of the line.
        EXPECT_EQ(d["range"]["end"]["character"], 10);  // "PORT x = y"
        found = true;
      }
    }
    // Without this a case whose message never came would pass, since the checks inside the loop
    // would not run.
    EXPECT_TRUE(found) << diags.dump();
  }
}

TEST(LspDiagnostics, ChecksReadTheUnsavedTextNotTheFileOnDisk) {
  // The URI names a real file that holds something else.
  char path[] = "/tmp/kelboard-lsp-test-XXXXXX";
  const int fd = ::mkstemp(path);
  ASSERT_GE(fd, 0);
  // The file on disk spells PARAMETER correctly and the editor's text does not, so a keyword-typo
  // finding can come only from the unsaved text.
  const std::string disk = "BEGIN FPGA\n\tATTRIBUTE INSTANCE = a\n\tPARAMETER X = 1\nEND\n";
  // Two checks read how lines were written, one the rejected line's text.
  const std::string buffer = "ATTRIBUTE BOARD_VENDOR = Saltmarsh Devices, Ltd.\n"
                             "BEGIN FPGA\n\tATTRIBUTE INSTANCE = a\n\tPARAMTER X = 1\nEND\n";
  ASSERT_EQ(::write(fd, disk.data(), disk.size()), static_cast<ssize_t>(disk.size()));
  ::close(fd);
  const std::string uri = std::string("file://") + path;
  Lsp lsp;
  lsp.Start();
  lsp.Open(buffer, uri);
  // The file is removed after this wait, not before, so it is still there for a server that would
  // wrongly read it.
  const Strings got = Lines(lsp.Diagnostics(uri));
  ::unlink(path);
  EXPECT_EQ(got, LibrarySays(buffer));
  EXPECT_TRUE(HasCode(got, "4: warning: ", "keyword-typo"));
  EXPECT_TRUE(HasCode(got, "1: warning: ", "dropped-text"));
}

// --- outline ----------------------------------------------------------------

TEST(LspSymbols, SystemAttributesThenBlocksWithTheirParametersAndPorts) {
  Lsp lsp;
  lsp.Start();
  lsp.Open("ATTRIBUTE BOARD_NAME = tern\n"         // 0
           "BEGIN IO_INTERFACE\n"                  // 1
           "\tATTRIBUTE INSTANCE = uart_0\n"       // 2
           "\tPORT tx = TXD, DIR = O\n"            // 3
           "\tPARAMETER C_BAUD = 9600\n"           // 4
           "END\n"                                 // 5
           "ATTRIBUTE BOARD_VENDOR = Saltmarsh\n"  // 6
           "BEGIN FPGA\n"                          // 7
           "\tATTRIBUTE DEVICE = vt3s200\n");      // 8, no END
  const Json symbols =
      lsp.Result("textDocument/documentSymbol", {{"textDocument", {{"uri", kUri}}}});
  // name, detail, kind, first line, last line, children
  std::function<std::string(const Json&)> show = [&](const Json& s) {
    // Writes a symbol as one line, followed by its children in braces. The lambda calls itself,
    // which is why it is held in a std::function rather than an auto variable.
    std::string out = s["name"].get<std::string>() + "(" + s["detail"].get<std::string>() + "," +
                      std::to_string(s["kind"].get<int>()) + "," +
                      std::to_string(s["range"]["start"]["line"].get<int>()) + "-" +
                      std::to_string(s["range"]["end"]["line"].get<int>()) + ")";
    // A block without parameters or ports still has to carry an empty children list, as the "{}"
    // expected for the last block shows.
    if (s.contains("children")) {
      out += "{";
      for (const Json& c : s["children"])
        out += show(c) + " ";
      out += "}";
    }
    return out;
  };
  Strings got;
  for (const Json& s : symbols)
    got.push_back(show(s));
  EXPECT_EQ(got,
            (Strings{"BOARD_NAME(tern,7,0-0)",
                     "BOARD_VENDOR(Saltmarsh,7,6-6)",
                     "uart_0(IO_INTERFACE,2,1-5){tx(TXD,8,3-3) C_BAUD(9600,13,4-4) }",
                     "(unnamed block)(FPGA,2,7-8){}"}));
  // The selection covers the BEGIN line alone: 5 letters, a blank and 12 more make 18.
  EXPECT_EQ(symbols[2]["selectionRange"]["end"], (Json{{"line", 1}, {"character", 18}}));
}

// --- hover ------------------------------------------------------------------

// The page's lines as the server quotes them: links written as their label.
std::set<std::string> PageLines() {
  std::set<std::string> lines;
  std::istringstream in(Slurp(kPage));
  for (std::string line; std::getline(in, line);) {
    // Replaces a Markdown link with its label, so "[Ports](#ports)" becomes "Ports".
    line = std::regex_replace(line, std::regex(R"(\[([^\]]*)\]\([^)]*\))"), "$1");
    // Leading blanks are cut off and empty lines left out, so an indented line is found by its
    // text, and a caller must not look up empty lines.
    const auto b = line.find_first_not_of(" \t");
    if (b != std::string::npos)
      lines.insert(line.substr(b));
  }
  return lines;
}

TEST(LspHover, KeywordsBlockTypesAndSpecialNamesGetThePagesText) {
  struct Case {
    std::size_t line;
    std::size_t character;
    const char* contains;
  };
  const std::string text =
      "BEGIN IO_INTERFACE\n"                                                    // 0
      "\tATTRIBUTE INSTANCE = leds\n"                                           // 1
      "\tATTRIBUTE EXCLUDE_IO_IF = flash\n"                                     // 2
      "\tPARAMETER C_B = 0, MEMORY_TYPE = FLASH, RANGE = 1\n"                   // 3
      "\tPORT irq = IRQ, SIGIS = INTERRUPT, SENSITIVITY = LEVEL_LOW\n"          // 4
      "\tPORT clk = CLK, CLOCK_FREQ_HZ = (100), IO_IS = c, INITIALVAL = GND\n"  // 5
      "\tPORT p = P, INTERRUPT_PRIORITY = LOW, UCF_NET_STRING = A1\n"           // 6
      "\tATTRIBUTE IOTYPE = VRD_EMC_V1\n"                                       // 7
      "\tATTRIBUTE HIGH_SPEED = TRUE, ALERT = x\n"                              // 8
      "END\n";                                                                  // 9
  const Case cases[] = {
      {0, 2, "The type is everything after `BEGIN`"},
      {0, 10, "a peripheral wired to the FPGA"},
      {1, 3, "inside a block describes the block"},
      {1, 14, "names the block"},
      {2, 15, "blocks that cannot be used together"},
      {3, 3, "gives the block a named setting"},
      {3, 22, "`FLASH` or `ZBT`"},
      {3, 42, "values or ranges"},
      {4, 2, "declares one HDL signal"},
      {4, 18, "| `SIGIS` | `INTERRUPT` |"},
      {4, 40, "`LEVEL_HIGH`, `LEVEL_LOW`, `EDGE_RISING`, `EDGE_FALLING`"},
      {5, 20, "clock frequencies in Hz"},
      {5, 40, "`[]` bit ranges"},
      {5, 55, "`GND`, `VCC`"},
      {6, 20, "`LOW`, `MEDIUM`, `HIGH`"},
      {6, 45, "the FPGA pins of the port"},
      {7, 14, "the kind of interface"},
      {7, 25, "| `HIGH` |"},
      {8, 14, "marks an interface as fast"},
      {8, 33, "a note for whoever uses the block"},
      {9, 1, "The type is everything after `BEGIN`"},
  };
  const std::set<std::string> page = PageLines();
  Lsp lsp;
  lsp.Start();
  lsp.Open(text);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    const Json hover = lsp.At("textDocument/hover", c.line, c.character);
    // ASSERT, because the lines after it read members that a null answer does not have.
    ASSERT_TRUE(hover.is_object()) << hover.dump();
    EXPECT_EQ(hover["contents"]["kind"], "markdown");
    const std::string value = hover["contents"]["value"];
    EXPECT_NE(value.find(c.contains), std::string::npos) << value;
    // Every line of it stands on the reference page.
    std::istringstream lines(value);
    for (std::string line; std::getline(lines, line);) {
      if (!line.empty()) {
        // Whole lines are looked up, so a help text that was reworded on one side only fails here.
        EXPECT_EQ(page.count(line), 1U) << "not on the page: " << line;
      }
    }
    EXPECT_EQ(hover["range"]["start"]["line"], c.line);
  }
}

TEST(LspHover, NothingForOtherWordsCommentsAndBlanks) {
  Lsp lsp;
  lsp.Start();
  lsp.Open("PORT led = LED, DIR = O   # RANGE of the LEDs\n");
  // The columns fall on led, LED, O, the RANGE inside the comment, and far beyond the line's end.
  // RANGE has help as a sub-property, so the fourth shows that comments are left out.
  for (std::size_t character : {6u, 12u, 22u, 30u, 200u})
    EXPECT_EQ(lsp.At("textDocument/hover", 0, character), nullptr) << character;
  EXPECT_EQ(lsp.At("textDocument/hover", 5, 0), nullptr) << "past the last line";
}

TEST(LspPositions, ColumnsCountAsNegotiatedAndABadByteShiftsNothing) {
  // "é" is 2 bytes and 1 UTF-16 unit, the clef 4 bytes and 2 units; a raw
  // 0xFF byte is one column in either encoding.
  const std::string line = "ATTRIBUTE X = \xC3\xA9\xF0\x9D\x84\x9E\xFF, ALERT = y";
  // 14 bytes of plain text, 2 for the é, 4 for the clef, the bad byte, a comma and a blank put
  // ALERT at byte 23. In UTF-16 units that is 23 - 1 - 2 = 20.
  const std::size_t alertByte = line.find("ALERT");
  struct Case {
    Json offered;
    const char* negotiated;
    std::size_t alertColumn;
  };
  // With nothing offered utf-16 applies. In the last case the client names utf-32 first, yet the
  // server settles on utf-8, the next in the list.
  const Case cases[] = {
      // é: 2 bytes, 1 unit; the clef: 4 bytes, 2 units; the bad byte: 1, 1.
      {nullptr, "utf-16", alertByte - 1 - 2},
      {Json{"utf-16"}, "utf-16", alertByte - 1 - 2},
      {Json{"utf-32", "utf-8", "utf-16"}, "utf-8", alertByte},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.negotiated);
    Lsp lsp;
    EXPECT_EQ(lsp.Start(c.offered)["capabilities"]["positionEncoding"], c.negotiated);
    // The bad byte goes in raw, as an editor sends a file's bytes.
    const std::string open =
        R"({"jsonrpc":"2.0","method":"textDocument/didOpen","params":{"textDocument":{"uri":")" +
        kUri + R"(","languageId":"vbd","version":1,"text":")" + line + R"(\nBEGIN FPGA\n"}}})";
    // The \n inside the raw string is JSON's escape, not a line feed. Going through Send is not
    // possible here, since dump refuses the bad byte.
    lsp.SendRaw(Frame(open));
    const std::size_t column = c.alertColumn;
    const Json hover = lsp.At("textDocument/hover", 0, column);
    ASSERT_TRUE(hover.is_object());
    EXPECT_EQ(hover["range"]["start"]["character"], column);
    EXPECT_EQ(hover["range"]["end"]["character"], column + 5);
    EXPECT_TRUE(lsp.At("textDocument/hover", 1, 1).is_object()) << "the next line";
    // A column inside the clef means the clef, never a crash.
    EXPECT_EQ(lsp.At("textDocument/hover", 0, 15), nullptr);
  }
}

// --- completion -----------------------------------------------------------

TEST(LspCompletion, OffersWhatFitsWhereTheCursorStands) {
  const std::string text = "ATTRIBUTE BOARD_NAME = x\n"                 // 0
                           "\n"                                         // 1
                           "BEGIN \n"                                   // 2
                           "\tATTRIBUTE INSTANCE = leds\n"              // 3
                           "\tAT\n"                                     // 4
                           "\tPORT led = LED, \n"                       // 5
                           "\tPORT irq = IRQ, SIGIS = \n"               // 6
                           "\tPORT irq = IRQ, SENSITIVITY = LE\n"       // 7
                           "\tPORT irq = IRQ, INTERRUPT_PRIORITY = \n"  // 8
                           "\tPORT rst = RST, INITIALVAL = \n"          // 9
                           "\tPARAMETER C_M = 0, MEMORY_TYPE = \n"      // 10
                           "\tPARAMETER C_M = 0, \n"                    // 11
                           "\tATTRIBUTE EXCLUDE_IO_IF = flash \n"       // 12
                           "\tPORT led = LED, DIR = \n"                 // 13
                           "\tPORT led = \n"                            // 14
                           "\t# PORT x = X, \n"                         // 15
                           "END\n"                                      // 16
                           "BEGIN IO_INTERFACE\n"                       // 17
                           "\tATTRIBUTE INSTANCE = flash\n"             // 18
                           "END\n"                                      // 19
                           "BEGIN FPGA\n"                               // 20
                           "\tATTRIBUTE INSTANCE = fpga_0\n"            // 21
                           "END\n";                                     // 22
  struct Case {
    std::size_t line;
    std::size_t character;
    Strings labels;
  };
  const Strings ports = {"RANGE",
                         "UCF_NET_STRING",
                         "CLOCK_FREQ_HZ",
                         "IO_IS",
                         "DIR",
                         "SIGIS",
                         "SENSITIVITY",
                         "INTERRUPT_PRIORITY",
                         "INITIALVAL"};
  const Case cases[] = {
      {1, 0, {"ATTRIBUTE", "BEGIN"}},
      {0, 3, {"ATTRIBUTE", "BEGIN"}},
      {2, 6, {"FPGA", "IO_INTERFACE", "IO_ADAPTER"}},
      {4, 3, {"ATTRIBUTE", "PARAMETER", "PORT", "END"}},
      {5, 17, ports},
      {6, 25, {"INTERRUPT"}},
      {7, 33, {"LEVEL_HIGH", "LEVEL_LOW", "EDGE_RISING", "EDGE_FALLING"}},
      {8, 38, {"LOW", "MEDIUM", "HIGH"}},
      {9, 29, {"GND", "VCC"}},
      {10, 34, {"FLASH", "ZBT"}},
      {11, 20, {"RANGE", "MEMORY_TYPE"}},
      {12, 27, {"flash", "fpga_0"}},
      {12, 33, {"flash", "fpga_0"}},
      {13, 23, {"I", "O", "IO"}},
      {14, 12, {}},
      {15, 15, {}},
      {3, 15, {}},
  };
  Lsp lsp;
  lsp.Start();
  lsp.Open(text);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    EXPECT_EQ(Labels(lsp.At("textDocument/completion", c.line, c.character)), c.labels);
  }
}

// The values offered are the ones the reader and the checks accept, and no
// others: the page they come from and the library agree.
TEST(LspCompletion, EveryOfferedValueReadsCleanAndAnUnlistedOneDoesNot) {
  struct Case {
    const char* statement;  // up to the "= " of the sub-property
  };
  const Case cases[] = {{"\tPORT p = P, SIGIS = "},
                        {"\tPORT p = P, SENSITIVITY = "},
                        {"\tPORT p = P, INTERRUPT_PRIORITY = "},
                        {"\tPORT p = P, INITIALVAL = "},
                        {"\tPORT p = P, DIR = "},
                        {"\tPARAMETER C_P = 0, MEMORY_TYPE = "}};
  Lsp lsp;
  lsp.Start();
  int version = 1;
  lsp.Open("");
  // Each text sent is followed by one read of its diagnostics. Skipping a read would leave an old
  // list in the queue for the next check to take.
  lsp.Diagnostics();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.statement);
    const std::string head =
        "BEGIN IO_INTERFACE\n\tATTRIBUTE INSTANCE = a\n\tATTRIBUTE IOTYPE = VRD_GPIO_V1\n";
    lsp.Change(head + c.statement + "\nEND\n", ++version);
    lsp.Diagnostics();
    // The statement's length is already the column at its end. One more lies beyond the line,
    // which the protocol counts as the line's end.
    const Strings values =
        Labels(lsp.At("textDocument/completion", 3, std::string(c.statement).size() + 1));
    // With an empty list the loop below would test nothing and still pass.
    ASSERT_FALSE(values.empty());
    for (const std::string& value : values) {
      lsp.Change(head + c.statement + value + "\nEND\n", ++version);
      EXPECT_EQ(Lines(lsp.Diagnostics()), Strings{}) << value;
    }
    lsp.Change(head + c.statement + "BOGUS\nEND\n", ++version);
    const Strings bogus = Lines(lsp.Diagnostics());
    ASSERT_EQ(bogus.size(), 1U);
    EXPECT_EQ(bogus[0].rfind("4: ", 0), 0U) << bogus[0];
  }
}

// --- definition -------------------------------------------------------------

TEST(LspDefinition, AnExcludedInstanceLeadsToTheBeginLineOfItsBlock) {
  Lsp lsp;
  lsp.Start();
  // One EXCLUDE_IO_IF names two instances with a tab between them, and the target block is
  // indented and followed by a comment, so the lookup cannot rely on tidy lines.
  lsp.Open("BEGIN IO_INTERFACE\n"                             // 0
           "\tATTRIBUTE INSTANCE = leds\n"                    // 1
           "\tATTRIBUTE EXCLUDE_IO_IF = flash\texp_header\n"  // 2
           "\tATTRIBUTE EXCLUDE_IO_IF_2 = nowhere\n"          // 3
           "END\n"                                            // 4
           "  BEGIN IO_INTERFACE # flash\n"                   // 5
           "\tATTRIBUTE INSTANCE = flash\n"                   // 6
           "END\n"                                            // 7
           "BEGIN IO_ADAPTER\n"                               // 8
           "\tATTRIBUTE INSTANCE = exp_header\n"              // 9
           "END\n");                                          // 10
  struct Case {
    std::size_t line;
    std::size_t character;
    int target;  // -1: none
  };
  const Case cases[] = {
      {2, 27, 5},
      {2, 32, 5},
      {2, 35, 8},
      {2, 44, 8},
      {3, 30, -1},
      {2, 5, -1},
      {1, 23, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.line) + ":" + std::to_string(c.character));
    const Json def = lsp.At("textDocument/definition", c.line, c.character);
    if (c.target < 0) {
      EXPECT_EQ(def, nullptr);
      continue;
    }
    ASSERT_EQ(def.size(), 1U) << def.dump();
    EXPECT_EQ(def[0]["uri"], kUri);
    // The target is the start of the line, column 0, even for the BEGIN that is indented by two
    // blanks.
    EXPECT_EQ(def[0]["range"]["start"], (Json{{"line", c.target}, {"character", 0}}));
  }
}

// --- formatting -------------------------------------------------------------

// `text` with the edits applied; positions in UTF-8 bytes, lines at "\n".
std::string Apply(const std::string& text, const Json& edits) {
  // Byte offsets at which lines start. "ab\ncd\n" gives 0, 3 and 6; the last is the empty line
  // after the final line feed, so an edit may end there.
  std::vector<std::size_t> starts{0};
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n')
      starts.push_back(i + 1);
  }
  auto offset = [&](const Json& pos) {
    // at() throws when an edit names a line the text does not have, so such an edit fails the test
    // instead of being misapplied.
    return starts.at(pos["line"].get<std::size_t>()) + pos["character"].get<std::size_t>();
  };
  std::vector<Json> sorted(edits.begin(), edits.end());
  // The edits all refer to the original text. Working from the last to the first keeps the offsets
  // of those still to come valid, because a replacement moves only what stands after it.
  std::sort(sorted.begin(), sorted.end(), [&](const Json& a, const Json& b) {
    return offset(a["range"]["start"]) > offset(b["range"]["start"]);
  });
  std::string out = text;
  for (const Json& e : sorted) {
    const std::size_t from = offset(e["range"]["start"]);
    out.replace(from, offset(e["range"]["end"]) - from, e["newText"].get<std::string>());
  }
  return out;
}

TEST(LspFormatting, TheEditsGiveWhatTheLibrarysFormatterGives) {
  // The first text has CRLF line ends and a two-byte character, the second a statement outside any
  // block and no final line feed.
  const std::string cases[] = {
      "ATTRIBUTE   BOARD_NAME=tern\r\n"
      "BEGIN IO_INTERFACE\r\n"
      "\tATTRIBUTE INSTANCE=leds   # the \xC3\xA9 LEDs\r\n"
      "  PORT led=LED,DIR=O ,RANGE=(0:3)\r\n"
      "END\r\n",
      "PARAMETER  stray = 1\nBEGIN FPGA\n    PARAMETER C_X =1\nEND",
  };
  Lsp lsp;
  // Apply counts columns in bytes, so utf-8 is asked for. In UTF-16 units a column after the é
  // would be one too small.
  lsp.Start(Json{"utf-8"});
  int version = 1;
  for (const std::string& text : cases) {
    SCOPED_TRACE(text);
    lsp.Open(text, kUri, ++version);
    // The options ask for a tab size of 8, yet the expected text comes from a formatter that is
    // not told of them, so they must not change the result.
    const Json edits = lsp.Result(
        "textDocument/formatting",
        {{"textDocument", {{"uri", kUri}}}, {"options", {{"tabSize", 8}, {"insertSpaces", true}}}});
    std::string expected;
    const std::size_t changed = KelBoard::VbdFormat().FormatText(text, expected);
    // A case that needed no change would compare two equal texts and prove nothing about the
    // edits.
    ASSERT_GT(changed, 0U);
    EXPECT_EQ(edits.size(), changed);
    EXPECT_EQ(Apply(text, edits), expected);
    // Formatted text needs no more edits.
    lsp.Open(expected, kUri, ++version);
    // No options are sent this time, and the answer is an empty array, not null.
    EXPECT_EQ(lsp.Result("textDocument/formatting", {{"textDocument", {{"uri", kUri}}}}),
              Json::array());
  }
}

}  // namespace
