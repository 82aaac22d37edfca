// The move of a records file's rows to the server: every value checked against the server's field
// for it before anything is written, then every table copied in one transaction with its IDs.
#include "upkeep/Server.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Recordset.h"
#include "store/History.h"
#include "store/Schema.h"
#include "store/ServerSchema.h"

#include <QString>
#include <QUtf8StringView>

#include <algorithm>
#include <map>
#include <memory>
#include <set>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

namespace schema = store::schema;

// What a field of the server holds.
enum class Holds { Text, Integer, Real, Bytes, Other };

Holds holdsOf(const std::string& type)
{
    if (type == "text" || type == "character varying" || type == "character")
        return Holds::Text;
    if (type == "bigint" || type == "integer" || type == "smallint")
        return Holds::Integer;
    if (type == "double precision" || type == "real" || type == "numeric")
        return Holds::Real;
    if (type == "bytea")
        return Holds::Bytes;
    return Holds::Other;
}

struct ServerField {
    std::string name;
    Holds holds = Holds::Other;
};

// The server's fields of a table, by their names as the server spells them (its catalogue, whose
// names are none of the records' own).
std::vector<ServerField> serverFields(db::Connection& server, std::string_view table)
{
    std::vector<ServerField> fields;
    db::Recordset columns;
    columns.Open("SELECT a.attname AS fieldname, pg_catalog.format_type(a.atttypid, NULL) AS fieldtype FROM "
                 "pg_catalog.pg_attribute a WHERE a.attrelid = pg_catalog.to_regclass(?) AND a.attnum > 0 AND NOT "
                 "a.attisdropped ORDER BY a.attnum",
                 server, db::adOpenStatic, db::adLockReadOnly, {db::quoteIdentifier(table)});
    for (; !columns.Eof(); columns.MoveNext())
        fields.push_back({db::toText(columns.Fields().Item("fieldname").Value),
                          holdsOf(db::toText(columns.Fields().Item("fieldtype").Value))});
    return fields;
}

// Why the server cannot hold the value in a field of that kind; empty when it can.
std::string whyServerRefuses(const db::ColumnValue& value, Holds field)
{
    switch (value.kind) {
    case db::Stored::Null:
        return {};
    case db::Stored::Text:
        if (field == Holds::Integer || field == Holds::Real)
            return "text where the server keeps a number";
        if (field == Holds::Bytes)
            return "text where the server keeps binary data";
        if (value.text.find('\0') != std::string_view::npos)
            return "text with a NUL character, which the server does not hold";
        if (!QUtf8StringView(value.text).isValidUtf8())
            return "bytes that are not UTF-8 text, which the server does not hold";
        return {};
    case db::Stored::Integer:
        if (field == Holds::Integer || field == Holds::Real)
            return {};
        return field == Holds::Text ? "a number where the server keeps text"
                                    : "a number where the server keeps other data";
    case db::Stored::Real:
        if (field == Holds::Real)
            return {};
        return field == Holds::Integer ? "a number with a fraction where the server keeps whole numbers"
            : field == Holds::Text     ? "a number where the server keeps text"
                                       : "a number where the server keeps other data";
    case db::Stored::Blob:
        return field == Holds::Bytes ? std::string() : "binary data, which the server keeps only as text here";
    }
    return {};
}

// One table of the file, as the move reads it: its fields and the server's for each.
struct MovedTable {
    std::string name; // as the server spells it
    std::vector<std::string> fileFields;
    std::vector<ServerField> to; // the server's field for each of fileFields
    int idColumn = -1; // among fileFields, the field that names a row; -1 for none
    // The server's rowid of a table without IDs (users, the bins), given the file's rowid, so that
    // the rows keep their order (a bin's oldest first) and the server's key.
    bool keepsRowid = false;
};

// The file's rows with the rowid first, in the order they were written (a bin's oldest first).
std::unique_ptr<db::Result> readRows(db::Connection& file, const std::string& table)
{
    return file.driver().prepare("SELECT rowid, * FROM " + db::quoteIdentifier(table) + " ORDER BY rowid");
}

std::string rowName(const MovedTable& table, const db::Result& rows)
{
    if (table.idColumn >= 0) {
        const db::ColumnValue id = rows.view(table.idColumn + 1);
        if (id.kind == db::Stored::Integer)
            return table.fileFields[static_cast<std::size_t>(table.idColumn)] + " " + std::to_string(id.integer);
    }
    return "row " + std::to_string(rows.view(0).integer);
}

