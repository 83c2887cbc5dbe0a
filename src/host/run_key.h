#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace halbor::host {

// Z85 (ZeroMQ RFC 32) text of `bytes`, whose length must be a multiple of 4: five
// characters for every four bytes.
std::string z85_encode(std::span<const std::uint8_t> bytes);

// The per-run key that every page call must carry: 16 bytes from the system's random source
// as 20 Z85 characters. Fails with the system's reason when the source cannot be read.
[[nodiscard]] std::expected<std::string, std::string> draw_run_key();

// Compares two keys in time that does not depend on where they differ.
bool run_key_matches(std::string_view expected, std::string_view given);

}  // namespace halbor::host
