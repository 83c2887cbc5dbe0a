# Cross build for Windows x64 with Debian's mingw-w64 compilers, run under Wine:
#   cmake -S . -B build-win -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake
# The POSIX threads flavour of the compilers is the one with std::thread and std::jthread.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR x86_64)

set(HALBOR_MINGW_TRIPLE x86_64-w64-mingw32)
set(CMAKE_C_COMPILER ${HALBOR_MINGW_TRIPLE}-gcc-posix)
set(CMAKE_CXX_COMPILER ${HALBOR_MINGW_TRIPLE}-g++-posix)
set(CMAKE_RC_COMPILER ${HALBOR_MINGW_TRIPLE}-windres)

# Libraries and headers come from the mingw sysroot (and the folders the project adds to
# CMAKE_FIND_ROOT_PATH), never from the build machine's own /usr; programs from the machine.
set(CMAKE_FIND_ROOT_PATH /usr/${HALBOR_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# libgcc, libstdc++ and winpthread linked in, so an .exe runs with no DLL copied beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT -static)
set(CMAKE_SHARED_LINKER_FLAGS_INIT -static)

# ctest and gtest_discover_tests start the test programs through Wine. Debian's wine64
# package keeps its loader out of PATH; the wine package adds the wrapper there.
find_program(HALBOR_WINE NAMES wine wine64 PATHS /usr/lib/wine NO_CMAKE_FIND_ROOT_PATH)
if(HALBOR_WINE)
  set(CMAKE_CROSSCOMPILING_EMULATOR ${CMAKE_CURRENT_LIST_DIR}/wine-test-run ${HALBOR_WINE})
endif()
