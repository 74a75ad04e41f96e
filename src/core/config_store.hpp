#pragma once

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "base/error.hpp"
#include "model/json_record.hpp"
#include "model/record_io.hpp"

namespace tessary::core {

// The per-user configuration folder and its JSON files.
//
// The folder is ".tessary_launcher" in the user profile folder, else in the
// roaming application-data folder, else in the current folder; it is worked
// out afresh and created (0700) on every call. Files are given by bare name.
// Every file is written whole and atomically, private to the user (0600).
// The error a caller shows is the outermost text: "failed to create config
// dir" for the folder, else the system's error or the JSON reader's text.

// The configuration folder, created with its parents when missing.
Result<std::filesystem::path> config_dir();
// Where the configuration folder is, without making it.
std::filesystem::path config_dir_path();

// How a file's text is kept: as it is, or protected for the current user
// with the system's per-user data protection (the files that hold secrets).
enum class FileForm { Plain, Protected };

// Protected files hold this prefix and then the bytes that the user's data
// protection made of the text, bound to the file's name. The prefix can never
// begin a JSON document, so a file of the older plain form (the JSON text
// itself) is told apart and still read.
inline constexpr std::string_view kProtectedFileMagic = "TSPROT1\n";

// The file's UTF-8 text ("stream did not contain valid UTF-8" otherwise); none
// when its status cannot be read (it is missing), or when it was not this
// user's own and was moved aside (set_aside_foreign_config_file). The
// protected form also reads a plain file.
Result<std::optional<std::string>> read_config_text(std::string_view name, FileForm form);
// Replaces the file with the text.
Status write_config_text(std::string_view name, std::string_view text, FileForm form);
// Deletes the file when it exists; a missing file is a success.
Status remove_config_file(std::string_view name);

// What a file of the configuration folder must be before it is read or
// appended to: this user's own and, when it is a file, of one name. Anything
// else at the name (another user's file, one hard-linked from elsewhere,
// which would read or feed it) is moved aside, beside it, as
// "{name}.foreign-{unix time}-{pid}-{n}", so that nothing of it is used and a
// new one is made in its place. The reason it was moved ("it belongs to user
// {id}, not to {id}", "it has {n} names"), or none when it stays (nothing is
// there, or it is the user's own, or it cannot be looked at, which its open
// then tells); the rename's error when it could not be moved.
Result<std::optional<std::string>> set_aside_foreign_file(const std::filesystem::path& path);
// The same for a file of the configuration folder by its bare name, with one
// log line when it was moved ("[launcher.config] moved {path} aside: {reason}").
Status set_aside_foreign_config_file(std::string_view name);

// Removes the temporary files (platform/temporary_files.hpp) that writers of
// the named files left in the folder, or of every file when no name is
// given: those of processes that no longer run, and those of this process,
// whose caller knows that none of its writes of these files is in flight (at
// start-up, or under the lock that its writes take). Every such file is
// tried; the first failure is returned.
Status remove_dead_temporaries(std::span<const std::string_view> names = {});

template <class T>
Result<std::optional<T>> parse_config_text(Result<std::optional<std::string>> text) {
  const std::optional<std::string> found = TRY(std::move(text));
  if (!found) return std::optional<T>();
  return std::optional<T>(TRY(model::read_text_as<T>(*found)));
}

// Reads one record (or list) from the file by the record's own text rules;
// none when the file is missing.
template <class T>
Result<std::optional<T>> read_json_file(std::string_view name) {
  return parse_config_text<T>(read_config_text(name, FileForm::Plain));
}

// Writes the value as pretty JSON (two-space indentation, no final line feed).
template <class T>
Status write_json_file(std::string_view name, const T& value) {
  return write_config_text(name, json::to_pretty_text(value), FileForm::Plain);
}

// As write_json_file, the text protected for the current user.
template <class T>
Status write_protected_json_file(std::string_view name, const T& value) {
  return write_config_text(name, json::to_pretty_text(value), FileForm::Protected);
}

// As read_json_file for a protected file, or for a file of the older plain form.
template <class T>
Result<std::optional<T>> read_protected_json_file(std::string_view name) {
  return parse_config_text<T>(read_config_text(name, FileForm::Protected));
}

}  // namespace tessary::core
