#pragma once

#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tessary::platform {

// Per-user protection of small secrets at rest: bytes protected here can be
// turned back only by the same user on the same machine. `context` binds the
// protected bytes to their use (the name of the file that holds them), so they
// cannot be moved to another use: unprotecting needs the same context.
//
// On Linux there is no system service for this: the bytes are sealed with
// AES-256-GCM under a random 32-byte key of the user's own, kept in
// $XDG_DATA_HOME/tessary-launcher/data-protection.key (else under
// ~/.local/share), a 0600 file in a 0700 folder that is created on first use.
// Protecting with a damaged key (a file of another length, a folder, a link)
// first moves it aside ("data-protection.key.damaged-..." beside it) and makes
// a new key; what was sealed before then fails to unprotect, as under any
// other key.

Result<std::string> protect_for_user(std::string_view plain, std::string_view context);

// Fails when the bytes are damaged, were protected for another user or key,
// or under another context.
Result<std::string> unprotect_for_user(std::string_view sealed, std::string_view context);

}  // namespace tessary::platform
