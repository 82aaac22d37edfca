/*
 * Holds one listed table's rows through store::StudentList and, beside them, the text typed into
 * cells (typed_), which display, sorting and finding show in place of the stored value. A row's
 * typed cells are written only when the current row leaves it, on writeCurrent, or by writeAll;
 * writeRow hands them to list_.write and reports each row not written through notWritten. On a
 * failure the signal's receiver sets then to retry, drop or keep; kept rows enter unsaved_ with a
 * reason and are drawn red and marked "!". putBack restores cells kept from an earlier run by
 * matching student IDs.
 */
#include "students/StudentListModel.h"

#include "db/Names.h"

#include <QBrush>

#include <algorithm>
#include <charconv>

namespace {

QString fromStore(std::string_view text)
{
    // A string_view need not end in a zero byte, so the length is passed explicitly; bytes that
    // are not valid UTF-8 become replacement characters.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the grid shows for a value: text as it reads in UTF-8 (bytes that are not valid UTF-8
// show as replacement characters), numbers in decimal, nothing as empty, and binary data only
// described.
QString shownValue(const store::Cell& cell)
{
    // A 2048-byte blob reads "(binary data, 2048 bytes)"; its bytes are never turned into text.
    if (cell.kind == store::Stored::Blob)
        return QStringLiteral("(binary data, %1 bytes)").arg(cell.blobSize);
    return fromStore(cell.text);
}

// value starts at zero and from_chars leaves it unchanged where the text does not begin with a
// number, so such a cell sorts as 0.
template <class Number>
long double parsed(std::string_view text)
{
    Number value{};
    std::from_chars(text.data(), text.data() + text.size(), value);
    return static_cast<long double>(value);
}

} // namespace

void StudentListModel::load()
{
    // The typed and unsaved cells are cleared inside the reset, so no typed text keyed by an old
    // row number can attach to a row of the newly opened list.
    beginResetModel();
    typed_.clear();
    unsaved_.clear();
    current_ = -1;
    std::optional<db::Error> failure;
    // The error is caught and held so that endResetModel always pairs with beginResetModel; the
    // signal goes out only after the reset, to receivers that see the empty model.
    try {
        list_.open();
    } catch (const db::Error& error) {
        failure = error;
    }
    endResetModel();
    if (failure)
        emit loadFailed(*failure);
}

bool StudentListModel::writeAll(Rest rest)
{
    // The row numbers are copied first because writeRow erases entries from typed_, which would
    // break a loop over the map itself.
    std::vector<int> rows;
    rows.reserve(typed_.size());
    for (const auto& entry : typed_)
        rows.push_back(entry.first);
    bool all = true;
    for (int row : rows) {
        if (writeRow(row))
            continue;
        all = false;
        // Whoever chose to keep one row unsaved is not asked about the next. With nobody there to
        // ask (the program is being ended), every row is still tried, and each one that could not
        // be written is told.
        if (rest == Rest::StopAtKept)
            return false;
    }
    // With TryEvery, false when at least one row stayed unsaved even though later rows were still
    // written.
    return all;
}

void StudentListModel::close()
{
    list_.close();
}

QStringList StudentListModel::typedIds() const
{
    QStringList ids;
    for (const auto& entry : typed_)
        ids << (list_.idField() ? stored(entry.first, static_cast<int>(*list_.idField())) : QString());
    return ids;
}

void StudentListModel::dropTyped()
{
    // The rows are collected before typed_ is cleared, so each can still be repainted to show its
    // stored values.
    std::vector<int> rows;
    for (const auto& entry : typed_)
        rows.push_back(entry.first);
    typed_.clear();
    unsaved_.clear();
    for (int row : rows)
        rowChanged(row);
}

std::vector<store::KeptRow> StudentListModel::typedCells() const
{
    // Each kept value records the stored kind as well as its text, so a Null and an empty text are
    // told apart when compared in putBack.
    const auto kept = [](const store::Cell& cell) { return store::KeptValue{cell.kind, std::string(cell.text)}; };
    const store::StudentRows& rows = list_.rows();
    std::vector<store::KeptRow> all;
    // Every kept cell carries the field's name, the value stored when the list was loaded, and the
    // typed text; putBack compares the second with the file to tell whether someone changed it
    // meanwhile.
    for (const auto& [row, cells] : typed_) {
        store::KeptRow keptRow;
        if (const auto id = list_.idField())
            keptRow.id = kept(rows.cell(static_cast<std::size_t>(row), *id));
        for (const auto& [field, text] : cells)
            keptRow.cells.push_back(
                {rows.fields().at(field), kept(rows.cell(static_cast<std::size_t>(row), field)), text.toStdString()});
        all.push_back(std::move(keptRow));
    }
    return all;
}

void StudentListModel::putBack(const std::vector<store::KeptRow>& rows)
{
    const store::StudentRows& file = list_.rows();
    const auto same = [](const store::Cell& cell, const store::KeptValue& value) {
        return cell.kind == value.kind && cell.text == value.text;
    };
    // The students by ID, found once for all the kept rows.
    std::map<std::pair<store::Stored, std::string>, int> byId;
    if (const auto id = list_.idField()) {
        for (int row = 0; row < rowCount(); ++row) {
            const store::Cell cell = file.cell(static_cast<std::size_t>(row), *id);
            // Where two rows share an ID, emplace keeps the first, so kept cells go to the
            // earliest such row.
            byId.emplace(std::pair(cell.kind, std::string(cell.text)), row);
        }
    }
    for (const store::KeptRow& kept : rows) {
        // Each kept row starts out as gone, with row -1; it becomes ChangedMeanwhile only once its
        // student is found.
        NotWritten outcome{NotWritten::Why::GoneMeanwhile, -1, fromStore(kept.id.text), {}, std::nullopt};
        outcome.kept = true;
        const auto found = byId.find(std::pair(kept.id.kind, kept.id.text));
        const int row = found == byId.end() ? -1 : found->second;
        bool changedMeanwhile = false;
        std::map<std::size_t, QString> cells;
        for (const store::KeptCell& cell : kept.cells) {
            outcome.fields.push_back({fromStore(cell.field), {}, fromStore(cell.typed)});
            // For a student no longer found, every field is still listed, so the user sees what
            // was typed, but nothing is compared.
            if (row < 0)
                continue;
            const auto& names = file.fields();
            // Fields are looked up by name through db::sameName, not by their position when kept;
            // a name the table no longer has counts as a change.
            const auto named = std::find_if(names.begin(), names.end(), [&cell](const std::string& name) {
                return db::sameName(name, cell.field);
            });
            if (named == names.end()) {
                changedMeanwhile = true;
                outcome.fields.back().inFile = QStringLiteral("(no such field)");
                continue;
            }
            const auto field = static_cast<std::size_t>(named - names.begin());
            const store::Cell now = file.cell(static_cast<std::size_t>(row), field);
            outcome.fields.back().inFile = shownValue(now);
            // Three cases: the file still holds the loaded value, so the typed text is put back;
            // the file already holds the typed text, which needs nothing; otherwise it changed.
            // With held "Smith" and typed "Smyth", a file showing "Smyth" is no change, while
            // "Jones" is.
            if (same(now, cell.held))
                cells[field] = fromStore(cell.typed);
            else if (now.kind != store::Stored::Text || now.text != cell.typed)
                changedMeanwhile = true;
        }
        if (row >= 0 && changedMeanwhile) {
            outcome.why = NotWritten::Why::ChangedMeanwhile;
            outcome.row = row;
        }
        // One changed field is enough to signal the whole row and put back none of its cells.
        if (row < 0 || changedMeanwhile) {
            emit notWritten(outcome);
            continue;
        }
        for (const auto& [field, text] : cells) {
            // Compared as setData compares, with the shown text, so a cell already reading as
            // typed adds nothing.
            if (text != stored(row, static_cast<int>(field)))
                typed_[row][field] = text;
        }
        // A row with no cells left to write is neither marked nor repainted.
        if (!typed_.count(row))
            continue;
        // Only the tooltip shows this reason, after "Not saved: "; the row also gets the "!" mark
        // until it is written.
        unsaved_[row] = QStringLiteral("typed before the program was last ended, and kept since. It is saved when the "
                                       "current row leaves this row.");
        rowChanged(row);
    }
}

void StudentListModel::setCurrentRow(int row)
{
    const int previous = current_;
    current_ = row;
    // Moving to the same row returns here, so staying on a row never writes it.
    if (previous == current_)
        return;
    // current_ is changed before the old row is written, so its header repaint drops the marker
    // and any notWritten receiver sees the new current row.
    if (previous >= 0) {
        emit headerDataChanged(Qt::Vertical, previous, previous);
        // The result is not needed here: a row kept unsaved stays in typed_ and unsaved_ and is
        // tried again the next time the current row leaves it.
        if (typed_.count(previous))
            writeRow(previous);
    }
    if (current_ >= 0)
        emit headerDataChanged(Qt::Vertical, current_, current_);
}

std::optional<std::int64_t> StudentListModel::idOf(int row) const
{
    const std::optional<std::size_t> field = list_.idField();
    // Only an ID stored as an integer gives a number; text, real, Null or a row out of range give
    // none.
    if (!field || row < 0 || row >= rowCount())
        return std::nullopt;
    const store::Cell id = list_.rows().cell(static_cast<std::size_t>(row), *field);
    if (id.kind != store::Stored::Integer)
        return std::nullopt;
    std::int64_t value = 0;
    std::from_chars(id.text.data(), id.text.data() + id.text.size(), value);
    return value;
}

void StudentListModel::refreshRow(int row)
{
    if (row < 0 || row >= rowCount())
        return;
    // Typed cells of the row stay and are still shown over the refreshed values.
    list_.refresh(static_cast<std::size_t>(row));
    rowChanged(row);
}

void StudentListModel::writeCurrent()
{
    if (current_ >= 0 && typed_.count(current_))
        writeRow(current_);
}

QString StudentListModel::stored(int row, int column) const
{
    return shownValue(list_.rows().cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
}

void StudentListModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, row, row);
}

