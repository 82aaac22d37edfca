// A list of records as its grid works with it: a table model of one row per record, in the
// records' own order, whose typed cells are held per row and written when the current row leaves
// them. What it gives beside what it shows is what a grid needs to sort and find its rows
// (ArrangedRows) and to wire a screen's grid (RecordGrid); the list of students is one.
#pragma once

#include <QAbstractTableModel>
#include <QString>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace gui {

// A value as a grid's sort orders it: numbers by their value, before any text; texts in the
// user's language, digits by the number they spell; empty values last either way.
struct SortValue {
    enum Kind : std::uint8_t { Number, Text, Empty };
    Kind kind = Empty;
    long double number = 0;
    QString text;
};

class RecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The row the grid is on (-1: none); leaving a row writes what was typed into it.
    virtual void setCurrentRow(int row) = 0;
    // Writes the current row's typed cells as leaving it would, and stays on it.
    virtual void writeCurrent() = 0;

    // The cell as the sort compares it (what is typed, else what is stored).
    virtual SortValue sortValue(int row, int column) const = 0;
    // The cell's text as shown, in UTF-8, for finding: the text itself where the model holds it
    // so, else written into `scratch`; valid until the next call.
    virtual std::string_view findText(int row, int column, std::string& scratch) const = 0;
    // About how many bytes of text the rows hold, to make room for finding them at once.
    virtual std::size_t textBytes() const { return 0; }

    // The length of a value held as binary data, which is shown only described and never
    // edited; nothing for any other value.
    virtual std::optional<std::size_t> binaryDataSize(int row, int column) const = 0;
    // Every mark the row selector may show (the model's vertical headings), for its width.
    virtual QStringList rowMarks() const = 0;
};

} // namespace gui
