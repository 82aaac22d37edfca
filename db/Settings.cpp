#include "db/Settings.h"

#include "db/Names.h"
#include "db/pg/Provider.h"

#include <ini.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>
#include <variant>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace db {

namespace {

// Far more than a settings file of a few lines needs; a larger file is not one.
constexpr std::size_t largestFile = std::size_t{64} * 1024;

[[noreturn]] void refuse(const std::filesystem::path& file, const std::string& why)
{
    throw SettingsError("the settings file " + file.string() + " " + why);
}

std::string systemMessage(int error)
{
    return std::generic_category().message(error);
}

// The whole file, read through one descriptor, after the checks on what was opened (not on a
// name that could be swapped meanwhile). Nothing when the file does not exist.
std::optional<std::string> readChecked(const std::filesystem::path& file)
{
#ifdef _WIN32
    // Who may change a file is an ACL on Windows; the settings file lives under /etc elsewhere.
    FILE* stream = _wfopen(file.c_str(), L"rb");
    if (!stream) {
        if (errno == ENOENT)
            return std::nullopt;
        refuse(file, "cannot be read: " + systemMessage(errno));
    }
    std::string text(largestFile + 1, '\0');
    text.resize(std::fread(text.data(), 1, text.size(), stream));
    std::fclose(stream);
#else
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
    if (fd < 0) {
        if (errno == ENOENT)
            return std::nullopt;
        refuse(file, "cannot be read: " + systemMessage(errno));
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        refuse(file, "cannot be read: " + systemMessage(errno));
    if (!S_ISREG(st.st_mode))
        refuse(file, "is not a plain file");
    // Whoever may change the settings decides which records every user of this machine opens.
    if (st.st_mode & (S_IWGRP | S_IWOTH)) {
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        refuse(file,
               "may be changed by other accounts than root and its owner (mode " + std::string(mode) +
                   "), so it is not used; make it writable by its owner alone: chmod go-w " + file.string());
    }
    std::string text;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR)
                continue;
            refuse(file, "cannot be read: " + systemMessage(errno));
        }
        if (got == 0)
            break;
        text.append(buffer, static_cast<std::size_t>(got));
        if (text.size() > largestFile)
            break;
    }
#endif
    if (text.size() > largestFile)
        refuse(file, "is larger than a settings file can be (" + std::to_string(largestFile / 1024) + " KiB)");
    if (text.find('\0') != std::string::npos)
        refuse(file, "is not a text file");
    return text;
}

// What the parser found, line by line: the reader below counts the lines, so that whatever the
// handler refuses is told with its line.
struct Parse {
    std::string_view rest;
    int line = 0;
    int tooLong = 0; // the first line too long for the parser's buffer
    Settings settings;
    bool fileSeen = false;
    bool serverSeen = false;
    bool backupsSeen = false;
    int refusedLine = 0;
    std::string refusal;
    // What could not be done inside the parser's callbacks, raised once it returns.
    std::exception_ptr failure;
};

// Called by inih, from its C code: nothing may leave it.
char* nextLine(char* str, int num, void* stream) noexcept
{
    auto& parse = *static_cast<Parse*>(stream);
    if (parse.rest.empty())
        return nullptr;
    ++parse.line;
    const std::size_t end = parse.rest.find('\n');
    const std::size_t length = end == std::string_view::npos ? parse.rest.size() : end + 1;
    // inih would read the rest of a long line as a line of its own.
    if (length > static_cast<std::size_t>(num - 1)) {
        if (parse.tooLong == 0)
            parse.tooLong = parse.line;
        str[0] = '\0';
    } else {
        std::memcpy(str, parse.rest.data(), length);
        str[length] = '\0';
    }
    parse.rest.remove_prefix(length);
    return str;
}

