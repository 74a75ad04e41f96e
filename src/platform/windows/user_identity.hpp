#pragma once

#include <windows.h>
// After windows.h, which it needs.
#include <accctrl.h>

#include <cstdint>
#include <vector>

namespace tessary::platform::windows_io {

// A security identifier held by value.
using Sid = std::vector<BYTE>;

// The user this process runs as (its token's user); empty when it cannot be read.
const Sid& current_user_sid();
// The user a process runs as; empty when it cannot be asked.
Sid process_user_sid(DWORD pid);
// The owner of an open object (file, folder, pipe); empty when it cannot be read.
Sid owner_of(HANDLE handle, SE_OBJECT_TYPE type);

bool same_sid(const Sid& a, const Sid& b);
// The system's own account or the administrators' group, which own what an
// installer or the system made.
bool is_administration_sid(const Sid& sid);

// The number the platform names a user by: the last part of its identifier
// (the relative id, 1001 for a first local user), 0 for the system and the
// administrators. Another user whose relative id would read as the current
// user or as 0 gets 0xffffffff.
std::uint32_t user_number(const Sid& sid);

}  // namespace tessary::platform::windows_io
