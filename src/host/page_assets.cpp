/*
 * Serves page files stored compressed inside the program. A request path becomes a series of
 * rooted keys, and each key is looked up through the table's perfect-hash slots. The matched
 * entry's Brotli bytes are then decompressed whole and paired with a content type chosen from the
 * key's extension. serve_embedded_asset chains lookup, decompression and type choice in that
 * order, and no state is kept between calls.
 */
#include "host/page_assets.h"

#include <array>
#include <utility>

#include <brotli/decode.h>

namespace halbor::host {

const EmbeddedAsset* EmbeddedAssetTable::find(std::string_view key) const {
  // An empty slot array means an empty table; returning here also keeps the modulo below from
  // dividing by zero.
  if (slots.empty()) return nullptr;
  // Only one slot is probed. A key that was never stored still hashes to some slot, so the slot's
  // entry must be compared with the key before it counts as found.
  const std::uint16_t index = slots[asset_key_hash(key, seed) % slots.size()];
  // An index past the end of entries is refused rather than read, so slots and entries that
  // disagree yield null instead of a bad reference.
  if (index == kEmptySlot || index >= entries.size()) return nullptr;
  const EmbeddedAsset& entry = entries[index];
  return entry.key == key ? &entry : nullptr;
}

std::string_view content_type_for(std::string_view key) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 16> kTypes{{
      {".html", "text/html"},
      {".css", "text/css"},
      {".js", "text/javascript"},
      {".mjs", "text/javascript"},
      {".svg", "image/svg+xml"},
      {".json", "application/json"},
      {".map", "application/json"},
      {".wasm", "application/wasm"},
      {".png", "image/png"},
      {".ico", "image/x-icon"},
      {".webp", "image/webp"},
      {".woff2", "font/woff2"},
      {".woff", "font/woff"},
      {".ttf", "font/ttf"},
      {".otf", "font/otf"},
      {".txt", "text/plain"},
  }};
  // The dot must come after the last slash. "/v1.2/logo" has a dot only in a folder name, so it
  // gets the fallback type.
  const std::size_t slash = key.rfind('/');
  const std::size_t dot = key.rfind('.');
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
    return "application/octet-stream";
  }
  // The extension keeps its dot and starts at the last one, so "/app.min.js" gives ".js" and
  // text/javascript. Matching is case-sensitive, so ".PNG" falls back.
  const std::string_view extension = key.substr(dot);
  for (const auto& [suffix, type] : kTypes) {
    if (suffix == extension) return type;
  }
  return "application/octet-stream";
}

std::expected<std::string, std::string> brotli_decompress(
    std::span<const std::uint8_t> compressed) {
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  if (state == nullptr) return std::unexpected("Failed to create the Brotli decoder");
  std::string out;
  const std::uint8_t* next_in = compressed.data();
  std::size_t available_in = compressed.size();
  // One 64 KiB buffer is reused for every round. Each round appends only the part the decoder
  // wrote, which is buffer.size() - available_out.
  std::array<std::uint8_t, 64 * 1024> buffer{};
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // The loop goes on only while the decoder reports a full output buffer. It stops on success, on
  // a need for more input or on an error.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    std::uint8_t* next_out = buffer.data();
    std::size_t available_out = buffer.size();
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out,
                                           &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer.data()), buffer.size() - available_out);
  }
  std::expected<std::string, std::string> answer = std::move(out);
  // The whole input was given at once, so a request for more input means the stream was cut short.
  if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) {
    answer = std::unexpected("Unexpected EOF");
  } else if (result == BROTLI_DECODER_RESULT_ERROR) {
    answer = std::unexpected(BrotliDecoderErrorString(BrotliDecoderGetErrorCode(state)));
  } else if (available_in != 0) {
    answer = std::unexpected("Brotli stream is followed by extra bytes");
  }
  // The result is built first so that the decoder is destroyed on every path after it was created.
  BrotliDecoderDestroyInstance(state);
  return answer;
}

std::expected<ServedAsset, std::string> serve_embedded_asset(const EmbeddedAssetTable& table,
                                                             std::string_view path) {
  // An empty path asks for the start page. Only one leading slash is dropped, so "/docs" and
  // "docs" both become "/docs".
  std::string relative = path.empty() ? std::string("index.html") : std::string(path);
  if (!path.empty() && relative.front() == '/') relative.erase(0, 1);
  const std::string rooted = "/" + relative;
  const EmbeddedAsset* found = table.find(rooted);
  // For "/docs" the keys tried are "/docs", "/docs.html", "/docs/index.html" and then
  // "/index.html". An unknown path therefore gets the start page, and a lookup fails only when
  // "/index.html" is not stored.
  if (found == nullptr) found = table.find(rooted + ".html");
  if (found == nullptr) found = table.find(rooted + "/index.html");
  if (found == nullptr) found = table.find("/index.html");
  if (found == nullptr) return std::unexpected("page file not found: " + std::string(path));
  auto bytes = brotli_decompress(found->compressed);
  if (!bytes) return std::unexpected(bytes.error());
  // The type comes from the key that was found, not from the request: "/docs" served from
  // "/docs.html" is sent as text/html. The view points into a static table, so it outlives the
  // ServedAsset.
  return ServedAsset{std::move(*bytes), content_type_for(found->key)};
}

}  // namespace halbor::host
