#include "upkeep/Transfer.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Statement.h"
#include "store/Csv.h"
#include "store/History.h"

#include <QUtf8StringView>

#include <algorithm>
#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace upkeep {

namespace {

std::string quotedList(const std::vector<std::string>& names)
{
    std::string list;
    for (const std::string& name : names)
        list += (list.empty() ? "" : ", ") + db::quoteIdentifier(name);
    return list;
}

// The fields of the table, which has to be there.
std::vector<std::string> fieldsOf(db::Connection& connection, std::string_view table)
{
    std::vector<std::string> fields = connection.fields(table);
    if (fields.empty())
        throw db::Error(db::ErrorKind::MissingTable, "no such table: " + std::string(table));
    return fields;
}

// Takes off the apostrophe export put before a text a spreadsheet would take for a formula (or
// before one that starts with an apostrophe itself): exactly what CsvWriter adds, and nothing
// else, so that 't Hart keeps its own.
std::string_view withoutGuard(std::string_view text)
{
    if (text.size() >= 2 && text.front() == '\'' &&
        std::string_view("=+-@\t\r'").find(text[1]) != std::string_view::npos)
        text.remove_prefix(1);
    return text;
}

// The ID a field gives a new row, checked; nothing for an empty field (the file gives one).
std::optional<std::int64_t> importedId(const std::string& value, const std::string& line)
{
    if (value.empty())
        return std::nullopt;
    std::int64_t id = 0;
    const char* const end = value.data() + value.size();
    const auto [stop, error] = std::from_chars(value.data(), end, id);
    if (value.front() == '+' || stop != end || error == std::errc::invalid_argument)
        throw std::runtime_error(line + "the ID \"" + value + "\" is not a whole number");
    if (error != std::errc() || id < 1 || id > largestImportedId)
        throw std::runtime_error(line + "the ID " + value +
                                 " is not one the program can take: an ID is a whole number from 1 to " +
                                 std::to_string(largestImportedId) +
                                 " (the largest a spreadsheet keeps exactly, far enough from the store's end that "
                                 "new IDs can follow it)");
    return id;
}

} // namespace

std::int64_t exportCsv(const fs::path& file, Records records, const fs::path& csv)
{
    const std::string_view table = tableOf(records).table;
    db::Connection connection;
    openExisting(connection, file);
    const std::vector<std::string> fields = fieldsOf(connection, table);

    // It holds the same personal data as the records file.
    store::CsvWriter writer(csv, fields, file);
    const int idColumn =
        static_cast<int>(std::find_if(fields.begin(), fields.end(),
                                      [](const std::string& f) { return db::sameName(f, store::schema::idField); }) -
                         fields.begin());
    db::Statement reader(connection,
                         "SELECT " + quotedList(fields) + " FROM " + db::quoteIdentifier(table) + " ORDER BY " +
                             std::string(store::schema::idField));
    std::int64_t rows = 0;
    std::vector<std::string> values;
    while (reader.step()) {
        values.clear();
        for (int i = 0; i < reader.columnCount(); ++i) {
            // A spreadsheet would change binary data, and import would read it back as text.
            if (reader.view(i).kind == db::Stored::Blob)
                throw std::runtime_error("the " + std::string(table) + " with ID " +
                                         db::toText(reader.column(idColumn)) + " has binary data in its field " +
                                         fields[static_cast<std::size_t>(i)] +
                                         ", which a CSV file cannot hold: nothing was written");
            values.push_back(db::toText(reader.column(i)));
        }
        writer.writeRow(values);
        ++rows;
    }
    writer.commit();
    return rows;
}

std::int64_t importCsv(const fs::path& file, Records records, const fs::path& csv)
{
    const std::string_view table = tableOf(records).table;
    store::CsvFile in(csv);
    const store::CsvRecord* read = in.next();
    if (!read)
        throw std::runtime_error(csv.string() + ": no header row");
    const store::CsvRecord header = *read;

    db::Connection connection;
    openExisting(connection, file);
    const std::vector<std::string> fields = fieldsOf(connection, table);
    std::optional<std::size_t> idColumn;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        const auto line = "line " + std::to_string(header.line) + ": ";
        if (std::none_of(fields.begin(), fields.end(), [&](const std::string& f) { return db::sameName(f, name); }))
            throw std::runtime_error(line + "the " + std::string(table) + " table has no field \"" + name + "\"");
        if (std::count_if(header.fields.begin(), header.fields.end(),
                          [&](const std::string& other) { return db::sameName(other, name); }) > 1)
            throw std::runtime_error(line + "the field \"" + name + "\" is named twice");
        if (db::sameName(name, store::schema::idField))
            idColumn = i;
    }

    // All or nothing: a row refused, or anything else that stops the import, rolls back every row
    // taken before it.
    db::Transaction transaction(connection);
    std::string marks;
    for (std::size_t i = 0; i < header.fields.size(); ++i)
        marks += i ? ", ?" : "?";
    db::Statement insert(connection,
                         "INSERT INTO " + db::quoteIdentifier(table) + " (" + quotedList(header.fields) + ") VALUES (" +
                             marks + ")");
    // Each row goes into the history whole, as the file keeps it, with the import's one time.
    const bool history = store::keepsHistory(connection);
    const std::string at = store::utcNow();
    std::int64_t added = 0;
    while ((read = in.next())) {
        const store::CsvRecord& record = *read;
        const std::string line = "line " + std::to_string(record.line) + ": ";
        if (record.fields.size() != header.fields.size())
            throw std::runtime_error(line + std::to_string(record.fields.size()) + " fields where the header has " +
                                     std::to_string(header.fields.size()));
        insert.reset();
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const std::string& value = record.fields[i];
            const int marker = static_cast<int>(i) + 1;
            if (value.find('\0') != std::string::npos)
                throw std::runtime_error(line + "the field \"" + header.fields[i] +
                                         "\" holds a NUL character, which no screen can show");
            if (!QUtf8StringView(value).isValidUtf8())
                throw std::runtime_error(line + "the field \"" + header.fields[i] + "\" is not UTF-8 text");
            if (i == idColumn) {
                const std::optional<std::int64_t> id = importedId(value, line);
                insert.bind(marker, id ? db::Value(*id) : db::Value());
                continue;
            }
            // Bound without a copy: the record stays as it is until the row is inserted.
            insert.bindText(marker, withoutGuard(value));
        }
        try {
            insert.step();
        } catch (const db::Error& error) {
            if (error.kind() == db::ErrorKind::Refused && idColumn)
                throw std::runtime_error(line + "a row with the ID " + record.fields[*idColumn] +
                                         " is in the table already");
            throw std::runtime_error(line + error.what());
        }
        if (history) {
            const std::int64_t id = connection.driver().lastInsertId();
            store::writeChange(connection,
                               {.action = "import",
                                .table = table,
                                .rowId = id,
                                .newValue = store::encodeRow(*store::readRow(connection, table, id))},
                               at);
        }
        ++added;
    }
    transaction.commit();
    connection.Close();
    return added;
}

} // namespace upkeep
