#include "students/StudentListModel.h"

#include "gui/MessageBox.h"

#include <QBrush>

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
    unsaved_.clear();
    current_ = -1;
    std::optional<db::Error> failure;
    try {
        list_.open();
    } catch (const db::Error& error) {
        failure = error;
    }
    endResetModel();
    if (failure)
        emit loadFailed(*failure);
}

bool StudentListModel::writeAll()
{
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
        // be written is told on standard error.
        if (!gui::unattended())
            return false;
    }
    return all;
}

void StudentListModel::close()
{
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
    for (;;) {
        const auto typed = typed_.find(row);
        if (typed == typed_.end())
            return true;
        NotWritten outcome{NotWritten::Why::Failed, row, {}, {}, std::nullopt};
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
        if (written) {
            typed_.erase(row);
            unsaved_.erase(row);
            rowChanged(row);
            if (*written == store::StudentList::Outcome::Written)
                return true;
            outcome.why = *written == store::StudentList::Outcome::ChangedMeanwhile ? NotWritten::Why::ChangedMeanwhile
                                                                                    : NotWritten::Why::GoneMeanwhile;
            if (outcome.why == NotWritten::Why::ChangedMeanwhile) {
                auto field = changes.begin();
                for (NotWritten::Field& shownField : outcome.fields)
                    shownField.inFile = stored(row, static_cast<int>((field++)->first));
            }
            emit notWritten(outcome);
            return true;
        }

        unsaved_[row] = gui::failureText(*outcome.failure);
        rowChanged(row);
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
        return false;
    }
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
            return cell->second;
    }
    return stored(row, column);
}

QVariant StudentListModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shown(index.row(), index.column());
    // The typed cells of a row that could not be written stand out, with the reason.
    if (role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    const auto unsaved = unsaved_.find(index.row());
    if (unsaved == unsaved_.end() || !typed_.at(index.row()).count(static_cast<std::size_t>(index.column())))
        return {};
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::red);
    return "Not saved: " + unsaved->second;
}

QVariant StudentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return role == Qt::DisplayRole ? fromStore(list_.rows().fields().at(static_cast<std::size_t>(section)))
                                       : QVariant();
    // The row selector marks the current row, and any row holding typed cells not saved.
    const auto unsaved = unsaved_.find(section);
    if (role == Qt::ToolTipRole && unsaved != unsaved_.end())
        return "Not saved: " + unsaved->second;
    if (role != Qt::DisplayRole)
        return {};
    if (unsaved != unsaved_.end())
        return rowMarks()[1];
    return section == current_ ? rowMarks()[0] : QString();
}

QStringList StudentListModel::rowMarks()
{
    return {QStringLiteral("▶"), QStringLiteral("!")};
}

std::optional<std::size_t> StudentListModel::binaryDataSize(const QModelIndex& index) const
{
    if (!index.isValid())
        return std::nullopt;
    const store::Cell cell =
        list_.rows().cell(static_cast<std::size_t>(index.row()), static_cast<std::size_t>(index.column()));
    return cell.kind == store::Stored::Blob ? std::optional(cell.blobSize) : std::nullopt;
}

Qt::ItemFlags StudentListModel::flags(const QModelIndex& index) const
{
    Qt::ItemFlags flags = QAbstractTableModel::flags(index);
    if (index.isValid() && list_.idField() != static_cast<std::size_t>(index.column()) && !binaryDataSize(index))
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool StudentListModel::setData(const QModelIndex& index, const QVariant& value, int role)
{
    if (!index.isValid() || role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    const int row = index.row();
    const auto field = static_cast<std::size_t>(index.column());
    const QString text = value.toString();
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
        if (unsaved_.erase(row))
            emit headerDataChanged(Qt::Vertical, row, row);
    }
    emit dataChanged(index, index);
    return true;
}
