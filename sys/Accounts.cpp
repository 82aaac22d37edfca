/*
 * Looks up account and group names and numbers through the C library's user and group databases,
 * falling back to the number as text where no name exists, and checks this process's group
 * membership.
 */
#include "sys/Accounts.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <vector>

namespace sys {

std::string userName(uid_t uid)
{
    const passwd* user = ::getpwuid(uid);
    return user ? user->pw_name : std::to_string(uid);
}

std::string groupName(gid_t gid)
{
    const group* found = ::getgrgid(gid);
    return found ? found->gr_name : std::to_string(gid);
}

bool isMember(gid_t gid)
{
    if (::getegid() == gid)
        return true;
    // The first call only counts the supplementary groups; if either call fails, got stays 0 and
    // the answer is false.
    const int count = ::getgroups(0, nullptr);
    std::vector<gid_t> groups(static_cast<std::size_t>(std::max(count, 0)));
    const int got = std::max(::getgroups(count, groups.data()), 0);
    return std::find(groups.begin(), groups.begin() + got, gid) != groups.begin() + got;
}

bool groupId(const std::string& name, gid_t& gid)
{
    const group* found = ::getgrnam(name.c_str());
    if (!found)
        return false;
    gid = found->gr_gid;
    return true;
}

} // namespace sys
