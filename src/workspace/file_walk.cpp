#include "workspace/file_walk.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_set>

#include "core/project_path.h"
#include "core/text.h"
#include "platform/directory.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "workspace/tracked_folders.h"

namespace halbor::workspace {
namespace {

constexpr char kSeparator = platform::kPathSeparator;

// Tool and build folders that search and replace do not enter, unless Git tracks files in
// them (a source folder that happens to be called build).
constexpr std::string_view kWalkSkippedFolders[] = {
    ".git", "build", ".idea", "target", ".vscode", ".dart_tool", "node_modules",
    // FVM's folder, whose link leads to a whole Flutter SDK outside the project.
    ".fvm"};

struct IdentityHash {
  std::size_t operator()(const platform::FileIdentity& id) const {
    return std::hash<std::uint64_t>()(id.inode * 31 + id.device);
  }
};

bool is_skipped_folder_name(std::string_view name) {
  return std::find(std::begin(kWalkSkippedFolders), std::end(kWalkSkippedFolders), name) !=
         std::end(kWalkSkippedFolders);
}

struct WalkState {
  WalkState(const std::filesystem::path& root, std::function<void(const std::string&)> on_found)
      : found(std::move(on_found)), tracked(root), root_text(platform::path_string(root)) {
    if (!root_text.ends_with(kSeparator)) root_text.push_back(kSeparator);
  }

  // A skipped folder name is walked where it holds a tracked file.
  bool skips(std::string_view name, std::string_view path) {
    if (!is_skipped_folder_name(name)) return false;
    if (!TrackedFolders::is_output_name(name) || path.size() <= root_text.size()) return true;
    return !tracked.holds_tracked_file(core::decode_utf8_lossy(path.substr(root_text.size())));
  }

  // Where the link at `path` leads, when the walk would not come there by itself: inside the
  // project, in a folder that it skips. None when the target lies outside the project (not the
  // project's to search or change) or where the walk finds it under its own name, and for a
  // link whose target cannot be resolved.
  std::optional<std::string> link_target(const std::string& path, bool is_folder) {
    auto real = platform::canonical_path(platform::path_from_text(path));
    if (!real) return std::nullopt;
    const std::string& target = platform::path_string(*real);
    if (!target.starts_with(root_text)) return std::nullopt;
    // The folders on the way, and the target itself when it is one.
    for (std::size_t end = root_text.size(); end < target.size();) {
      const std::size_t start = end;
      end = target.find(kSeparator, start);
      if (end == std::string::npos) {
        if (!is_folder) break;
        end = target.size();
      }
      if (skips(std::string_view(target).substr(start, end - start),
                std::string_view(target).substr(0, end))) {
        return target;
      }
      ++end;
    }
    return std::nullopt;
  }

  // Files reached through links are listed once each, however many links lead to them.
  void found_through_link(const std::string& path) {
    if (reached_through_links.insert(path).second) found(path);
  }

