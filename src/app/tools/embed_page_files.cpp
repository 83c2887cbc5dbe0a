// Build step: compresses every file of the built page with Brotli and writes a C++ source
// that holds them as the table of stored page files, with a perfect-hash index, and the
// default window icon.
//
//   halbor-embed-page-files OUT.cpp PAGE_DIR ICON.rgba

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <brotli/encode.h>

#include "host/page_assets.h"

namespace {

namespace fs = std::filesystem;

// key is "/" plus the path relative to the page directory, with forward slashes, for example
// "/assets/app.js". original_size is the uncompressed length, shown in the generated comment.
struct File {
  std::string key;
  std::vector<std::uint8_t> compressed;
  std::size_t original_size = 0;
};

// Returns false only when the file cannot be opened.
bool read_file(const fs::path& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// The buffer is Brotli's worst-case bound plus 1024 bytes, so the one-shot call has room. On
// failure the whole tool exits with status 1. On success the buffer is shrunk to the size Brotli
// reports.
std::vector<std::uint8_t> compress(const std::string& bytes) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(bytes.size()) + 1024);
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_GENERIC,
                             bytes.size(), reinterpret_cast<const std::uint8_t*>(bytes.data()),
                             &size, out.data())) {
    std::fputs("embed: Brotli compression failed\n", stderr);
    std::exit(1);
  }
  out.resize(size);
  return out;
}

// Writes each byte as a decimal number followed by a comma, and breaks the line after every 32
// values. The trailing comma is valid in a C++ initializer.
void write_bytes(std::ostringstream& out, const std::vector<std::uint8_t>& bytes) {
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << static_cast<unsigned>(bytes[i]) << ',';
    if (i % 32 == 31) out << '\n';
  }
}

// Escapes only quotes and backslashes, so a"b becomes "a\"b".
std::string c_string_literal(const std::string& text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

}  // namespace

// Arguments: the output path, the page directory and the icon file. Any other count gives status
// 2.
int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: halbor-embed-page-files OUT.cpp PAGE_DIR ICON.rgba\n", stderr);
    return 2;
  }
  const fs::path out_path = argv[1];
  const fs::path page_dir = argv[2];
  std::vector<File> files;
  std::error_code error;
  for (auto it = fs::recursive_directory_iterator(page_dir, error);
       !error && it != fs::recursive_directory_iterator(); it.increment(error)) {
    // Only regular files are stored.
    if (!it->is_regular_file()) continue;
    std::string bytes;
    if (!read_file(it->path(), bytes)) {
      std::fprintf(stderr, "embed: cannot read %s\n", it->path().c_str());
      return 1;
    }
    File file;
    file.key = "/" + fs::relative(it->path(), page_dir).generic_string();
    file.original_size = bytes.size();
    file.compressed = compress(bytes);
    files.push_back(std::move(file));
  }
  if (error) {
    std::fprintf(stderr, "embed: cannot list %s: %s\n", page_dir.c_str(), error.message().c_str());
    return 1;
  }
  // Sorting by key makes the output the same for the same files, whatever order the directory
  // listing gives.
  std::ranges::sort(files, {}, &File::key);
  if (std::ranges::none_of(files, [](const File& f) { return f.key == "/index.html"; })) {
    std::fputs("embed: the page has no index.html\n", stderr);
    return 1;
  }

  // The smallest table, then the first seed, under which every key has a slot of its own.
  std::vector<std::uint16_t> slots;
  std::uint32_t seed = 0;
  bool found = false;
  // Tries table sizes from the file count up to 4n+4, and for each size seeds 0 to 199999. The
  // first size with a working seed is used.
  for (std::size_t size = files.size(); !found && size <= files.size() * 4 + 4; ++size) {
    for (seed = 0; seed < 200000 && !found; ++seed) {
      // Every slot starts empty, and each file's index goes to its hash modulo size. The first
      // collision abandons the seed.
      slots.assign(size, halbor::host::EmbeddedAssetTable::kEmptySlot);
      found = true;
      for (std::size_t i = 0; i < files.size(); ++i) {
        auto& slot = slots[halbor::host::asset_key_hash(files[i].key, seed) % size];
        if (slot != halbor::host::EmbeddedAssetTable::kEmptySlot) {
          found = false;
          break;
        }
        slot = static_cast<std::uint16_t>(i);
      }
    }
  }
  // When a seed succeeds, the inner loop's ++seed still runs once before the condition stops it.
  // If seed 3 works, the loop leaves 4, and this decrement gives back 3.
  --seed;
  if (!found) {
    std::fputs("embed: no perfect hash found\n", stderr);
    return 1;
  }

  std::string icon;
  // The icon must be exactly 32 × 32 × 4 = 4096 bytes.
  if (!read_file(argv[3], icon) || icon.size() != 32 * 32 * 4) {
    std::fprintf(stderr, "embed: %s must hold 32 by 32 RGBA pixels\n", argv[3]);
    return 1;
  }

  std::ostringstream out;
  out << "// Generated when the program is built: the page's files, Brotli-compressed.\n"
      << "#include \"app/page_files.h\"\n\n#include <cstdint>\n\n"
      << "namespace halbor::app {\nnamespace {\n\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "// " << files[i].key << ": " << files[i].compressed.size() << " bytes stored, "
        << files[i].original_size << " served\n";
    // The i in kFile<i> is the file's place in the sorted list. The same index is used in kEntries
    // and stored in kSlots.
    out << "constexpr std::uint8_t kFile" << i << "[] = {\n";
    write_bytes(out, files[i].compressed);
    out << "};\n\n";
  }
  out << "constexpr host::EmbeddedAsset kEntries[] = {\n";
  for (std::size_t i = 0; i < files.size(); ++i) {
    out << "    {" << c_string_literal(files[i].key) << ", kFile" << i << "},\n";
  }
  // The slot vector is written out in order. Each value is a file index or kEmptySlot.
  out << "};\n\nconstexpr std::uint16_t kSlots[] = {";
  for (std::uint16_t slot : slots) out << slot << ',';
  out << "};\n\nconstexpr std::uint8_t kIcon[] = {\n";
  write_bytes(out, std::vector<std::uint8_t>(icon.begin(), icon.end()));
  out << "};\n\n}  // namespace\n\n"
      << "host::EmbeddedAssetTable embedded_page_files() {\n"
      << "  return host::EmbeddedAssetTable{kEntries, kSlots, " << seed << "u};\n}\n\n"
      << "host::WindowIcon default_window_icon() { return host::WindowIcon{32, 32, kIcon}; }\n\n"
      << "}  // namespace halbor::app\n";

  const std::string text = out.str();
  std::string existing;
  // When the text is identical, nothing is written, so the file's modification time stays the same
  // and an unchanged page does not trigger a rebuild.
  if (read_file(out_path, existing) && existing == text) return 0;
  std::ofstream file(out_path, std::ios::binary | std::ios::trunc);
  file << text;
  // Status 1 if the file could not be opened or written.
  return file ? 0 : 1;
}
