#include <windows.h>
// After windows.h, which it needs.
#include <dpapi.h>

#include <climits>

#include "platform/data_protection.hpp"
#include "platform/os_error.hpp"

// The system's per-user data protection: the bytes are sealed under a key of
// the signed-in user, which the system keeps (and moves with a roaming
// profile); the context goes in as the additional entropy, so the same context
// is needed to unseal them. No dialog is ever shown.

namespace tessary::platform {

namespace {

// The blobs take DWORD lengths; secrets are far smaller.
constexpr std::size_t kMaxBytes = std::size_t{1} << 30;

DATA_BLOB blob_of(std::string_view bytes) {
  return DATA_BLOB{static_cast<DWORD>(bytes.size()), reinterpret_cast<BYTE*>(const_cast<char*>(bytes.data()))};
}

// The system's output, copied out and then wiped and freed.
std::string take_blob(DATA_BLOB& out) {
  std::string bytes(reinterpret_cast<const char*>(out.pbData), out.cbData);
  SecureZeroMemory(out.pbData, out.cbData);
  LocalFree(out.pbData);
  out = DATA_BLOB{};
  return bytes;
}

}  // namespace

Result<std::string> protect_for_user(std::string_view plain, std::string_view context) {
  if (plain.size() > kMaxBytes || context.size() > kMaxBytes) {
    return std::unexpected(Error("the data to protect is too large"));
  }
  DATA_BLOB in = blob_of(plain);
  DATA_BLOB entropy = blob_of(context);
  DATA_BLOB out{};
  if (!CryptProtectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return fail("the system's data protection failed", last_os_error());
  }
  return take_blob(out);
}

Result<std::string> unprotect_for_user(std::string_view sealed, std::string_view context) {
  if (sealed.empty()) return std::unexpected(Error("the protected data is damaged: it is too short"));
  if (sealed.size() > kMaxBytes || context.size() > kMaxBytes) {
    return std::unexpected(Error("the protected data is too large"));
  }
  DATA_BLOB in = blob_of(sealed);
  DATA_BLOB entropy = blob_of(context);
  DATA_BLOB out{};
  if (!CryptUnprotectData(&in, nullptr, &entropy, nullptr, nullptr, CRYPTPROTECT_UI_FORBIDDEN, &out)) {
    return fail("the protected data cannot be read: it is damaged, or it was protected for another user",
                last_os_error());
  }
  return take_blob(out);
}

}  // namespace tessary::platform
