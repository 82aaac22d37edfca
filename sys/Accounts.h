// The accounts and groups of this machine, as advice and checks name them.
#pragma once

#include <string>
#include <sys/types.h>

namespace sys {

// The name of the account or group of that number; the number itself where it has no name.
std::string userName(uid_t uid);
std::string groupName(gid_t gid);
// Whether this process's account is in the group (its own group or a supplementary one).
bool isMember(gid_t gid);
// Whether there is a group of that name, and its number.
bool groupId(const std::string& name, gid_t& gid);

} // namespace sys
