/*
 * Puts a SQLite records file into the failure states a test needs, and reads the file back
 * afterwards. WriteLockHolder and DiskFull keep their fault only while they live. The first holds
 * an exclusive transaction open on a connection of its own. The second stores the file's present
 * page count in a process-wide value, which an auto-extension applies to each connection opened
 * later. corruptPages and damageIndex change the file for good, fileBytes and integrityCheck
 * report on it, and every function that opens the file goes through openDirect.
 */
#include "Faults.h"

#include "db/DataSource.h"

#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <sstream>
#include <stdexcept>
#include <vector>

namespace test {

namespace {

// Opens read-write without the create flag, so a missing file throws instead of leaving an empty
// database behind.
sqlite3* openDirect(const std::filesystem::path& file)
{
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(db::sqliteFileName(file).c_str(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK) {
        // The message is copied before sqlite3_close, because the connection owns that text and
        // frees it on close.
        const std::string message = sqlite3_errmsg(db);
        sqlite3_close(db);
        throw std::runtime_error(file.string() + ": " + message);
    }
    return db;
}

// Written by DiskFull's constructor and read by limitPages on whatever thread opens a connection,
// hence atomic.
std::atomic<long long> fullAtPages{0};

int limitPages(sqlite3* db, const char**, const sqlite3_api_routines*)
{
    const std::string pragma = "PRAGMA max_page_count = " + std::to_string(fullAtPages.load());
    sqlite3_exec(db, pragma.c_str(), nullptr, nullptr, nullptr);
    return SQLITE_OK;
}

} // namespace

WriteLockHolder::WriteLockHolder(const std::filesystem::path& file) : db_(openDirect(file))
{
    char* error = nullptr;
    // EXCLUSIVE takes the lock at once rather than at the first write, so no other connection can
    // even read while this object lives.
    if (sqlite3_exec(db_, "BEGIN EXCLUSIVE", nullptr, nullptr, &error) != SQLITE_OK) {
        const std::string message = error ? error : "?";
        sqlite3_free(error);
        // A constructor that throws runs no destructor, so the handle is closed here.
        sqlite3_close(db_);
        throw std::runtime_error("cannot lock the file: " + message);
    }
}

WriteLockHolder::~WriteLockHolder()
{
    // ROLLBACK ends the transaction with nothing written, which lets the lock go before the
    // connection closes.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    sqlite3_close(db_);
}

DiskFull::DiskFull(const std::filesystem::path& file)
{
    sqlite3* db = openDirect(file);
    sqlite3_stmt* stmt = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA page_count", -1, &stmt, nullptr);
    // When page_count gives no row, the cap falls back to a single page.
    fullAtPages = sqlite3_step(stmt) == SQLITE_ROW ? sqlite3_column_int64(stmt, 0) : 1;
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    // Only connections opened after this point are capped; any already open keep writing as
    // before.
    sqlite3_auto_extension(reinterpret_cast<void (*)()>(&limitPages));
}

DiskFull::~DiskFull()
{
    sqlite3_cancel_auto_extension(reinterpret_cast<void (*)()>(&limitPages));
}

void corruptPages(const std::filesystem::path& file)
{
    std::fstream out(file, std::ios::in | std::ios::out | std::ios::binary);
    const auto size = static_cast<std::streamoff>(std::filesystem::file_size(file));
    // Every page is taken to be 4096 bytes. With a 12288-byte file, the loop writes 512 bytes at
    // offsets 4096 and 8192, and a short last page that would run past the end is left alone.
    const std::streamoff pageSize = 4096;
    const std::vector<char> garbage(512, '\x5a');
    for (std::streamoff page = pageSize; page + pageSize <= size; page += pageSize) {
        out.seekp(page);
        out.write(garbage.data(), static_cast<std::streamsize>(garbage.size()));
    }
}

void damageIndex(const std::filesystem::path& file)
{
    sqlite3* db = openDirect(file);
    // An index built on one field and then described as one on another: its entries no longer
    // match the rows.
    char* error = nullptr;
    // writable_schema lets the index's stored SQL be rewritten without rebuilding the index, so
    // its entries stay ordered by Course while the schema says Name.
    const int rc = sqlite3_exec(db,
                                "CREATE INDEX student_course ON student (Course); PRAGMA writable_schema = ON; "
                                "UPDATE sqlite_master SET sql = 'CREATE INDEX student_course ON student (Name)' "
                                "WHERE name = 'student_course'; PRAGMA writable_schema = OFF",
                                nullptr, nullptr, &error);
    // Copied before sqlite3_free releases the error text.
    const std::string message = error ? error : "";
    sqlite3_free(error);
    sqlite3_close(db);
    if (rc != SQLITE_OK)
        throw std::runtime_error(file.string() + ": the index cannot be damaged: " + message);
}

// A file that cannot be opened reads as an empty string.
std::string fileBytes(const std::filesystem::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string integrityCheck(const std::filesystem::path& file)
{
    sqlite3* db = openDirect(file);
    sqlite3_stmt* stmt = nullptr;
    std::ostringstream verdict;
    if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &stmt, nullptr) == SQLITE_OK) {
        while (sqlite3_step(stmt) == SQLITE_ROW)
            verdict << (verdict.tellp() > 0 ? "; " : "") << sqlite3_column_text(stmt, 0);
    } else {
        // If the check cannot even be prepared, SQLite's message stands as the verdict.
        verdict << sqlite3_errmsg(db);
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    return verdict.str();
}

} // namespace test