db::Value valueOf(const db::ColumnValue& value)
{
    switch (value.kind) {
    case db::Stored::Integer:
        return value.integer;
    case db::Stored::Real:
        return value.real;
    case db::Stored::Text:
        return std::string(value.text);
    default:
        return {};
    }
}

std::int64_t rowsIn(db::Connection& connection, std::string_view table)
{
    db::Recordset rows;
    rows.Open("SELECT count(*) AS n FROM " + db::quoteIdentifier(table), connection, db::adOpenStatic,
              db::adLockReadOnly);
    return std::get<std::int64_t>(rows.Fields().Item("n").Value);
}

// Matches the file's tables and fields to the server's; a field the server lacks refuses the move.
std::vector<MovedTable> matchTables(db::Connection& file, db::Connection& server)
{
    std::vector<MovedTable> tables;
    std::vector<std::string> missing;
    for (std::string_view name : schema::serverTables) {
        const std::vector<std::string> fileFields = file.fields(name);
        if (fileFields.empty())
            continue;
        const std::vector<ServerField> onServer = serverFields(server, name);
        if (onServer.empty()) {
            missing.push_back("the server has no table " + std::string(name) +
                              " (kestran-admin setup --create makes it)");
            continue;
        }
        MovedTable table{std::string(name), fileFields, {}, -1, false};
        for (std::size_t i = 0; i < fileFields.size(); ++i) {
            const auto found = std::find_if(onServer.begin(), onServer.end(),
                                            [&](const ServerField& f) { return db::sameName(f.name, fileFields[i]); });
            if (found == onServer.end()) {
                missing.push_back("the server's table " + std::string(name) + " has no field " + fileFields[i]);
                continue;
            }
            table.to.push_back(*found);
            if (db::sameName(fileFields[i], name == schema::historyTable ? "Change" : schema::idField))
                table.idColumn = static_cast<int>(i);
        }
        table.keepsRowid = !db::hasName(fileFields, "rowid") &&
            std::any_of(onServer.begin(), onServer.end(), [](const ServerField& f) { return f.name == "rowid"; });
        tables.push_back(std::move(table));
    }
    if (!missing.empty()) {
        std::string message = "the file cannot be moved to the server, whose tables differ:";
        for (const std::string& line : missing)
            message += "\n  " + line;
        throw MigrationRefused(message + "\nNothing was moved");
    }
    return tables;
}

// Every value the server could not hold, and user names it holds once in any letter case.
std::vector<RefusedValue> refusedValues(db::Connection& file, const std::vector<MovedTable>& tables,
                                        std::vector<std::pair<std::string, std::int64_t>>& counts)
{
    std::vector<RefusedValue> refused;
    for (const MovedTable& table : tables) {
        std::int64_t n = 0;
        std::map<QString, std::string> userNames;
        const auto rows = readRows(file, table.name);
        while (rows->step()) {
            ++n;
            for (std::size_t i = 0; i < table.fileFields.size(); ++i) {
                const db::ColumnValue value = rows->view(static_cast<int>(i) + 1);
                if (std::string why = whyServerRefuses(value, table.to[i].holds); !why.empty())
                    refused.push_back({table.name, rowName(table, *rows), table.fileFields[i], std::move(why)});
                else if (table.name == schema::usersTable && db::sameName(table.fileFields[i], "Username") &&
                         value.kind == db::Stored::Text) {
                    const QString folded =
                        QString::fromUtf8(value.text.data(), static_cast<qsizetype>(value.text.size())).toLower();
                    const std::string here = rowName(table, *rows);
                    if (const auto [it, added] = userNames.emplace(folded, here); !added)
                        refused.push_back({table.name, here, table.fileFields[i],
                                           "the user name of " + it->second +
                                               " in another letter case, which the server holds once"});
                }
            }
        }
        counts.emplace_back(table.name, n);
    }
    return refused;
}

