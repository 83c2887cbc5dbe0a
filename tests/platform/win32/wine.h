#pragma once

#include <windows.h>

namespace halbor::testing {

// Whether the tests run under Wine, which lacks a few of the system's facilities.
inline bool running_under_wine() {
  const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

}  // namespace halbor::testing
