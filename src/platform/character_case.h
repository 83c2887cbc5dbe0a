#pragma once

namespace halbor::platform {

// The system's simple lower-case mapping of one code point; the code point itself when it has
// none. Callable from any thread.
char32_t lower_case(char32_t c);

// Whether the code point is a cased letter (it has an upper- or lower-case form, or is one).
bool is_cased(char32_t c);

}  // namespace halbor::platform
