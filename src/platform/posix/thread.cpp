#include "platform/thread.h"

#include <memory>
#include <pthread.h>

namespace halbor::platform {
namespace {

void* thread_main(void* arg) {
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return nullptr;
}

}  // namespace

std::expected<void, OsError> run_on_thread_with_stack(const std::string& name,
                                                      std::size_t stack_bytes,
                                                      std::function<void()> work) {
  pthread_attr_t attr;
  if (int rc = pthread_attr_init(&attr); rc != 0) {
    return std::unexpected(OsError{rc, "initialise thread attributes"});
  }
  int rc = pthread_attr_setstacksize(&attr, stack_bytes);
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  pthread_t thread{};
  if (rc == 0) rc = pthread_create(&thread, &attr, thread_main, owned.get());
  pthread_attr_destroy(&attr);
  if (rc != 0) return std::unexpected(OsError{rc, "create thread"});
  owned.release();  // the thread owns it now
  // Linux keeps 15 bytes of a thread's name.
  pthread_setname_np(thread, name.substr(0, 15).c_str());
  pthread_join(thread, nullptr);
  return {};
}

}  // namespace halbor::platform
