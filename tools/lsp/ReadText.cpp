#include "ReadText.h"

#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelSys/Msg.h>

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kelboard::lsp {

namespace {

// Passes the reader's messages on with the temporary file's name replaced.
struct Rename {
  KelSys::MsgHandler next;
  const char* from;
  const char* to;

  static void Receive(const KelSys::MsgRecord& msg, void* self) {
    auto* r = static_cast<Rename*>(self);
    KelSys::MsgRecord out = msg;
    if (std::strcmp(msg.file, r->from) == 0)
      out.file = r->to;
    if (r->next.fn) {
      r->next.fn(out, r->next.user);
      return;
    }
    // The default handler has no function to call: let it have the message.
    KelSys::SetMsgHandler(r->next);
    KelSys::DispatchMsg(out);
    KelSys::SetMsgHandler({&Rename::Receive, self});
  }
};

bool WriteAll(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace

int ReadBoardText(std::string_view text, const char* fileName, KelBoard::Vbd* doc) {
  // Replaced by ParseVbd::ParseText when it lands.
  const char* dir = std::getenv("TMPDIR");
  std::string path = std::string(dir && *dir ? dir : "/tmp") + "/kelboard-lsp-XXXXXX";
  const int fd = ::mkstemp(path.data());
  if (fd >= 0) {
    const bool written = WriteAll(fd, text);
    ::close(fd);
    // An unwritten file is gone before the reader looks, so it reports the
    // file as one it cannot open.
    if (!written)
      ::unlink(path.c_str());
  }
  Rename rename{KelSys::GetMsgHandler(), path.c_str(), fileName};
  KelSys::SetMsgHandler({&Rename::Receive, &rename});
  const int result = KelBoard::ParseVbd::Parse(path.c_str(), doc);
  KelSys::SetMsgHandler(rename.next);
  if (fd >= 0)
    ::unlink(path.c_str());
  return result;
}

}  // namespace kelboard::lsp
