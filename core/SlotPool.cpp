#include "core/SlotPool.h"

#include <malloc.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <new>

namespace {
const std::size_t kBlock = 256 * 1024;
// A pool that has grown past a few blocks serves a large circuit, whose objects a run reaches in
// no particular order: its further blocks are huge pages, so that the address translations
// stay in the processor's tables.
const std::size_t kSmallBlocks = 4;
const std::size_t kHugeBlock = 2 * 1024 * 1024;
std::atomic<std::size_t> g_inUse(0);
std::atomic<std::size_t> g_reserved(0);

// Under the address sanitizer every object gets memory of its own, so that a use after free
// is still caught.
#if defined(__SANITIZE_ADDRESS__)
const bool kPooled = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
const bool kPooled = false;
#else
const bool kPooled = true;
#endif
#else
const bool kPooled = true;
#endif

void* mapOrThrow(std::size_t bytes) {
  void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (p == MAP_FAILED) throw std::bad_alloc();
  return p;
}

// The blocks are mapped directly: the heap would take twice the room for a block aligned to
// its own size, and its figures would count the blocks along with the objects in them.
char* mapBlock(std::size_t bytes) { return static_cast<char*>(mapOrThrow(bytes)); }

// Once the pools serve a large circuit, the rest of its objects (property trees, pin arrays,
// listeners) lie on the heap, where the first touch of every small page costs more than making
// the objects on it. The heap then grows in large steps that are offered huge pages too.
void adviseHeap() {
  static std::mutex lock;
  static bool tuned = false;
  static std::uintptr_t advised = 0;
  std::lock_guard<std::mutex> hold(lock);
  const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const std::uintptr_t end = reinterpret_cast<std::uintptr_t>(sbrk(0)) / page * page;
  if (!tuned) {
    tuned = true;
    advised = end;
    // Setting the pad stops the heap's own rise of the size from which it maps blocks apart;
    // that size is set to the highest the rise would reach, so that large buffers made and
    // freed again and again stay on the heap as before.
    mallopt(M_MMAP_THRESHOLD, 32 * 1024 * 1024);
    mallopt(M_TOP_PAD, static_cast<int>(8 * kHugeBlock));
  }
  if (end > advised) madvise(reinterpret_cast<void*>(advised), end - advised, MADV_HUGEPAGE);
  advised = end;  // also after the heap gave memory back: what grows again is new
}

// A huge block must start on a huge page: twice its size is mapped and what lies around the
// aligned block is given back at once.
char* mapHugeBlock() {
  char* run = static_cast<char*>(mapOrThrow(2 * kHugeBlock));
  const std::uintptr_t at = reinterpret_cast<std::uintptr_t>(run);
  char* block = run + ((kHugeBlock - at % kHugeBlock) % kHugeBlock);
  if (block > run) munmap(run, block - run);
  char* tail = block + kHugeBlock;
  if (tail < run + 2 * kHugeBlock) munmap(tail, run + 2 * kHugeBlock - tail);
  madvise(block, kHugeBlock, MADV_HUGEPAGE);  // a wish: without huge pages all still works
  adviseHeap();
  return block;
}
}  // namespace

// One pool per multiple of step up to largest; never destroyed, as objects may outlive static
// teardown.
template <std::size_t step, std::size_t largest>
SlotPool& SlotPool::poolFor(std::size_t size) {
  static SlotPool* pools[largest / step];
  static std::once_flag made;
  std::call_once(made, [] {
    for (std::size_t k = 0; k < largest / step; ++k) pools[k] = new SlotPool((k + 1) * step);
  });
  return *pools[(size - 1) / step];
}

void* SlotPool::take(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kLargest || !kPooled) return ::operator new(size, std::align_val_t(kLine));
  return poolFor<kLine, kLargest>(size).takeSlot();
}

std::size_t SlotPool::slotSize(std::size_t size) {
  if (size == 0) size = 1;
  return (size + kLine - 1) / kLine * kLine;
}

void* SlotPool::takePacked(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kPackedLargest || !kPooled) return take(size);
  return poolFor<kWord, kPackedLargest>(size).takeSlot();
}

void SlotPool::givePacked(void* p, std::size_t size) {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kPackedLargest || !kPooled) {
    give(p, size);
    return;
  }
  poolFor<kWord, kPackedLargest>(size).giveSlot(p);
}

std::size_t SlotPool::packedSlotSize(std::size_t size) {
  if (size == 0) size = 1;
  if (size > kPackedLargest) return slotSize(size);
  return (size + kWord - 1) / kWord * kWord;
}

std::size_t SlotPool::bytesInUse() { return g_inUse; }

std::size_t SlotPool::bytesReserved() { return g_reserved; }

void SlotPool::give(void* p, std::size_t size) {
  if (!p) return;
  if (size == 0) size = 1;
  if (size > kLargest || !kPooled) {
    ::operator delete(p, std::align_val_t(kLine));
    return;
  }
  poolFor<kLine, kLargest>(size).giveSlot(p);
}

void* SlotPool::takeSlot() {
  g_inUse += m_slot;
  std::lock_guard<std::mutex> hold(m_lock);
  if (m_free) {
    Free* f = m_free;
    m_free = f->next;
    return f;
  }
  if (m_next + m_slot > m_end) {
    const bool huge = m_blocks >= kSmallBlocks;
    const std::size_t bytes = huge ? kHugeBlock : kBlock;
    m_next = huge ? mapHugeBlock() : mapBlock(bytes);
    m_end = m_next + bytes;
    ++m_blocks;
    g_reserved += bytes;
  }
  void* p = m_next;
  m_next += m_slot;
  return p;
}

void SlotPool::giveSlot(void* p) {
  g_inUse -= m_slot;
  std::lock_guard<std::mutex> hold(m_lock);
  Free* f = static_cast<Free*>(p);
  f->next = m_free;
  m_free = f;
}
