#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/file_owner.hpp"

namespace tessary::core {

// The launcher's `.env` reader.
//
// A file is UTF-8 text (a leading byte-order mark is skipped) of lines:
// - blank lines, and lines whose first non-blank character is '#', are comments;
// - an entry is `KEY=VALUE`, optionally preceded by `export `, with blanks
//   allowed around the '='; a key is a letter or '_' followed by letters,
//   digits, '_' and '.';
// - a value in single quotes is taken literally; a value in double quotes
//   knows the escapes \n \r \t \\ \" \' and \$ (any other backslash stays);
//   either kind may span lines, and only blanks or a '#' comment may follow it;
// - an unquoted value runs to the end of the line, ends before a '#' that
//   follows a blank, and loses its trailing blanks;
// - no variable is expanded: "${NAME}" stays as it is.
// A line that breaks these rules (or whose value is not UTF-8 or holds a NUL)
// is skipped; the rest of the file still counts. A key given twice keeps its
// first value, as loading never overwrites a variable.

struct EnvEntry {
  std::string key;
  std::string value;

  bool operator==(const EnvEntry&) const = default;
};

// The entries of a file's text, in file order.
std::vector<EnvEntry> parse_env_text(std::string_view text);

// Why a `.env` file is not to be trusted: it belongs to a user other than the
// launcher's and root, or users other than its owner may write it. None for a
// file to load.
std::optional<std::string> env_file_distrust(const platform::OwnedFileText& file);
// Why a `.env` file is not to be trusted for the way to it: a link at its name
// (or at the name a link there leads to) belongs to a user other than the
// launcher's and root ("reached through a link of user {id}, not of {id} or
// root"); such a link, planted in a folder that others may write, would be
// followed where the system does not refuse to. None when no link is in the
// way or every one is trusted.
std::optional<std::string> env_link_distrust(const std::filesystem::path& path);

// Loads a regular file's entries into the process environment; a variable
// that is already set is never overwritten. Only the launcher's own keys
// (config_keys.hpp) are applied; every other key is ignored with one log line
// naming it. A file that is not to be trusted, or reached through a link
// that is not (env_link_distrust), is skipped with one log line; a
// file that cannot be read (or is larger than 1 MiB) is skipped silently.
void load_env_file(const std::filesystem::path& path);

// The standard search: ".env" in `start` or else in the nearest of its parents
// that holds one, up to the root.
std::optional<std::filesystem::path> find_env_file(const std::filesystem::path& start);

// ".env" of `base` and then of each of its parents, five files at most (the
// folder and its first four parents), fewer when the root comes first.
std::vector<std::filesystem::path> env_file_candidates(const std::filesystem::path& base);

}  // namespace tessary::core
