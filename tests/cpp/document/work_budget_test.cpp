// The work a document does on its own account, bounded by its size.

#include <gtest/gtest.h>

#include "engine/document/limits.h"
#include "engine/document/work_budget.h"

namespace QvExtract {
namespace {

struct BudgetCase {
  const char* name;
  uint64_t file_size;
  uint64_t bytes;
};

TEST(WorkBudgetTest, ScalesWithTheFileWithinItsBounds) {
  constexpr uint64_t kScaledFrom = kMinWorkBudgetBytes / kWorkBudgetFileFactor;
  constexpr uint64_t kScaledTo = kMaxWorkBudgetBytes / kWorkBudgetFileFactor;
  const BudgetCase cases[] = {
      {"empty file", 0, kMinWorkBudgetBytes},
      {"at the minimum", kScaledFrom, kMinWorkBudgetBytes},
      {"past the minimum", kScaledFrom + 1, (kScaledFrom + 1) * kWorkBudgetFileFactor},
      {"at the maximum", kScaledTo, kMaxWorkBudgetBytes},
      {"past the maximum", kScaledTo + 1, kMaxWorkBudgetBytes},
      {"no product overflow", UINT64_MAX, kMaxWorkBudgetBytes},
  };
  for (const BudgetCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(QvWorkBudget::bytes_for(c.file_size), c.bytes);
  }
}

TEST(WorkBudgetTest, TakesUpToItsEnd) {
  QvWorkBudget budget(100);
  EXPECT_FALSE(budget.take(101));
  EXPECT_EQ(budget.remaining(), 100u);
  EXPECT_TRUE(budget.take(100));
  EXPECT_FALSE(budget.take(1));
  EXPECT_TRUE(budget.take(0));
  budget.reset(10);
  budget.spend(4);
  EXPECT_EQ(budget.remaining(), 6u);
  budget.spend(25);  // work already done is counted, the budget ends
  EXPECT_EQ(budget.remaining(), 0u);
}

}  // namespace
}  // namespace QvExtract
