#include "NodePool.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <sys/mman.h>
#include <thread>

#if __has_include(<valgrind/valgrind.h>)
#include <valgrind/valgrind.h>
#define KELBASE_ON_VALGRIND() (RUNNING_ON_VALGRIND != 0)
#else
#define KELBASE_ON_VALGRIND() false
#endif

#if defined(__SANITIZE_ADDRESS__)
#define KELBASE_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KELBASE_ASAN 1
#endif
#endif

namespace KelBase::NodePool {

namespace {

// Sizes go up in steps of 8, as glibc's 16 plus its 8-byte header would
// waste 8 bytes on most nodes. A size that is a multiple of 16 gets blocks
// at multiples of 16 from a 16-aligned chunk; any other multiple of 8
// belongs to a type aligned to 8 at most, since a size is a multiple of its
// type's alignment.
constexpr std::size_t kGrain = 8;
constexpr std::size_t kClasses = kLargest / kGrain;
constexpr unsigned kSlabShift = 21;  // 2 MB: one huge page
constexpr std::size_t kSlabBytes = std::size_t(1) << kSlabShift;
// Carved from a slab at once when a class has no free block: small, so that
// a class that is rarely used holds little.
constexpr std::size_t kRefillBytes = 16u << 10;

class SpinLock {
public:
  void lock() {
    if (m_held.exchange(true, std::memory_order_acquire))
      Wait();
  }
  void unlock() { m_held.store(false, std::memory_order_release); }

private:
  // Apart, so that the taking of a free lock stays a few instructions.
  [[gnu::noinline]] void Wait() {
    do {
      while (m_held.load(std::memory_order_relaxed))
        std::this_thread::yield();
    } while (m_held.exchange(true, std::memory_order_acquire));
  }

