// peak_mem: reads one board file and prints, as key=value pairs on one line,
// what it cost: time, peak resident memory, heap allocations and the nodes
// made. It also stands in for `kelboard check` where the tool is not built.
//
//   peak_mem [--expect-clean] FILE
//
// Exit status: 0, 1 with --expect-clean when the file had errors, 2 when the
// file cannot be read.
#include <KelBase/Node.h>
#include <KelBase/Value.h>
#include <KelBoard/ParseVbd.h>
#include <KelBoard/Vbd.h>
#include <KelBoard/VbdBlock.h>
#include <KelSys/Msg.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <malloc.h>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>

namespace {

std::atomic<unsigned long long> g_allocs{0};
std::atomic<unsigned long long> g_allocBytes{0};
std::atomic<unsigned long long> g_frees{0};

// GCC sees the free() of what the replaced operator new returned and takes it
// for a mismatch; here malloc is behind both.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
#endif
void CountedFree(void* p) {
  if (p)
    g_frees.fetch_add(1, std::memory_order_relaxed);
  std::free(p);
}
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif

void* CountedAlloc(std::size_t size) {
  g_allocs.fetch_add(1, std::memory_order_relaxed);
  g_allocBytes.fetch_add(size, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1))
    return p;
  throw std::bad_alloc();
}

}  // namespace