  std::function<void(const std::string&)> found;
  TrackedFolders tracked;
  std::string root_text;  // the root with a slash after it
  std::vector<platform::FileIdentity> ancestors;
  // Folders entered through a link. Another link to one of them is not followed, so links
  // that meet again (a diamond) cannot make the walk exponential.
  std::unordered_set<platform::FileIdentity, IdentityHash> linked;
  std::unordered_set<std::string> reached_through_links;
};

// Walks `folder`, a path with no link in it below the root: every path found is the file's
// real path.
std::expected<void, core::CommandError> collect(const std::string& folder, bool through_link,
                                                WalkState& walk) {
  auto listing = platform::DirectoryListing::open(platform::path_from_text(folder));
  if (!listing) {
    return core::command_error("Failed to read project directory: " + listing.error().text());
  }
  // A link back to a folder that is being listed would make the walk descend forever.
  const platform::FileIdentity id = listing->identity().value_or(platform::FileIdentity{});
  if (id != platform::FileIdentity{}) {
    if (std::find(walk.ancestors.begin(), walk.ancestors.end(), id) != walk.ancestors.end()) {
      return {};
    }
    if (through_link && !walk.linked.insert(id).second) return {};
  }
  walk.ancestors.push_back(id);
  std::string path = folder;
  if (!path.ends_with(kSeparator)) path.push_back(kSeparator);
  const std::size_t prefix = path.size();
  for (;;) {
    auto entry = listing->next();
    if (!entry) {
      return core::command_error("Failed to read project entry: " + entry.error().text());
    }
    if (!*entry) break;
    const std::string_view name = (*entry)->name;
    const bool is_link = (*entry)->is_link;
    path.resize(prefix);
    path.append(name);
    switch ((*entry)->kind.value_or(platform::FileKind::Other)) {
      case platform::FileKind::Folder: {
        if (walk.skips(name, path)) break;
        if (!is_link) {
          if (auto walked = collect(path, through_link, walk); !walked) return walked;
        } else if (auto target = walk.link_target(path, true)) {
          if (auto walked = collect(*target, true, walk); !walked) return walked;
        }
        break;
      }
      case platform::FileKind::Regular:
        if (is_link) {
          if (auto target = walk.link_target(path, false)) walk.found_through_link(*target);
        } else if (through_link) {
          walk.found_through_link(path);
        } else {
          walk.found(path);
        }
        break;
      case platform::FileKind::Other:
        break;
    }
  }
  walk.ancestors.pop_back();
  return {};
}

}  // namespace

std::expected<void, core::CommandError> collect_project_files(
    const std::filesystem::path& folder, std::vector<std::filesystem::path>& files) {
  WalkState walk(folder, [&](const std::string& path) { files.emplace_back(path); });
  return collect(platform::path_string(folder), false, walk);
}

std::string relative_project_path(const std::filesystem::path& root,
                                  const std::filesystem::path& file) {
  const std::string& file_text = platform::path_string(file);
  const std::string& root_text = platform::path_string(root);
  std::string_view path = file_text;
  std::string_view prefix = root_text;
  while (prefix.size() > 1 && prefix.ends_with(kSeparator)) prefix.remove_suffix(1);
  if (path.starts_with(prefix)) {
    std::string_view rest = path.substr(prefix.size());
    if (prefix == std::string_view(&kSeparator, 1) || rest.empty() ||
        rest.starts_with(kSeparator)) {
      while (rest.starts_with(kSeparator)) rest.remove_prefix(1);
      path = rest;
    }
  }
  std::string relative = core::decode_utf8_lossy(path);
  // Answered with forward slashes whatever the system writes.
  if constexpr (kSeparator != '/') std::replace(relative.begin(), relative.end(), kSeparator, '/');
  return relative;
}

std::vector<std::string> split_filter_list(std::string_view text) {
  std::vector<std::string> globs;
  for (;;) {
    const std::size_t comma = text.find(',');
    std::string_view piece = core::trim(text.substr(0, comma));
    if (!piece.empty()) globs.emplace_back(piece);
    if (comma == std::string_view::npos) break;
    text.remove_prefix(comma + 1);
  }
  return globs;
}

std::string glob_to_pattern(std::string_view glob) {
  std::string text(core::trim(glob));
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.find('/') == std::string::npos) text.insert(0, "**/");
  std::string pattern = "^";
  for (std::size_t i = 0; i < text.size();) {
    if (text.compare(i, 3, "**/") == 0) {
      pattern += "(?:.*/)?";
      i += 3;
    } else if (text.compare(i, 2, "**") == 0) {
      pattern += ".*";
      i += 2;
    } else if (text[i] == '*') {
      pattern += "[^/]*";
      ++i;
    } else if (text[i] == '?') {
      pattern += "[^/]";
      ++i;
    } else {
      pattern += core::regex_escape(std::string_view(text).substr(i, 1));
      ++i;
    }
  }
  pattern += "$";
  return pattern;
}

std::expected<core::Regex, std::string> glob_to_regex(std::string_view glob) {
  return core::Regex::compile(glob_to_pattern(glob));
}

namespace {

// The code points of valid UTF-8 text.
std::u32string code_points(std::string_view text) {
  std::u32string points;
  points.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    char32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length && i + k < text.size(); ++k) {
      point = (point << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    points.push_back(point);
    i += length;
  }
  return points;
}

}  // namespace

