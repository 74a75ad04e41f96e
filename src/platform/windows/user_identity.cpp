/*
 * Reads Windows security identifiers from processes and open objects, copies them into owned byte
 * vectors, and compares them or reduces them to a 32-bit number. Failure travels as an empty
 * vector: the readers return one when a system call fails, and the comparisons let it match
 * nothing, so two unreadable users do not count as equal. user_number builds on the rest,
 * measuring an identifier against the one cached for this process.
 */
#include "platform/windows/user_identity.hpp"

#include <aclapi.h>

#include "platform/windows/handle_io.hpp"

namespace tessary::platform::windows_io {

namespace {

Sid copy_sid(PSID sid) {
  if (sid == nullptr || !IsValidSid(sid)) return {};
  const DWORD length = GetLengthSid(sid);
  Sid out(length);
  if (!CopySid(length, out.data(), sid)) return {};
  return out;
}

Sid token_user(HANDLE process) {
  HANDLE raw = nullptr;
  if (!OpenProcessToken(process, TOKEN_QUERY, &raw)) return {};
  const UniqueHandle token(raw);
  DWORD size = 0;
  // Asking with no buffer fails by design but reports the size needed, which varies with the
  // length of the identifier.
  GetTokenInformation(token.get(), TokenUser, nullptr, 0, &size);
  if (size == 0) return {};
  std::vector<BYTE> buffer(size);
  if (!GetTokenInformation(token.get(), TokenUser, buffer.data(), size, &size)) return {};
  // The Sid pointer leads into buffer, so the bytes are copied before buffer goes away.
  return copy_sid(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid);
}

std::uint32_t relative_id(const Sid& sid) {
  if (sid.empty()) return 0xffffffffu;
  auto* raw = const_cast<BYTE*>(sid.data());
  const UCHAR count = *GetSidSubAuthorityCount(raw);
  if (count == 0) return 0xffffffffu;
  return *GetSidSubAuthority(raw, count - 1u);
}

}  // namespace

const Sid& current_user_sid() {
  // Read once and then reused; an empty result from a failed read is kept too.
  static const Sid sid = token_user(GetCurrentProcess());
  return sid;
}

Sid process_user_sid(DWORD pid) {
  const UniqueHandle process(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
  if (!process.valid()) return {};
  return token_user(process.get());
}

Sid owner_of(HANDLE handle, SE_OBJECT_TYPE type) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, type, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr, &descriptor) !=
      ERROR_SUCCESS) {
    return {};
  }
  Sid out = copy_sid(owner);
  // owner points into descriptor, so the copy has to come before this.
  LocalFree(descriptor);
  return out;
}

bool same_sid(const Sid& a, const Sid& b) {
  return !a.empty() && !b.empty() && EqualSid(const_cast<BYTE*>(a.data()), const_cast<BYTE*>(b.data()));
}

bool is_administration_sid(const Sid& sid) {
  if (sid.empty()) return false;
  auto* raw = const_cast<BYTE*>(sid.data());
  return IsWellKnownSid(raw, WinLocalSystemSid) || IsWellKnownSid(raw, WinBuiltinAdministratorsSid);
}

std::uint32_t user_number(const Sid& sid) {
  if (is_administration_sid(sid)) return 0;
  const std::uint32_t mine = relative_id(current_user_sid());
  if (same_sid(sid, current_user_sid())) return mine;
  const std::uint32_t theirs = relative_id(sid);
  // With mine = 1001, another account ending in 1001 gives 0xffffffff, and one ending in 1002
  // gives 1002.
  return theirs == 0 || theirs == mine ? 0xffffffffu : theirs;
}

}  // namespace tessary::platform::windows_io
