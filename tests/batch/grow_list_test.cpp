// GrowList: the growth sequence, appends after existing content, self-appends across a realloc,
// and the one-line exit when the storage cannot grow. Needs no GL.
#include "vantrel.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

// Under AddressSanitizer an impossible allocation aborts the process unless the allocator may
// return null, and a null result is exactly the path the out-of-memory tests take.
extern "C" const char *__asan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// Catches a growth rule other than 2 * capacity + 1, and elements lost or moved when it grows.
TEST(GrowList, GrowsThroughOneThreeSevenFifteenKeepingEveryElement) {
    GrowList<uint32_t> list = {};
    std::vector<uint64_t> capacities;
    for (uint32_t i = 0; i < 16; i++) {
        grow_list_append(&list, i * 7919u);
        capacities.push_back(list.capacity);
    }
    std::vector<uint64_t> expected = {1, 3, 3, 7, 7, 7, 7, 15, 15, 15, 15, 15, 15, 15, 15, 31};
    EXPECT_EQ(capacities, expected);
    ASSERT_EQ(list.count, 16u);
    for (uint32_t i = 0; i < 16; i++) {
        EXPECT_EQ(list.items[i], i * 7919u) << "element " << i;
    }
    free(list.items);
}

// Catches an append that restarts the list, or reallocates while room is left.
TEST(GrowList, AppendsAfterWhatTheListAlreadyHolds) {
    GrowList<uint64_t> list = {};
    list.items = static_cast<uint64_t *>(malloc(5 * sizeof(uint64_t)));
    ASSERT_NE(list.items, nullptr);
    list.items[0] = 11;
    list.items[1] = 22;
    list.count = 2;
    list.capacity = 5;
    uint64_t *storage = list.items;

    grow_list_append(&list, uint64_t{33});
    EXPECT_EQ(list.items, storage) << "room was left, yet the storage moved";
    EXPECT_EQ(list.capacity, 5u);
    grow_list_append(&list, uint64_t{44});
    grow_list_append(&list, uint64_t{55});
    grow_list_append(&list, uint64_t{66}); // full at 5: grows to 11
    EXPECT_EQ(list.capacity, 11u);
    ASSERT_EQ(list.count, 6u);
    EXPECT_EQ(std::vector<uint64_t>(list.items, list.items + 6),
              (std::vector<uint64_t>{11, 22, 33, 44, 55, 66}));
    free(list.items);
}

// Catches an append that reads the element through a reference after the realloc freed it:
// freed blocks get the allocator's bookkeeping written over their first bytes. The full list's
// storage is allocated here with a block right behind it, and everything stays allocated until
// the end so no freed block breaks that adjacency: the realloc cannot grow in place.
TEST(GrowList, AppendingItsOwnElementAcrossAReallocStoresTheValue) {
    int moved = 0;
    std::vector<void *> held;
    for (uint64_t full : {1u, 3u, 7u, 15u, 255u, 511u, 1023u}) {
        GrowList<uint64_t> list = {};
        list.items = static_cast<uint64_t *>(malloc(full * sizeof(uint64_t)));
        void *blocker = malloc(64);
        ASSERT_TRUE(list.items != nullptr && blocker != nullptr);
        list.capacity = full;
        for (uint64_t i = 0; i < full; i++) {
            list.items[i] = 0x1234567890abcdefull + i;
        }
        list.count = full;
        uintptr_t before = reinterpret_cast<uintptr_t>(list.items);
        grow_list_append(&list, list.items[0]);
        moved += reinterpret_cast<uintptr_t>(list.items) != before;
        grow_list_append(&list, list.items[list.count - 2]);
        ASSERT_EQ(list.count, full + 2);
        EXPECT_EQ(list.items[full], uint64_t{0x1234567890abcdefull}) << "list of " << full;
        EXPECT_EQ(list.items[full + 1], uint64_t{0x1234567890abcdefull + full - 1}) << "list of " << full;
        held.push_back(list.items);
        held.push_back(blocker);
    }
    for (void *block : held) {
        free(block);
    }
    ASSERT_GT(moved, 0) << "no realloc moved the storage, so the self-append was never at risk";
}

// Catches a capacity that wraps or a failed realloc that is written through: the process must
// end with one line instead. The lists claim a huge capacity they do not own; no append may
// touch their storage.
TEST(GrowListDeathTest, StorageThatCannotGrowEndsTheProcessWithOneLine) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Read at run time, so the compiler cannot see (and warn about) the sizes asked for.
    static volatile uint64_t huge = uint64_t{1} << 62;
    static volatile uint64_t half_range = uint64_t{1} << 63;
    auto append_past_size_max = [] {
        GrowList<uint64_t> list = {nullptr, huge, huge};
        grow_list_append(&list, uint64_t{1}); // 2^63 + 1 elements of 8 bytes exceed SIZE_MAX
    };
    EXPECT_EXIT(append_past_size_max(), testing::ExitedWithCode(255),
                "^Error: out of memory allocating a list \\([0-9]+ bytes\\)\n$");

    auto append_refused_by_realloc = [] {
        GrowList<uint8_t> list = {nullptr, huge, huge};
        grow_list_append(&list, uint8_t{1}); // 2^63 + 1 bytes: no allocator hands that out
    };
    // AddressSanitizer, when it lets the allocation fail, says so on a line of its own first.
    EXPECT_EXIT(append_refused_by_realloc(), testing::ExitedWithCode(255),
                "^(==[0-9]+==WARNING: AddressSanitizer failed to allocate 0x[0-9a-f]+ bytes\n)?"
                "Error: out of memory allocating a list \\(9223372036854775809 bytes\\)\n$");

    // 2 * 2^63 + 1 wraps around to 1: a byte the allocator would hand out, after which the
    // append would write element 2^63 of it. Only the wrap check stops this one.
    auto append_wrapping_capacity = [] {
        GrowList<uint8_t> list = {nullptr, half_range, half_range};
        grow_list_append(&list, uint8_t{1});
    };
    EXPECT_EXIT(append_wrapping_capacity(), testing::ExitedWithCode(255),
                "^Error: out of memory allocating a list \\(18446744073709551615 bytes\\)\n$");
}

} // namespace