PathGlob::PathGlob(std::string_view glob) {
  std::string text(core::trim(glob));
  std::replace(text.begin(), text.end(), '\\', '/');
  if (text.find('/') == std::string::npos) text.insert(0, "**/");
  const std::u32string points = code_points(text);
  for (std::size_t i = 0; i < points.size();) {
    const auto at = [&](std::size_t k) { return k < points.size() ? points[k] : U'\0'; };
    if (points[i] == U'*' && at(i + 1) == U'*' && at(i + 2) == U'/') {
      // "(?:.*/)?": either nothing, or any text up to a slash.
      tokens_.push_back({Kind::SkipFolders});
      tokens_.push_back({Kind::AnyStar});
      tokens_.push_back({Kind::Character, U'/'});
      i += 3;
    } else if (points[i] == U'*' && at(i + 1) == U'*') {
      tokens_.push_back({Kind::AnyStar});
      i += 2;
    } else if (points[i] == U'*') {
      tokens_.push_back({Kind::Star});
      ++i;
    } else if (points[i] == U'?') {
      tokens_.push_back({Kind::One});
      ++i;
    } else {
      tokens_.push_back({Kind::Character, points[i]});
      ++i;
    }
  }
}

bool PathGlob::matches(std::string_view relative_path) const {
  // active[k]: some way of reading the path so far ends just before token k.
  const std::size_t end = tokens_.size();
  std::vector<unsigned char> active(end + 1, 0);
  std::vector<unsigned char> following(end + 1, 0);
  // Tokens that may match nothing pass their state on; they only point forward.
  const auto close = [&](std::vector<unsigned char>& states) {
    for (std::size_t k = 0; k < end; ++k) {
      if (!states[k]) continue;
      switch (tokens_[k].kind) {
        case Kind::Star:
        case Kind::AnyStar:
          states[k + 1] = 1;
          break;
        case Kind::SkipFolders:
          states[k + 1] = 1;
          states[k + 3] = 1;
          break;
        case Kind::Character:
        case Kind::One:
          break;
      }
    }
  };
  active[0] = 1;
  close(active);
  for (const char32_t point : code_points(relative_path)) {
    std::fill(following.begin(), following.end(), 0);
    bool any = false;
    const auto reach = [&](std::size_t k) {
      following[k] = 1;
      any = true;
    };
    for (std::size_t k = 0; k < end; ++k) {
      if (!active[k]) continue;
      const Token& token = tokens_[k];
      switch (token.kind) {
        case Kind::Character:
          if (point == token.character) reach(k + 1);
          break;
        case Kind::One:
          if (point != U'/') reach(k + 1);
          break;
        case Kind::Star:
          if (point != U'/') reach(k);
          break;
        case Kind::AnyStar:
          // As the engine's ".", which stops at a line feed.
          if (point != U'\n') reach(k);
          break;
        case Kind::SkipFolders:
          break;
      }
    }
    if (!any) return false;
    close(following);
    active.swap(following);
  }
  return active[end] != 0;
}

PathFilters::PathFilters(std::string_view include_text, std::string_view exclude_text) {
  for (const std::string& glob : split_filter_list(include_text)) include_.emplace_back(glob);
  for (const std::string& glob : split_filter_list(exclude_text)) exclude_.emplace_back(glob);
}

bool PathFilters::passes(std::string_view relative_path) const {
  const auto matches = [&](const PathGlob& glob) { return glob.matches(relative_path); };
  const bool included = include_.empty() || std::any_of(include_.begin(), include_.end(), matches);
  return included && std::none_of(exclude_.begin(), exclude_.end(), matches);
}

bool path_passes_filters(const std::filesystem::path& root, const std::filesystem::path& file,
                         std::string_view include_text, std::string_view exclude_text) {
  return PathFilters(include_text, exclude_text).passes(relative_project_path(root, file));
}

std::size_t selection_workers() {
  constexpr std::size_t kMaxWorkers = 16;
  return std::clamp<std::size_t>(std::thread::hardware_concurrency(), 1, kMaxWorkers);
}

