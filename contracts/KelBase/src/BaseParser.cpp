/*
 * Opens a stream on a file or a text and cuts its lines into words and name = value pieces.
 * InitData and InitText reset the static file, line and error count, which PARSEERR, PARSEWARN and
 * SetFileInfo then use, so one of them comes first. The word cutters eat their text from the
 * front, while GetNameValue leaves the line alone and hands back the range still to be read.
 * Errors in a piece are reported and counted, and parsing goes on where a value can still be made
 * out.
 */
#include <KelBase/BaseParser.h>

#include <KelSys/Msg.h>

#include <cstring>
#include <string_view>

namespace KelBase {

unsigned BaseParser::s_lineno = 0;
int BaseParser::s_numerr = 0;
LocInFile BaseParser::s_file;

namespace {

// Compares with fixed characters, so the locale has no say and a negative char is no problem,
// unlike with isspace.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

// The text without white space at its ends; a plain loop, as the texts are short.
std::string_view TrimView(std::string_view s) {
  std::size_t b = 0;
  std::size_t e = s.size();
  while (b < e && IsBlank(s[b]))
    ++b;
  while (e > b && IsBlank(s[e - 1]))
    --e;
  return s.substr(b, e - b);
}

void Report(KelSys::MsgSeverity severity, const StringBase& msg) {
  KelSys::DispatchMsg(
      {severity, "", "BaseParser", BaseParser::GetFileName(), BaseParser::s_lineno, msg.c_str()});
}

}  // namespace

// On failure it returns 1 and leaves `stream`, the position and the error count as they were. The
// message goes out directly and not through PARSEERR, because s_file does not name the new file
// yet.
int BaseParser::InitData(const char* fileName, KelSys::Stream*& stream, PsfFile* /*doc*/) {
  StringBase reason;
  std::unique_ptr<KelSys::Stream> opened = KelSys::Stream::Open(fileName, reason);
  if (!opened) {
    KelSys::DispatchMsg({KelSys::MsgSeverity::Error,
                         "",
                         "BaseParser",
                         fileName ? fileName : "",
                         0,
                         (StringBase("cannot open file: ") + reason).c_str()});
    return 1;
  }
  // The caller owns the stream from here on.
  stream = opened.release();
  s_file.SetFileName(fileName);
  s_lineno = 0;
  s_numerr = 0;
  return 0;
}

int BaseParser::InitText(const char* text,
                         std::size_t length,
                         const char* fileName,
                         KelSys::Stream*& stream,
                         PsfFile* /*doc*/) {
  stream = KelSys::Stream::OpenText(text, length, fileName).release();
  s_file.SetFileName(fileName);
  s_lineno = 0;
  s_numerr = 0;
  return 0;
}

void BaseParser::PARSEERR(const StringBase& msg) {
  Report(KelSys::MsgSeverity::Error, msg);
  ++s_numerr;
}

void BaseParser::PARSEWARN(const StringBase& msg) { Report(KelSys::MsgSeverity::Warning, msg); }

void BaseParser::SetFileInfo(PsfComp* comp) {
  if (comp) {
    s_file.SetLineNum(s_lineno);
    comp->SetLocInFile(s_file);
  }
}

const char* BaseParser::GetFileName() { return s_file.GetFileName(); }

StringBase BaseParser::GetLineUntilChar(const StringBase& line, char c) {
  const std::size_t i = line.GetIndexOfFirstChar(c);
  return i == StringBase::npos ? line : StringBase(line.GetData(), i);
}

// Removes the separator along with the word, so the next call starts behind it: "a , b" cut at ','
// gives "a" and leaves " b". Without a separator the whole text is taken and `text` ends up empty.
StringBase BaseParser::GetWordTillChar(StringBase& text, char c, const StringBase& /*context*/) {
  const std::size_t i = text.GetIndexOfFirstChar(c);
  const std::size_t cut = i == StringBase::npos ? text.GetLength() : i;
  StringBase word(TrimView(std::string_view(text.GetData(), cut)));
  text.Remove(RangeXL{0, i == StringBase::npos ? cut : cut + 1});
  return word;
}

// Separators and blanks between the quotes belong to the value: "a,b" in double quotes followed by
// " , c" gives a,b and leaves " c". Text that does not start with the quote is cut by
// GetWordTillChar instead.
StringBase BaseParser::GetWordSurroundedByChar(StringBase& text,
                                               char quote,
                                               char sep,
                                               const StringBase& context) {
  text.Trim(SPACESET, StringBase::kTrimStart);
  if (text.IsEmpty() || text[0] != quote)
    return GetWordTillChar(text, sep, context);
  const std::size_t close = text.GetIndexOfFirstChar(quote, 1);
  // The error is counted, yet the rest of the text is still returned as the value. `text` is
  // emptied so that a caller looping over it comes to an end.
  if (close == StringBase::npos) {
    StringBase ctx(TrimView(context.View()));
    PARSEERR(StringBase("Missing closing quote (") + StringBase(&quote, 1) + ") " + ctx +
             "; the value runs to the end of the line");
    StringBase value(TrimView(std::string_view(text.GetData() + 1, text.GetLength() - 1)));
    text.Assign("", 0);
    return value;
  }
  StringBase value(text.GetData() + 1, close - 1);
  text.Remove(RangeXL{0, close + 1});
  text.Trim(SPACESET, StringBase::kTrimStart);
  // Only a separator directly behind the quoted part is taken; anything else stays in `text` for
  // the caller.
  if (!text.IsEmpty() && text[0] == sep)
    text.Remove(RangeXL{0, 1});
  return value;
}

// Reads one piece of `line` from `from.start`. With ',' as separator, "a=f(x,y),b=2" gives name
// "a" and value "f(x,y)", and `rest` starts at 9, the "b". When it returns false, `name` and
// `value` are unchanged. An empty piece is an error only if `first` is set; later it just ends the
// list.
bool BaseParser::GetNameValue(bool first,
                              const StringBase& line,
                              const RangeXX& from,
                              const char* label,
                              RangeXX& rest,
                              StringBase& name,
                              StringBase& value,
                              char sep) {
  const std::string_view s = line.View();
  const std::size_t start = from.start < s.size() ? from.start : s.size();
  // Find the end of the piece: the next separator outside parentheses.
  std::size_t depth = 0;
  std::size_t end = start;
  const bool plainSep = sep != '(' && sep != ')';
  while (end < s.size()) {
    if (depth == 0 && plainSep) {
      // Outside parentheses the next separator ends the piece, unless a "("
      // comes first (a ")" changes nothing): both found by memchr.
      const void* hit = std::memchr(s.data() + end, sep, s.size() - end);
      const std::size_t stop =
          hit ? static_cast<std::size_t>(static_cast<const char*>(hit) - s.data()) : s.size();
      const void* open = std::memchr(s.data() + end, '(', stop - end);
      if (!open) {
        end = stop;
        break;
      }
      end = static_cast<std::size_t>(static_cast<const char*>(open) - s.data()) + 1;
      depth = 1;
      continue;
    }
    // Reached inside parentheses, or when the separator is itself a parenthesis; here the nesting
    // has to be counted character by character.
    const char ch = s[end];
    if (ch == '(')
      ++depth;
    else if (ch == ')' && depth > 0)
      --depth;
    else if (ch == sep && depth == 0)
      break;
    ++end;
  }
  // Set before the checks below, so the caller can go on behind a faulty piece as well.
  rest.start = end < s.size() ? end + 1 : s.size();
  rest.end = s.size();
  const std::string_view lbl = label ? label : "";

  const std::string_view piece = TrimView(s.substr(start, end - start));
  if (piece.empty() && !first)
    return false;
  // The first "=" splits, so "a=b=c" has the value "b=c". "a=" is accepted with an empty value,
  // while "=5" is a syntax error.
  const std::size_t eq = piece.find('=');
  const std::string_view n = eq == std::string_view::npos ? piece : TrimView(piece.substr(0, eq));
  if (eq == std::string_view::npos || n.empty()) {
    StringBase msg = StringBase("Syntax error in ") + StringBase(lbl) + ". Expecting name = value";
    if (!piece.empty())
      msg += StringBase(", found '") + StringBase(piece) + "'";
    PARSEERR(msg);
    return false;
  }
  // Still a success for the caller: "a=f(x,b=2" counts one error and gives "a" the value
  // "f(x,b=2".
  if (depth > 0)
    PARSEERR(StringBase("Missing closing parenthesis in ") + StringBase(lbl) +
             "; the value runs to the end of the line");
  const std::string_view v = TrimView(piece.substr(eq + 1));
  name.Assign(n.data(), n.size());
  value.Assign(v.data(), v.size());
  return true;
}

}  // namespace KelBase
