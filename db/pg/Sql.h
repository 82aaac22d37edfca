// The program's SQL, written once for both providers, as a PostgreSQL server takes it. The
// program names its tables and fields in one spelling ("student", "Teacher", "Father_name") and,
// as SQLite does, matches them whatever their letter case; a server folds a bare name to lower
// case and matches a quoted one exactly. So the server keeps every name quoted in the program's
// spelling, and each name a statement uses that is one of the records' own (looked up in the
// server's catalog) is written quoted in that spelling. Nothing else is changed: text in quotes
// stays as it is, other names are left to the server, and ?-markers become $-markers.
#pragma once

#include <map>
#include <string>
#include <string_view>

namespace db::pg {

// The records' names as the server keeps them: each lower-cased name, and its one spelling.
using Spellings = std::map<std::string, std::string, std::less<>>;

struct Translated {
    std::string sql;
    // The highest $-marker.
    int parameters = 0;
    // The statement's first word, lower-cased ("insert", "select").
    std::string verb;
    // For an INSERT: the table it writes to, in the records' spelling where it is one of theirs.
    std::string insertInto;
    // Whether the statement asks for rows back of its own (RETURNING).
    bool returns = false;
};

// Refuses (db::Error, Misuse) a second statement after the first.
Translated translate(std::string_view sql, const Spellings& names);

// The lower-cased form of a name (ASCII letters only, as the names are compared).
std::string folded(std::string_view name);

} // namespace db::pg
