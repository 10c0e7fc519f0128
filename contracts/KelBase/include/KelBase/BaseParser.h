// Helpers of the line-oriented file readers: the reading position and error
// count, messages at a line, and the word and pair readers.
#ifndef KELBASE_BASEPARSER_H
#define KELBASE_BASEPARSER_H

#include <KelBase/Node.h>
#include <KelSys/File.h>
#include <KelSys/StringBase.h>

#include <cstddef>

#include <memory>
#include <string>

namespace KelBase {

using KelSys::RangeXL;
using KelSys::RangeXX;

// The first 1 to 14 characters of a string.
inline constexpr RangeXL RANGE1{0, 1}, RANGE2{0, 2}, RANGE3{0, 3}, RANGE4{0, 4}, RANGE5{0, 5},
    RANGE6{0, 6}, RANGE7{0, 7}, RANGE8{0, 8}, RANGE9{0, 9}, RANGE10{0, 10}, RANGE11{0, 11},
    RANGE12{0, 12}, RANGE13{0, 13}, RANGE14{0, 14};
// White space.
inline constexpr const char* SPACESET = " \t\r\n\f\v";

// The state is static: one file is read at a time in a process.
class KELBASE_EXPORT BaseParser {
public:
  static unsigned s_lineno;  // 1-based number of the line being handled
  static int s_numerr;       // errors reported since InitData

  // Opens `fileName` into `stream` (which the caller closes with File::close)
  // and zeroes s_lineno and s_numerr; returns 0. When the file cannot be
  // opened (missing, a directory, unreadable) it reports one error naming the
  // file and the reason, leaves everything else as it was and returns 1.
  // `doc` is not touched.
  static int InitData(const char* fileName, KelSys::Stream*& stream, PsfFile* doc);
  // InitData over `length` bytes of `text` in place of a file, named
  // `fileName` in messages; always opens, returns 0.
  static int InitText(const char* text,
                      std::size_t length,
                      const char* fileName,
                      KelSys::Stream*& stream,
                      PsfFile* doc);

  // Reports `msg` as an error at the current file and line and counts it.
  static void PARSEERR(const StringBase& msg);
  // Reports `msg` as a warning at the current file and line; not counted.
  static void PARSEWARN(const StringBase& msg);
  // Records the current file and line in `comp`. All components of one file
  // share one copy of the file name.
  static void SetFileInfo(PsfComp* comp);
  // The file being read ("" before the first InitData).
  static const char* GetFileName();

  // The text of `line` before the first `c` (all of it when there is none).
  static StringBase GetLineUntilChar(const StringBase& line, char c);
  // Cuts the word before the first `c` (all of the text when there is none)
  // from the front of `text`, together with the `c`; returns it without white
  // space at its ends. Reports nothing; `context` names the caller.
  static StringBase GetWordTillChar(StringBase& text, char c, const StringBase& context);
  // Like GetWordTillChar with `sep`, except that a value that begins (after
  // white space) with `quote` runs to the next `quote` and may hold `sep`; the
  // value is the text between the quotes, and the quotes, white space and one
  // `sep` after it are cut from `text`. A quote that is never closed is one
  // counted error naming `context`, and the value runs to the end of the text.
  static StringBase
  GetWordSurroundedByChar(StringBase& text, char quote, char sep, const StringBase& context);
  // Reads one "name = value" pair of `line` from `from.start` up to the next
  // `sep` outside parentheses (or the end of the line); a parenthesised value
  // is returned whole, nested parentheses and commas inside included. Name and
  // value lose white space at their ends. `rest.start` is set past the `sep`
  // (or to the line's length): it moves forward on every call that starts
  // inside the line, a failing one included. Returns false, silently, when
  // `first` is false and the piece is blank; returns false and reports one
  // counted error naming `label` when the piece has no "=" or an empty name,
  // or when `first` is true and there is no pair. A "(" never closed is one
  // counted error; the value then runs to the end of the line.
  static bool GetNameValue(bool first,
                           const StringBase& line,
                           const RangeXX& from,
                           const char* label,
                           RangeXX& rest,
                           StringBase& name,
                           StringBase& value,
                           char sep);

private:
  static LocInFile s_file;  // the file being read, line unused
};

}  // namespace KelBase

#endif
