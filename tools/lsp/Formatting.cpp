// Formatting: the library's canonical layout, as one edit per changed line.
#include "Features.h"

#include <KelBoard/VbdFormat.h>
#include <KelSys/Msg.h>

namespace kelboard::lsp {

namespace {

void Ignore(const KelSys::MsgRecord&, void*) {}

// Where each line of `text` starts and where its content ends, lines ended
// at "\n" as the formatter keeps them.
struct Lines {
  std::vector<std::size_t> begin;
  std::vector<std::size_t> end;  // before "\r\n" or "\n"
};

Lines Split(std::string_view text) {
  Lines lines;
  std::size_t from = 0;
  for (;;) {
    std::size_t nl = text.find('\n', from);
    const bool last = nl == std::string_view::npos;
    if (last)
      nl = text.size();
    std::size_t end = nl;
    if (!last && end > from && text[end - 1] == '\r')
      --end;
    lines.begin.push_back(from);
    lines.end.push_back(end);
    if (last)
      return lines;
    from = nl + 1;
  }
}

}  // namespace

Json FormattingEdits(Document& doc, Encoding enc) {
  const std::string& text = doc.Text();
  std::string formatted;
  KelBoard::VbdFormat format;
  const KelSys::MsgHandler previous = KelSys::SetMsgHandler({&Ignore, nullptr});
  const std::size_t changed = format.FormatText(text, formatted);
  KelSys::SetMsgHandler(previous);
  Json edits = Json::array();
  if (changed == 0)
    return edits;

  const Lines before = Split(text);
  const Lines after = Split(formatted);
  // The formatter keeps the number of lines; should that ever fail, the
  // whole text is one edit.
  if (before.begin.size() != after.begin.size()) {
    edits.push_back({{"range", RangeJson({0, 0}, doc.Lines().At(text, text.size(), enc))},
                     {"newText", formatted}});
    return edits;
  }
  for (std::size_t i = 0; i < before.begin.size(); ++i) {
    const std::string_view was =
        std::string_view(text).substr(before.begin[i], before.end[i] - before.begin[i]);
    const std::string_view now =
        std::string_view(formatted).substr(after.begin[i], after.end[i] - after.begin[i]);
    if (was == now)
      continue;
    edits.push_back({{"range",
                      RangeJson(doc.Lines().At(text, before.begin[i], enc),
                                doc.Lines().At(text, before.end[i], enc))},
                     {"newText", std::string(now)}});
  }
  return edits;
}

}  // namespace kelboard::lsp
