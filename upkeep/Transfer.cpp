#include "upkeep/Transfer.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/Statement.h"
#include "store/Csv.h"
#include "store/History.h"
#include "store/Xlsx.h"

#include <QUtf8StringView>

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

namespace {

// Every row, ID first, ordered by ID, to the writer (CsvWriter or XlsxWriter) made for the fields.
template <class Writer>
std::int64_t exportRows(const fs::path& file, Records records, const fs::path& out)
{
    const std::string_view table = tableOf(records).table;
    db::Connection connection;
    openExisting(connection, file);
    const std::vector<std::string> fields = fieldsOf(connection, table);

    const int idColumn =
        static_cast<int>(std::find_if(fields.begin(), fields.end(),
                                      [](const std::string& f) { return db::sameName(f, store::schema::idField); }) -
                         fields.begin());
    const std::string select = "SELECT " + quotedList(fields) + " FROM " + db::quoteIdentifier(table) + " ORDER BY " +
        std::string(store::schema::idField);
    std::vector<std::string> values;
    // Every row once; with a writer, each row is written as it is read.
    const auto eachRow = [&](Writer* writer) {
        db::Statement reader(connection, select);
        const auto row = [&] {
            return "the " + std::string(table) + " with ID " + db::toText(reader.column(idColumn));
        };
        std::int64_t rows = 0;
        while (reader.step()) {
            values.clear();
            for (int i = 0; i < reader.columnCount(); ++i) {
                // A spreadsheet would change binary data, and import would read it back as text.
                if (reader.view(i).kind == db::Stored::Blob)
                    throw std::runtime_error(
                        row() + " has binary data in its field " + fields[static_cast<std::size_t>(i)] + ", which " +
                        (std::is_same_v<Writer, store::CsvWriter> ? "a CSV file" : "a spreadsheet") +
                        " cannot hold: nothing was written");
                if (writer)
                    values.push_back(db::toText(reader.column(i)));
            }
            if (writer) {
                try {
                    writer->writeRow(values);
                } catch (const store::NotForSpreadsheet& refused) {
                    throw std::runtime_error(row() + ": " + refused.what() + ": nothing was written");
                }
            }
            ++rows;
        }
        return rows;
    };
    if (out == standardStream) {
        if constexpr (std::is_same_v<Writer, store::CsvWriter>) {
            // What goes out cannot be taken back: the rows are read for binary data first, and both
            // readings see the same rows.
            const db::Transaction reading(connection, db::TransactionKind::Deferred);
            eachRow(nullptr);
            store::CsvWriter writer(stdout, "standard output", fields);
            const std::int64_t rows = eachRow(&writer);
            writer.commit();
            return rows;
        } else {
            throw std::runtime_error("a spreadsheet is not written to standard output: name a file ending in .xlsx");
        }
    }
    // It holds the same personal data as the records file.
    Writer writer(out, fields, file);
    const std::int64_t rows = eachRow(&writer);
    writer.commit();
    return rows;
}

} // namespace

std::int64_t exportCsv(const fs::path& file, Records records, const fs::path& csv)
{
    return exportRows<store::CsvWriter>(file, records, csv);
}

std::int64_t exportXlsx(const fs::path& file, Records records, const fs::path& xlsx)
{
    return exportRows<store::XlsxWriter>(file, records, xlsx);
}

