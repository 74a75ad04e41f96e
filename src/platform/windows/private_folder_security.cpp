/*
 * Writes an access list as SDDL text around the current user's SID, has the system turn it into a
 * security descriptor and owns that memory. Objects come from make or a move, and attributes_
 * points at the same descriptor as descriptor_, so the two are set together.
 */
#include "platform/windows/private_folder_security.hpp"

// After windows.h, which it needs.
#include <sddl.h>

#include <string>
#include <utility>

#include "platform/os_error.hpp"
#include "platform/windows/user_identity.hpp"

namespace tessary::platform::windows_io {

Result<PrivateFolderSecurity> PrivateFolderSecurity::make() {
  const Sid& user = current_user_sid();
  if (user.empty()) return fail("the user's identity cannot be read", last_os_error());
  LPWSTR user_text = nullptr;
  if (!ConvertSidToStringSidW(const_cast<BYTE*>(user.data()), &user_text)) {
    return fail("the user's identity cannot be written", last_os_error());
  }
  // P protects the list. Each entry allows (A) and passes on to files and folders (OICI): FA is
  // full control, GRGX read and execute, SY the system and BA the administrators.
  const std::wstring sddl = L"D:P(A;OICI;FA;;;" + std::wstring(user_text) + L")(A;OICI;GRGX;;;SY)(A;OICI;GRGX;;;BA)";
  LocalFree(user_text);
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl.c_str(), SDDL_REVISION_1, &descriptor, nullptr)) {
    return fail("the private folder's access list cannot be made", last_os_error());
  }
  return PrivateFolderSecurity(descriptor);
}

PrivateFolderSecurity::PrivateFolderSecurity(PSECURITY_DESCRIPTOR descriptor) : descriptor_(descriptor) {
  attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
}

PrivateFolderSecurity::PrivateFolderSecurity(PrivateFolderSecurity&& other) noexcept
    : descriptor_(std::exchange(other.descriptor_, nullptr)) {
  attributes_ = SECURITY_ATTRIBUTES{sizeof(SECURITY_ATTRIBUTES), descriptor_, FALSE};
}

PrivateFolderSecurity::~PrivateFolderSecurity() {
  if (descriptor_ != nullptr) LocalFree(descriptor_);
}

}  // namespace tessary::platform::windows_io
