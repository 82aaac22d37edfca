// The two kinds of records the administrator's tool carries out, puts back and takes in: students
// and teachers, each with its table and the bin its deleted rows go to.
#pragma once

#include "store/Rows.h"
#include "store/Schema.h"

#include <filesystem>

namespace db {
class Connection;
}

namespace upkeep {

enum class Records { Students, Teachers };

inline store::BinnedTable tableOf(Records records)
{
    if (records == Records::Students)
        return {store::schema::studentTable, store::schema::studentBin, store::schema::createStudentBin};
    return {store::schema::teacherTable, store::schema::teacherBin, store::schema::createTeacherBin};
}

// Opens a records file that must be there: the tool never makes one by mistake. No file (an empty
// path, as the tool gives where the settings keep the records on a server): the server.
void openExisting(db::Connection& connection, const std::filesystem::path& file);

// After rows were written with IDs of their own (an import, a row put back from the bin): a
// server's ID sequences are set past them, so that the next admission gets a free ID. The file's
// store needs nothing.
void keepIdsAhead(db::Connection& connection);

} // namespace upkeep
