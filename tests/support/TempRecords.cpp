/*
 * Gives a test records of its own, which it can read and change behind the program's back. The
 * constructor points the mount root at a temporary folder. It then either makes a records file
 * there or, on a server run, makes a database on the test server together with settings that name
 * it. rows() and exec() branch on which of the two is in use, and each opens a connection of its
 * own per call. The destructor waits for backups, lifts any read-only lock, and restores the mount
 * root and settings.
 */
#include "TempRecords.h"

#include "PgServer.h"

#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Settings.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"
#include "upkeep/Backup.h"
#include "upkeep/Setup.h"

#include <sqlite3.h>

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace test {

namespace {

using Handle = std::unique_ptr<sqlite3, decltype(&sqlite3_close)>;

// The handle owns the connection from the start, so it is closed even when opening fails.
Handle openDirect(const std::filesystem::path& file)
{
    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(db::sqliteFileName(file).c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
    Handle db(raw, &sqlite3_close);
    if (rc != SQLITE_OK)
        throw std::runtime_error("test cannot open " + file.string() + ": " + sqlite3_errstr(rc));
    // Waits up to five seconds for a lock held by the program's own connections, instead of
    // failing at once.
    sqlite3_busy_timeout(db.get(), 5000);
    return db;
}

// Statements separated by ';', text in quotes kept whole.
std::vector<std::string> statementsOf(const std::string& sql)
{
    // Starts with one empty statement for the first characters to go into.
    std::vector<std::string> statements(1);
    char quote = 0;
    for (char c : sql) {
        if (quote) {
            if (c == quote)
                quote = 0;
        } else if (c == '\'' || c == '"') {
            // Inside quotes a ';' is kept as text: "INSERT INTO t VALUES ('a;b'); DELETE FROM t"
            // gives two statements, not three.
            quote = c;
        } else if (c == ';') {
            // The ';' itself goes into neither statement.
            statements.emplace_back();
            continue;
        }
        statements.back() += c;
    }
    // Blank pieces, such as the one after a trailing ';', are dropped.
    std::erase_if(statements, [](const std::string& s) { return s.find_first_not_of(" \t\r\n") == std::string::npos; });
    return statements;
}

} // namespace

bool TempRecords::onServerRun()
{
    const char* server = std::getenv("KESTRAN_TEST_ON_SERVER");
    // Only the exact value "1" turns a server run on.
    return server && std::string(server) == "1";
}

TempRecords::TempRecords(bool create) : previousRoot_(db::mountRoot())
{
    if (!dir_.isValid())
        throw std::runtime_error("no temporary folder");
    // Set before anything else, so that file() and the program's own path lead into the temporary
    // folder.
    db::setMountRoot(dir_.path().toStdString());
    if (onServerRun()) {
        std::optional<PgServer> found = PgServer::find();
        if (!found)
            throw std::runtime_error("a run on the server without one: " + PgServer::skipReason());
        // Copied to the heap because PgDatabase keeps a reference to the server, and found dies at
        // the end of this block.
        server_ = std::make_unique<PgServer>(*found);
        database_ = std::make_unique<PgDatabase>(*server_, create);
        db::Settings settings;
        // The program's settings file, server and backups folder all point into this test's own
        // folder and database.
        settings.from = dir_.filePath("kestran.conf").toStdString();
        settings.server = database_->conninfo();
        settings.backupsFolder = dir_.filePath("backups").toStdString();
        db::useSettings(settings);
        // A server run makes no records file.
        return;
    }
    if (create)
        upkeep::createRecordsFile(file());
}

TempRecords::~TempRecords()
{
    // A log-in's backup writes into this folder until it is done.
    upkeep::waitForBackup();
    // The immutable flag must come off first, or the file could not be deleted when the temporary
    // folder is removed after this body.
    if (readOnly_)
        setReadOnly(false);
    db::setMountRoot(previousRoot_);
    // Settings were put in force only on a server run, so only then are they cleared.
    if (database_)
        db::useSettings(std::nullopt);
}

const PgServer& TempRecords::server() const
{
    // Throws on a file run, which has no server to give.
    if (!server_)
        throw std::runtime_error("the records are not on a server");
    return *server_;
}

std::string TempRecords::conninfo() const
{
    return database_ ? database_->conninfo() : std::string();
}

std::filesystem::path TempRecords::file() const
{
    // This is the program's own path, which leads into the temporary folder while this object
    // lives.
    return store::recordsFilePath();
}

std::filesystem::path TempRecords::mountRoot() const
{
    return dir_.path().toStdString();
}

Rows TempRecords::rows(const std::string& sql) const
{
    if (database_) {
        db::Connection connection;
        // On a server run, each call opens a fresh connection, and each value goes through
        // db::toText, with NULL read as "<null>".
        connection.OpenServer(database_->conninfo());
        db::Statement statement(connection, sql);
        Rows result;
        while (statement.step()) {
            std::vector<std::string> row;
            for (int i = 0; i < statement.columnCount(); ++i) {
                const db::Value value = statement.column(i);
                row.push_back(std::holds_alternative<std::monostate>(value) ? "<null>" : db::toText(value));
            }
            result.push_back(std::move(row));
        }
        return result;
    }
    Handle db = openDirect(file());
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v2(db.get(), sql.c_str(), -1, &raw, nullptr) != SQLITE_OK)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)> stmt(raw, &sqlite3_finalize);
    Rows result;
    int rc;
    while ((rc = sqlite3_step(stmt.get())) == SQLITE_ROW) {
        std::vector<std::string> row;
        for (int i = 0; i < sqlite3_column_count(stmt.get()); ++i) {
            if (sqlite3_column_type(stmt.get(), i) == SQLITE_NULL) {
                row.emplace_back("<null>");
            } else {
                const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(stmt.get(), i));
                // Each value is taken with its byte length, so text that holds zero bytes is kept
                // whole.
                row.emplace_back(text, static_cast<std::size_t>(sqlite3_column_bytes(stmt.get(), i)));
            }
        }
        result.push_back(std::move(row));
    }
    // A step that ends in an error rather than SQLITE_DONE throws, instead of returning the rows
    // read so far.
    if (rc != SQLITE_DONE)
        throw std::runtime_error(sql + ": " + sqlite3_errmsg(db.get()));
    return result;
}

