// Messages: every error and warning of the suite passes one replaceable handler.
#ifndef KELSYS_MSG_H
#define KELSYS_MSG_H

#include <KelSys/KelSysExport.h>
#include <KelSys/StringBase.h>

namespace KelSys {

enum class MsgSeverity { Error, Warning };

// One message as the handler receives it. Texts are never null ("" when not
// known); `line` is 0 when the message is not about a line of a file. The
// pointers are valid only during the call.
struct MsgRecord {
  MsgSeverity severity;
  const char* tool;    // tool tag, e.g. "TLK"
  const char* source;  // the issuing source, e.g. "KelBoard_BdCore"
  const char* file;    // the file the message is about
  unsigned line;       // 1-based line in `file`
  const char* text;    // as issued, possibly ending in "\n"
};

// A handler and the pointer it is called with.
struct MsgHandler {
  void (*fn)(const MsgRecord& msg, void* user) = nullptr;
  void* user = nullptr;
};

// Installs `handler` for the process and returns the one it replaces. A
// handler whose `fn` is null restores the default, which writes one line per
// message to standard error: "file:line: error: text" when the message names a
// file ("file: error: text" without a line), else "error: [tool] source: text".
KELSYS_EXPORT MsgHandler SetMsgHandler(MsgHandler handler);
KELSYS_EXPORT MsgHandler GetMsgHandler();
// Passes one message to the installed handler.
KELSYS_EXPORT void DispatchMsg(const MsgRecord& msg);
// The default handler's line for `msg`, without the line end.
KELSYS_EXPORT StringBase FormatMsg(const MsgRecord& msg);

// A message object: carries a tool tag and an issuing source.
class KELSYS_EXPORT MsgManData {
public:
  static MsgManData
  createObject(const char* tool, const char* sourceFile, int line, const char* revision);

  void issueError(const char* format, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;
  void issueWarning(const char* format, ...) const
#if defined(__GNUC__)
      __attribute__((format(printf, 2, 3)))
#endif
      ;

  const StringBase& GetTool() const { return m_tool; }
  const StringBase& GetSource() const { return m_source; }

private:
  MsgManData() = default;
  StringBase m_tool;
  StringBase m_source;
};

}  // namespace KelSys

#endif
