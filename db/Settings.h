// Where the records are on this machine, as the administrator has set it: the settings file
// /etc/kestran/kestran.conf, or the file KESTRAN_CONFIG names. Without a settings file the
// records are where the connection strings' Data Source leads (DataSource.h).
//
//     [records]
//     file=/var/lib/kestran/kestran.mdb
//
// or the records on a database server, named by a libpq connection string (its password in
// libpq's own ~/.pgpass or service file, never here), with the folder of the server's backups:
//
//     [records]
//     server=service=kestran
//     backups=/var/lib/kestran/backups
//
// The reading is strict: a setting the program does not know could be one that matters (a
// misspelt key, a server this build cannot reach), and the program would then quietly open
// other records than the office meant. So an unknown section or key, a key given twice, a value
// that is not a full path, a settings file that names no records, and one that an account other
// than root or its owner may change are all refused, each with a line that says why.
#pragma once

#include "kestran/About.h"

#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>

namespace db {

// The settings file of the Debian package, /etc/kestran/kestran.conf.
inline constexpr const char* systemSettingsFile = kestran::settingsFile;
// The environment variable that names another settings file, for an administrator trying a
// setting and for tests.
inline constexpr char settingsVariable[] = "KESTRAN_CONFIG";

struct Settings {
    // The settings file these came from; empty when there is none.
    std::filesystem::path from;
    // [records] file=: the records file; empty when there is no settings file or it names a
    // server.
    std::filesystem::path recordsFile;
    // [records] server=: the libpq connection string of the server that keeps the records; empty
    // when they are in a file.
    std::string server;
    // [records] backups=: where kestran-admin keeps the server's backups (defaultServerBackups
    // when a server is named without it); empty for a records file, whose backups go beside it.
    std::filesystem::path backupsFolder;
};

// Where a server's backups go when the settings name none.
inline constexpr const char* defaultServerBackups = "/var/lib/kestran/backups";

// A settings file that cannot be used; what() says which file and why, in plain words.
class SettingsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads and checks one settings file.
Settings readSettings(const std::filesystem::path& file);

// The settings in force: the file KESTRAN_CONFIG names (which then has to exist), otherwise
// /etc/kestran/kestran.conf where there is one, otherwise none. Read once, on first use; every
// later call gives the same answer, a refusal included.
Settings settings();

// Puts these settings in force in place of what the files say, for tests, which never work on
// the machine's own records; without settings, the files are read again on the next use.
void useSettings(std::optional<Settings> settings);

} // namespace db