bool StudentListModel::writeRow(int row)
{
    // Each pass looks the row up again, so a Retry rebuilds the changes from what typed_ then
    // holds, and a row with no typed cells counts as written.
    for (;;) {
        const auto typed = typed_.find(row);
        if (typed == typed_.end())
            return true;
        NotWritten outcome{NotWritten::Why::Failed, row, {}, {}, std::nullopt};
        // Without an ID field the outcome's id stays empty.
        if (const auto id = list_.idField())
            outcome.id = stored(row, static_cast<int>(*id));
        store::RowChanges changes;
        for (const auto& [field, text] : typed->second) {
            changes[field] = text.toStdString();
            outcome.fields.push_back({fromStore(list_.rows().fields()[field]), {}, text});
        }

        std::optional<store::StudentList::Outcome> written;
        try {
            written = list_.write(static_cast<std::size_t>(row), changes);
        } catch (const db::Error& error) {
            outcome.failure = error;
        }
        // Any outcome returned by the write ends the typed cells: written, changed by someone else
        // or gone, they are dropped, and the row shows what the list holds.
        if (written) {
            typed_.erase(row);
            unsaved_.erase(row);
            rowChanged(row);
            if (*written == store::StudentList::Outcome::Written)
                return true;
            outcome.why = *written == store::StudentList::Outcome::ChangedMeanwhile ? NotWritten::Why::ChangedMeanwhile
                                                                                    : NotWritten::Why::GoneMeanwhile;
            if (outcome.why == NotWritten::Why::ChangedMeanwhile) {
                // fields and changes were both filled in one walk over the same ordered map, so
                // they pair up in order: changes for columns 2 and 5 give fields[0] column 2's
                // value and fields[1] column 5's.
                auto field = changes.begin();
                for (NotWritten::Field& shownField : outcome.fields)
                    shownField.inFile = stored(row, static_cast<int>((field++)->first));
            }
            emit notWritten(outcome);
            // True because the row holds no typed cells any more, even though it was not written
            // as typed.
            return true;
        }

        // The receiver must be connected directly: it sets then, and reason, on this very object
        // before the switch reads them.
        emit notWritten(outcome);
        switch (outcome.then) {
        case NotWritten::Then::Retry:
            continue;
        case NotWritten::Then::Drop:
            typed_.erase(row);
            unsaved_.erase(row);
            rowChanged(row);
            return true;
        case NotWritten::Then::Keep:
            break;
        }
        // Keep: the receiver's reason is shown in red cells and in the tooltip, and false lets
        // writeAll with StopAtKept stop here.
        unsaved_[row] = outcome.reason;
        rowChanged(row);
        return false;
    }
}

