// text_floor: the text work alone, the other floor under the reader. One
// pass over the file finds the pieces the reader makes nodes of, the way it
// cuts them (comments cut, double quotes read as blanks, statements, the
// first pair, sub-properties at commas outside parentheses, the items of
// RANGE, CLOCK_FREQ_HZ, UCF_NET_STRING and EXCLUDE_IO_IF lists), and only
// counts them: nothing is copied, allocated or reported. It reads the file as
// the reader's stream does, in 1 MB reads.
//
//   text_floor [--verify] FILE
//
// Prints "statements N pairs N items N bytes N seconds S" (bytes: of the
// names and values found). --verify also reads the
// file with ParseVbd::Parse and fails unless the counts equal the
// document's: then this pass cut what the reader cuts. Meant for clean
// files such as the generator's; the reader's error recovery is not copied.
#include <KelBase/Value.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <string_view>
#include <unistd.h>
#include <vector>

namespace {

struct Counts {
  std::size_t statements = 0;  // properties: system attributes, parameters, ports, attributes
  std::size_t pairs = 0;       // their sub-properties
  std::size_t items = 0;       // list items
  std::size_t bytes = 0;       // of names and values seen, so that no cut is skipped
};

// What each byte is to the cutting: most are nothing, so one table look-up
// and one well-predicted branch a byte decide.
enum Class : unsigned char { kPlain, kBlank, kHash, kEq, kComma, kOpen, kClose, kColon, kQuote };

struct Table {
  Class of[256] = {};
  Table() {
    for (const char c : {' ', '\t', '"', '\r'})
      of[static_cast<unsigned char>(c)] = kBlank;
    of[static_cast<unsigned char>('#')] = kHash;
    of[static_cast<unsigned char>('=')] = kEq;
    of[static_cast<unsigned char>(',')] = kComma;
    of[static_cast<unsigned char>('(')] = kOpen;
    of[static_cast<unsigned char>(')')] = kClose;
    of[static_cast<unsigned char>(':')] = kColon;
    of[static_cast<unsigned char>('\'')] = kQuote;
  }
};
const Table kTable;

Class Of(char c) { return kTable.of[static_cast<unsigned char>(c)]; }

std::string_view Trim(std::string_view s) {
  std::size_t b = 0, e = s.size();
  while (b < e && Of(s[b]) == kBlank)
    ++b;
  while (e > b && Of(s[e - 1]) == kBlank)
    --e;
  return s.substr(b, e - b);
}

bool Starts(std::string_view s, std::string_view word) {
  return s.size() >= word.size() && std::memcmp(s.data(), word.data(), word.size()) == 0;
}

// The items of a list value, its parentheses read as blanks: at commas,
// then each piece at colons (RANGE, CLOCK_FREQ_HZ) or blanks too
// (UCF_NET_STRING, EXCLUDE_IO_IF). Counts the non-empty ones.
std::size_t Items(std::string_view v, bool atBlanks) {
  std::size_t n = 0;
  bool in = false;  // inside an item
  for (const char ch : v) {
    const Class k = Of(ch);
    const bool cut =
        k == kComma || k == kOpen || k == kClose || (atBlanks ? k == kBlank : k == kColon);
    if (cut || k == kBlank) {
      in = false;
    } else if (!in) {
      in = true;
      ++n;
    }
  }
  return n;
}

void Value(Counts& c, std::string_view name, std::string_view value) {
  c.bytes += name.size() + value.size();
  if (name.empty())
    return;
  switch (name[0]) {
  case 'R':
    if (Starts(name, "RANGE"))
      c.items += Items(value, false);
    break;
  case 'C':
    if (Starts(name, "CLOCK_FREQ_HZ"))
      c.items += Items(value, false);
    break;
  case 'U':
    if (Starts(name, "UCF_NET_STRING"))
      c.items += Items(value, true);
    break;
  case 'E':
    if (Starts(name, "EXCLUDE_IO_IF"))
      c.items += Items(value, true);
    break;
  default:
    break;
  }
}

// One piece "name = value", trimmed; `eq` is its first "=" or npos.
void Piece(Counts& c, std::string_view line, std::size_t start, std::size_t end, std::size_t eq) {
  if (eq == std::string_view::npos)
    return;
  ++c.pairs;
  Value(c, Trim(line.substr(start, eq - start)), Trim(line.substr(eq + 1, end - eq - 1)));
}

void Line(Counts& c, std::string_view line) {
  // One pass: the comment's start, the first "=", and the pieces after the
  // first pair, cut at commas outside parentheses.
  std::size_t i = 0;
  const std::size_t n = line.size();
  while (i < n && Of(line[i]) == kBlank)
    ++i;
  const std::string_view head = line.substr(i);
  std::size_t keyword = 0;
  if (Starts(head, "PARAMETER"))
    keyword = sizeof "PARAMETER" - 1;
  else if (Starts(head, "PORT"))
    keyword = sizeof "PORT" - 1;
  else if (Starts(head, "ATTRIBUTE"))
    keyword = sizeof "ATTRIBUTE" - 1;
  else
    return;  // BEGIN, END, comments and blank lines make no piece
  i += keyword;
  const std::size_t nameStart = i;
  std::size_t eq = std::string_view::npos;
  for (; i < n; ++i) {
    const Class k = Of(line[i]);
    if (k == kEq) {
      eq = i;
      break;
    }
    if (k == kHash)
      return;
  }
  if (eq == std::string_view::npos)
    return;
  ++c.statements;
  // The first value runs to a comma, or past a quoted text to the comma after.
  std::size_t v = eq + 1;
  while (v < n && Of(line[v]) == kBlank)
    ++v;
  i = v;
  if (i < n && Of(line[i]) == kQuote) {
    for (++i; i < n && Of(line[i]) != kQuote; ++i) {
    }
  }
  std::size_t end = n;
  for (; i < n; ++i) {
    const Class k = Of(line[i]);
    if (k == kComma || k == kHash) {
      end = i;
      break;
    }
  }
  Value(c, Trim(line.substr(nameStart, eq - nameStart)), Trim(line.substr(eq + 1, end - eq - 1)));
  if (end == n || Of(line[end]) == kHash)
    return;
  std::size_t depth = 0, start = end + 1, pieceEq = std::string_view::npos;
  for (i = start; i < n; ++i) {
    const Class k = Of(line[i]);
    if (k < kHash)
      continue;
    if (k == kHash)
      break;
    if (k == kEq) {
      if (pieceEq == std::string_view::npos)
        pieceEq = i;
    } else if (k == kOpen) {
      ++depth;
    } else if (k == kClose) {
      if (depth)
        --depth;
    } else if (k == kComma && depth == 0) {
      Piece(c, line, start, i, pieceEq);
      start = i + 1;
      pieceEq = std::string_view::npos;
    }
  }
  Piece(c, line, start, i, pieceEq);
}

bool ReadFile(const char* path, Counts& c) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0)
    return false;
  std::vector<char> buf(1 << 20);
  std::vector<char> carry;  // a line cut by the end of a read
  for (;;) {
    const ssize_t n = ::read(fd, buf.data(), buf.size());
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0)
      break;
    const char* p = buf.data();
    const char* const end = p + n;
    while (p < end) {
      const char* nl =
          static_cast<const char*>(std::memchr(p, '\n', static_cast<std::size_t>(end - p)));
      if (!nl) {
        carry.insert(carry.end(), p, end);
        break;
      }
      if (carry.empty()) {
        Line(c, std::string_view(p, static_cast<std::size_t>(nl - p)));
      } else {
        carry.insert(carry.end(), p, nl);
        Line(c, std::string_view(carry.data(), carry.size()));
        carry.clear();
      }
      p = nl + 1;
    }
  }
  if (!carry.empty())
    Line(c, std::string_view(carry.data(), carry.size()));
  ::close(fd);
  return true;
}

