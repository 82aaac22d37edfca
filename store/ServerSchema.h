// The records on a database server, made whole by the setup: the same tables and fields as a
// records file's, spelled alike (quoted, so that the server keeps their letter case and SELECT *
// gives the same headings), with what a server shared by every PC needs besides: IDs from
// identity sequences, the case-blind collation the look-ups compare with, one account to a user
// name whatever its letter case (a unique index, so that two sign-ups at once cannot both make
// it), and the bins and the history made now rather than at their first use, when two PCs could
// race to make them.
#pragma once

#include "store/History.h"
#include "store/Schema.h"

#include <array>
#include <string_view>

namespace db {
class Connection;
}

namespace store::schema {

// Every table of the records on a server, as its setup makes them, in an order where nothing
// refers to a table not yet there.
inline constexpr std::array<std::string_view, 6> serverTables{usersTable, studentTable, teacherTable,
                                                              studentBin, teacherBin,   historyTable};

// Each statement of the server's setup, in order; each does nothing where its part is there.
extern const std::array<std::string_view, 14> serverSetup;

} // namespace store::schema

namespace store {

// Makes on the server whatever of the records is not there yet, in one transaction.
void createServerRecords(db::Connection& connection);

} // namespace store