int StudentListModel::rowCount(const QModelIndex& parent) const
{
    // A flat table: an index with a valid parent has no rows or columns.
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().rowCount());
}

int StudentListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().fields().size());
}

QString StudentListModel::shown(int row, int column) const
{
    // A typed cell's text is shown and edited in place of the stored value until the row is
    // written or dropped.
    if (const auto typed = typed_.find(row); typed != typed_.end()) {
        if (const auto cell = typed->second.find(static_cast<std::size_t>(column)); cell != typed->second.end())
            return cell->second;
    }
    return stored(row, column);
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shown(row, index.column());
    // The typed cells of a row that could not be written stand out, with the reason.
    if (role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    const auto unsaved = unsaved_.find(row);
    // at() relies on each row in unsaved_ also being in typed_: each place that removes a row from
    // typed_ removes it from unsaved_ too, and putBack marks a row only after checking typed_.
    if (unsaved == unsaved_.end() || !typed_.at(row).count(static_cast<std::size_t>(index.column())))
        return {};
    // Only the typed cells of an unsaved row turn red; its other cells keep their usual look.
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::red);
    return "Not saved: " + unsaved->second;
}

QVariant StudentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        // A column clicked for the first time sorts ascending.
        if (role == Qt::InitialSortOrderRole)
            return Qt::AscendingOrder;
        return role == Qt::DisplayRole ? fromStore(list_.rows().fields().at(static_cast<std::size_t>(section)))
                                       : QVariant();
    }
    if (section < 0 || section >= rowCount())
        return {};
    // The row selector marks the current row, and any row holding typed cells not saved.
    const int row = section;
    const auto unsaved = unsaved_.find(row);
    if (role == Qt::ToolTipRole && unsaved != unsaved_.end())
        return "Not saved: " + unsaved->second;
    if (role != Qt::DisplayRole)
        return {};
    // An unsaved row shows "!" even when it is current, so the marker of not saved wins over the
    // current-row mark.
    if (unsaved != unsaved_.end())
        return rowMarks()[1];
    return row == current_ ? rowMarks()[0] : QString();
}

