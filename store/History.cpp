/*
 * Keeps the history of changes to the records and undoes them. Values and rows are written to the
 * history table as JSON text (encodeValue, encodeRow) and read back (decodeValue, decodeRow), with
 * special forms for bytes that are not UTF-8, for reals JSON would take as whole numbers, and for
 * binary fields whose content is never stored. writeChange stamps each entry with the acting
 * account: the session user when one is set, or else the system's. undoChange reads one entry and,
 * within a transaction, puts back a field, an added row or a removed row only when the records
 * still hold what the change left, then writes the undo as a new entry.
 */
#include "store/History.h"

#include "db/Connection.h"
#include "db/Error.h"
#include "db/Names.h"
#include "db/RowUpdate.h"
#include "db/Statement.h"
#include "store/ConnectionStrings.h"
#include "store/Rows.h"
#include "store/Schema.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUtf8StringView>
#include <QVariant>

#ifndef _WIN32
#include "sys/Accounts.h"

#include <unistd.h>
#else
#include <cstdlib>
#endif

#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <mutex>

namespace store {

namespace {

// Guards sessionName between setSessionUser and actingAccount.
std::mutex sessionLock;
std::string& sessionName()
{
    static std::string name;
    return name;
}

void appendJsonString(std::string& out, std::string_view text)
{
    out += '"';
    for (const char c : text) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (static_cast<unsigned char>(c) < 0x20) {
                std::array<char, 8> escaped{};
                std::snprintf(escaped.data(), escaped.size(), "\\u%04x", static_cast<unsigned>(c));
                out += escaped.data();
            } else {
                out += c;
            }
        }
    }
    out += '"';
}

// Sets known to false for shapes the history never writes, such as an array, a boolean, or an
// object with neither a bytes nor a real member; the caller then refuses the whole value.
db::Value fromJson(const QJsonValue& value, bool& known)
{
    switch (value.type()) {
    case QJsonValue::Null:
        return std::monostate{};
    case QJsonValue::String:
        return value.toString().toStdString();
    case QJsonValue::Double:
        // Qt keeps a number written without a point or an exponent as a whole number.
        if (value.toVariant().typeId() == QMetaType::LongLong)
            return static_cast<std::int64_t>(value.toInteger());
        // Anything written with a point or an exponent, such as 2.5, comes back as a real.
        return value.toDouble();
    case QJsonValue::Object: {
        const QJsonObject object = value.toObject();
        // Turns the base64 text back into the exact bytes that encodeValue found were not UTF-8.
        if (object.contains("bytes"))
            return QByteArray::fromBase64(object.value("bytes").toString().toLatin1()).toStdString();
        // A real kept as text, such as one with no fraction, is parsed back from that text.
        if (object.contains("real"))
            return object.value("real").toString().toDouble();
        break;
    }
    default:
        break;
    }
    known = false;
    return std::monostate{};
}

// A value or row as the history shows it in a message: text in quotes, numbers as they are.
std::string shownValue(const db::Value& value)
{
    if (std::holds_alternative<std::monostate>(value))
        return "nothing";
    if (std::holds_alternative<std::string>(value))
        return "\"" + std::get<std::string>(value) + "\"";
    return db::toText(value);
}

// Gives an entry's number, action, account and time, the form in which refusals quote it.
std::string describe(const HistoryEntry& entry)
{
    return "change " + std::to_string(entry.change) + " (" + entry.action + " by " + entry.account + ", " + entry.at +
        " UTC)";
}

