#include "students/StudentListModel.h"

#include "db/Error.h"
#include "gui/MessageBox.h"

#include <optional>

namespace {

QString fromStore(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// What the grid shows for a value: text as it reads in UTF-8 (bytes that are not valid UTF-8
// show as replacement characters), numbers in decimal, nothing as empty, and binary data only
// described.
QString shownValue(const store::Cell& cell)
{
    if (cell.kind == store::Stored::Blob)
        return QStringLiteral("(binary data, %1 bytes)").arg(cell.blobSize);
    return fromStore(cell.text);
}

} // namespace

void StudentListModel::load()
{
    beginResetModel();
    typed_.clear();
    current_ = -1;
    std::optional<db::Error> failure;
    try {
        list_.open();
    } catch (const db::Error& error) {
        failure = error;
    }
    endResetModel();
    if (failure)
        gui::reportStoreFailure(*failure);
}

void StudentListModel::close()
{
    while (!typed_.empty())
        writeRow(typed_.begin()->first);
    list_.close();
}

void StudentListModel::setCurrentRow(int row)
{
    const int previous = current_;
    if (previous == row)
        return;
    current_ = row;
    if (previous >= 0) {
        emit headerDataChanged(Qt::Vertical, previous, previous);
        if (typed_.count(previous))
            writeRow(previous);
    }
    if (row >= 0)
        emit headerDataChanged(Qt::Vertical, row, row);
}

void StudentListModel::writeRow(int row)
{
    const store::RowChanges changes = std::move(typed_.extract(row).mapped());
    const auto rowIndex = static_cast<std::size_t>(row);
    const auto& rows = list_.rows();
    try {
        switch (list_.write(rowIndex, changes)) {
        case store::StudentList::Outcome::Written:
            break;
        case store::StudentList::Outcome::ChangedMeanwhile: {
            QString now;
            for (const auto& [field, text] : changes)
                now += "\n" + fromStore(rows.fields()[field]) + ": \"" + shownValue(rows.cell(rowIndex, field)) + "\"";
            gui::msgBox("The row was changed or deleted by someone else since the list was loaded; your change was "
                        "not saved.\n\nThe file now holds:" +
                            now,
                        gui::BoxKind::Error, "Record Not Saved");
            break;
        }
        case store::StudentList::Outcome::GoneMeanwhile:
            gui::msgBox("The row was changed or deleted by someone else since the list was loaded; your change was "
                        "not saved.\n\nThe file no longer holds this student.",
                        gui::BoxKind::Error, "Record Not Saved");
            break;
        }
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
    }
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

int StudentListModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().rowCount());
}

int StudentListModel::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(list_.rows().fields().size());
}

QString StudentListModel::shown(int row, int column) const
{
    if (const auto typed = typed_.find(row); typed != typed_.end()) {
        if (const auto cell = typed->second.find(static_cast<std::size_t>(column)); cell != typed->second.end())
            return QString::fromStdString(cell->second);
    }
    return shownValue(list_.rows().cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::EditRole))
        return {};
    return shown(index.row(), index.column());
}

QVariant StudentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole)
        return {};
    if (orientation == Qt::Horizontal)
        return fromStore(list_.rows().fields().at(static_cast<std::size_t>(section)));
    // The row selector marks the current row.
    return section == current_ ? QStringLiteral("▶") : QString();
}

bool StudentListModel::holdsBinaryData(const QModelIndex& index) const
{
    return index.isValid() &&
        list_.rows().cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column())).kind ==
        store::Stored::Blob;
}

Qt::ItemFlags StudentListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && list_.idField() != static_cast<std::size_t>(index.column()) && !holdsBinaryData(index))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool StudentListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const auto field = static_cast<std::size_t>(index.column());
    const QString text = value.toString();
    store::RowChanges& row = typed_[index.row()];
    // Typing back what was shown (or leaving an empty field empty) is no change: compared with
    // the text on the screen, so that a value which is not valid UTF-8, only opened and left, is
    // never written back with replacement characters in place of its bytes.
    if (text == shownValue(list_.rows().cell(static_cast<std::size_t>(index.row()), field)))
        row.erase(field);
    else
        row[field] = text.toStdString();
    if (row.empty())
        typed_.erase(index.row());
    emit dataChanged(index, index);
    return true;
}
