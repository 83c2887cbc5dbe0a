#pragma once

#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace halbor::host {

// One stored page file: its URL path key ("/index.html") and its Brotli-compressed bytes.
struct EmbeddedAsset {
  std::string_view key;
  std::span<const std::uint8_t> compressed;
};

// The stored page files with a perfect-hash index built when the program is built: the
// slot of a key is asset_key_hash(key, seed) % slots.size(), and holds the entry's index or
// kEmptySlot.
struct EmbeddedAssetTable {
  static constexpr std::uint16_t kEmptySlot = 0xFFFF;

  std::span<const EmbeddedAsset> entries;
  std::span<const std::uint16_t> slots;
  std::uint32_t seed = 0;

  // The entry stored under exactly `key` (case-sensitive, rooted with "/"), or null.
  const EmbeddedAsset* find(std::string_view key) const;
};

// FNV-1a over the key, started from the seed; shared by the lookup and the build step.
constexpr std::uint32_t asset_key_hash(std::string_view key, std::uint32_t seed) {
  std::uint32_t hash = 2166136261u ^ seed;
  for (char c : key) {
    hash ^= static_cast<std::uint8_t>(c);
    hash *= 16777619u;
  }
  return hash;
}

struct ServedAsset {
  std::string bytes;
  std::string_view content_type;
};

// The page file for a request path (without query): the path itself, then with ".html",
// then with "/index.html", then the page "/index.html". Fails with the reason when nothing
// is stored or the stored bytes do not decompress ("Unexpected EOF" for a cut stream).
[[nodiscard]] std::expected<ServedAsset, std::string> serve_embedded_asset(
    const EmbeddedAssetTable& table, std::string_view path);

// The content type for a key's extension; application/octet-stream when unknown.
std::string_view content_type_for(std::string_view key);

// Brotli (RFC 7932) decompression of a whole stream.
[[nodiscard]] std::expected<std::string, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed);

}  // namespace halbor::host
