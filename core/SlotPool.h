// Memory for the many small objects of a circuit (elements, pins, property values), taken in
// creation order from large blocks. Elements and pins are aligned to cache lines, so that a run
// over a circuit reads each object's hot fields from as few lines as possible and in address
// order; property values, which no run reads, are packed.
#pragma once

#include <cstddef>
#include <mutex>

class SlotPool {
 public:
  static constexpr std::size_t kLine = 64;
  // The largest object the pools take; larger ones come from the global heap.
  static constexpr std::size_t kLargest = 1024;
  // Packed slots are multiples of kWord up to kPackedLargest; larger ones are line slots.
  static constexpr std::size_t kWord = 8;
  static constexpr std::size_t kPackedLargest = 64;

  // Memory for an object of size bytes, aligned to a line.
  static void* take(std::size_t size);
  static void give(void* p, std::size_t size);
  // Memory for an object of size bytes aligned to a word (alignof(std::max_align_t) is not
  // kept: for objects of pointers and integers).
  static void* takePacked(std::size_t size);
  static void givePacked(void* p, std::size_t size);
  // The bytes take and takePacked hand out for an object of size bytes.
  static std::size_t slotSize(std::size_t size);
  static std::size_t packedSlotSize(std::size_t size);
  // Bytes of the slots handed out and not yet given back, over all pools.
  static std::size_t bytesInUse();
  // Bytes of the blocks the pools mapped; they lie outside the heap and its figures.
  static std::size_t bytesReserved();

 private:
  explicit SlotPool(std::size_t slot) : m_slot(slot) {}
  void* takeSlot();
  void giveSlot(void* p);
  template <std::size_t step, std::size_t largest>
  static SlotPool& poolFor(std::size_t size);

  struct Free {
    Free* next;
  };
  const std::size_t m_slot;
  Free* m_free = nullptr;
  char* m_next = nullptr;  // unused part of the newest block
  char* m_end = nullptr;
  std::size_t m_blocks = 0;
  std::mutex m_lock;  // elements are made on the main thread, but nothing should break if not
};