namespace {

// The candidates as the walk finds them, taken by the workers in walk order. The walk is
// the one thread that feeds every worker, so it hands its finds over a few at a time and
// wakes the workers only when some wait: one lock and wake per find would keep it waiting.
class CandidateQueue {
 public:
  void push(const std::string& path) {
    batch_.push_back(path);
    if (batch_.size() >= kBatch) flush();
  }
  void close() {
    flush();
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }
  // The next candidate and its index; none once the walk has ended and all are taken. The
  // path stays put while more are pushed.
  std::optional<std::pair<std::size_t, const std::string*>> next() {
    std::unique_lock lock(mutex_);
    while (taken_ == paths_.size() && !closed_) {
      waiting_.fetch_add(1);
      ready_.wait(lock);
      waiting_.fetch_sub(1);
    }
    if (taken_ == paths_.size()) return std::nullopt;
    const std::size_t index = taken_++;
    return std::pair{index, &paths_[index]};
  }

 private:
  void flush() {
    if (batch_.empty()) return;
    {
      std::lock_guard lock(mutex_);
      for (std::string& path : batch_) paths_.push_back(std::move(path));
    }
    batch_.clear();
    if (waiting_.load() > 0) ready_.notify_all();
  }

  static constexpr std::size_t kBatch = 16;

  std::vector<std::string> batch_;  // the walk's own, not yet handed over
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::string> paths_;
  std::size_t taken_ = 0;
  bool closed_ = false;
  std::atomic<int> waiting_{0};
};

bool is_searchable_text(std::string_view bytes) {
  return std::memchr(bytes.data(), '\0', bytes.size()) == nullptr && core::is_valid_utf8(bytes);
}

}  // namespace

std::optional<std::string> read_searchable_text(const std::filesystem::path& file) {
  auto bytes = platform::read_file(file);
  if (!bytes || !is_searchable_text(*bytes)) return std::nullopt;
  return *std::move(bytes);
}

std::expected<void, core::CommandError> for_each_selected_file(const std::filesystem::path& root,
                                                               const PathFilters& filters,
                                                               const SelectionWork& work,
                                                               const SkipNotice& skipped) {
  constexpr std::size_t kNone = static_cast<std::size_t>(-1);
  CandidateQueue queue;
  std::atomic<std::size_t> first_failure{kNone};
  std::atomic<bool> walk_failed{false};
  std::mutex failure_mutex;
  std::optional<core::CommandError> failure;
  std::exception_ptr exception;

  const auto fail = [&](std::size_t index, std::optional<core::CommandError> error,
                        std::exception_ptr thrown) {
    std::lock_guard lock(failure_mutex);
    if (index >= first_failure.load()) return;
    first_failure.store(index);
    failure = std::move(error);
    exception = std::move(thrown);
  };
  const auto skip = [&](std::size_t index) {
    if (skipped) skipped(index);
  };
  // Files are handed out in candidate order, so once a file has failed every file before it
  // has been handed out and the first failure is known when all workers are done.
  const auto run = [&](std::size_t worker) {
    std::string buffer;
    std::filesystem::path path;
    SelectedFile file;
    while (auto next = queue.next()) {
      const auto [index, path_text] = *next;
      if (walk_failed.load() || index > first_failure.load()) continue;
      path = platform::path_from_text(*path_text);
      file.index = index;
      file.path = &path;
      file.relative_path = relative_project_path(root, path);
      if (!filters.passes(file.relative_path) || !platform::read_file_into(path, buffer) ||
          !is_searchable_text(buffer)) {
        skip(index);
        continue;
      }
      file.text = buffer;
      try {
        if (auto done = work(worker, file); !done) fail(index, std::move(done.error()), nullptr);
      } catch (...) {
        fail(index, std::nullopt, std::current_exception());
      }
    }
  };

  const std::size_t workers = selection_workers();
  std::vector<std::jthread> threads;
  threads.reserve(workers);
  for (std::size_t worker = 1; worker < workers; ++worker) {
    try {
      threads.emplace_back(run, worker);
    } catch (const std::system_error&) {
      break;  // fewer threads do the same work
    }
  }
  WalkState walk(root, [&](const std::string& path) { queue.push(path); });
  auto walked = collect(platform::path_string(root), false, walk);
  if (!walked) walk_failed.store(true);
  queue.close();
  run(0);
  threads.clear();  // joins

  if (!walked) return walked;
  if (exception) std::rethrow_exception(exception);
  if (failure) return std::unexpected(*std::move(failure));
  return {};
}

}  // namespace halbor::workspace
