// The canonical layout of board definition file text.
#ifndef KELBOARD_VBDFORMAT_H
#define KELBOARD_VBDFORMAT_H

#include <KelBoard/KelBoardExport.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace KelBoard {

class VbdFormatImp;

/// Formats board file text line by line, never changing what it means: the
/// text read from the result gives the same document, line numbers included,
/// and the same reader messages.
///
/// Canonical form of a line: statements inside a block indented by two
/// blanks, everything else at the start of the line; keywords followed by
/// one blank; one blank on each side of "=" and ", " between pairs; one blank
/// before a comment that follows a statement; no trailing blanks or tabs. A
/// name or value keeps its text (tabs and double quotes inside it included);
/// only the blanks and tabs around it change, and empty pieces between commas
/// are dropped. Comment lines are indented like statements.
///
/// Kept as they were: the number and order of lines, each line's end (LF,
/// CRLF or none on the last line), a byte order mark, and byte for byte every
/// line that the reader reports (an error or a warning) or that cannot be
/// reformatted with certainty (a keyword not followed by a blank, a carriage
/// return, NUL, form feed or vertical tab in the line). Formatting is
/// idempotent.
class KELBOARD_EXPORT VbdFormat {
public:
  VbdFormat();
  ~VbdFormat();
  VbdFormat(const VbdFormat&) = delete;
  VbdFormat& operator=(const VbdFormat&) = delete;

  /// Replaces `out` with the canonical form of `text`, the bytes of a whole
  /// file. Returns the number of lines that differ.
  std::size_t FormatText(std::string_view text, std::string& out);

private:
  VbdFormatImp* m_imp;  // owned
};

}  // namespace KelBoard

#endif
