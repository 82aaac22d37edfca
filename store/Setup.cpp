#include "store/Setup.h"

#include "db/Error.h"
#include "db/Statement.h"
#include "store/Schema.h"

#include <sqlite3.h>

#include <memory>

namespace store {

void createRecordsFile(const std::filesystem::path& file)
{
    if (file.has_parent_path())
        std::filesystem::create_directories(file.parent_path());

    sqlite3* raw = nullptr;
    const int rc = sqlite3_open_v2(file.c_str(), &raw, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    std::unique_ptr<sqlite3, decltype(&sqlite3_close)> db(raw, &sqlite3_close);
    if (rc != SQLITE_OK)
        db::throwLastError(db.get(), rc);
    sqlite3_busy_timeout(db.get(), 5000);

    // The rollback journal, unlike WAL, also holds on a shared network drive.
    db::Statement(db.get(), "PRAGMA journal_mode=DELETE").run();
    db::Statement(db.get(), "BEGIN IMMEDIATE").run();
    try {
        for (std::string_view create : {schema::createUsers, schema::createStudent, schema::createTeacher})
            db::Statement(db.get(), create).run();
        db::Statement(db.get(), "COMMIT").run();
    } catch (...) {
        sqlite3_exec(db.get(), "ROLLBACK", nullptr, nullptr, nullptr);
        throw;
    }
    db.reset();

    // The records are the school's: readable and writable by the account that runs the program.
    std::filesystem::permissions(file, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                 std::filesystem::perm_options::replace);
}

} // namespace store
