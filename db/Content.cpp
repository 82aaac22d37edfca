#include "db/Content.h"

#include "db/Connection.h"
#include "db/DataSource.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Statement.h"

#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace db {

namespace {

std::int64_t countOf(Connection& db, const std::string& sql)
{
    Statement count(db, sql);
    count.step();
    return std::get<std::int64_t>(count.column(0));
}

// Whether the query gives the same rows on both sides, neither having one the other lacks.
bool sameRows(Connection& db, const std::string& mine, const std::string& theirs)
{
    return countOf(db, "SELECT count(*) FROM (" + mine + " EXCEPT " + theirs + ")") == 0 &&
        countOf(db, "SELECT count(*) FROM (" + theirs + " EXCEPT " + mine + ")") == 0;
}

} // namespace

bool holdsDatabase(const std::filesystem::path& file)
{
    // The header string that opens every database file SQLite writes, its NUL included.
    static constexpr char header[] = "SQLite format 3";
    // Only a plain file is read: a pipe or a device put there would hold the reader up.
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error))
        return false;
    char start[sizeof header] = {};
    std::ifstream in(file, std::ios::binary);
    return in.read(start, sizeof start) && std::memcmp(start, header, sizeof header) == 0;
}

bool sameContent(const std::filesystem::path& one, const std::filesystem::path& other)
{
    // Read-write where the account may (nothing is written): a journal that a connection left
    // when it was killed is then rolled back first, as any connection of the program's would, and
    // the file is compared as it is, not refused as one that needs it.
    Connection db;
    try {
        db.OpenFile(one);
    } catch (const Error&) {
        db.OpenFile(one, {Access::ReadOnly});
    }
    Statement attach(db, "ATTACH DATABASE ? AS other");
    attach.bindAll({sqliteFileName(other)});
    attach.run();

    const std::string schema = "SELECT type, name, tbl_name, sql FROM %.sqlite_master";
    const auto in = [](std::string sql, const char* side) { return sql.replace(sql.find('%'), 1, side); };
    if (!sameRows(db, in(schema, "main"), in(schema, "other")))
        return false;
    for (const std::string& table : db.tables()) {
        const std::string name = quoteIdentifier(table);
        // The rowid tells two equal rows of a table apart; a table without one has a key instead.
        bool rowids = true;
        try {
            const Statement probe(db, "SELECT _rowid_ FROM main." + name + " LIMIT 0");
        } catch (const Error&) {
            rowids = false;
        }
        const std::string rows = rowids ? "SELECT _rowid_, * FROM %." + name : "SELECT * FROM %." + name;
        if (!sameRows(db, in(rows, "main"), in(rows, "other")))
            return false;
    }
    return true;
}

} // namespace db
