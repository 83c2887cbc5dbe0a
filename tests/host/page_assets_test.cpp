/*
 * Checks that embedded page files are found, decompressed and given a content type as the build
 * step lays them out. Each test compresses plain texts with Brotli into a StoredFiles table. The
 * table searches for a hash seed under which every key gets its own slot, and table() hands the
 * entries, slots and seed to serve_embedded_asset together. The cases fix the lookup order and the
 * fallback to the index page, and they check failure when that page is absent or its stream is
 * cut.
 */
#include "host/page_assets.h"

#include <string>
#include <vector>

#include <brotli/encode.h>
#include <gtest/gtest.h>

namespace halbor::host {
namespace {

std::vector<std::uint8_t> brotli(const std::string& text) {
  // Sizes the buffer by the encoder's worst-case bound plus spare room, then shrinks it to the
  // size the encoder writes back; a false return fails the expectation but does not stop the test.
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()) + 64);
  std::size_t size = out.size();
  EXPECT_TRUE(BrotliEncoderCompress(
      BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC, text.size(),
      reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data()));
  out.resize(size);
  return out;
}

// A table of stored files with a perfect-hash index, as the build step makes it.
class StoredFiles {
 public:
  explicit StoredFiles(std::vector<std::pair<std::string, std::string>> files) {
    for (auto& [key, text] : files) {
      keys_.push_back(key);
      compressed_.push_back(brotli(text));
    }
    for (std::size_t i = 0; i < keys_.size(); ++i) entries_.push_back({keys_[i], compressed_[i]});
    // Tries seeds from zero upward until one puts every key in a distinct slot; with 2n+1 slots,
    // the six page files get 13.
    for (seed_ = 0;; ++seed_) {
      // Each attempt starts from an all-empty table, so a half-filled table left by a collision is
      // thrown away here.
      slots_.assign(entries_.size() * 2 + 1, EmbeddedAssetTable::kEmptySlot);
      bool perfect = true;
      for (std::size_t i = 0; i < entries_.size() && perfect; ++i) {
        auto& slot = slots_[asset_key_hash(keys_[i], seed_) % slots_.size()];
        perfect = slot == EmbeddedAssetTable::kEmptySlot;
        // The slot holds the entry's index, which is how a lookup gets from a hashed key to its
        // entry.
        slot = static_cast<std::uint16_t>(i);
      }
      if (perfect) break;
    }
  }
  EmbeddedAssetTable table() const { return {entries_, slots_, seed_}; }
  // Drops the second half of a file's stream, as a broken build would.
  void cut(std::size_t i) {
    compressed_[i].resize(compressed_[i].size() / 2);
    // The entry is taken again from the shortened buffer, so the next table() serves the cut
    // stream.
    entries_[i].compressed = compressed_[i];
  }

 private:
  std::vector<std::string> keys_;
  std::vector<std::vector<std::uint8_t>> compressed_;
  std::vector<EmbeddedAsset> entries_;
  std::vector<std::uint16_t> slots_;
  std::uint32_t seed_ = 0;
};

StoredFiles page() {
  return StoredFiles({{"/index.html", "<div id=\"root\"></div>"},
                      {"/assets/index-x1.js", "console.log(1)"},
                      {"/assets/index-x1.css", "body{}"},
                      {"/favicon.svg", "<svg/>"},
                      {"/about.html", "about"},
                      {"/docs/index.html", "docs"}});
}

TEST(ServeEmbeddedAsset, FollowsTheLookupOrderAndFallsBackToThePage) {
  StoredFiles files = page();
  const struct {
    std::string_view path;
    std::string_view body;
    std::string_view type;
  } kCases[] = {
      {"", "<div id=\"root\"></div>", "text/html"},
      {"/", "<div id=\"root\"></div>", "text/html"},
      {"/index.html", "<div id=\"root\"></div>", "text/html"},
      {"/assets/index-x1.js", "console.log(1)", "text/javascript"},
      {"/assets/index-x1.css", "body{}", "text/css"},
      {"/favicon.svg", "<svg/>", "image/svg+xml"},
      {"/about", "about", "text/html"},
      {"/docs", "docs", "text/html"},
      {"/assets/missing.js", "<div id=\"root\"></div>", "text/html"},
      {"/ASSETS/index-x1.js", "<div id=\"root\"></div>", "text/html"},
      {"index.html", "<div id=\"root\"></div>", "text/html"},
  };
  for (const auto& c : kCases) {
    auto served = serve_embedded_asset(files.table(), c.path);
    ASSERT_TRUE(served.has_value()) << c.path << ": " << served.error();
    EXPECT_EQ(served->bytes, c.body) << c.path;
    EXPECT_EQ(served->content_type, c.type) << c.path;
  }
}

TEST(ServeEmbeddedAsset, FailsWithoutAPageAndOnACutStream) {
  StoredFiles no_page({{"/app.js", std::string("x")}});
  // With no /index.html stored, an unknown path has no page to fall back to and must fail.
  EXPECT_FALSE(serve_embedded_asset(no_page.table(), "/missing").has_value());

  // The page is made long so that the halved stream stops partway through; decoding it must report
  // the error rather than serve part of the page.
  StoredFiles cut({{"/index.html", std::string(5000, 'a') + "tail of the page"}});
  cut.cut(0);
  auto served = serve_embedded_asset(cut.table(), "/");
  ASSERT_FALSE(served.has_value());
  EXPECT_EQ(served.error(), "Unexpected EOF");
}

TEST(ServeEmbeddedAsset, NamesContentTypesByTheKeysExtension) {
  const std::pair<std::string_view, std::string_view> kCases[] = {
      {"/a.html", "text/html"},
      {"/a.css", "text/css"},
      {"/a.js", "text/javascript"},
      {"/a.svg", "image/svg+xml"},
      {"/f.woff2", "font/woff2"},
      {"/w.wasm", "application/wasm"},
      {"/m.json", "application/json"},
      {"/i.png", "image/png"},
      {"/noext", "application/octet-stream"},
      {"/dir.d/noext", "application/octet-stream"},
  };
  // Only the last segment's extension counts: "/dir.d/noext" has a dot in its folder yet gets the
  // default type.
  for (const auto& [key, type] : kCases) EXPECT_EQ(content_type_for(key), type) << key;
}

}  // namespace
}  // namespace halbor::host
