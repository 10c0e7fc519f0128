/*
 * Formats printf-style messages and passes them to one replaceable handler shared by the whole
 * process. The issue methods build a record that goes through DispatchMsg to the current handler;
 * the default one renders it with FormatMsg and writes it to stderr. A caller can install a
 * handler for a while and put back the one it got in return.
 */
#include <KelSys/Msg.h>

#include <cstdarg>
#include <cstdio>
#include <string>

namespace KelSys {

namespace {

void DefaultHandler(const MsgRecord& msg, void*) {
  const StringBase line = FormatMsg(msg);
  std::fprintf(stderr, "%s\n", line.c_str());
}

// A local static is set up at first use, so a message issued during static initialisation already
// finds the default handler.
MsgHandler& CurrentHandler() {
  static MsgHandler handler{&DefaultHandler, nullptr};
  return handler;
}

void Issue(const StringBase& tool,
           const StringBase& source,
           MsgSeverity severity,
           const char* format,
           va_list args) {
  va_list again;
  // The measuring pass uses up `args`, so the writing pass needs its own copy.
  va_copy(again, args);
  const int n = std::vsnprintf(nullptr, 0, format, args);
  std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
  if (n > 0)
    std::vsnprintf(text.data(), text.size() + 1, format, again);
  va_end(again);
  // The record only borrows these strings; a handler that keeps a message must copy them before it
  // returns.
  DispatchMsg({severity, tool.c_str(), source.c_str(), "", 0, text.c_str()});
}

}  // namespace

MsgHandler SetMsgHandler(MsgHandler handler) {
  MsgHandler previous = CurrentHandler();
  // A null function brings the default back, so DispatchMsg can call the handler without a test.
  if (!handler.fn)
    handler = {&DefaultHandler, nullptr};
  CurrentHandler() = handler;
  return previous;
}

MsgHandler GetMsgHandler() { return CurrentHandler(); }

void DispatchMsg(const MsgRecord& msg) {
  const MsgHandler& h = CurrentHandler();
  h.fn(msg, h.user);
}

// With a file the result reads "a.vbd:12: error: text", leaving out tool and source, and the
// number too if the line is 0. Without one it reads "error: [tool] source: text". Line ends are
// stripped from the text because the default handler adds its own.
StringBase FormatMsg(const MsgRecord& msg) {
  std::string text(msg.text ? msg.text : "");
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  const char* sev = msg.severity == MsgSeverity::Error ? "error" : "warning";
  std::string out;
  if (msg.file && *msg.file) {
    out = msg.file;
    if (msg.line)
      out += ':' + std::to_string(msg.line);
    out += std::string(": ") + sev + ": " + text;
  } else {
    out = sev;
    out += ": ";
    if (msg.tool && *msg.tool)
      out += std::string("[") + msg.tool + "] ";
    if (msg.source && *msg.source)
      out += std::string(msg.source) + ": ";
    out += text;
  }
  return StringBase(out);
}

MsgManData MsgManData::createObject(const char* tool,
                                    const char* sourceFile,
                                    int /*line*/,
                                    const char* /*revision*/) {
  MsgManData m;
  m.m_tool = tool;
  m.m_source = sourceFile;
  return m;
}

void MsgManData::issueError(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  Issue(m_tool, m_source, MsgSeverity::Error, format, args);
  va_end(args);
}

void MsgManData::issueWarning(const char* format, ...) const {
  va_list args;
  va_start(args, format);
  Issue(m_tool, m_source, MsgSeverity::Warning, format, args);
  va_end(args);
}

}  // namespace KelSys
