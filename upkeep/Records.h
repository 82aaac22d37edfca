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

// Opens a records file that must be there: the tool never makes one by mistake.
void openExisting(db::Connection& connection, const std::filesystem::path& file);

} // namespace upkeep