// The same counts from the reader's document.
std::size_t ItemsOf(const KelBase::Value* v) {
  if (!v)
    return 0;
  switch (v->GetValueKind()) {
  case KelBase::ValueKind::Str:
    return 0;
  case KelBase::ValueKind::ListStr:
    return static_cast<const KelBase::ListStrVal*>(v)->GetItems().size();
  case KelBase::ValueKind::ListInt:
    return static_cast<const KelBase::ListIntVal*>(v)->GetItems().size();
  case KelBase::ValueKind::ListBaseNodePtr: {
    std::size_t n = 0;
    for (const KelBase::BaseNode* b :
         static_cast<const KelBase::ListBaseNodePtrVal*>(v)->GetBaseNodePtrs())
      n += ItemsOf(static_cast<const KelBase::Value*>(b));
    return n;
  }
  }
  return 0;
}

Counts FromDocument(const KelBoard::Vbd& doc) {
  using KelBoard::VbdBlock;
  Counts c;
  c.statements = doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE).size();
  for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    const auto* block = static_cast<const VbdBlock*>(comp);
    for (const int type :
         {VbdBlock::PARAMETER_NODE, VbdBlock::PORT_NODE, VbdBlock::ATTRIBUTE_NODE}) {
      for (const KelBase::Property* p :
           block->GetPropSeqRef(static_cast<VbdBlock::NodeType>(type))) {
        // BLOCKTYPE and SPEED are the reader's own, from BEGIN and END.
        if (type == VbdBlock::ATTRIBUTE_NODE &&
            (p->GetName() == "BLOCKTYPE" || p->GetName() == "SPEED"))
          continue;
        ++c.statements;
        c.items += ItemsOf(p->GetKelValuePtr());
        for (const KelBase::PsfComp* sub : p->GetPsfCompSeqRef()) {
          ++c.pairs;
          c.items += ItemsOf(sub->GetKelValuePtr());
        }
      }
    }
  }
  return c;
}

}  // namespace

int main(int argc, char** argv) {
  bool verify = false;
  int arg = 1;
  if (arg < argc && std::strcmp(argv[arg], "--verify") == 0) {
    verify = true;
    ++arg;
  }
  if (arg + 1 != argc) {
    std::fprintf(stderr, "usage: text_floor [--verify] FILE\n");
    return 2;
  }
  Counts c;
  const auto t0 = std::chrono::steady_clock::now();
  if (!ReadFile(argv[arg], c)) {
    std::fprintf(stderr, "text_floor: cannot read %s\n", argv[arg]);
    return 2;
  }
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  std::printf("statements %zu pairs %zu items %zu bytes %zu seconds %.3f\n",
              c.statements,
              c.pairs,
              c.items,
              c.bytes,
              seconds);
  if (!verify)
    return 0;
  KelBoard::Vbd doc;
  KelBoard::ParseVbd::Parse(argv[arg], &doc);
  const Counts want = FromDocument(doc);
  if (want.statements != c.statements || want.pairs != c.pairs || want.items != c.items) {
    std::fprintf(stderr,
                 "text_floor: the reader made statements %zu pairs %zu items %zu\n",
                 want.statements,
                 want.pairs,
                 want.items);
    return 1;
  }
  return 0;
}
