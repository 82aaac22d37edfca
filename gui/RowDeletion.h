// What the two deletion screens share: the "Delete" button's work, from the ID entry to the box.
// Each screen keeps its own words.
#pragma once

#include <QString>

#include <cstdint>

class QLineEdit;

namespace gui {

// "No student has ID 42.": the warning for an ID no row has, on every screen that names a row.
QString notFoundText(const char* whose, std::int64_t id);

// Reads the ID entry and deletes that row through `remove` (true when a row went). An entry that
// names no row gets the `noId` warning, an ID no row has the "Not Found" warning, a store failure
// its failure box; the entry is emptied only once a row went, after the box.
void deleteNamedRow(QLineEdit* entry, const QString& noId, const char* whose, bool (*remove)(std::int64_t id));

} // namespace gui
