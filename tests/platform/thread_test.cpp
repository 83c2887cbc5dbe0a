/*
 * Checks that name_this_thread renames the calling thread as /proc shows it, each case on a fresh
 * thread so no name carries over, and that a longer name appears cut to the kernel's 15
 * characters.
 */
#include "platform/thread.h"

#include <fstream>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace halbor::platform {
namespace {

// What the process listing shows for the calling thread.
std::string listed_name() {
  std::ifstream comm("/proc/thread-self/comm");
  std::string name;
  std::getline(comm, name);
  return name;
}

TEST(ThreadTest, NamesTheCallingThreadAsTheProcessListingShowsIt) {
  const struct {
    std::string name;
    std::string listed;
  } cases[] = {
      {"command-loop", "command-loop"},
      {"generated-application-context", "generated-appli"},
  };
  for (const auto& c : cases) {
    std::string listed;
    std::thread([&] {
      name_this_thread(c.name);
      listed = listed_name();
    }).join();
    EXPECT_EQ(listed, c.listed) << c.name;
  }
}

}  // namespace
}  // namespace halbor::platform
