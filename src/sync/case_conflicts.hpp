#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.hpp"
#include "sync/profile_state.hpp"
#include "sync/sync_plan.hpp"

// Names that differ only in case, on file systems that do not tell them apart
// (Windows, FAT): whether two names are one file is told by the files'
// identity (platform/file_identity.hpp), never by the names' texts alone.
namespace tessary::sync {

// Whether the path holds an ASCII capital or a byte of a character beyond
// ASCII: only such a path can differ from another one in case alone.
bool may_differ_in_case(std::string_view path);

// The text that the names differing from it only in case share: lower-cased
// (base/text_case.hpp).
std::string case_folded(std::string_view path);

// Whether both paths stand and are one file.
bool names_one_file(const std::filesystem::path& a, const std::filesystem::path& b);

// Whether the file system of `folder` tells names apart that differ only in
// case: asked of the nearest of the folder and its parents that stands and
// has an ASCII letter in its name, by the identity of that name with its
// letters' case swapped. True when nothing can be asked.
bool tells_case_apart(const std::filesystem::path& folder);

// Refuses a plan with two entries of one scope whose paths differ only in
// case where their files would be one: "sync conflict for {scope}:{path} and
// {scope}:{path}: {folder} does not tell names apart that differ only in
// case" (the two paths in byte order). Where case is told apart they are two
// files.
Status check_case_conflicts(const std::vector<SyncPlanEntry>& plan);

// The planned path (an expected key of the scope other than `path`) that
// names the same file as `target`, the tracked file at `path` in `folder`;
// none when there is none. `folded` holds, per scope and case-folded path,
// the expected paths that may differ in case, made on the first call.
using FoldedPaths = std::unordered_map<TrackedFileKey, std::vector<std::string_view>, TrackedFileKeyHash>;
std::optional<std::string_view> planned_same_file(const TrackedKeyViewSet& expected, std::optional<FoldedPaths>& folded,
                                                  SyncScope scope, std::string_view path,
                                                  const std::filesystem::path& folder);

}  // namespace tessary::sync
