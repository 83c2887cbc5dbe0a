# The libraries of a Windows build. Debian ships no mingw build of them, so scripts/setup
# builds yaml-cpp, PCRE2 and GoogleTest from Debian's own sources into this prefix and
# copies the header-only ones (nlohmann/json, fmt) beside them.
set(HALBOR_WINDOWS_DEPS ${PROJECT_BINARY_DIR}/deps/prefix CACHE PATH
  "Where scripts/setup puts the Windows builds of the libraries")
list(APPEND CMAKE_FIND_ROOT_PATH ${HALBOR_WINDOWS_DEPS})

find_path(HALBOR_NLOHMANN_INCLUDE nlohmann/json.hpp)
find_path(HALBOR_FMT_INCLUDE fmt/format.h)
find_path(HALBOR_YAMLCPP_INCLUDE yaml-cpp/yaml.h)
find_library(HALBOR_YAMLCPP_LIBRARY yaml-cpp)
find_path(HALBOR_PCRE2_INCLUDE pcre2.h)
find_library(HALBOR_PCRE2_LIBRARY pcre2-8)

set(missing "")
foreach(part NLOHMANN_INCLUDE FMT_INCLUDE YAMLCPP_INCLUDE YAMLCPP_LIBRARY PCRE2_INCLUDE
    PCRE2_LIBRARY)
  if(NOT HALBOR_${part})
    list(APPEND missing ${part})
  endif()
endforeach()
if(missing)
  # The platform room needs none of them, so it still builds; the rest waits for setup.
  message(WARNING "Windows libraries missing under ${HALBOR_WINDOWS_DEPS} (${missing}): "
    "run scripts/setup --windows. Until then only halbor_platform builds, and no tests.")
  set(HALBOR_BUILD_TESTS OFF)
endif()

add_library(halbor_json INTERFACE)
add_library(halbor_fmt INTERFACE)
add_library(halbor_yaml_cpp INTERFACE)
add_library(halbor_pcre2 INTERFACE)
if(NOT missing)
  target_include_directories(halbor_json SYSTEM INTERFACE ${HALBOR_NLOHMANN_INCLUDE})
  target_include_directories(halbor_fmt SYSTEM INTERFACE ${HALBOR_FMT_INCLUDE})
  target_compile_definitions(halbor_fmt INTERFACE FMT_HEADER_ONLY=1)
  target_include_directories(halbor_yaml_cpp SYSTEM INTERFACE ${HALBOR_YAMLCPP_INCLUDE})
  target_link_libraries(halbor_yaml_cpp INTERFACE ${HALBOR_YAMLCPP_LIBRARY})
  target_include_directories(halbor_pcre2 SYSTEM INTERFACE ${HALBOR_PCRE2_INCLUDE})
  # A static PCRE2 on Windows must be told so, or its header asks for DLL imports.
  target_compile_definitions(halbor_pcre2 INTERFACE PCRE2_STATIC)
  target_link_libraries(halbor_pcre2 INTERFACE ${HALBOR_PCRE2_LIBRARY})
endif()
