/*
 * Runs work on a new thread with a chosen stack reservation, and blocks until that thread has
 * finished. The function object moves to the heap, and its pointer is the thread's argument.
 * thread_main takes ownership of it and frees it when the work returns. Naming goes through
 * SetThreadDescription only when the system has it.
 */
#include "platform/thread.h"

#include <memory>

#include "platform/win32/support.h"

namespace halbor::platform {
namespace {

DWORD WINAPI thread_main(void* arg) {
  // Taking ownership here frees the function object after the work returns.
  std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(arg));
  (*work)();
  return 0;
}

// SetThreadDescription came with Windows 10 version 1607; looked up so that its absence is
// only a thread without a name.
void describe(HANDLE thread, const std::string& name) {
  using Describe = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  // Looked up once, on the first call. A null result leaves every thread unnamed.
  static const auto set = reinterpret_cast<Describe>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set != nullptr) (void)set(thread, win32::widen(name).c_str());
}

}  // namespace

std::expected<void, OsError> run_on_thread_with_stack(const std::string& name,
                                                      std::size_t stack_bytes,
                                                      std::function<void()> work) {
  auto owned = std::make_unique<std::function<void()>>(std::move(work));
  // The flag makes stack_bytes a reservation of address space rather than committed memory.
  HANDLE thread = ::CreateThread(nullptr, stack_bytes, thread_main, owned.get(),
                                 STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return std::unexpected(last_os_error("create thread"));
  // Released only after the thread exists; when creation fails, `owned` still frees the work.
  owned.release();  // the thread owns it now
  describe(thread, name);
  ::WaitForSingleObject(thread, INFINITE);
  ::CloseHandle(thread);
  return {};
}

void name_this_thread(const std::string& name) { describe(::GetCurrentThread(), name); }

}  // namespace halbor::platform