void TempRecords::exec(const std::string& sql) const
{
    if (database_) {
        db::Connection connection;
        connection.OpenServer(database_->conninfo());
        // On the server, each piece found by statementsOf runs as its own statement on one
        // connection.
        for (const std::string& statement : statementsOf(sql))
            db::Statement(connection, statement).run();
        return;
    }
    Handle db = openDirect(file());
    char* error = nullptr;
    // sqlite3_exec runs every statement in the text itself, stopping at the first one that fails.
    if (sqlite3_exec(db.get(), sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "unknown error";
        sqlite3_free(error);
        throw std::runtime_error(sql + ": " + message);
    }
}

bool TempRecords::setReadOnly(bool readOnly)
{
    namespace fs = std::filesystem;
    // The mode is changed while the file is not immutable: the flag also forbids chmod.
    auto setMode = [&] {
        fs::permissions(file(), readOnly ? fs::perms::owner_read : (fs::perms::owner_read | fs::perms::owner_write),
                        fs::perm_options::replace);
    };
    // Locking sets the mode before the flag goes on, and unlocking sets it only after the flag
    // comes off.
    if (readOnly)
        setMode();
    bool flagged = false;
    const int fd = ::open(file().c_str(), O_RDONLY);
    if (fd >= 0) {
        int flags = 0;
        // A file system without these flags fails the ioctl, which leaves flagged false.
        if (::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0) {
            flags = readOnly ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
            flagged = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
        }
        ::close(fd);
    }
    if (!readOnly)
        setMode();
    // Without the flag only a user other than root is kept out by the mode.
    const bool done = flagged || ::geteuid() != 0;
    // readOnly_ records only a lock that took hold, for the destructor to undo.
    readOnly_ = readOnly && done;
    return done;
}

} // namespace test
