#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::core {

// The process-wide set of assemblies that an operation is working on: an
// install, a launch or a reset marks its assembly, keyed by the absolute game
// directory and the assembly's folder name, for as long as it runs. A second
// operation on the same assembly is refused at once instead of working on the
// same files.
class AssemblyBusyMark {
 public:
  AssemblyBusyMark(AssemblyBusyMark&& other) noexcept;
  AssemblyBusyMark& operator=(AssemblyBusyMark&& other) noexcept;
  AssemblyBusyMark(const AssemblyBusyMark&) = delete;
  AssemblyBusyMark& operator=(const AssemblyBusyMark&) = delete;
  // Takes the assembly out of the set.
  ~AssemblyBusyMark();

 private:
  friend Result<AssemblyBusyMark> mark_assembly_busy(const std::filesystem::path&, std::string_view);
  explicit AssemblyBusyMark(std::string key) : key_(std::move(key)) {}
  void release() noexcept;

  std::string key_;
};

// Marks the assembly with folder name `folder_name` under `game_directory`
// (made absolute; an empty one is the current folder, as the folder paths
// take it) as busy. Fails with "assembly is busy: {}" (the folder name) when
// another operation holds it.
Result<AssemblyBusyMark> mark_assembly_busy(const std::filesystem::path& game_directory, std::string_view folder_name);

// Whether an operation holds the assembly.
bool assembly_is_busy(const std::filesystem::path& game_directory, std::string_view folder_name);

}  // namespace tessary::core