// The latest change after `after` to the same row (and field, where one is given, or the row
// whole), named for a refusal; otherwise words saying that the change was made outside the
// history.
std::string laterChange(db::Connection& connection, const HistoryEntry& entry, bool sameField)
{
    // Change > ? with the entry's own number finds only changes made after it; ordering by Change
    // descending with LIMIT 1 gives the latest of them.
    std::string sql = "SELECT Change, At, Account, Action FROM history WHERE Table_name = ? AND Row_id = ? AND "
                      "Change > ?";
    std::vector<db::Value> values{entry.table, *entry.rowId, entry.change};
    // With sameField, changes to other fields are ignored, but a change with no Field, which
    // touched the row as a whole, still counts.
    if (sameField && entry.field) {
        sql += " AND (Field = ? OR Field IS NULL)";
        values.emplace_back(*entry.field);
    }
    db::Statement later(connection, sql + " ORDER BY Change DESC LIMIT 1");
    later.bindAll(values);
    if (!later.step())
        return "; the history has no later change to it, so it was changed by another program or an older version "
               "of this one";
    HistoryEntry found;
    found.change = std::get<std::int64_t>(later.column(0));
    found.at = db::toText(later.column(1));
    found.account = db::toText(later.column(2));
    found.action = db::toText(later.column(3));
    // The returned text starts with its own separator, "; " or ": ", so callers append it straight
    // after their sentence.
    return ": " + describe(found) + " changed it since";
}

std::string rowName(const HistoryEntry& entry)
{
    // Any table but the teacher table is named as a student.
    return (db::sameName(entry.table, schema::teacherTable) ? "the teacher " : "the student ") +
        std::to_string(*entry.rowId);
}

BinnedTable binnedTable(std::string_view table)
{
    // As in rowName, any other table is taken as the student table, together with its bin.
    if (db::sameName(table, schema::teacherTable))
        return {schema::teacherTable, schema::teacherBin, schema::createTeacherBin};
    return {schema::studentTable, schema::studentBin, schema::createStudentBin};
}

bool sameRow(const Row& one, const Row& other)
{
    // Field order does not matter: each field of one row must be found by name in the other, with
    // an equal value. A row with any binary field never counts as the same, since binary content
    // is not compared.
    if (one.fields.size() != other.fields.size() || !one.binary.empty() || !other.binary.empty())
        return false;
    for (const auto& field : one.fields) {
        const auto match = std::find_if(other.fields.begin(), other.fields.end(),
                                        [&](const auto& theirs) { return db::sameName(theirs.first, field.first); });
        if (match == other.fields.end() || match->second != field.second)
            return false;
    }
    return true;
}

// An outcome with no change number, carrying the reason the undo was refused.
UndoOutcome refuse(std::string why)
{
    return {std::nullopt, std::move(why)};
}

} // namespace

void setSessionUser(std::string name)
{
    const std::lock_guard<std::mutex> hold(sessionLock);
    sessionName() = std::move(name);
}

// The session user set through setSessionUser wins. With none set, the system's account name is
// used (on Windows the USERNAME variable, which is empty when unset).
std::string actingAccount()
{
    {
        // The lock is held only while the session name is read, not during the system lookup.
        const std::lock_guard<std::mutex> hold(sessionLock);
        if (!sessionName().empty())
            return sessionName();
    }
#ifndef _WIN32
    return sys::userName(::getuid());
#else
    const char* name = std::getenv("USERNAME");
    return name ? name : "";
#endif
}

std::string utcNow()
{
    // The digits have a fixed width, so text order is time order, which readHistory's At >= ?
    // relies on.
    return QDateTime::currentDateTimeUtc().toString("yyyy-MM-dd HH:mm:ss").toStdString();
}

std::string encodeValue(const db::Value& value)
{
    std::string out;
    if (const auto* text = std::get_if<std::string>(&value)) {
        // JSON holds only Unicode text: other bytes are kept as they are, in base64.
        if (QUtf8StringView(*text).isValidUtf8()) {
            appendJsonString(out, *text);
        } else {
            out = "{\"bytes\":";
            appendJsonString(out, QByteArray::fromStdString(*text).toBase64().toStdString());
            out += '}';
        }
    } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
        // A whole number is written as plain decimal digits, which fromJson reads back as a whole
        // number.
        out = std::to_string(*whole);
    } else if (const auto* real = std::get_if<double>(&value)) {
        db::NumberDigits digits;
        // For example, 2.5 is written as a plain number, while 3.0, infinity and NaN are written
        // as an object whose real member holds realText's text.
        const std::string_view written = db::realText(*real, digits);
        // A JSON reader takes a number without a fraction (3.0, 1e300) for a whole number: such a
        // real, and one JSON cannot hold, is kept as its text.
        if (std::isfinite(*real) && std::trunc(*real) != *real)
            out = written;
        else
            out = "{\"real\":\"" + std::string(written) + "\"}";
    } else {
        // Any other value, a null among them, is written as null.
        out = "null";
    }
    return out;
}

