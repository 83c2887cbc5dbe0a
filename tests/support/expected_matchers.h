/*
 * Turns the error types held by std::expected in tests into text through describe overloads.
 * EXPECT_OK and ASSERT_OK check has_value and stream the described error on failure. The overload
 * is chosen from the type of error(), so each new error type needs its own describe here.
 */
#pragma once

#include <string>

#include <gtest/gtest.h>

#include "core/command_error.h"
#include "platform/os_error.h"

namespace halbor::testing {
inline std::string describe(const core::CommandError& e) { return e.message; }
// The attempted operation comes first, so the message says what was tried as well as what the
// system answered.
inline std::string describe(const platform::OsError& e) { return e.attempted + ": " + e.text(); }
inline std::string describe(const std::string& e) { return e; }
}  // namespace halbor::testing

// Asserts that an std::expected holds a value, printing the error otherwise.
#define EXPECT_OK(expr)                                                                            \
  do {                                                                                             \
    const auto& halbor_result_ = (expr);                                                           \
    EXPECT_TRUE(halbor_result_.has_value())                                                        \
        << #expr << " failed: "                                                                    \
        << (halbor_result_ ? std::string() : ::halbor::testing::describe(halbor_result_.error())); \
  } while (0)
// Like EXPECT_OK but ends the test on failure. The expression is bound once to a reference, so it
// is evaluated once, and do/while(0) makes each macro a single statement.
#define ASSERT_OK(expr)                                                                            \
  do {                                                                                             \
    const auto& halbor_result_ = (expr);                                                           \
    ASSERT_TRUE(halbor_result_.has_value())                                                        \
        << #expr << " failed: "                                                                    \
        << (halbor_result_ ? std::string() : ::halbor::testing::describe(halbor_result_.error())); \
  } while (0)
