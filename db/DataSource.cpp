/*
 * Resolves the file a connection string points to. Settings that name a records file win over any
 * connection string; otherwise the "Data Source" attribute is found by splitting the string on ';'
 * and '=' and comparing keys with sameName. That Windows path is then mapped below a mount root,
 * held in one function-local static that mountRoot reads and setMountRoot replaces.
 */
#include "db/DataSource.h"

#include "db/Error.h"
#include "db/Names.h"
#include "db/Settings.h"

#include <algorithm>
#include <cctype>

namespace db {

namespace {

// Strips whitespace from both ends. Each byte is cast to unsigned char because passing a negative
// char to isspace is undefined.
std::string_view trim(std::string_view s)
{
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

std::filesystem::path& currentMountRoot()
{
    // One value shared by every caller. mountRoot hands out a reference to it, so a held reference
    // sees a later setMountRoot.
    static std::filesystem::path root = "/mnt";
    return root;
}

} // namespace

std::optional<std::string> connectionAttribute(std::string_view connectionString, std::string_view key)
{
    // The first matching attribute wins. A part without '=' is skipped, and the value keeps any
    // quotes. Example: " Data Source = D:\a.mdb" gives "D:\a.mdb"; "Data Source=" gives an empty
    // string, not nullopt.
    while (!connectionString.empty()) {
        const auto end = connectionString.find(';');
        const auto part = connectionString.substr(0, end);
        const auto eq = part.find('=');
        if (eq != std::string_view::npos && sameName(trim(part.substr(0, eq)), key))
            return std::string(trim(part.substr(eq + 1)));
        if (end == std::string_view::npos)
            break;
        // Safe because end was found here, so end + 1 is at most the size.
        connectionString.remove_prefix(end + 1);
    }
    return std::nullopt;
}

std::filesystem::path mapDrivePath(std::string_view windowsPath, const std::filesystem::path& root)
{
#ifdef _WIN32
    (void)root;
    // The connection string is UTF-8; a path made from a plain string would read it as ANSI.
    return std::filesystem::path(std::u8string(windowsPath.begin(), windowsPath.end()));
#else
    std::string rest(windowsPath);
    std::replace(rest.begin(), rest.end(), '\\', '/');
    // Needs a letter followed by a colon. UNC paths ("\\srv\x" becomes "//srv/x") and relative
    // paths are returned with only their slashes changed.
    const bool hasDrive = rest.size() >= 2 && rest[1] == ':' && std::isalpha(static_cast<unsigned char>(rest[0]));
    if (!hasDrive)
        return rest;
    // Lowercased so that D: and d: reach the same folder.
    const char drive = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    std::string tail = rest.substr(2);
    // Leading slashes are dropped because appending an absolute path would replace root. Example:
    // "D:/Kestranwork/x.mdb" becomes "/mnt/d/Kestranwork/x.mdb".
    while (!tail.empty() && tail.front() == '/')
        tail.erase(0, 1);
    return root / std::string(1, drive) / tail;
#endif
}

const std::filesystem::path& mountRoot()
{
    return currentMountRoot();
}

void setMountRoot(std::filesystem::path root)
{
    currentMountRoot() = std::move(root);
}

std::filesystem::path dataSourcePath(std::string_view connectionString)
{
    // A non-empty from makes the connection string go unread, not even checked for a Data Source.
    if (const Settings set = settings(); !set.from.empty())
        return set.recordsFile;
    const auto source = connectionAttribute(connectionString, "Data Source");
    if (!source || source->empty())
        throw Error(ErrorKind::Misuse, "the connection string names no Data Source");
    return mapDrivePath(*source, mountRoot());
}

std::string dataSourceName(std::string_view connectionString)
{
    if (const Settings set = settings(); !set.from.empty())
        return sqliteFileName(set.recordsFile);
    // Unlike dataSourcePath, a missing Data Source gives an empty name instead of throwing.
    return connectionAttribute(connectionString, "Data Source").value_or("");
}

std::string sqliteFileName(const std::filesystem::path& file)
{
    // Bytes of the char8_t string are copied into a std::string, which cannot take a u8string
    // directly.
    const std::u8string name = file.u8string();
    return {name.begin(), name.end()};
}

} // namespace db
