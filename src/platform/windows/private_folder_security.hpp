#pragma once

#include <windows.h>

#include "base/error.hpp"

namespace tessary::platform::windows_io {

// The access list that a private folder is made with, whatever the folder it
// is made in: only this user may write it (full control), the system and the
// administrators only read it (the installer service reads a package as the
// system); what is made inside inherits that. Protected, so nothing of the
// parent's list comes in.
class PrivateFolderSecurity {
 public:
  static Result<PrivateFolderSecurity> make();

  PrivateFolderSecurity(PrivateFolderSecurity&& other) noexcept;
  PrivateFolderSecurity& operator=(PrivateFolderSecurity&&) = delete;
  PrivateFolderSecurity(const PrivateFolderSecurity&) = delete;
  ~PrivateFolderSecurity();

  PSECURITY_DESCRIPTOR descriptor() const { return descriptor_; }
  // For CreateDirectoryW: the descriptor, not inherited by children.
  SECURITY_ATTRIBUTES* attributes() { return &attributes_; }

 private:
  explicit PrivateFolderSecurity(PSECURITY_DESCRIPTOR descriptor);
  PSECURITY_DESCRIPTOR descriptor_ = nullptr;
  SECURITY_ATTRIBUTES attributes_{};
};

}  // namespace tessary::platform::windows_io