  std::atomic<bool> m_held{false};
};

struct FreeBlock {
  FreeBlock* next;
};

// One cache line each, so that classes used by different threads do not
// share their lock's line.
struct alignas(64) SizeClass {
  SpinLock lock;
  FreeBlock* free = nullptr;
};
SizeClass g_classes[kClasses];

// Which 2 MB units of the 48-bit address space are slabs: one bit each, in
// leaves made when the first slab lands in them. Only the slab lock writes.
constexpr unsigned kLeafShift = 13;  // 8192 units per leaf
constexpr std::size_t kLeaves = std::size_t(1) << (48 - kSlabShift - kLeafShift);
struct Leaf {
  std::atomic<std::uint64_t> words[(std::size_t(1) << kLeafShift) / 64];
};
std::atomic<Leaf*> g_leaves[kLeaves];

SpinLock g_slabLock;
char* g_bump = nullptr;  // the free part of the newest slab
char* g_bumpEnd = nullptr;

enum State : int { kUndecided, kOn, kOff };
std::atomic<int> g_state{kUndecided};

// Off under AddressSanitizer and valgrind, so that they see every node as a
// heap block of its own; KELBASE_NODE_POOL=0 turns it off, =1 on.
int Decide() {
  const char* env = std::getenv("KELBASE_NODE_POOL");
  int state = kOn;
#if defined(KELBASE_ASAN)
  state = kOff;
#endif
  if (KELBASE_ON_VALGRIND())
    state = kOff;
  if (env && env[0] == '0')
    state = kOff;
  else if (env && env[0] == '1')
    state = kOn;
  int expected = kUndecided;
  g_state.compare_exchange_strong(expected, state, std::memory_order_relaxed);
  return g_state.load(std::memory_order_relaxed);
}

bool PoolOn() {
  const int state = g_state.load(std::memory_order_relaxed);
  return (state == kUndecided ? Decide() : state) == kOn;
}

bool InPool(const void* p) {
  const std::uintptr_t unit = reinterpret_cast<std::uintptr_t>(p) >> kSlabShift;
  const std::uintptr_t leaf = unit >> kLeafShift;
  if (leaf >= kLeaves)
    return false;
  const Leaf* l = g_leaves[leaf].load(std::memory_order_acquire);
  if (!l)
    return false;
  const std::uintptr_t bit = unit & ((std::uintptr_t(1) << kLeafShift) - 1);
  return (l->words[bit / 64].load(std::memory_order_relaxed) >> (bit % 64)) & 1u;
}

// With the slab lock held.
bool MarkSlab(const char* slab) {
  const std::uintptr_t unit = reinterpret_cast<std::uintptr_t>(slab) >> kSlabShift;
  const std::uintptr_t leaf = unit >> kLeafShift;
  if (leaf >= kLeaves)
    return false;
  Leaf* l = g_leaves[leaf].load(std::memory_order_relaxed);
  if (!l) {
    l = new (std::nothrow) Leaf();
    if (!l)
      return false;
    g_leaves[leaf].store(l, std::memory_order_release);
  }
  const std::uintptr_t bit = unit & ((std::uintptr_t(1) << kLeafShift) - 1);
  l->words[bit / 64].fetch_or(std::uint64_t(1) << (bit % 64), std::memory_order_release);
  return true;
}

// A fresh 2 MB-aligned slab, null when the system has none. With the slab
// lock held.
char* NewSlab() {
  void* raw = ::mmap(nullptr,
                     2 * kSlabBytes,
                     PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE,
                     -1,
                     0);
  if (raw == MAP_FAILED)
    return nullptr;
  char* base = static_cast<char*>(raw);
  const std::uintptr_t a = reinterpret_cast<std::uintptr_t>(base);
  char* slab = base + ((kSlabBytes - (a & (kSlabBytes - 1))) & (kSlabBytes - 1));
  if (slab > base)
    ::munmap(base, static_cast<std::size_t>(slab - base));
  char* end = slab + kSlabBytes;
  if (end < base + 2 * kSlabBytes)
    ::munmap(end, static_cast<std::size_t>(base + 2 * kSlabBytes - end));
#ifdef MADV_HUGEPAGE
  ::madvise(slab, kSlabBytes, MADV_HUGEPAGE);
#endif
  if (!MarkSlab(slab)) {
    ::munmap(slab, kSlabBytes);
    return nullptr;
  }
  return slab;
}

// Gives the class `c` (its lock held) free blocks of `size` bytes; false
// when no memory is left.
bool Refill(SizeClass& c, std::size_t size) {
  g_slabLock.lock();
  if (static_cast<std::size_t>(g_bumpEnd - g_bump) < kRefillBytes) {
    char* slab = NewSlab();
    if (!slab) {
      g_slabLock.unlock();
      return false;
    }
    g_bump = slab;
    g_bumpEnd = slab + kSlabBytes;
  }
  char* chunk = g_bump;
  g_bump += kRefillBytes;
  g_slabLock.unlock();

  FreeBlock* head = c.free;
  for (std::size_t off = kRefillBytes / size * size; off >= size; off -= size) {
    auto* b = reinterpret_cast<FreeBlock*>(chunk + off - size);
    b->next = head;
    head = b;
  }
  c.free = head;
  return true;
}

std::size_t ClassOf(std::size_t size) { return (size + kGrain - 1) / kGrain - 1; }

// Everything but a free block at hand: sizes the pool does not serve, the
// pool still undecided or off, a class to refill.
[[gnu::noinline]] void* AllocateSlow(std::size_t size) {
  if (size == 0)
    size = 1;
  if (size > kLargest || !PoolOn())
    return ::operator new(size);
  const std::size_t index = ClassOf(size);
  SizeClass& c = g_classes[index];
  c.lock.lock();
  if (!c.free && !Refill(c, (index + 1) * kGrain)) {
    c.lock.unlock();
    return ::operator new(size);
  }
  FreeBlock* b = c.free;
  c.free = b->next;
  c.lock.unlock();
  return b;
}

}  // namespace

void* Allocate(std::size_t size) {
  if (size - 1 < kLargest && g_state.load(std::memory_order_relaxed) == kOn) {
    SizeClass& c = g_classes[ClassOf(size)];
    c.lock.lock();
    if (FreeBlock* b = c.free) {
      c.free = b->next;
      c.lock.unlock();
      return b;
    }
    c.lock.unlock();
  }
  return AllocateSlow(size);
}

void Free(void* p, std::size_t size) noexcept {
  if (!p)
    return;
  if (size == 0)
    size = 1;
  if (size > kLargest || !InPool(p)) {
    ::operator delete(p);
    return;
  }
  SizeClass& c = g_classes[ClassOf(size)];
  auto* b = static_cast<FreeBlock*>(p);
  c.lock.lock();
  b->next = c.free;
  c.free = b;
  c.lock.unlock();
}

}  // namespace KelBase::NodePool