// Why a libpq connection string cannot be used, or nothing. The settings file is readable by every
// account of the machine, so a password in it would be everyone's: libpq reads it from the
// account's own ~/.pgpass or a service file instead. Only the keys are looked at, in either form
// libpq takes (key=value words, or a postgresql:// address with its query).
std::string serverRefusal(std::string_view conninfo)
{
    std::string lower;
    for (char c : conninfo)
        lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    const bool address = lower.starts_with("postgresql://") || lower.starts_with("postgres://");
    if (address) {
        const std::size_t start = lower.find("://") + 3;
        const std::size_t hostEnd = lower.find_first_of("/?", start);
        const std::string_view authority =
            std::string_view(lower).substr(start, hostEnd == std::string::npos ? std::string::npos : hostEnd - start);
        const std::size_t at = authority.rfind('@');
        if (at != std::string_view::npos && authority.substr(0, at).find(':') != std::string_view::npos)
            return "holds a password in its server= address: put it in the account's ~/.pgpass (mode 0600) or "
                   "a service file instead, never in the settings";
    }
    // A key is a word right after the start, a space, '?' or '&', followed by '=' (spaces allowed).
    for (std::size_t at = lower.find("password"); at != std::string::npos; at = lower.find("password", at + 1)) {
        const bool starts =
            at == 0 || lower[at - 1] == ' ' || lower[at - 1] == '\t' || lower[at - 1] == '?' || lower[at - 1] == '&';
        std::size_t after = at + 8;
        while (after < lower.size() && (lower[after] == ' ' || lower[after] == '\t'))
            ++after;
        if (starts && after < lower.size() && lower[after] == '=')
            return "holds a password in its server= setting: put it in the account's ~/.pgpass (mode 0600) or "
                   "a service file instead, never in the settings";
    }
    // What libpq itself reads: a key in another spelling (percent-escaped in an address), or the
    // passphrase of a client key (sslpassword), is as much a secret.
    std::vector<std::string> keys;
    try {
        keys = pg::keysOf(std::string(conninfo));
    } catch (const std::invalid_argument& error) {
        return "has a server= setting libpq cannot read: " + std::string(error.what());
    }
    for (const std::string& key : keys)
        if (key.ends_with("password"))
            return "holds a password in its server= setting (" + key +
                "): put it in the account's ~/.pgpass (mode 0600) or a service file instead, never in the settings";
    return {};
}

int takeSetting(Parse& parse, const char* section, const char* name, const char* value)
{
    auto refused = [&](std::string why) {
        if (parse.refusedLine == 0) {
            parse.refusedLine = parse.line;
            parse.refusal = std::move(why);
        }
        return 0;
    };
    const std::string_view key = name;
    if (*section == '\0')
        return refused("holds \"" + std::string(key) + "\" outside a section: it belongs under [records]");
    if (!sameName(section, "records"))
        return refused("has a section [" + std::string(section) + "] that this program does not know");
    const std::string_view text = value;
    if (sameName(key, "server")) {
        if (parse.serverSeen)
            return refused("names the database server twice");
        if (parse.fileSeen)
            return refused("names both a records file (file=) and a database server (server=): name one");
        parse.serverSeen = true;
        if (text.empty())
            return refused("names no database server after server=");
        if (const std::string why = serverRefusal(text); !why.empty())
            return refused(why);
        parse.settings.server = std::string(text);
        return 1;
    }
    if (sameName(key, "backups")) {
        if (parse.backupsSeen)
            return refused("names the backups folder twice");
        parse.backupsSeen = true;
        const std::filesystem::path folder(std::u8string(text.begin(), text.end()));
        if (text.empty() || !folder.is_absolute())
            return refused("names the backups folder \"" + std::string(text) +
                           "\", which is not a full path (one from the top folder, /)");
        parse.settings.backupsFolder = folder;
        return 1;
    }
    if (!sameName(key, "file"))
        return refused("has a setting \"" + std::string(key) + "\" under [records] that this program does not know");
    if (parse.fileSeen)
        return refused("names the records file twice");
    if (parse.serverSeen)
        return refused("names both a database server (server=) and a records file (file=): name one");
    parse.fileSeen = true;
    const std::string_view path = text;
    if (path.empty())
        return refused("names no records file after file=");
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    if (!file.is_absolute())
        return refused("names the records file \"" + std::string(path) +
                       "\", which is not a full path (one from the top folder, /)");
    parse.settings.recordsFile = file;
    return 1;
}

