/*
 * Tests lower-cased output for a package reference: first the library URI, then each "NAME-"
 * occurrence that stands as a cache folder name.
 */
#include "doctor/package_reference.h"

#include <string>

namespace halbor::doctor {

bool mentions_package(std::string_view lowered_text, std::string_view name) {
  if (name.empty()) return false;
  const std::string uri = "package:" + std::string(name) + "/";
  if (lowered_text.find(uri) != std::string_view::npos) return true;
  const std::string folder = std::string(name) + "-";
  for (std::size_t at = lowered_text.find(folder); at != std::string_view::npos;
       at = lowered_text.find(folder, at + 1)) {
    const std::size_t digit = at + folder.size();
    // Needs a separator before and a digit after, so "/get-4.6.5" matches while "forget-4" or
    // "/get-x" do not.
    if (at > 0 && (lowered_text[at - 1] == '/' || lowered_text[at - 1] == '\\') &&
        digit < lowered_text.size() && lowered_text[digit] >= '0' && lowered_text[digit] <= '9') {
      return true;
    }
  }
  return false;
}

}  // namespace halbor::doctor