namespace {

// How many rows a dry run shows, and how many warnings and likely duplicates a report names.
constexpr std::size_t shownRows = 10;
constexpr std::size_t namedAtMost = 20;

void note(std::vector<std::string>& notes, std::int64_t& count, std::string text)
{
    if (notes.size() < namedAtMost)
        notes.push_back(std::move(text));
    ++count;
}

bool allDigits(std::string_view text)
{
    return !text.empty() && text.find_first_not_of("0123456789") == std::string_view::npos;
}

// 1.23456789012346E+17, 7.7009E+09, 1.23457E+017: a number a spreadsheet shows in scientific
// notation, and keeps so when it saves the file, once it has rounded it to fifteen digits. The sign
// of the exponent is always written, which no code, address or name has in that place.
bool scientific(std::string_view text)
{
    if (text.starts_with('-'))
        text.remove_prefix(1);
    const std::size_t e = text.find_first_of("eE");
    if (e == std::string_view::npos || e + 2 >= text.size() || (text[e + 1] != '+' && text[e + 1] != '-'))
        return false;
    const std::string_view mantissa = text.substr(0, e);
    const std::string_view exponent = text.substr(e + 2);
    const std::size_t point = mantissa.find('.');
    const bool mantissaOk = point == std::string_view::npos
        ? mantissa.size() == 1 && allDigits(mantissa)
        : point == 1 && allDigits(mantissa.substr(0, 1)) && allDigits(mantissa.substr(2));
    return mantissaOk && exponent.size() <= 3 && allDigits(exponent);
}

int numberOf(std::string_view digits)
{
    int n = 0;
    for (const char c : digits)
        n = n * 10 + (c - '0');
    return n;
}

bool monthName(std::string_view text)
{
    static constexpr std::string_view months[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    if (text.size() != 3)
        return false;
    std::string lower(text);
    for (char& c : lower)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return std::find(std::begin(months), std::end(months), lower) != std::end(months);
}

// What a spreadsheet writes for a value it took for a date: 01/02/26, 1.2.2026, 2026-02-01,
// 02-Jan-26, 2-Jan, Jan-26.
bool dateLike(std::string_view text)
{
    const std::size_t first = text.find_first_of("/.-");
    if (first == std::string_view::npos)
        return false;
    const char separator = text[first];
    std::vector<std::string_view> parts;
    for (std::size_t at = 0;;) {
        const std::size_t next = text.find(separator, at);
        parts.push_back(text.substr(at, next == std::string_view::npos ? std::string_view::npos : next - at));
        if (next == std::string_view::npos)
            break;
        at = next + 1;
    }
    const auto dayOrMonth = [](std::string_view part, int most) {
        return part.size() <= 2 && allDigits(part) && numberOf(part) >= 1 && numberOf(part) <= most;
    };
    const auto year = [](std::string_view part) { return (part.size() == 2 || part.size() == 4) && allDigits(part); };
    if (parts.size() == 3 && separator != '-' && year(parts[2]))
        return dayOrMonth(parts[0], 31) && dayOrMonth(parts[1], 31) &&
            (dayOrMonth(parts[0], 12) || dayOrMonth(parts[1], 12));
    if (parts.size() == 3 && parts[0].size() == 4 && allDigits(parts[0]))
        return dayOrMonth(parts[1], 12) && dayOrMonth(parts[2], 31);
    if (separator == '-' && (parts.size() == 2 || parts.size() == 3)) {
        if (parts.size() == 3 && !year(parts[2]))
            return false;
        return (dayOrMonth(parts[0], 31) && monthName(parts[1])) ||
            (parts.size() == 2 && monthName(parts[0]) && year(parts[1]));
    }
    return false;
}

// What a column of the file held, for the warnings that need the whole column: dates in a column
// of other things, and numbers without the leading zero most of the column's numbers have.
struct ColumnSeen {
    struct Example {
        std::size_t line;
        std::string value;
    };
    std::int64_t filled = 0;
    std::int64_t dates = 0;
    std::vector<Example> dateExamples;
    std::int64_t numbers = 0;
    std::int64_t zeroLed = 0;
    // How many digits the numbers with a leading zero have.
    std::map<std::size_t, std::int64_t> zeroLedLengths;
    // Numbers of digits alone without one, a few of each length.
    std::map<std::size_t, std::vector<Example>> bare;

    void take(std::string_view value, std::size_t line)
    {
        if (value.empty())
            return;
        ++filled;
        if (dateLike(value)) {
            if (dateExamples.size() < namedAtMost)
                dateExamples.push_back({line, std::string(value)});
            ++dates;
        }
        // A phone number or a code: digits, perhaps with spaces or hyphens between, or a + before.
        std::string digits;
        for (const char c : value) {
            if (c >= '0' && c <= '9')
                digits += c;
            else if (c != ' ' && c != '-' && !(c == '+' && digits.empty()))
                return;
        }
        if (digits.size() < 3)
            return;
        ++numbers;
        if (digits.front() == '0' && value.front() != '+') {
            ++zeroLed;
            ++zeroLedLengths[digits.size()];
        } else if (allDigits(value)) {
            std::vector<Example>& some = bare[value.size()];
            if (some.size() < namedAtMost)
                some.push_back({line, std::string(value)});
        }
    }

    void warn(const std::string& field, ImportReport& report) const
    {
        // Dates where most of the column's values are something else. A column the office keeps
        // dates in (most of its values dates) is taken as it is.
        if (dates > 0 && dates * 2 <= filled) {
            for (const Example& date : dateExamples)
                note(report.warnings, report.warningCount,
                     "line " + std::to_string(date.line) + ": " + field + " \"" + date.value +
                         "\" looks like a date a spreadsheet made of what was typed (1/2 becomes 01/02/26); "
                         "the column's other values are not dates");
            report.warningCount += dates - static_cast<std::int64_t>(dateExamples.size());
        }
        // Most of the column's numbers start with a zero, and this one, of digits alone, is
        // shorter than they are: a spreadsheet that read it as a number took its zeros off. Only
        // where at least three numbers kept theirs and they are three in four of the column's.
        if (zeroLed < 3 || zeroLed * 4 < numbers * 3)
            return;
        const auto usual =
            std::max_element(zeroLedLengths.begin(), zeroLedLengths.end(), [](const auto& a, const auto& b) {
                return a.second < b.second;
            })->first;
        for (const auto& [length, examples] : bare) {
            if (length >= usual)
                continue;
            for (const Example& number : examples)
                note(report.warnings, report.warningCount,
                     "line " + std::to_string(number.line) + ": " + field + " \"" + number.value +
                         "\" may have lost its leading zero to a spreadsheet: most of the column's numbers start "
                         "with 0 and have " +
                         std::to_string(usual) + " digits");
        }
    }
};

// The separator the file's first line seems to use, where it is another than the one given.
std::optional<char> otherSeparator(const fs::path& csv, char given)
{
    // Standard input cannot be read again.
    if (csv == standardStream)
        return std::nullopt;
    // The first line, or as much of it as a header can reasonably be.
    std::ifstream in(csv, std::ios::binary);
    std::string line(1 << 16, '\0');
    in.read(line.data(), static_cast<std::streamsize>(line.size()));
    line.resize(static_cast<std::size_t>(in.gcount()));
    line.resize(std::min(line.find('\n'), line.size()));
    std::size_t counts[3] = {};
    constexpr char separators[3] = {',', ';', '\t'};
    bool quoted = false;
    for (const char c : line) {
        if (c == '"')
            quoted = !quoted;
        for (std::size_t i = 0; i < 3; ++i)
            counts[i] += !quoted && c == separators[i];
    }
    const std::size_t most = static_cast<std::size_t>(std::max_element(std::begin(counts), std::end(counts)) - counts);
    if (counts[most] == 0 || separators[most] == given)
        return std::nullopt;
    return separators[most];
}

[[noreturn]] void refuseSeparator(const fs::path& csv, char found)
{
    const char* name = found == ';' ? "semicolons" : found == '\t' ? "tabs" : "commas";
    throw OtherSeparator(csv.string() + ": this file is separated by " + name, found);
}

// The fields the look-up for someone already on the records compares, where the table has them.
struct LookUp {
    std::string_view query;
    std::vector<std::string_view> fields; // in the query's order: name, (father's name,) number
    std::vector<std::string_view> indexes;
};

LookUp lookUpFor(Records records)
{
    namespace schema = store::schema;
    if (records == Records::Students)
        return {schema::findLikelyStudents,
                {"Name", "Father_name", "Mobile_no"},
                {schema::createStudentNameKey, schema::createStudentMobileKey}};
    return {schema::findLikelyTeachers,
            {"Name", "Contact_no"},
            {schema::createTeacherNameKey, schema::createTeacherContactKey}};
}

// The fields the look-up found a row by, after its ID, as the records hold them.
std::string described(const db::Statement& found)
{
    std::string text;
    for (int i = 1; i < found.columnCount(); ++i)
        text += (i > 1 ? ", " : "") + db::toText(found.column(i));
    return text;
}

} // namespace

ImportReport importRecords(const fs::path& file, Records records, const fs::path& csv, const ImportOptions& options)
{
    const std::string_view table = tableOf(records).table;
    const bool standardInput = csv == standardStream;
    const std::unique_ptr<store::CsvFile> source = standardInput
        ? std::make_unique<store::CsvFile>(stdin, "standard input", options.delimiter)
        : std::make_unique<store::CsvFile>(csv, options.delimiter);
    store::CsvFile& in = *source;
    const store::CsvRecord* read = nullptr;
    try {
        read = in.next();
    } catch (const std::runtime_error&) {
        // "Name";"Course" read with commas is no CSV at all.
        if (const auto found = otherSeparator(csv, options.delimiter))
            refuseSeparator(csv, *found);
        throw;
    }
    if (!read)
        throw std::runtime_error((standardInput ? std::string("standard input") : csv.string()) + ": no header row");
    const store::CsvRecord header = *read;
    if (header.fields.size() == 1)
        if (const auto found = otherSeparator(csv, options.delimiter))
            refuseSeparator(csv, *found);
    if (!header.fields.empty() && header.fields.front().starts_with("\xC3\xAF\xC2\xBB\xC2\xBF"))
        throw std::runtime_error("line " + std::to_string(header.line) +
                                 ": the file starts with \"\xC3\xAF\xC2\xBB\xC2\xBF\", the mark of a UTF-8 file that a "
                                 "spreadsheet read as Windows-1252 text and saved again: open the first file once "
                                 "more choosing the character set UTF-8, and save it as UTF-8");

    db::Connection connection;
    openExisting(connection, file);
    const std::vector<std::string> fields = fieldsOf(connection, table);
    std::optional<std::size_t> idColumn;
    for (std::size_t i = 0; i < header.fields.size(); ++i) {
        const std::string& name = header.fields[i];
        const auto line = "line " + std::to_string(header.line) + ": ";
        if (!db::hasName(fields, name))
            throw std::runtime_error(line + "the " + std::string(table) + " table has no field \"" + name + "\"");
        if (std::count_if(header.fields.begin(), header.fields.end(),
                          [&](const std::string& other) { return db::sameName(other, name); }) > 1)
            throw std::runtime_error(line + "the field \"" + name + "\" is named twice");
        if (db::sameName(name, store::schema::idField))
            idColumn = i;
    }

    // All or nothing: a row refused, or anything else that stops the import, rolls back every row
    // taken before it. A dry run and a file refused for its likely duplicates roll back at the end.
    db::Transaction transaction(connection);
    std::string marks;
    for (std::size_t i = 0; i < header.fields.size(); ++i)
        marks += i ? ", ?" : "?";
    db::Statement insert(connection,
                         "INSERT INTO " + db::quoteIdentifier(table) + " (" + quotedList(header.fields) + ") VALUES (" +
                             marks + ")");
    // A row whose ID is left empty gets the next one. Its insert names no ID at all: a server's
    // identity field takes an empty one as a value, and refuses it, where a file's gives the next.
    std::optional<db::Statement> insertWithoutId;
    const auto withoutId = [&]() -> db::Statement& {
        if (!insertWithoutId) {
            std::vector<std::string> others;
            for (std::size_t i = 0; i < header.fields.size(); ++i)
                if (i != idColumn)
                    others.push_back(header.fields[i]);
            std::string otherMarks;
            for (std::size_t i = 0; i < others.size(); ++i)
                otherMarks += i ? ", ?" : "?";
            insertWithoutId.emplace(connection,
                                    "INSERT INTO " + db::quoteIdentifier(table) + " (" + quotedList(others) +
                                        ") VALUES (" + otherMarks + ")");
        }
        return *insertWithoutId;
    };

    // The look-up, where the table has the fields it compares: each row against the records and
    // the rows of the file before it, which are in the table by then. The line each of those came
    // from is kept beside the transaction, in a table of this connection's own that goes with it.
    const LookUp lookUp = lookUpFor(records);
    bool checking = !options.allowDuplicates &&
        std::all_of(lookUp.fields.begin(), lookUp.fields.end(), [&](auto f) { return db::hasName(fields, f); });
    std::vector<std::optional<std::size_t>> keyColumns;
    for (const std::string_view field : lookUp.fields) {
        const auto at = std::find_if(header.fields.begin(), header.fields.end(),
                                     [&](const std::string& name) { return db::sameName(name, field); });
        keyColumns.push_back(at == header.fields.end()
                                 ? std::nullopt
                                 : std::optional(static_cast<std::size_t>(at - header.fields.begin())));
    }
    // A file without any of the fields compared has nothing to find.
    checking = checking && std::any_of(keyColumns.begin(), keyColumns.end(), [](auto c) { return c.has_value(); });
    std::optional<db::Statement> likely;
    std::optional<db::Statement> keepLine;
    std::optional<db::Statement> lineOf;
    if (checking) {
        for (const std::string_view index : lookUp.indexes)
            db::Statement(connection, index).run();
        db::Statement(connection, "CREATE TEMP TABLE kestran_import_lines (ID INTEGER PRIMARY KEY, line INTEGER)")
            .run();
        likely.emplace(connection, lookUp.query);
        keepLine.emplace(connection, "INSERT INTO temp.kestran_import_lines (ID, line) VALUES (?, ?)");
        lineOf.emplace(connection, "SELECT line FROM temp.kestran_import_lines WHERE ID = ?");
    }

    ImportReport report;
    bool idsGivenSinceKept = false;
    std::vector<ColumnSeen> seen(header.fields.size());
    std::string stored;

    // Each row goes into the history whole, as the file keeps it, with the import's one time.
    const bool history = store::keepsHistory(connection);
    const std::string changedAt = store::utcNow();
    while ((read = in.next())) {
        const store::CsvRecord& record = *read;
        const std::string line = "line " + std::to_string(record.line) + ": ";
        if (record.fields.size() != header.fields.size())
            throw std::runtime_error(line + std::to_string(record.fields.size()) + " fields where the header has " +
                                     std::to_string(header.fields.size()));
        const bool blankId = idColumn && record.fields[*idColumn].empty();
        // A server gives the next ID from its sequence, which rows with IDs of their own have not
        // moved: it is brought past them first (the file gives one past the highest by itself).
        if (blankId && idsGivenSinceKept) {
            connection.keepIdsAfterExplicit(table);
            idsGivenSinceKept = false;
        }
        idsGivenSinceKept = idsGivenSinceKept || (idColumn && !blankId);
        db::Statement& row = blankId ? withoutId() : insert;
        row.reset();
        std::string shown;
        for (std::size_t i = 0; i < record.fields.size(); ++i) {
            const std::string& value = record.fields[i];
            const int marker = static_cast<int>(i) + (blankId && i > *idColumn ? 0 : 1);
            if (value.find('\0') != std::string::npos)
                throw std::runtime_error(line + "the field \"" + header.fields[i] +
                                         "\" holds a NUL character, which no screen can show");
            if (!QUtf8StringView(value).isValidUtf8())
                throw std::runtime_error(line + "the field \"" + header.fields[i] +
                                         "\" is not UTF-8 text: save the file as UTF-8 (in Calc: Save As, Text CSV, "
                                         "Edit filter settings, character set Unicode (UTF-8))");
            if (report.preview.size() < shownRows)
                shown +=
                    (shown.empty() ? "" : ", ") + header.fields[i] + " \"" + std::string(withoutGuard(value)) + "\"";
            if (i == idColumn) {
                if (!blankId)
                    row.bind(marker, db::Value(*importedId(value, line)));
                continue;
            }
            const std::string_view text = withoutGuard(value);
            if (scientific(text))
                note(report.warnings, report.warningCount,
                     line + header.fields[i] + " \"" + std::string(text) +
                         "\" is a number in scientific notation, as a spreadsheet writes a long number it has rounded "
                         "to 15 digits: the digits it held are lost");
            seen[i].take(text, record.line);
            // Bound without a copy: the record stays as it is until the row is inserted.
            row.bindText(marker, text);
        }
        if (report.preview.size() < shownRows)
            report.preview.push_back(line + shown);

        if (checking) {
            likely->reset();
            for (std::size_t k = 0; k < keyColumns.size(); ++k) {
                const auto column = keyColumns[k];
                if (!column) {
                    likely->bind(static_cast<int>(k) + 1, db::Value());
                    continue;
                }
                stored = std::string(withoutGuard(record.fields[*column]));
                // The name and the number as the admission takes them; the father's name as typed.
                const bool number = k + 1 == keyColumns.size();
                likely->bind(static_cast<int>(k) + 1,
                             number       ? store::numberToMatch(stored)
                                 : k == 0 ? store::nameToMatch(stored)
                                          : db::Value(stored));
            }
            std::string found;
            while (likely->step()) {
                const db::Value id = likely->column(0);
                lineOf->reset();
                lineOf->bind(1, id);
                const bool inFile = lineOf->step();
                found += std::string(found.empty() ? "" : "; ") +
                    (inFile ? "like line " + db::toText(lineOf->column(0)) + " of the file"
                            : "like the " + std::string(records == Records::Students ? "student" : "teacher") +
                             " with ID " + db::toText(id) + " (" + described(*likely) + ")");
            }
            if (!found.empty())
                note(report.duplicates, report.duplicateCount, line + found);
        }
        try {
            row.step();
        } catch (const db::Error& error) {
            if (error.kind() == db::ErrorKind::Refused && idColumn && !blankId)
                throw std::runtime_error(line + "a row with the ID " + record.fields[*idColumn] +
                                         " is in the table already");
            throw std::runtime_error(line + error.what());
        }
        const std::int64_t id = connection.driver().lastInsertId();
        if (checking) {
            keepLine->reset();
            keepLine->bind(1, db::Value(id));
            keepLine->bind(2, db::Value(static_cast<std::int64_t>(record.line)));
            keepLine->run();
        }
        if (history)
            store::writeChange(connection,
                               {.action = "import",
                                .table = table,
                                .rowId = id,
                                .newValue = store::encodeRow(*store::readRow(connection, table, id))},
                               changedAt);
        ++report.rows;
    }
    for (std::size_t i = 0; i < seen.size(); ++i)
        if (i != idColumn)
            seen[i].warn(header.fields[i], report);

    // The look-up's own table goes with the transaction; the statements on it go first.
    likely.reset();
    keepLine.reset();
    lineOf.reset();
    if (!options.dryRun && report.duplicateCount == 0) {
        keepIdsAhead(connection);
        transaction.commit();
        report.added = true;
    }
    return report;
}

std::int64_t importCsv(const fs::path& file, Records records, const fs::path& csv)
{
    const ImportReport report = importRecords(file, records, csv, {});
    if (!report.added)
        throw std::runtime_error(report.duplicates.front() + ": nothing was added");
    return report.rows;
}

} // namespace upkeep