// The file's store never gives an ID twice, not even one whose row was deleted (in a bin, or
// erased): the server's sequences go on from the highest the file gave, never back.
void givenIds(db::Connection& file, db::Connection& server)
{
    if (file.fields("sqlite_sequence").empty())
        return;
    db::Recordset given;
    given.Open("SELECT name AS tablename, seq AS given FROM sqlite_sequence", file, db::adOpenStatic,
               db::adLockReadOnly);
    for (; !given.Eof(); given.MoveNext()) {
        const std::string table = db::toText(given.Fields().Item("tablename").Value);
        const auto* highest = std::get_if<std::int64_t>(&given.Fields().Item("given").Value);
        const char* key = db::sameName(table, schema::historyTable)                                  ? "Change"
            : db::sameName(table, schema::studentTable) || db::sameName(table, schema::teacherTable) ? "ID"
                                                                                                     : nullptr;
        if (!key || !highest || *highest < 1)
            continue;
        const std::string spelled = db::sameName(table, schema::studentTable) ? std::string(schema::studentTable)
            : db::sameName(table, schema::teacherTable)                       ? std::string(schema::teacherTable)
                                                                              : std::string(schema::historyTable);
        db::Recordset set;
        set.Open("SELECT pg_catalog.setval(s.seq, greatest(?, coalesce(pg_catalog.pg_sequence_last_value(s.seq), 0))) "
                 "AS given FROM (SELECT pg_catalog.pg_get_serial_sequence(?, ?)::regclass AS seq) AS s",
                 server, db::adOpenStatic, db::adLockReadOnly,
                 {*highest, db::quoteIdentifier(spelled), std::string(key)});
    }
}

} // namespace

RecordCounts countsInFile(const fs::path& file)
{
    db::Connection connection;
    connection.OpenFile(file, {db::Access::ReadOnly});
    return countRecords(connection);
}

MigrateReport migrateFile(const fs::path& file, const std::string& server, const MigrateOptions& options)
{
    if (!fs::is_regular_file(file))
        throw std::runtime_error(file.string() + ": no records file there");
    db::Connection from;
    from.OpenFile(file, {db::Access::ReadOnly});
    if (const std::string verdict = from.integrityCheck(); verdict != "ok")
        throw MigrationRefused(file.string() + " is damaged (" + verdict +
                               "): nothing was moved. Restore it from a backup first");
    db::Connection to;
    openServer(to);
    MigrateReport report;
    const std::vector<MovedTable> tables = matchTables(from, to);
    if (std::vector<RefusedValue> refused = refusedValues(from, tables, report.rows); !refused.empty()) {
        const std::string message = std::to_string(refused.size()) + (refused.size() == 1 ? " value" : " values") +
            " of " + file.string() + " cannot be held by the server. Nothing was moved";
        throw MigrationRefused(message, std::move(refused));
    }

    RecordCounts now{};
    bool holdsRecords = false;
    // Every table of the server, whether the file has it or not: a file made before there were bins
    // or a history must not leave the server's old deleted people and changes beside the new records.
    for (std::string_view table : schema::serverTables)
        holdsRecords = holdsRecords || rowsIn(to, table) > 0;
    if (holdsRecords && !options.replace) {
        now = countRecords(to);
        throw ServerNotEmpty("the server holds records already", now);
    }
    if (options.dryRun)
        return report;
    if (holdsRecords) {
        report.keptAside = keepServerAside(server, serverBackupFolder(), "migrate");
    }

    db::Transaction transaction(to);
    // Bins and history go first, then the tables whose rows they name; all of them, as above.
    for (auto it = schema::serverTables.rbegin(); it != schema::serverTables.rend(); ++it)
        to.driver().prepare("DELETE FROM " + db::quoteIdentifier(*it))->step();
    for (const MovedTable& table : tables) {
        std::string fields;
        std::string markers;
        for (const ServerField& field : table.to) {
            fields += (fields.empty() ? "" : ", ") + db::quoteIdentifier(field.name);
            markers += markers.empty() ? "?" : ", ?";
        }
        if (table.keepsRowid) {
            fields += ", rowid";
            markers += ", ?";
        }
        const auto insert = to.driver().prepare("INSERT INTO " + db::quoteIdentifier(table.name) + " (" + fields +
                                                ") VALUES (" + markers + ")");
        const auto rows = readRows(from, table.name);
        while (rows->step()) {
            for (std::size_t i = 0; i < table.to.size(); ++i)
                insert->bind(static_cast<int>(i) + 1, valueOf(rows->view(static_cast<int>(i) + 1)));
            if (table.keepsRowid)
                insert->bind(static_cast<int>(table.to.size()) + 1, rows->view(0).integer);
            try {
                insert->step();
            } catch (const db::Error& error) {
                throw db::Error(error.kind(),
                                "the server refused " + table.name + " " + rowName(table, *rows) + ": " + error.what() +
                                    ". Nothing was moved");
            }
            insert->reset();
        }
    }
    // Before the commit: no admission on another PC can meet a moved ID, and a failure here is the
    // move's failure, with nothing moved.
    settleIdSequences(to);
    givenIds(from, to);
    transaction.commit();
    return report;
}

} // namespace upkeep
