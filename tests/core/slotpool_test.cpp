// The pools behind elements, pins and property values: alignment, reuse, accounting, blocks.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <set>
#include <vector>

#include "core/SlotPool.h"

namespace {

std::uintptr_t address(const void* p) { return reinterpret_cast<std::uintptr_t>(p); }

// Under the address sanitizer every object comes from the heap on its own.
bool pooled() {
  const std::size_t before = SlotPool::bytesInUse();
  void* p = SlotPool::take(100);
  const bool counted = SlotPool::bytesInUse() != before;
  SlotPool::give(p, 100);
  return counted;
}

TEST(SlotPoolTest, SlotsAreAlignedSizedAndCounted) {
  const bool counted = pooled();
  struct Case {
    std::size_t size;
    bool packed;
    std::size_t slot;
    std::size_t alignment;
  };
  const Case cases[] = {{1, false, 64, 64},  {64, false, 64, 64},  {65, false, 128, 64},
                        {120, false, 128, 64}, {336, false, 384, 64}, {1024, false, 1024, 64},
                        {1, true, 8, 8},     {24, true, 24, 8},    {56, true, 56, 8},
                        {64, true, 64, 8},   {65, true, 128, 64}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    SCOPED_TRACE(c.packed);
    EXPECT_EQ(c.slot, c.packed ? SlotPool::packedSlotSize(c.size) : SlotPool::slotSize(c.size));
    const std::size_t before = SlotPool::bytesInUse();
    std::vector<void*> taken;
    for (int k = 0; k < 50; ++k) {
      void* p = c.packed ? SlotPool::takePacked(c.size) : SlotPool::take(c.size);
      ASSERT_NE(nullptr, p);
      EXPECT_EQ(0u, address(p) % c.alignment);
      std::memset(p, 0xab, c.size);
      taken.push_back(p);
    }
    // Slots do not overlap.
    std::set<std::uintptr_t> starts;
    for (void* p : taken) starts.insert(address(p));
    for (auto it = starts.begin(); std::next(it) != starts.end(); ++it)
      EXPECT_GE(*std::next(it) - *it, c.size);
    if (counted) {
      EXPECT_EQ(before + 50 * c.slot, SlotPool::bytesInUse());
    }
    for (void* p : taken) {
      if (c.packed)
        SlotPool::givePacked(p, c.size);
      else
        SlotPool::give(p, c.size);
    }
    EXPECT_EQ(before, SlotPool::bytesInUse());
  }
}

TEST(SlotPoolTest, AGivenSlotIsTakenAgain) {
  if (!pooled()) GTEST_SKIP() << "objects come from the heap one by one";
  void* p = SlotPool::takePacked(40);
  SlotPool::givePacked(p, 40);
  EXPECT_EQ(p, SlotPool::takePacked(40));
  SlotPool::givePacked(p, 40);
}

TEST(SlotPoolTest, LargePoolsGrowInHugePagesOfTheirOwn) {
  if (!pooled()) GTEST_SKIP() << "objects come from the heap one by one";
  // No other object of this size is made in this program: after four small blocks the next
  // slot starts a block aligned to a huge page, and the reserve grows by just that block.
  const std::size_t size = 960;
  const std::size_t perSmallBlock = 256 * 1024 / size;
  std::vector<void*> taken;
  for (std::size_t k = 0; k < 4 * perSmallBlock; ++k) taken.push_back(SlotPool::take(size));
  const std::size_t reserved = SlotPool::bytesReserved();
  void* first = SlotPool::take(size);
  taken.push_back(first);
  EXPECT_EQ(0u, address(first) % (2 * 1024 * 1024));
  EXPECT_EQ(reserved + 2 * 1024 * 1024, SlotPool::bytesReserved());
  std::memset(first, 0, size);
  for (void* p : taken) SlotPool::give(p, size);
}

}  // namespace