// Called by inih, from its C code: nothing may leave it (what cannot be done stops the reading, and
// is raised once inih returns).
int onSetting(void* user, const char* section, const char* name, const char* value) noexcept
{
    auto& parse = *static_cast<Parse*>(user);
    try {
        return takeSetting(parse, section, name, value);
    } catch (...) {
        parse.failure = std::current_exception();
        return 0;
    }
}

std::mutex& settingsMutex()
{
    static std::mutex mutex;
    return mutex;
}

// The settings in force, or the reason they were refused; nothing until first read.
std::optional<std::variant<Settings, std::string>>& inForce()
{
    static std::optional<std::variant<Settings, std::string>> current;
    return current;
}

Settings parseText(const std::filesystem::path& file, std::string_view text)
{
    Parse parse;
    parse.rest = text;
    parse.settings.from = file;
    const int firstError = ini_parse_stream(&nextLine, &parse, &onSetting, &parse);
    if (parse.failure)
        std::rethrow_exception(parse.failure);
    if (parse.tooLong != 0 && (firstError <= 0 || parse.tooLong <= firstError))
        refuse(file,
               "has a line longer than " + std::to_string(INI_MAX_LINE - 2) + " characters (line " +
                   std::to_string(parse.tooLong) + ")");
    if (firstError > 0 && firstError == parse.refusedLine)
        refuse(file, "(line " + std::to_string(firstError) + ") " + parse.refusal);
    if (firstError > 0)
        refuse(file,
               "cannot be read at line " + std::to_string(firstError) +
                   ": it is not a [section], a name=value setting or a comment");
    if (firstError < 0)
        refuse(file, "cannot be read");
    if (!parse.fileSeen && !parse.serverSeen)
        refuse(file, "names no records: it needs a line file=PATH (or server=CONNECTION) under [records]");
    if (parse.backupsSeen && !parse.serverSeen)
        refuse(file,
               "names a backups folder (backups=) for a records file: its backups go beside it; "
               "backups= is for a database server");
    if (parse.serverSeen && parse.settings.backupsFolder.empty())
        parse.settings.backupsFolder = defaultServerBackups;
    return parse.settings;
}

std::variant<Settings, std::string> load()
{
    try {
        const char* named = std::getenv(settingsVariable);
        if (named && *named) {
            // An administrator trying a setting meant that file, and no other records.
            const std::filesystem::path file(named);
            const std::optional<std::string> text = readChecked(file);
            if (!text)
                refuse(file, std::string("named by ") + settingsVariable + " does not exist");
            return parseText(file, *text);
        }
        const std::optional<std::string> text = readChecked(systemSettingsFile);
        if (!text)
            return Settings{};
        return parseText(systemSettingsFile, *text);
    } catch (const SettingsError& error) {
        return std::string(error.what());
    }
}

} // namespace

Settings readSettings(const std::filesystem::path& file)
{
    const std::optional<std::string> text = readChecked(file);
    if (!text)
        refuse(file, "does not exist");
    return parseText(file, *text);
}

Settings settings()
{
    const std::lock_guard lock(settingsMutex());
    auto& current = inForce();
    if (!current)
        current = load();
    if (const auto* refusal = std::get_if<std::string>(&*current))
        throw SettingsError(*refusal);
    return std::get<Settings>(*current);
}

void useSettings(std::optional<Settings> settings)
{
    const std::lock_guard lock(settingsMutex());
    if (settings)
        inForce() = std::variant<Settings, std::string>(std::move(*settings));
    else
        inForce().reset();
}

} // namespace db
