#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace tessary::platform {

// The process environment. Variables are read at any time; they are set only
// at start-up (and in tests) while no other thread runs, since the system's
// environment is not safe to change while another thread reads it.

// The variable's value as it stands (bytes, not checked as text); none when unset.
std::optional<std::string> get_env(std::string_view name);
// Sets the variable, replacing a value it already has.
void set_env(std::string_view name, std::string_view value);
// Sets the variable only when it is not set yet (an empty value counts as set).
void set_env_if_unset(std::string_view name, std::string_view value);
// Removes the variable.
void unset_env(std::string_view name);

// The folder that holds the running executable, when the system tells it.
std::optional<std::filesystem::path> executable_dir();
// The process's current folder, when it can be determined.
std::optional<std::filesystem::path> current_dir();

}  // namespace tessary::platform
