/*
 * Serves the layer's Driver and Result over a PostgreSQL connection through libpq. PgDriver
 * connects, sets the notice handler, client encoding and lock timeout, and loads the spellings of
 * the tables and fields and each table's identity column. PgResult translates the layer's SQL
 * against those spellings and keeps bound values as text with a type number. It runs the statement
 * on its first step or column question, then reads rows from the whole result held in memory. Each
 * run feeds the driver: the changed-row count, an insert's identity value, and a reload of names
 * after create, alter or drop. keysOf serves the settings check, and kindOf maps SQLSTATE codes to
 * ErrorKind.
 */
#include "db/pg/Provider.h"

#include "db/Connection.h"
#include "db/Log.h"
#include "db/Names.h"
#include "db/pg/Sql.h"

#include <libpq-fe.h>

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <stdexcept>
#include <utility>

namespace db::pg {

namespace {

// The server's type numbers (pg_type.oid) the layer reads apart from text; fixed in every server.
constexpr Oid boolType = 16;
constexpr Oid byteaType = 17;
constexpr Oid int8Type = 20;
constexpr Oid int2Type = 21;
constexpr Oid int4Type = 23;
constexpr Oid textType = 25;
constexpr Oid float4Type = 700;
constexpr Oid float8Type = 701;
// numeric is read as a double below, so digits past a double's precision are lost.
constexpr Oid numericType = 1700;

// libpq's messages end in a line break, and may hold more than one line.
std::string oneLine(const char* message)
{
    // A null message gives empty text. Trailing line breaks go first, then inner ones become
    // spaces: "x\nDETAIL: y\n" becomes "x DETAIL: y".
    std::string text = message ? message : "";
    while (!text.empty() && (text.back() == '\n' || text.back() == ' '))
        text.pop_back();
    for (char& c : text)
        if (c == '\n' || c == '\t')
            c = ' ';
    return text;
}

bool holds(std::string_view text, std::string_view part)
{
    return text.find(part) != std::string_view::npos;
}

// A failure to connect comes without a SQLSTATE: libpq gives only the server's words.
ErrorKind connectKind(std::string_view message)
{
    // Substring tests are tried in this order, so a message naming a missing role is
    // AuthenticationRefused before the database test is reached; a message that matches none
    // counts as Unreachable.
    if (holds(message, "authentication failed") || holds(message, "no pg_hba.conf entry") ||
        holds(message, "no password supplied") || (holds(message, "role \"") && holds(message, "does not exist")))
        return ErrorKind::AuthenticationRefused;
    if (holds(message, "database \"") && holds(message, "does not exist"))
        return ErrorKind::MissingFile;
    if (holds(message, "permission denied"))
        return ErrorKind::NoPermission;
    if (holds(message, "invalid connection option") || holds(message, "missing \"=\"") ||
        holds(message, "invalid URI") || holds(message, "unterminated quoted string"))
        return ErrorKind::Misuse;
    return ErrorKind::Unreachable;
}

// Text the server would refuse (a NUL, bytes that are not UTF-8), refused before it is sent in
// words that say so, rather than as the server's encoding error.
bool validText(std::string_view text)
{
    // The lead byte sets the length and the first bits of the code point, and each continuation
    // byte adds six more bits.
    std::size_t i = 0;
    const auto* bytes = reinterpret_cast<const unsigned char*>(text.data());
    while (i < text.size()) {
        const unsigned char c = bytes[i];
        if (c == 0)
            return false;
        if (c < 0x80) {
            ++i;
            continue;
        }
        std::size_t length = 0;
        std::uint32_t point = 0;
        if ((c & 0xE0) == 0xC0) {
            length = 2;
            point = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            length = 3;
            point = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            length = 4;
            point = c & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the text is refused.
        if (i + length > text.size())
            return false;
        for (std::size_t k = 1; k < length; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80)
                return false;
            point = (point << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms are refused: C0 80 decodes to 0 with length 2, below 0x80. So are
        // surrogates and anything past 0x10FFFF.
        const std::uint32_t least = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
        if (point < least || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF))
            return false;
        i += length;
    }
    return true;
}

std::int64_t wholeNumber(const char* text)
{
    // from_chars leaves value at 0 when the text is not a number or is out of int64 range, and
    // stops at the first char that is not a digit.
    std::int64_t value = 0;
    std::from_chars(text, text + std::strlen(text), value);
    return value;
}

// Called by libpq for the server's notices ("already exists, skipping"): nothing for the user.
void quietNotice(void* /*arg*/, const char* message) noexcept
{
    qCDebug(lcStore, "server notice: %s", message);
}

// A server's result, owned.
struct ResultHandle {
    PGresult* result = nullptr;
    ResultHandle() = default;
    explicit ResultHandle(PGresult* r) : result(r) {}
    ~ResultHandle() { PQclear(result); }
    ResultHandle(const ResultHandle&) = delete;
    ResultHandle& operator=(const ResultHandle&) = delete;
    ResultHandle(ResultHandle&& other) noexcept : result(std::exchange(other.result, nullptr)) {}
    ResultHandle& operator=(ResultHandle&& other) noexcept
    {
        // Swapping hands the old result to other, which clears it when it is destroyed; in reset()
        // that is the temporary, at the end of the statement.
        std::swap(result, other.result);
        return *this;
    }
};

class PgDriver;

class PgResult : public Result {
public:
    PgResult(PgDriver& driver, std::string_view sql);

    int parameterCount() const override { return translated_.parameters; }

    void bind(int index, const Value& value) override
    {
        Param& param = slot(index);
        if (const auto* text = std::get_if<std::string>(&value)) {
            checkText(*text);
            // Whole numbers go as decimal text typed int8 and reals as %.17g typed float8, enough
            // digits for the double to read back the same. The null case leaves set false, so
            // execute sends a null pointer, which libpq passes as SQL NULL.
            param = {*text, textType, true};
        } else if (const auto* whole = std::get_if<std::int64_t>(&value)) {
            param = {std::to_string(*whole), int8Type, true};
        } else if (const auto* real = std::get_if<double>(&value)) {
            char digits[40];
            std::snprintf(digits, sizeof digits, "%.17g", *real);
            param = {digits, float8Type, true};
        } else {
            param = {};
        }
    }

    void bindText(int index, std::string_view text) override
    {
        checkText(text);
        // The text is copied into the parameter slot here.
        slot(index) = {std::string(text), textType, true};
    }

    bool step() override;

    void reset() override
    {
        // The bound values stay in params_, so the next step or column question runs the statement
        // again with them.
        result_ = ResultHandle();
        row_ = -1;
    }

    int columnCount() const override
    {
        // A RETURNING clause the constructor added is not shown: the insert still has no columns
        // for the caller.
        if (hidden_)
            return 0;
        return PQnfields(described());
    }
    std::string columnName(int index) const override
    {
        // described() runs the statement first when it has not yet run.
        const char* name = PQfname(described(), index);
        return name ? name : "";
    }

    Value column(int index) const override
    {
        const ColumnValue seen = view(index);
        switch (seen.kind) {
        case Stored::Integer:
            return seen.integer;
        case Stored::Real:
            return seen.real;
        case Stored::Text:
            return std::string(seen.text);
        case Stored::Blob:
            // The layer's values hold no binary data; its size is what the program shows.
            return std::string();
        case Stored::Null:
            break;
        }
        return std::monostate{};
    }

    ColumnValue view(int index) const override
    {
        ColumnValue seen;
        PGresult* result = result_.result;
        // row_ is -1 before the first step and -2 after the last, and both give the default-made
        // ColumnValue, as does an SQL NULL.
        if (!result || row_ < 0 || PQgetisnull(result, row_, index))
            return seen;
        const char* text = PQgetvalue(result, row_, index);
        // The column's type number picks the kind. Any other type is read as text pointing into
        // the result libpq holds, so it lasts as long as result_ keeps that result.
        switch (PQftype(result, index)) {
        case int8Type:
        case int4Type:
        case int2Type:
            seen.kind = Stored::Integer;
            seen.integer = wholeNumber(text);
            break;
        case boolType:
            seen.kind = Stored::Integer;
            // Booleans arrive as the text "t" or "f"; "t" gives 1.
            seen.integer = text[0] == 't' ? 1 : 0;
            break;
        case float4Type:
        case float8Type:
        case numericType:
            seen.kind = Stored::Real;
            seen.real = std::strtod(text, nullptr);
            break;
        case byteaType:
            seen.kind = Stored::Blob;
            // Hex output: "\x" and two digits a byte.
            seen.blobSize = (static_cast<std::size_t>(PQgetlength(result, row_, index)) - 2) / 2;
            break;
        default:
            seen.kind = Stored::Text;
            seen.text = std::string_view(text, static_cast<std::size_t>(PQgetlength(result, row_, index)));
            break;
        }
        return seen;
    }

    void row(std::span<ColumnValue> values) const override
    {
        // Columns 0, 1, 2 and so on are read, one per span element, so the span's size sets how
        // many are read.
        int index = 0;
        for (ColumnValue& value : values)
            value = view(index++);
    }

private:
    struct Param {
        std::string text;
        Oid type = 0;
        bool set = false;
    };

    Param& slot(int index)
    {
        // Parameters are numbered 1 to translated_.parameters.
        if (index < 1 || index > translated_.parameters)
            throw Error(ErrorKind::Misuse, "column index out of range");
        return params_[static_cast<std::size_t>(index - 1)];
    }

    static void checkText(std::string_view text)
    {
        if (!validText(text))
            throw Error(ErrorKind::Refused,
                        "text holding a NUL character or bytes that are not UTF-8 cannot be kept on the server");
    }

    // The result's description: the statement is run when its columns are asked for first.
    PGresult* described() const;
    void execute();

    // Each result refers to its driver, so the driver has to outlive it.
    PgDriver& driver_;
    Translated translated_;
    bool hidden_ = false;
    std::vector<Param> params_;
    ResultHandle result_;
    // -1 before the first row, the row's index while stepping, -2 once done.
    int row_ = -1;
};

class PgDriver : public Driver {
public:
    explicit PgDriver(const std::string& conninfo) : conn_(PQconnectdb(conninfo.c_str()))
    {
        // A null connection from PQconnectdb is taken as out of memory.
        if (!conn_)
            throw Error(ErrorKind::OutOfMemory, "out of memory", "");
        if (PQstatus(conn_) != CONNECTION_OK) {
            // The message is copied before PQfinish, which frees the memory PQerrorMessage points
            // into.
            const std::string message = oneLine(PQerrorMessage(conn_));
            PQfinish(conn_);
            conn_ = nullptr;
            throw Error(connectKind(message), message, "");
        }
        // A constructor that throws runs no destructor, so the catch below finishes the connection
        // itself.
        try {
            PQsetNoticeProcessor(conn_, &quietNotice, nullptr);
            if (PQsetClientEncoding(conn_, "UTF8") != 0)
                raise(nullptr);
            // A lock another connection holds is waited for as long as the file's would be.
            run("SET lock_timeout = " + std::to_string(Connection::busyTimeout().count()));
            loadNames();
        } catch (...) {
            PQfinish(conn_);
            conn_ = nullptr;
            throw;
        }
        qCDebug(lcStore, "connected to the server");
    }
    ~PgDriver() override
    {
        PQfinish(conn_);
        qCDebug(lcStore, "closed the connection");
    }
    PgDriver(const PgDriver&) = delete;
    PgDriver& operator=(const PgDriver&) = delete;

    // Each Result made here holds a reference to this driver.
    std::unique_ptr<Result> prepare(std::string_view sql) override { return std::make_unique<PgResult>(*this, sql); }
    std::int64_t changes() const override { return changes_; }
    std::int64_t lastInsertId() const override { return lastInsertId_; }

    // Read committed: each statement sees what others committed before it; writes to one row
    // wait for each other, and a unique index stands between two of the same.
    void begin(TransactionKind /*kind*/) override { run("BEGIN"); }
    void commit() override
    {
        const ResultHandle done = run("COMMIT");
        // A transaction that met a failure is rolled back by COMMIT, which says so only in its tag.
        if (std::strcmp(PQcmdStatus(done.result), "ROLLBACK") == 0)
            throw Error(ErrorKind::Other, "the transaction was rolled back after a failure within it", "");
    }
    void rollback() override
    {
        // ROLLBACK is sent only inside a transaction.
        if (inTransaction())
            run("ROLLBACK");
    }
    bool inTransaction() const override
    {
        const PGTransactionStatusType status = PQtransactionStatus(conn_);
        // PQTRANS_INERROR counts as in a transaction, so rollback() still ends a failed one.
        return status == PQTRANS_INTRANS || status == PQTRANS_INERROR || status == PQTRANS_ACTIVE;
    }

    // The server's own checks are kestran-admin's (pg_amcheck); a connection that answers is sound
    // as far as the program can tell.
    std::string integrityCheck() override
    {
        run("SELECT 1");
        return "ok";
    }

    std::vector<std::string> fields(std::string_view table) override
    {
        // The table is matched without regard to case, and ORDER BY relname = $1 DESC prefers the
        // exact spelling when two names differ only in case. Views count as well. System columns,
        // dropped columns and an identity column named rowid are left out.
        const ResultHandle found =
            run("SELECT a.attname FROM pg_catalog.pg_attribute a WHERE a.attrelid = (SELECT c.oid FROM "
                "pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = "
                "current_schema() AND c.relkind IN ('r', 'p', 'v') AND lower(c.relname) = lower($1) ORDER BY "
                "c.relname = $1 DESC LIMIT 1) AND a.attnum > 0 AND NOT a.attisdropped AND NOT (a.attname = "
                "'rowid' AND a.attidentity <> '') ORDER BY a.attnum",
                {std::string(table)});
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(PQntuples(found.result)));
        for (int i = 0; i < PQntuples(found.result); ++i)
            names.emplace_back(PQgetvalue(found.result, i, 0));
        return names;
    }

    std::vector<std::string> tables() override
    {
        // Only ordinary and partitioned tables of the current schema, ordered by oid.
        const ResultHandle found =
            run("SELECT c.relname FROM pg_catalog.pg_class c JOIN pg_catalog.pg_namespace n ON n.oid = "
                "c.relnamespace WHERE n.nspname = current_schema() AND c.relkind IN ('r', 'p') ORDER BY c.oid");
        std::vector<std::string> names;
        names.reserve(static_cast<std::size_t>(PQntuples(found.result)));
        for (int i = 0; i < PQntuples(found.result); ++i)
            names.emplace_back(PQgetvalue(found.result, i, 0));
        return names;
    }

    std::uint64_t storedBytes() override
    {
        const ResultHandle size =
            run("SELECT coalesce(sum(pg_catalog.pg_table_size(c.oid)), 0)::int8 FROM pg_catalog.pg_class c JOIN "
                "pg_catalog.pg_namespace n ON n.oid = c.relnamespace WHERE n.nspname = current_schema() AND "
                "c.relkind = 'r'");
        // A negative sum would come back as 0.
        return static_cast<std::uint64_t>(std::max<std::int64_t>(0, wholeNumber(PQgetvalue(size.result, 0, 0))));
    }

    // The next transaction number the server will give: it moves on with every transaction that
    // writes, on any connection.
    std::uint64_t dataVersion() override
    {
        const ResultHandle version = run("SELECT pg_catalog.pg_snapshot_xmax(pg_catalog.pg_current_snapshot())::text");
        // The server gives the number as text, read here as a whole number.
        return static_cast<std::uint64_t>(wholeNumber(PQgetvalue(version.result, 0, 0)));
    }

    std::unique_ptr<PageCopy> copyPages(Driver& /*to*/) override
    {
        throw Error(ErrorKind::Misuse, "records on a server are copied by its own tools (pg_dump), not page by page");
    }

    std::string rowKey(std::string_view table) override
    {
        // The identity column found by loadNames, else "rowid".
        if (const auto found = identity_.find(folded(table)); found != identity_.end())
            return found->second;
        return "rowid";
    }

    bool onServer() const override { return true; }

    void keepIdsAfterExplicit(std::string_view table) override
    {
        const auto found = identity_.find(folded(table));
        if (found == identity_.end())
            return;
        // The server's own spelling, quoted, so a mixed-case name reaches pg_get_serial_sequence
        // as the table it names.
        const std::string name = tableSpelling(table);
        const ResultHandle sequence =
            run("SELECT pg_catalog.pg_get_serial_sequence($1, $2)", {quoteIdentifier(name), found->second});
        // Null when the identity column has no sequence behind it.
        if (PQgetisnull(sequence.result, 0, 0))
            return;
        const std::string sequenceName = PQgetvalue(sequence.result, 0, 0);
        const ResultHandle top =
            run("SELECT max(" + quoteIdentifier(found->second) + ")::int8 FROM " + quoteIdentifier(name));
        // An empty table gives null and leaves the sequence alone. Say is_called and last_value is
        // 40: a top of 35 fails 35 > 40 and nothing changes, while a top of 50 sets it to 50, so
        // the next ID is 51.
        if (PQgetisnull(top.result, 0, 0))
            return;
        // Past the highest ID in the table, and never back: an ID once given out stays given. The
        // sequence is compared and set in one statement, since other PCs take IDs from it
        // meanwhile: a value read first and set after could put it behind what they were given.
        run("SELECT pg_catalog.setval($1::regclass, $2::int8, true) FROM " + sequenceName +
                " WHERE $2::int8 > CASE WHEN is_called THEN last_value ELSE last_value - 1 END",
            {sequenceName, std::string(PQgetvalue(top.result, 0, 0))});
    }

    // A lock of the transaction's on the table's name, which only this turn takes: readers and
    // other writes go on, and it is let go at the commit or rollback.
    void takeWriteTurn(std::string_view table) override
    {
        // Both spellings of a name fold to one key, so they take the same lock; the prefix keeps
        // it apart from other uses of hashtext locks.
        run("SELECT pg_catalog.pg_advisory_xact_lock(pg_catalog.hashtext($1))",
            {"kestran write turn: " + folded(table)});
    }

    // Runs a statement of the driver's own (not translated), with text values.
    ResultHandle run(const std::string& sql, const std::vector<std::string>& values = {})
    {
        // The pointers point into values, which outlives the call.
        std::vector<const char*> pointers;
        pointers.reserve(values.size());
        for (const std::string& value : values)
            pointers.push_back(value.c_str());
        // No type numbers are sent, so the server infers each parameter's type. Parameters and
        // results are in text form.
        ResultHandle result(PQexecParams(conn_, sql.c_str(), static_cast<int>(values.size()), nullptr, pointers.data(),
                                         nullptr, nullptr, 0));
        // check throws on failure, and the ResultHandle still clears the result as the stack
        // unwinds.
        check(result.result);
        return result;
    }

    // Throws the failure a statement's result holds, if any.
    void check(PGresult* result)
    {
        if (!result)
            raise(nullptr);
        const ExecStatusType status = PQresultStatus(result);
        // An empty query counts as success.
        if (status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK || status == PGRES_EMPTY_QUERY)
            return;
        raise(result);
    }

    [[noreturn]] void raise(PGresult* result)
    {
        // A SQLSTATE is mapped by kindOf. Without one, the connection's state decides between
        // Unreachable and Other.
        const char* state = result ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
        const char* primary = result ? PQresultErrorField(result, PG_DIAG_MESSAGE_PRIMARY) : nullptr;
        std::string message = oneLine(primary ? primary : PQerrorMessage(conn_));
        if (message.empty())
            message = "the server gave no answer";
        if (state)
            throw Error(kindOf(state), message, state);
        // No SQLSTATE: libpq's own failure, the connection lost or never there.
        throw Error(PQstatus(conn_) == CONNECTION_BAD ? ErrorKind::Unreachable : ErrorKind::Other, message, "");
    }

    // Used by PgResult for running statements, translating names and finding identity columns.
    PGconn* conn() const { return conn_; }
    const Spellings& names() const { return names_; }
    const std::map<std::string, std::string, std::less<>>& identity() const { return identity_; }

    // The records' names as the server keeps them, and each table's identity field: read once, and
    // again after a statement that changes the tables.
    void loadNames()
    {
        // The LEFT JOIN gives a table without columns one row with a null field. The third column
        // is 't' for an identity column.
        const ResultHandle found =
            run("SELECT c.relname, a.attname, a.attidentity <> '' FROM pg_catalog.pg_class c JOIN "
                "pg_catalog.pg_namespace n ON n.oid = c.relnamespace LEFT JOIN pg_catalog.pg_attribute a ON "
                "a.attrelid = c.oid AND a.attnum > 0 AND NOT a.attisdropped WHERE n.nspname = current_schema() "
                "AND c.relkind IN ('r', 'p', 'v') ORDER BY c.oid, a.attnum");
        // All three maps are rebuilt from scratch, so dropped tables and fields leave them.
        names_.clear();
        tables_.clear();
        identity_.clear();
        // names_ holds both table and field spellings, keyed by their folded form.
        const auto keep = [this](const std::string& name) { names_.emplace(folded(name), name); };
        for (int i = 0; i < PQntuples(found.result); ++i) {
            const std::string table = PQgetvalue(found.result, i, 0);
            keep(table);
            // A table comes back once per field; std::map::emplace keeps the first entry, so the
            // repeats change nothing.
            tables_.emplace(folded(table), table);
            if (PQgetisnull(found.result, i, 1))
                continue;
            const std::string field = PQgetvalue(found.result, i, 1);
            keep(field);
            // identity_ maps a table's folded name to its identity column.
            if (PQgetvalue(found.result, i, 2)[0] == 't')
                identity_.emplace(folded(table), field);
        }
    }

    // Falls back to the name as given when loadNames did not see the table.
    std::string tableSpelling(std::string_view table) const
    {
        const auto found = tables_.find(folded(table));
        return found == tables_.end() ? std::string(table) : found->second;
    }

    std::int64_t changes_ = 0;
    std::int64_t lastInsertId_ = 0;

private:
    PGconn* conn_ = nullptr;
    Spellings names_;
    std::map<std::string, std::string, std::less<>> tables_;
    std::map<std::string, std::string, std::less<>> identity_;
};

PgResult::PgResult(PgDriver& driver, std::string_view sql)
    : driver_(driver), translated_(translate(sql, driver.names()))
{
    // The check is made after translation, on the SQL that would be sent.
    if (translated_.sql.find_first_not_of(" \t\r\n") == std::string::npos)
        throw Error(ErrorKind::Misuse, "the statement is empty");
    // The ID an insert gives comes back with it: asking the server afterwards would find the
    // last ID given on this connection, which may be another table's.
    if (translated_.verb == "insert" && !translated_.returns) {
        if (const auto found = driver.identity().find(folded(translated_.insertInto));
            found != driver.identity().end()) {
            translated_.sql += " RETURNING " + quoteIdentifier(found->second);
            hidden_ = true;
        }
    }
    // One slot per marker, each unset until bound, so an unbound marker goes as NULL.
    params_.resize(static_cast<std::size_t>(translated_.parameters));
}

PGresult* PgResult::described() const
{
    // Runs the statement on first use, so column counts and names come from a real result.
    if (!result_.result)
        const_cast<PgResult*>(this)->execute();
    return result_.result;
}

void PgResult::execute()
{
    std::vector<const char*> values;
    std::vector<Oid> types;
    values.reserve(params_.size());
    types.reserve(params_.size());
    // An unset slot sends a null value with type 0.
    for (const Param& param : params_) {
        values.push_back(param.set ? param.text.c_str() : nullptr);
        types.push_back(param.set ? param.type : 0);
    }
    ResultHandle result(PQexecParams(driver_.conn(), translated_.sql.c_str(), static_cast<int>(params_.size()),
                                     types.data(), values.data(), nullptr, nullptr, 0));
    driver_.check(result.result);
    const std::string& verb = translated_.verb;
    if (verb == "insert" || verb == "update" || verb == "delete") {
        // PQcmdTuples gives the count as text, and empty text gives 0.
        const char* count = PQcmdTuples(result.result);
        driver_.changes_ = count && *count ? wholeNumber(count) : 0;
    }
    if (hidden_) {
        // Takes the last returned row, so an insert of several rows leaves the last ID.
        if (const int rows = PQntuples(result.result); rows > 0)
            driver_.lastInsertId_ = wholeNumber(PQgetvalue(result.result, rows - 1, 0));
    }
    // Names are reloaded after a change to the tables, so later translations, rowKey and the added
    // RETURNING see it.
    if (verb == "create" || verb == "alter" || verb == "drop")
        driver_.loadNames();
    // The new result replaces the old one only after the driver's counts are updated; the old one
    // is cleared.
    result_ = std::move(result);
    row_ = -1;
}

bool PgResult::step()
{
    // With two rows: the first call runs the statement and moves row_ from -1 to 0 (true), then to
    // 1 (true), then to 2, which is not below 2, so row_ becomes -2 (false). Later calls return
    // false without running it again.
    if (!result_.result)
        execute();
    else if (row_ == -2)
        return false;
    // A hidden RETURNING result shows no rows.
    if (hidden_) {
        row_ = -2;
        return false;
    }
    if (++row_ < PQntuples(result_.result))
        return true;
    row_ = -2;
    return false;
}

} // namespace

std::vector<std::string> keysOf(const std::string& conninfo)
{
    char* error = nullptr;
    // The connection string is parsed without connecting.
    PQconninfoOption* options = PQconninfoParse(conninfo.c_str(), &error);
    if (options == nullptr) {
        std::string words = error != nullptr ? error : "libpq cannot read it";
        PQfreemem(error);
        // libpq's message ends in a line break, which is trimmed here.
        while (!words.empty() && (words.back() == '\n' || words.back() == ' '))
            words.pop_back();
        throw std::invalid_argument(words);
    }
    std::vector<std::string> keys;
    // The options array ends at an entry with a null keyword. Only keys that the string gives a
    // value are returned.
    for (const PQconninfoOption* option = options; option->keyword != nullptr; ++option)
        if (option->val != nullptr)
            keys.emplace_back(option->keyword);
    PQconninfoFree(options);
    return keys;
}

ErrorKind kindOf(std::string_view state) noexcept
{
    // The first two chars are the SQLSTATE class. Exact codes are tried before classes: 57P01 is
    // Unreachable, and 23505 falls to class 23, Refused.
    const std::string_view kind = state.substr(0, 2);
    if (state == "42P01")
        return ErrorKind::MissingTable;
    if (state == "42703")
        return ErrorKind::MissingField;
    if (state == "42501")
        return ErrorKind::NoPermission;
    if (state == "55P03" || state == "40P01" || state == "40001" || state == "57014" || state == "53300")
        return ErrorKind::Busy;
    if (state == "53100")
        return ErrorKind::DiskFull;
    if (state == "53200")
        return ErrorKind::OutOfMemory;
    if (state == "22001")
        return ErrorKind::TooLong;
    if (state == "3D000")
        return ErrorKind::MissingFile;
    if (state == "25006")
        return ErrorKind::ReadOnly;
    if (state == "58030")
        return ErrorKind::IoError;
    if (state == "XX001" || state == "XX002")
        return ErrorKind::Damaged;
    if (state == "57P01" || state == "57P02" || state == "57P03" || kind == "08")
        return ErrorKind::Unreachable;
    if (kind == "28")
        return ErrorKind::AuthenticationRefused;
    if (kind == "23" || kind == "22" || state == "54000")
        return ErrorKind::Refused;
    return ErrorKind::Other;
}

std::unique_ptr<Driver> open(const std::string& conninfo)
{
    // PgDriver's constructor throws Error when the connection or its setup fails.
    return std::make_unique<PgDriver>(conninfo);
}

} // namespace db::pg
