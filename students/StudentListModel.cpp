#include "students/StudentListModel.h"

#include "db/Error.h"
#include "gui/MessageBox.h"

#include <optional>

namespace {

QString fromStore(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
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
                now += "\n" + fromStore(rows.fields()[field]) + ": \"" +
                    fromStore(rows.value(rowIndex, field).value_or("")) + "\"";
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
    return fromStore(list_.rows().value(static_cast<std::size_t>(row), static_cast<std::size_t>(column)).value_or(""));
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

Qt::ItemFlags StudentListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && list_.idField() != static_cast<std::size_t>(index.column()))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool StudentListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const auto field = static_cast<std::size_t>(index.column());
    const std::string text = value.toString().toStdString();
    store::RowChanges& row = typed_[index.row()];
    // Typing back what the file holds (or leaving an empty field empty) is no change.
    if (text == list_.rows().value(static_cast<std::size_t>(index.row()), field).value_or(""))
        row.erase(field);
    else
        row[field] = text;
    if (row.empty())
        typed_.erase(index.row());
    emit dataChanged(index, index);
    return true;
}