// Every operator new of the process, the library's included, comes here.
// Not inlined, so that tools which replace new and delete (valgrind) see the
// pair.
__attribute__((noinline)) void* operator new(std::size_t size) { return CountedAlloc(size); }
__attribute__((noinline)) void* operator new[](std::size_t size) { return CountedAlloc(size); }
void operator delete(void* p) noexcept { CountedFree(p); }
void operator delete[](void* p) noexcept { CountedFree(p); }
void operator delete(void* p, std::size_t) noexcept { CountedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { CountedFree(p); }

namespace {

struct Counts {
  unsigned long long comps = 0;        // blocks, properties and sub-properties
  unsigned long long values = 0;       // value objects
  unsigned long long pieces = 0;       // the lists inside a list of lists
  unsigned long long strings = 0;      // StringBase objects: names, texts, list items
  unsigned long long heapStrings = 0;  // those too long for the string's own buffer
};

void CountString(const KelSys::StringBase& s, Counts& c) {
  ++c.strings;
  c.heapStrings += s.GetLength() > 15;
}

void CountList(const KelBase::Value& v, Counts& c) {
  if (v.GetValueKind() == KelBase::ValueKind::ListStr) {
    for (const KelSys::StringBase& item : static_cast<const KelBase::ListStrVal&>(v).GetItems())
      CountString(item, c);
  }
}

void CountValue(const KelBase::NameValue& node, Counts& c) {
  const KelBase::Value* v = node.GetKelValuePtr();
  if (!v)
    return;
  ++c.values;
  switch (v->GetValueKind()) {
  case KelBase::ValueKind::Str:
    CountString(static_cast<const KelBase::StrVal*>(v)->GetText(), c);
    break;
  case KelBase::ValueKind::ListStr:
    CountList(*v, c);
    break;
  case KelBase::ValueKind::ListInt:
    break;
  case KelBase::ValueKind::ListBaseNodePtr: {
    const auto* list = static_cast<const KelBase::ListBaseNodePtrVal*>(v);
    CountString(list->GetValueStr(), c);
    c.pieces += list->GetBaseNodePtrs().size();
    for (const KelBase::BaseNode* piece : list->GetBaseNodePtrs()) {
      if (const auto* pv = dynamic_cast<const KelBase::Value*>(piece))
        CountList(*pv, c);
    }
    break;
  }
  }
}

void CountProperty(const KelBase::PsfComp& comp, Counts& c) {
  ++c.comps;
  CountString(comp.GetName(), c);
  CountValue(comp, c);
  if (const auto* prop = dynamic_cast<const KelBase::Property*>(&comp)) {
    for (const KelBase::PsfComp* sub : prop->GetPsfCompSeqRef())
      CountProperty(*sub, c);
  }
}

Counts CountNodes(const KelBoard::Vbd& doc) {
  Counts c;
  for (const KelBase::PsfComp* attr : doc.GetPsfCompSeqRef(KelBoard::Vbd::SYS_ATTRIBUTE_NODE))
    CountProperty(*attr, c);
  for (const KelBase::PsfComp* comp : doc.GetPsfCompSeqRef(KelBoard::Vbd::BLOCK_NODE)) {
    ++c.comps;
    CountString(comp->GetName(), c);
    const auto* block = dynamic_cast<const KelBoard::VbdBlock*>(comp);
    if (!block)
      continue;
    for (auto type : {KelBoard::VbdBlock::PARAMETER_NODE,
                      KelBoard::VbdBlock::PORT_NODE,
                      KelBoard::VbdBlock::ATTRIBUTE_NODE}) {
      for (const KelBase::Property* p : block->GetPropSeqRef(type))
        CountProperty(*p, c);
    }
  }
  return c;
}

bool CountLines(const char* path, unsigned long long& bytes, unsigned long long& lines) {
  const int fd = ::open(path, O_RDONLY);
  if (fd < 0)
    return false;
  static char buf[1 << 16];
  bytes = lines = 0;
  for (ssize_t n; (n = ::read(fd, buf, sizeof buf)) > 0;) {
    bytes += static_cast<unsigned long long>(n);
    for (const char* p = buf; (p = static_cast<const char*>(std::memchr(p, '\n', buf + n - p)));
         ++p)
      ++lines;
  }
  ::close(fd);
  return true;
}

// The high-water mark of this process's own memory. Not ru_maxrss: after an
// exec that also counts the memory of the process that spawned this one.
long MaxRssKb() {
  if (std::FILE* f = std::fopen("/proc/self/status", "r")) {
    char line[256];
    long kb = -1;
    while (std::fgets(line, sizeof line, f)) {
      if (std::sscanf(line, "VmHWM: %ld kB", &kb) == 1)
        break;
    }
    std::fclose(f);
    if (kb >= 0)
      return kb;
  }
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return ru.ru_maxrss;
}

std::size_t HeapInUse() {
  const struct mallinfo2 mi = mallinfo2();
  return mi.uordblks + mi.hblkhd;
}

int g_errorsShown = 0;

void OnMessage(const KelSys::MsgRecord& msg, void*) {
  if (g_errorsShown++ < 5)
    std::fprintf(stderr, "%s\n", KelSys::FormatMsg(msg).c_str());
}

// CPU time of this process: unlike the wall clock, not stretched by waiting
// for a CPU.
double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// User CPU time alone: the reader's own work, without the kernel's supply of
// fresh pages, which on a machine that hands idle memory back to its host
// costs more the longer the memory lay idle.
double UserSeconds() {
  rusage ru{};
  getrusage(RUSAGE_SELF, &ru);
  return static_cast<double>(ru.ru_utime.tv_sec) + static_cast<double>(ru.ru_utime.tv_usec) * 1e-6;
}

double Seconds(std::chrono::steady_clock::time_point a, std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool expectClean = false;
  const char* path = nullptr;
  int files = 0;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--expect-clean") == 0) {
      expectClean = true;
    } else {
      path = argv[i];
      ++files;
    }
  }
  if (files != 1) {
    std::fprintf(stderr, "usage: peak_mem [--expect-clean] FILE\n");
    return 2;
  }
  unsigned long long bytes = 0, lines = 0;
  if (!CountLines(path, bytes, lines)) {
    std::fprintf(stderr, "peak_mem: cannot read %s\n", path);
    return 2;
  }
  KelSys::SetMsgHandler({OnMessage, nullptr});

  const long baseKb = MaxRssKb();
  const std::size_t heapBefore = HeapInUse();
  const unsigned long long allocsBefore = g_allocs.load();
  const unsigned long long allocBytesBefore = g_allocBytes.load();
  const unsigned long long freesBefore = g_frees.load();

  auto* doc = new KelBoard::Vbd();
  const double cpu0 = CpuSeconds();
  const double user0 = UserSeconds();
  const auto t0 = std::chrono::steady_clock::now();
  const int errors = KelBoard::ParseVbd::Parse(path, doc);
  const auto t1 = std::chrono::steady_clock::now();
  const double cpu1 = CpuSeconds();
  const double user1 = UserSeconds();

  const unsigned long long allocs = g_allocs.load() - allocsBefore;
  const unsigned long long allocBytes = g_allocBytes.load() - allocBytesBefore;
  // Freed before the reading ended: temporaries and outgrown buffers.
  const unsigned long long shortLived = g_frees.load() - freesBefore;
  const std::size_t live = HeapInUse() - heapBefore;
  const long peakKb = MaxRssKb();
  const Counts c = CountNodes(*doc);

  const auto t2 = std::chrono::steady_clock::now();
  delete doc;
  const auto t3 = std::chrono::steady_clock::now();

  const double size = bytes ? static_cast<double>(bytes) : 1.0;
  const double comps = c.comps ? static_cast<double>(c.comps) : 1.0;
  std::printf(
      "file=%s bytes=%llu lines=%llu errors=%d parse_s=%.4f parse_cpu_s=%.4f parse_user_s=%.4f "
      "free_s=%.4f "
      "base_rss_kb=%ld maxrss_kb=%ld rss_per_byte=%.2f heap_per_byte=%.2f "
      "allocs=%llu short_lived=%llu alloc_bytes=%llu live_bytes=%zu comps=%llu values=%llu "
      "pieces=%llu strings=%llu heap_strings=%llu "
      "allocs_per_comp=%.2f live_per_comp=%.1f allocs_per_line=%.2f\n",
      path,
      bytes,
      lines,
      errors,
      Seconds(t0, t1),
      cpu1 - cpu0,
      user1 - user0,
      Seconds(t2, t3),
      baseKb,
      peakKb,
      static_cast<double>(peakKb) * 1024.0 / size,
      static_cast<double>(live) / size,
      allocs,
      shortLived,
      allocBytes,
      live,
      c.comps,
      c.values,
      c.pieces,
      c.strings,
      c.heapStrings,
      static_cast<double>(allocs) / comps,
      static_cast<double>(live) / comps,
      lines ? static_cast<double>(allocs) / static_cast<double>(lines) : 0.0);
  return expectClean && errors != 0 ? 1 : 0;
}