std::optional<db::Value> decodeValue(std::string_view json)
{
    QJsonParseError error{};
    // QJsonDocument parses only an array or an object at the top level, so the scalar is wrapped
    // in brackets; "1, 2" then gives two elements and is refused.
    const QJsonDocument document = QJsonDocument::fromJson(
        QByteArray("[") + QByteArray(json.data(), static_cast<qsizetype>(json.size())) + "]", &error);
    if (error.error != QJsonParseError::NoError || document.array().size() != 1)
        return std::nullopt;
    bool known = true;
    db::Value value = fromJson(document.array().at(0), known);
    // A shape fromJson does not know, such as {"x":1}, makes the value unreadable rather than
    // null.
    if (!known)
        return std::nullopt;
    return value;
}

std::optional<Row> readRow(db::Connection& connection, std::string_view table, std::int64_t id)
{
    // SELECT * reads the row with every field the table has now, found by its ID.
    db::Statement reader(connection, "SELECT * FROM " + db::quoteIdentifier(table) + " WHERE ID = ?");
    reader.bindAll({id});
    if (!reader.step())
        return std::nullopt;
    Row row;
    for (int i = 0; i < reader.columnCount(); ++i) {
        std::string name = reader.columnName(i);
        // A blob's content is not read: its field is listed in binary, with a null in its place.
        if (reader.view(i).kind == db::Stored::Blob) {
            row.binary.push_back(name);
            row.fields.emplace_back(std::move(name), std::monostate{});
        } else {
            row.fields.emplace_back(std::move(name), reader.column(i));
        }
    }
    return row;
}

std::string encodeRow(const Row& row)
{
    std::string out = "{";
    for (const auto& field : row.fields) {
        if (out.size() > 1)
            out += ',';
        appendJsonString(out, field.first);
        out += ':';
        const bool binary = std::any_of(row.binary.begin(), row.binary.end(),
                                        [&](const std::string& name) { return name == field.first; });
        // A binary field is written only as a marker, so the history never holds its bytes.
        out += binary ? "{\"binary\":true}" : encodeValue(field.second);
    }
    return out + "}";
}