QStringList StudentListModel::rowMarks() const
{
    // headerData relies on this order: index 0 marks the current row, index 1 a row with unsaved
    // cells.
    return {QStringLiteral("▶"), QStringLiteral("!")};
}

std::optional<std::size_t> StudentListModel::binaryDataSize(int row, int column) const
{
    // Guards against any row or column the grid may ask about beyond the list.
    if (row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return std::nullopt;
    const store::Cell cell = list_.rows().cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column));
    return cell.kind == store::Stored::Blob ? std::optional(cell.blobSize) : std::nullopt;
}

Qt::ItemFlags StudentListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    // The ID column and binary cells are never editable; with no ID field the empty optional never
    // equals a column, so only binary cells are excluded.
    if (index.isValid() && list_.idField() != static_cast<std::size_t>(index.column()) &&
        !binaryDataSize(index.row(), index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool StudentListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    // flags is checked again, so an edit coming from anywhere but the editor still cannot touch
    // the ID or a binary cell.
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    const auto field = static_cast<std::size_t>(index.column());
    const QString text = value.toString();
    // operator[] creates the row's entry, which is removed below if it ends up empty, so typed_
    // never keeps an empty row and holdsTyped stays true only for real changes.
    auto& typed = typed_[row];
    // Typing back what was shown (or leaving an empty field empty) is no change: compared with
    // the text on the screen, so that a value which is not valid UTF-8, only opened and left, is
    // never written back with replacement characters in place of its bytes.
    if (text == stored(row, index.column()))
        typed.erase(field);
    else
        typed[field] = text;
    if (typed.empty()) {
        typed_.erase(row);
        // Reverting every typed cell of an unsaved row also clears its "!" mark, hence the header
        // repaint.
        if (unsaved_.erase(row))
            emit headerDataChanged(Qt::Vertical, row, row);
    }
    emit dataChanged(index, index);
    return true;
}

gui::SortValue StudentListModel::sortValue(int row, int column) const
{
    gui::SortValue value;
    const auto field = static_cast<std::size_t>(column);
    // A typed cell sorts as text even in a number column: typed "12" in an integer field sorts
    // among texts, not as 12.
    if (const auto typed = typed_.find(row); typed != typed_.end()) {
        if (const auto cell = typed->second.find(field); cell != typed->second.end()) {
            // A typed empty text keeps the default SortValue, as a Null cell does.
            if (!cell->second.isEmpty()) {
                value.kind = gui::SortValue::Text;
                value.text = cell->second;
            }
            return value;
        }
    }
    const store::Cell cell = list_.rows().cell(static_cast<std::size_t>(row), field);
    switch (cell.kind) {
    case store::Stored::Null:
        break;
    case store::Stored::Integer:
        value.kind = gui::SortValue::Number;
        value.number = parsed<std::int64_t>(cell.text);
        break;
    case store::Stored::Real:
        value.kind = gui::SortValue::Number;
        value.number = parsed<double>(cell.text);
        break;
    case store::Stored::Text:
    case store::Stored::Blob:
        value.text = shownValue(cell);
        if (!value.text.isEmpty())
            value.kind = gui::SortValue::Text;
        break;
    }
    return value;
}

std::string_view StudentListModel::findText(int row, int column, std::string& scratch) const
{
    const auto field = static_cast<std::size_t>(column);
    // scratch holds the converted typed text, so the returned view stays valid as long as the
    // caller keeps scratch.
    if (const auto typed = typed_.find(row); typed != typed_.end()) {
        if (const auto cell = typed->second.find(field); cell != typed->second.end())
            return scratch = cell->second.toStdString();
    }
    const store::Cell cell = list_.rows().cell(static_cast<std::size_t>(row), field);
    // A binary cell is found by its description, never by its bytes.
    if (cell.kind == store::Stored::Blob)
        return scratch = shownValue(cell).toStdString();
    // Stored text is returned without a copy; the view points into the rows list_ holds.
    return cell.text;
}
