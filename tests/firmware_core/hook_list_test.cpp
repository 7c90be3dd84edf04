// The hook list keeps the order hooks were added in, a hook added again moving to the newest
// place, and answers lookups after any mix of adds and removes.
#include <gtest/gtest.h>

#include <vector>

#include "firmware/input/hook_list.h"

namespace {

std::vector<uint32_t> functions(const fw::HookList& list) {
  std::vector<uint32_t> fns;
  for (const fw::Hook& hook : list) fns.push_back(hook.fn);
  return fns;
}

TEST(HookListTest, KeepsTheOrderOfAddingAndMovesAHookAddedAgain) {
  fw::HookList list;
  EXPECT_TRUE(list.add({1, 10}));
  EXPECT_TRUE(list.add({1, 20}));
  EXPECT_TRUE(list.add({2, 10}));
  EXPECT_FALSE(list.add({1, 10})) << "already there: moved to the newest place";
  EXPECT_EQ(functions(list), (std::vector<uint32_t>{20, 10, 10}));
  EXPECT_EQ(list[2].owner, 1u);

  EXPECT_TRUE(list.remove({2, 10}));
  EXPECT_FALSE(list.remove({2, 10}));
  EXPECT_FALSE(list.contains({2, 10}));
  EXPECT_TRUE(list.contains({1, 10}));
  list.removeIf([](const fw::Hook& hook) { return hook.fn == 20; });
  EXPECT_EQ(functions(list), (std::vector<uint32_t>{10}));
  EXPECT_EQ(list.size(), 1u);
}

TEST(HookListTest, ManyHooksAddedAndRemovedInAnyOrderLeaveExactlyTheRest) {
  fw::HookList list;
  constexpr uint32_t kHooks = 200000;
  for (uint32_t fn = 0; fn < kHooks; fn++) list.add({fw::ModuleId(fn % 7), fn});
  for (uint32_t fn = 0; fn < kHooks; fn += 2) ASSERT_TRUE(list.remove({fw::ModuleId(fn % 7), fn}));
  ASSERT_EQ(list.size(), kHooks / 2);
  uint32_t expected = 1;
  for (const fw::Hook& hook : list) {
    ASSERT_EQ(hook.fn, expected);
    expected += 2;
  }
}

}  // namespace