std::optional<Row> decodeRow(std::string_view json)
{
    QJsonParseError error{};
    const QJsonDocument document =
        QJsonDocument::fromJson(QByteArray(json.data(), static_cast<qsizetype>(json.size())), &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    Row row;
    const QJsonObject object = document.object();
    for (auto field = object.begin(); field != object.end(); ++field) {
        std::string name = field.key().toStdString();
        // Any object with a binary member is taken as that marker, whatever else it holds.
        if (field.value().isObject() && field.value().toObject().contains("binary")) {
            row.binary.push_back(name);
            row.fields.emplace_back(std::move(name), std::monostate{});
            continue;
        }
        bool known = true;
        db::Value value = fromJson(field.value(), known);
        // One unreadable field makes the whole row unreadable.
        if (!known)
            return std::nullopt;
        row.fields.emplace_back(std::move(name), std::move(value));
    }
    return row;
}

bool keepsHistory(db::Connection& connection)
{
    // The history table counts as present when the connection lists any field for it.
    return !connection.fields(schema::historyTable).empty();
}

void recordChange(db::Connection& connection, const Change& change, std::string_view at)
{
    // Without a history table, the change is dropped and no error is raised.
    if (keepsHistory(connection))
        writeChange(connection, change, at);
}

void writeChange(db::Connection& connection, const Change& change, std::string_view at)
{
    const auto optionalText = [](const std::optional<std::string>& text) {
        return text ? db::Value(*text) : db::Value();
    };
    db::Statement insert(connection,
                         "INSERT INTO history (At, Account, Action, Table_name, Row_id, Username, Field, "
                         "Old_value, New_value, Undoes) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // Account is taken at write time from actingAccount; an empty userName and each absent
    // optional value are stored as NULL.
    insert.bindAll({std::string(at), actingAccount(), std::string(change.action), std::string(change.table),
                    change.rowId ? db::Value(*change.rowId) : db::Value(),
                    change.userName.empty() ? db::Value() : db::Value(change.userName), optionalText(change.field),
                    optionalText(change.oldValue), optionalText(change.newValue),
                    change.undoes ? db::Value(*change.undoes) : db::Value()});
    insert.run();
}

std::optional<std::string_view> recordedTable(std::string_view table)
{
    // Returns the schema's own spelling of the table, so that a name spelt differently is looked
    // up as the schema spells it.
    for (std::string_view name : schema::recordsTables)
        if (db::sameName(name, table))
            return name;
    return std::nullopt;
}

std::vector<HistoryEntry> readHistory(db::Connection& connection, const HistoryQuery& query)
{
    if (!keepsHistory(connection))
        return {};
    // Each part of the query that is given adds one condition, joined by AND, with its value bound
    // in the same order. An empty query reads the whole history, newest first.
    std::string where;
    std::vector<db::Value> values;
    const auto narrow = [&](const char* condition) {
        where += (where.empty() ? " WHERE " : " AND ") + std::string(condition);
    };
    if (query.table) {
        narrow("Table_name = ?");
        values.emplace_back(*query.table);
    } else if (query.rowId) {
        // Both tables by name, so that the row's index is used for each.
        narrow("Table_name IN (?, ?)");
        values.emplace_back(std::string(schema::studentTable));
        values.emplace_back(std::string(schema::teacherTable));
    }
    if (query.rowId) {
        narrow("Row_id = ?");
        values.emplace_back(*query.rowId);
    }
    if (query.account) {
        narrow("Account = ?");
        values.emplace_back(*query.account);
    }
    if (query.since) {
        narrow("At >= ?");
        values.emplace_back(*query.since);
    }
    if (query.change) {
        narrow("Change = ?");
        values.emplace_back(*query.change);
    }
    db::Statement reader(connection,
                         "SELECT Change, At, Account, Action, Table_name, Row_id, Username, Field, Old_value, "
                         "New_value, Undoes FROM history" +
                             where + " ORDER BY Change DESC");
    reader.bindAll(values);
    std::vector<HistoryEntry> entries;
    const auto optionalText = [&](int column) -> std::optional<std::string> {
        const db::Value value = reader.column(column);
        if (std::holds_alternative<std::monostate>(value))
            return std::nullopt;
        return db::toText(value);
    };
    const auto optionalNumber = [&](int column) -> std::optional<std::int64_t> {
        const db::Value value = reader.column(column);
        if (const auto* number = std::get_if<std::int64_t>(&value))
            return *number;
        return std::nullopt;
    };
    while (reader.step()) {
        HistoryEntry entry;
        // Change is taken to be a whole number in every row; the other optional columns turn a
        // NULL into nothing.
        entry.change = *optionalNumber(0);
        entry.at = db::toText(reader.column(1));
        entry.account = db::toText(reader.column(2));
        entry.action = db::toText(reader.column(3));
        entry.table = db::toText(reader.column(4));
        entry.rowId = optionalNumber(5);
        entry.userName = db::toText(reader.column(6));
        entry.field = optionalText(7);
        entry.oldValue = optionalText(8);
        entry.newValue = optionalText(9);
        entry.undoes = optionalNumber(10);
        entries.push_back(std::move(entry));
    }
    return entries;
}

UndoOutcome undoChange(db::Connection& connection, std::int64_t number)
{
    const db::ActionName action("undo a change");
    // Every refusal returns before commit, so nothing it did is committed.
    db::Transaction transaction(connection);
    if (!keepsHistory(connection))
        return refuse("the records file keeps no history yet: kestran-admin setup adds it");
    const std::vector<HistoryEntry> found = readHistory(connection, {.change = number});
    if (found.empty())
        return refuse("there is no change " + std::to_string(number) + " in the history");
    const HistoryEntry& entry = found.front();
    // Resets, erasures, and entries with no row or on the users table are refused before anything
    // in the records is read.
    if (entry.action == "reset")
        return refuse("change " + std::to_string(number) +
                      " reset a password, which cannot be undone: the history never keeps a password. Reset it "
                      "again on the log-in screen");
    if (entry.action == "erase")
        return refuse("change " + std::to_string(number) + " erased a person for good, which cannot be undone");
    if (!entry.rowId || db::sameName(entry.table, schema::usersTable))
        return refuse("change " + std::to_string(number) + " (" + entry.action +
                      ") made an account, which undo does not take away");

    // One time, taken here, stamps both the undo's history entry and any row the undo bins.
    const std::string at = utcNow();
    const BinnedTable table = binnedTable(entry.table);
    const std::int64_t id = *entry.rowId;
    Change undone{.action = "undo", .table = table.table, .rowId = id, .field = entry.field, .undoes = number};

    // A field change is undone only if the field still holds the value the change wrote; a missing
    // old or new value decodes as null.
    if (entry.field) {
        const std::optional<db::Value> expected = decodeValue(entry.newValue.value_or("null"));
        const std::optional<db::Value> old = decodeValue(entry.oldValue.value_or("null"));
        if (!expected || !old)
            return refuse("change " + std::to_string(number) + " holds a value this version cannot read");
        db::Statement reader(connection,
                             "SELECT " + db::quoteIdentifier(*entry.field) + " FROM " +
                                 db::quoteIdentifier(table.table) + " WHERE ID = ?");
        reader.bindAll({id});
        if (!reader.step())
            return refuse(rowName(entry) + " is no longer in the records" + laterChange(connection, entry, false));
        const bool binary = reader.view(0).kind == db::Stored::Blob;
        const db::Value now = binary ? db::Value() : reader.column(0);
        // The reader is reset so its read is finished before the update runs on the same
        // connection.
        reader.reset();
        if (binary || now != *expected)
            return refuse("the field " + *entry.field + " of " + rowName(entry) + " no longer holds " +
                          shownValue(*expected) + " (it holds " + (binary ? "binary data" : shownValue(now)) + ")" +
                          laterChange(connection, entry, true));
        // The field goes back to the old value through db::updateUnchanged, which is also given
        // the value the field is expected to hold now.
        db::updateUnchanged(connection, table.table, schema::idField, id, {{*entry.field, *old, *expected}});
        // The undo's own entry records the field going from its present value back to the old one.
        undone.oldValue = encodeValue(now);
        undone.newValue = encodeValue(*old);
    } else if (entry.newValue && !entry.oldValue) {
        // A row the change added goes to the bin, if it is still as the change left it.
        const std::optional<Row> added = decodeRow(*entry.newValue);
        if (!added)
            return refuse("change " + std::to_string(number) + " holds a row this version cannot read");
        const std::optional<Row> now = readRow(connection, table.table, id);
        if (!now)
            return refuse(rowName(entry) + " is no longer in the records" + laterChange(connection, entry, false));
        if (!sameRow(*added, *now))
            return refuse(rowName(entry) + " is no longer as change " + std::to_string(number) + " left it" +
                          laterChange(connection, entry, false));
        // On a server another PC may have binned it since it was read: then there is nothing to undo.
        if (binRow(connection, table, id, at) == 0)
            return refuse(rowName(entry) + " is no longer in the records" + laterChange(connection, entry, false));
        // The undo records the row it binned as its old value, with no new value, as a removal.
        undone.oldValue = encodeRow(*now);
    } else if (entry.oldValue && !entry.newValue) {
        // A row the change took out goes back with its own ID, and out of the bin it went to.
        const std::optional<Row> removed = decodeRow(*entry.oldValue);
        if (!removed)
            return refuse("change " + std::to_string(number) + " holds a row this version cannot read");
        if (!removed->binary.empty())
            return refuse(rowName(entry) +
                          " held binary data, which the history does not keep: put the row back "
                          "with kestran-admin bin restore");
        // If a row with this ID is back in the records, the undo is blocked, so no ID is used
        // twice.
        if (readRow(connection, table.table, id))
            return refuse(rowName(entry) + " is in the records again" + laterChange(connection, entry, false));
        std::string names;
        std::string marks;
        std::vector<db::Value> values;
        // Every kept field, ID included, goes into the insert, so the row returns with its own ID.
        for (const auto& [name, value] : removed->fields) {
            names += (names.empty() ? "" : ", ") + db::quoteIdentifier(name);
            marks += marks.empty() ? "?" : ", ?";
            values.push_back(value);
        }
        db::Statement insert(
            connection, "INSERT INTO " + db::quoteIdentifier(table.table) + " (" + names + ") VALUES (" + marks + ")");
        insert.bindAll(values);
        insert.run();
        // The bin row is removed only when a bin table exists, and it must have this ID and a
        // deleted time equal to the change's At; undoChange gives binRow and its own history entry
        // the same time.
        if (!connection.fields(table.bin).empty()) {
            db::Statement out(connection,
                              "DELETE FROM " + db::quoteIdentifier(table.bin) + " WHERE ID = ? AND " +
                                  std::string(schema::deletedAt) + " = ?");
            out.bindAll({id, entry.at});
            out.run();
        }
        // The undo entry holds the row as read back after the insert.
        undone.newValue = encodeRow(*readRow(connection, table.table, id));
    } else {
        return refuse("change " + std::to_string(number) + " (" + entry.action + ") has nothing to undo");
    }
    recordChange(connection, undone, at);
    // lastInsertId gives the Change number of the undo's own history entry, written just before.
    const std::int64_t change = connection.driver().lastInsertId();
    transaction.commit();
    return {change, {}};
}

std::vector<HistoryEntry> rowHistory(std::string_view table, std::int64_t id)
{
    const db::ActionName action("read the history");
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    std::vector<HistoryEntry> entries =
        readHistory(connection, {.rowId = id, .table = std::string(recordedTable(table).value_or(table))});
    connection.Close();
    return entries;
}

UndoOutcome undo(std::int64_t change)
{
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    UndoOutcome outcome = undoChange(connection, change);
    connection.Close();
    return outcome;
}

std::optional<std::string> takeResetNotice(const std::string& userName)
{
    const db::ActionName action("read the password resets");
    db::Connection connection;
    connection.Open(ConnectionStringNoPersist);
    if (!keepsHistory(connection))
        return std::nullopt;
    // Read first, so that a log-in writes only when there is a reset to tell of.
    const std::string unseen = " WHERE Action = 'reset' AND lower(Username) = lower(?) AND Noticed IS NULL";
    // Names match whatever their case, only resets not yet noticed count, and the latest of their
    // times is returned.
    db::Statement latest(connection, "SELECT max(At) FROM history" + unseen);
    latest.bindAll({userName});
    std::optional<std::string> at;
    if (latest.step() && !std::holds_alternative<std::monostate>(latest.column(0)))
        at = db::toText(latest.column(0));
    // Reset so the read is finished before the update runs on the same connection.
    latest.reset();
    if (at) {
        // Every unnoticed reset for the name is marked at once, so the notice is given only once.
        db::Statement seen(connection, "UPDATE history SET Noticed = 1" + unseen);
        seen.bindAll({userName});
        seen.run();
    }
    connection.Close();
    return at;
}

} // namespace store
