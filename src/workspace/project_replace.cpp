#include "workspace/project_replace.h"

#include <algorithm>
#include <map>
#include <memory>
#include <mutex>
#include <numeric>
#include <optional>

#include <fmt/format.h>

#include "core/project_path.h"
#include "core/regex.h"
#include "core/text.h"
#include "platform/file_io.h"
#include "platform/file_system.h"
#include "platform/path_text.h"
#include "workspace/file_walk.h"
#include "workspace/project_search.h"
#include "workspace/replacement_template.h"

namespace halbor::workspace {
namespace {

std::function<void()>& before_verification_hook() {
  static std::function<void()> hook;
  return hook;
}

// Puts back the old text of the first `count` files, those whose old text is smaller first
// (most space freed first), since on a nearly full disk a restore may need the space that
// another one frees. Gives the files whose restore failed, in pending order.
std::vector<std::filesystem::path> restore(const std::vector<FileReplacement>& replacements,
                                           std::size_t count) {
  std::vector<std::size_t> order(count);
  std::iota(order.begin(), order.end(), 0);
  const auto freed = [&](std::size_t i) {
    return static_cast<long double>(replacements[i].new_text.size()) -
           static_cast<long double>(replacements[i].old_text.size());
  };
  std::stable_sort(order.begin(), order.end(),
                   [&](std::size_t a, std::size_t b) { return freed(a) > freed(b); });
  std::vector<std::size_t> failed;
  for (std::size_t i : order) {
    if (!platform::save_file(replacements[i].path, replacements[i].old_text)) failed.push_back(i);
  }
  // A failure may have been only for want of the space that a later restore freed.
  std::vector<std::size_t> still_failed;
  for (std::size_t i : failed) {
    if (!platform::save_file(replacements[i].path, replacements[i].old_text)) {
      still_failed.push_back(i);
    }
  }
  std::sort(still_failed.begin(), still_failed.end());
  std::vector<std::filesystem::path> left;
  for (std::size_t i : still_failed) left.push_back(replacements[i].path);
  return left;
}

// The end of a failure's text: a full rollback, or the files that keep their new text.
std::string rollback_outcome(const std::vector<std::filesystem::path>& left_changed) {
  if (left_changed.empty()) return "Changes were rolled back.";
  std::string text = "Rolling back failed for: ";
  for (std::size_t i = 0; i < left_changed.size(); ++i) {
    if (i > 0) text.append(", ");
    text.append(core::path_text(left_changed[i]));
  }
  text.push_back('.');
  return text;
}

// True when `file`, links resolved, lies below the canonical project folder `root`.
bool really_inside(const std::filesystem::path& root, const std::filesystem::path& file) {
  auto real = platform::canonical_path(file);
  if (!real) return false;
  constexpr char kSeparator = platform::kPathSeparator;
  const std::string& real_text = platform::path_string(*real);
  const std::string& root_text = platform::path_string(root);
  std::string_view path = real_text;
  std::string_view prefix = root_text;
  while (prefix.size() > 1 && prefix.ends_with(kSeparator)) prefix.remove_suffix(1);
  return path.starts_with(prefix) && (prefix == std::string_view(&kSeparator, 1) ||
                                      path.substr(prefix.size()).starts_with(kSeparator));
}

bool reads_back_as(const std::filesystem::path& path, std::string_view expected) {
  auto bytes = platform::read_file(path);
  return bytes && core::is_valid_utf8(*bytes) && *bytes == expected;
}

}  // namespace

void set_before_verification_hook(std::function<void()> hook) {
  before_verification_hook() = std::move(hook);
}

std::expected<std::vector<FileReplacement>, core::CommandError> run_project_replace(
    const SearchQuery& query, std::string_view replacement) {
  auto root = core::resolve_project_path(query.project_path);
  if (!root) return std::unexpected(std::move(root.error()));
  if (query.text.empty()) return std::vector<FileReplacement>{};
  auto pattern = build_search_regex(query.text, query.pattern);
  if (!pattern) return std::unexpected(std::move(pattern.error()));

  // Compute phase: nothing is written until every new text is known.
  // Only an expression's replacement is a template; a literal one is inserted as typed.
  const ReplacementTemplate expansion = query.pattern.regex
                                            ? ReplacementTemplate(replacement, *pattern)
                                            : ReplacementTemplate::literal(replacement);
  std::vector<std::unique_ptr<core::RegexScanner>> scanners;
  for (std::size_t i = 0; i < selection_workers(); ++i) {
    scanners.push_back(std::make_unique<core::RegexScanner>(*pattern));
  }
  std::mutex computed_mutex;
  std::map<std::size_t, FileReplacement> computed;  // by candidate index
  auto selected = for_each_selected_file(
      *root, PathFilters(query.files_to_include, query.files_to_exclude),
      [&](std::size_t worker, SelectedFile& file) -> std::expected<void, core::CommandError> {
        // A link may lead out of the project; what lies there is not the project's to change.
        if (!really_inside(*root, *file.path)) return {};
        core::RegexScanner& scanner = *scanners[worker];
        const std::string_view text = file.text;
        std::string changed;
        std::size_t copied = 0;
        auto matches = scanner.for_each(text, [&] {
          const auto [start, end] = scanner.group(0);
          changed.append(text.substr(copied, start - copied));
          expansion.expand(text, scanner, changed);
          copied = end;
        });
        if (!matches) {
          return core::command_error(
              search_expression_failure(core::path_text(*file.path), matches.error()));
        }
        if (*matches == 0) return {};
        changed.append(text.substr(copied));
        FileReplacement change{*file.path, std::move(file.relative_path), std::string(text),
                               std::move(changed), *matches};
        std::lock_guard lock(computed_mutex);
        computed.emplace(file.index, std::move(change));
        return {};
      });
  if (!selected) return std::unexpected(std::move(selected.error()));
  std::vector<FileReplacement> pending;
  for (auto& [index, change] : computed) pending.push_back(std::move(change));
  if (pending.empty()) return pending;

  // Write phase. A save replaces the whole file or leaves it as it was, so the file whose
  // save failed needs nothing put back.
  for (std::size_t i = 0; i < pending.size(); ++i) {
    if (auto saved = platform::save_file(pending[i].path, pending[i].new_text); !saved) {
      const auto left_changed = restore(pending, i);
      return core::command_error(fmt::format("Replace failed for {}: {}. {}",
                                             core::path_text(pending[i].path), saved.error().text(),
                                             rollback_outcome(left_changed)));
    }
  }

  if (const auto& hook = before_verification_hook()) hook();

  // Verification phase.
  for (const FileReplacement& change : pending) {
    if (!reads_back_as(change.path, change.new_text)) {
      const auto left_changed = restore(pending, pending.size());
      return core::command_error(fmt::format("Verification failed for {}. {}",
                                             core::path_text(change.path),
                                             rollback_outcome(left_changed)));
    }
  }
  return pending;
}

std::vector<ReplaceResult> to_replace_results(const std::vector<FileReplacement>& replacements) {
  std::vector<ReplaceResult> results;
  results.reserve(replacements.size());
  for (const FileReplacement& change : replacements) {
    results.push_back(
        ReplaceResult{core::path_text(change.path), change.relative_path, change.match_count});
  }
  return results;
}

core::Json serialize_replace_results(const std::vector<ReplaceResult>& results) {
  core::Json answer = core::Json::array();
  for (const ReplaceResult& result : results) {
    core::Json entry = core::Json::object();
    entry["file_path"] = result.file_path;
    entry["relative_path"] = result.relative_path;
    entry["match_count"] = result.match_count;
    answer.push_back(std::move(entry));
  }
  return answer;
}

}  // namespace halbor::workspace
