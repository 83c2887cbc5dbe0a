/*
 * Runs work on a new pthread with a chosen stack size and name, then joins it. The callable moves
 * to the heap and passes through pthread_create's void pointer, which thread_main takes back as
 * its owner.
 */
#include "platform/thread.h"

#include <memory>
#include <pthread.h>

namespace halbor::platform {
namespace {

void* thread_main(void* arg) {
  // Taking ownership destroys the callable once it returns.
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return nullptr;
}

// Linux keeps 15 bytes of a thread's name.
constexpr std::size_t kNameBytes = 15;

}  // namespace

std::expected<void, OsError> run_on_thread_with_stack(const std::string& name,
                                                      std::size_t stack_bytes,
                                                      std::function<void()> work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return std::unexpected(OsError{rc, "initialise thread attributes"});
  }
  // A refused stack size skips creation, but the attributes are still destroyed before the error
  // returns.
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(OsError{rc, "create thread"});
  // Released only after a successful create; on failure the unique_ptr frees it.
  owned.release();  // the thread owns it now
  pthread_setname_np(thread, name.substr(0, kNameBytes).c_str());
  pthread_join(thread, nullptr);
  return {};
}

void name_this_thread(const std::string& name) {
  pthread_setname_np(pthread_self(), name.substr(0, kNameBytes).c_str());
}

}  // namespace halbor::platform
