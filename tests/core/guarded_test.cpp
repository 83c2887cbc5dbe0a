/*
 * Checks that a Guarded<int> stays lockable through ordinary locked updates, but refuses every
 * later lock once a holder's scope is left by an exception.
 */
#include "core/guarded.h"

#include <stdexcept>

#include <gtest/gtest.h>

namespace halbor::core {
namespace {

TEST(GuardedTest, AHolderThatThrowsPoisonsTheValue) {
  Guarded<int> value;
  {
    auto lock = value.lock();
    ASSERT_TRUE(lock);
    **lock = 7;
  }
  try {
    auto lock = value.lock();
    **lock = 8;
    throw std::runtime_error("broken");
  } catch (const std::runtime_error&) {
  }
  // The lock was held when the exception unwound its scope, so lock() now gives an empty optional.
  EXPECT_FALSE(value.lock().has_value());
}

TEST(GuardedTest, NormalUseKeepsTheValueUsable) {
  Guarded<int> value;
  for (int i = 0; i < 3; ++i) {
    auto lock = value.lock();
    ASSERT_TRUE(lock);
    ++**lock;
  }
  // Three locked increments give 3, so the default-made value must start at zero.
  EXPECT_EQ(**value.lock(), 3);
}

}  // namespace
}  // namespace halbor::core
