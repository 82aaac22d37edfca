// How the screens read and reset their entries: trimmed texts, ID entries, the gender list, and
// entries emptied after a save.
#pragma once

#include <QString>

#include <cstdint>
#include <initializer_list>
#include <optional>

class QComboBox;
class QLineEdit;

namespace gui {

// How the screens that trim an entry read it: without the spaces typed before or after the
// text. Only spaces go; a tab or any other character is part of what was typed.
QString withoutOuterSpaces(const QString& text);

// The row an ID entry names, read as typed (see store::parseId); nothing when it names no row.
// Every screen with an ID entry reads it here.
std::optional<std::int64_t> idEntry(const QString& text);

// The gender list of the registration screens, with nothing chosen yet.
void fillGenders(QComboBox* gender);

// Empties each entry, as the screens do once a row is saved.
void clearEntries(std::initializer_list<QLineEdit*> entries);

} // namespace gui
