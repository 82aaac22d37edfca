#include "students/StudentListModel.h"

#include "db/Names.h"
#include "gui/MessageBox.h"

#include <QBrush>
#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <charconv>
#include <numeric>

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

// The user's language's order, with digits compared by the number they spell. A machine set to
// no language at all (the C locale) would have Qt compare code points, "Zoë" after "Zora" and
// "Flat 10" before "Flat 9"; the order Unicode gives every language that has no rules of its own
// stands in for it.
QCollator listCollator()
{
    QLocale locale;
    if (locale.language() == QLocale::C)
        locale = QLocale(QLocale::English);
    QCollator collator(locale);
    collator.setNumericMode(true);
    return collator;
}

// A value as the sort compares it.
struct SortKey {
    enum Kind : std::uint8_t { Number, Text, Empty };
    Kind kind = Empty;
    // Number: exact for every integer and real SQLite holds.
    long double number = 0;
    // Text: its collation key's place among the keys.
    std::uint32_t text = 0;
};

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
    beginResetModel();
    typed_.clear();
    unsaved_.clear();
    current_ = -1;
    sorted_.clear();
    sortColumn_ = -1;
    filtered_ = false;
    matched_.clear();
    shown_.clear();
    viewOf_.clear();
    folded_.reset();
    changedSinceFolded_.clear();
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

QStringList StudentListModel::typedIds() const
{
    QStringList ids;
    for (const auto& entry : typed_)
        ids << (list_.idField() ? stored(entry.first, static_cast<int>(*list_.idField())) : QString());
    return ids;
}

void StudentListModel::dropTyped()
{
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
    const auto kept = [](const store::Cell& cell) { return store::KeptValue{cell.kind, std::string(cell.text)}; };
    const store::StudentRows& rows = list_.rows();
    std::vector<store::KeptRow> all;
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
        for (int row = 0; row < allRows(); ++row) {
            const store::Cell cell = file.cell(static_cast<std::size_t>(row), *id);
            byId.emplace(std::pair(cell.kind, std::string(cell.text)), row);
        }
    }
    for (const store::KeptRow& kept : rows) {
        NotWritten outcome{NotWritten::Why::GoneMeanwhile, -1, fromStore(kept.id.text), {}, std::nullopt};
        outcome.kept = true;
        const auto found = byId.find(std::pair(kept.id.kind, kept.id.text));
        const int row = found == byId.end() ? -1 : found->second;
        bool changedMeanwhile = false;
        std::map<std::size_t, QString> cells;
        for (const store::KeptCell& cell : kept.cells) {
            outcome.fields.push_back({fromStore(cell.field), {}, fromStore(cell.typed)});
            if (row < 0)
                continue;
            const auto& names = file.fields();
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
            if (same(now, cell.held))
                cells[field] = fromStore(cell.typed);
            else if (now.kind != store::Stored::Text || now.text != cell.typed)
                changedMeanwhile = true;
        }
        if (row >= 0 && changedMeanwhile) {
            outcome.why = NotWritten::Why::ChangedMeanwhile;
            outcome.row = row;
        }
        if (row < 0 || changedMeanwhile) {
            emit notWritten(outcome);
            continue;
        }
        for (const auto& [field, text] : cells) {
            if (text != stored(row, static_cast<int>(field)))
                typed_[row][field] = text;
        }
        if (!typed_.count(row))
            continue;
        unsaved_[row] = QStringLiteral("typed before the program was last ended, and kept since. It is saved when the "
                                       "current row leaves this row.");
        rowChanged(row);
    }
}

void StudentListModel::setCurrentRow(int row)
{
    const int previous = current_;
    current_ = row >= 0 ? inFile(row) : -1;
    if (previous == current_)
        return;
    const auto markChanged = [this](int inFileRow) {
        if (const int shownRow = onScreen(inFileRow); shownRow >= 0)
            emit headerDataChanged(Qt::Vertical, shownRow, shownRow);
    };
    if (previous >= 0) {
        markChanged(previous);
        if (typed_.count(previous))
            writeRow(previous);
    }
    if (current_ >= 0)
        markChanged(current_);
}

void StudentListModel::writeCurrent()
{
    if (current_ >= 0 && typed_.count(current_))
        writeRow(current_);
}

int StudentListModel::allRows() const
{
    return static_cast<int>(list_.rows().rowCount());
}

QString StudentListModel::stored(int row, int column) const
{
    return shownValue(list_.rows().cell(static_cast<std::size_t>(row), static_cast<std::size_t>(column)));
}

void StudentListModel::rowChanged(int row)
{
    if (folded_)
        changedSinceFolded_.insert(row);
    const int shownRow = onScreen(row);
    if (shownRow < 0)
        return;
    emit dataChanged(index(shownRow, 0), index(shownRow, columnCount() - 1));
    emit headerDataChanged(Qt::Vertical, shownRow, shownRow);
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
    if (parent.isValid())
        return 0;
    return arranged() ? static_cast<int>(shown_.size()) : allRows();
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
    const int row = inFile(index.row());
    if (role == Qt::DisplayRole || role == Qt::EditRole)
        return shown(row, index.column());
    // The typed cells of a row that could not be written stand out, with the reason.
    if (role != Qt::ToolTipRole && role != Qt::ForegroundRole)
        return {};
    const auto unsaved = unsaved_.find(row);
    if (unsaved == unsaved_.end() || !typed_.at(row).count(static_cast<std::size_t>(index.column())))
        return {};
    if (role == Qt::ForegroundRole)
        return QBrush(Qt::red);
    return "Not saved: " + unsaved->second;
}

QVariant StudentListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal) {
        if (role == Qt::InitialSortOrderRole)
            return Qt::AscendingOrder;
        return role == Qt::DisplayRole ? fromStore(list_.rows().fields().at(static_cast<std::size_t>(section)))
                                       : QVariant();
    }
    if (section < 0 || section >= rowCount())
        return {};
    // The row selector marks the current row, and any row holding typed cells not saved.
    const int row = inFile(section);
    const auto unsaved = unsaved_.find(row);
    if (role == Qt::ToolTipRole && unsaved != unsaved_.end())
        return "Not saved: " + unsaved->second;
    if (role != Qt::DisplayRole)
        return {};
    if (unsaved != unsaved_.end())
        return rowMarks()[1];
    return row == current_ ? rowMarks()[0] : QString();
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
        list_.rows().cell(static_cast<std::size_t>(inFile(index.row())), static_cast<std::size_t>(index.column()));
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
    const int row = inFile(index.row());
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
            emit headerDataChanged(Qt::Vertical, index.row(), index.row());
    }
    if (folded_)
        changedSinceFolded_.insert(row);
    emit dataChanged(index, index);
    return true;
}

template <class Change>
void StudentListModel::rearrange(Change change, LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged({}, hint);
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        rows.push_back(inFile(index.row()));
    change();
    arrangeShown();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int shownRow = onScreen(rows[static_cast<std::size_t>(i)]);
        after << (shownRow < 0 ? QModelIndex() : index(shownRow, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, hint);
}

void StudentListModel::arrangeShown()
{
    shown_.clear();
    viewOf_.clear();
    if (!arranged())
        return;
    const auto rows = static_cast<std::size_t>(allRows());
    viewOf_.assign(rows, -1);
    shown_.reserve(filtered_ ? static_cast<std::size_t>(std::count(matched_.begin(), matched_.end(), 1)) : rows);
    const auto take = [this](int row) {
        if (filtered_ && !matched_[static_cast<std::size_t>(row)])
            return;
        viewOf_[static_cast<std::size_t>(row)] = static_cast<int>(shown_.size());
        shown_.push_back(row);
    };
    if (sorted_.empty()) {
        for (std::size_t row = 0; row < rows; ++row)
            take(static_cast<int>(row));
    } else {
        for (int row : sorted_)
            take(row);
    }
}

void StudentListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    const auto rows = static_cast<std::size_t>(allRows());
    const QCollator collator = listCollator();
    std::vector<SortKey> keys(rows);
    std::vector<QCollatorSortKey> texts;
    texts.reserve(rows);
    const auto asText = [&](SortKey& key, const QString& text) {
        if (text.isEmpty())
            return;
        key.kind = SortKey::Text;
        key.text = static_cast<std::uint32_t>(texts.size());
        texts.push_back(collator.sortKey(text));
    };
    const auto field = static_cast<std::size_t>(column);
    for (std::size_t row = 0; row < rows; ++row) {
        SortKey& key = keys[row];
        if (const auto typed = typed_.find(static_cast<int>(row)); typed != typed_.end()) {
            if (const auto cell = typed->second.find(field); cell != typed->second.end()) {
                asText(key, cell->second);
                continue;
            }
        }
        const store::Cell cell = list_.rows().cell(row, field);
        switch (cell.kind) {
        case store::Stored::Null:
            break;
        case store::Stored::Integer:
            key.kind = SortKey::Number;
            key.number = parsed<std::int64_t>(cell.text);
            break;
        case store::Stored::Real:
            key.kind = SortKey::Number;
            key.number = parsed<double>(cell.text);
            break;
        case store::Stored::Text:
        case store::Stored::Blob:
            asText(key, shownValue(cell));
            break;
        }
    }

    std::vector<int> byKey;
    if (sorted_.empty()) {
        byKey.resize(rows);
        std::iota(byKey.begin(), byKey.end(), 0);
    } else {
        byKey = sorted_;
    }
    const bool descending = order == Qt::DescendingOrder;
    std::stable_sort(byKey.begin(), byKey.end(), [&](int left, int right) {
        const SortKey& a = keys[static_cast<std::size_t>(left)];
        const SortKey& b = keys[static_cast<std::size_t>(right)];
        // Empty fields last, whichever way.
        if (a.kind == SortKey::Empty || b.kind == SortKey::Empty)
            return a.kind != SortKey::Empty && b.kind == SortKey::Empty;
        int compared = 0;
        if (a.kind != b.kind)
            compared = a.kind < b.kind ? -1 : 1;
        else if (a.kind == SortKey::Number)
            compared = a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
        else
            compared = texts[a.text].compare(texts[b.text]);
        return descending ? compared > 0 : compared < 0;
    });
    rearrange(
        [&] {
            sorted_ = std::move(byKey);
            sortColumn_ = column;
            sortOrder_ = order;
        },
        VerticalSortHint);
}

bool StudentListModel::holds(int row, const std::string& needle) const
{
    for (int column = 0; column < columnCount(); ++column) {
        if (folded::fold(shown(row, column)).find(needle) != std::string::npos)
            return true;
    }
    return false;
}

void StudentListModel::find(const QString& text)
{
    const std::string needle = folded::fold(text);
    if (needle.empty()) {
        if (filtered_)
            rearrange(
                [this] {
                    filtered_ = false;
                    matched_.clear();
                },
                NoLayoutChangeHint);
        return;
    }
    const auto rows = static_cast<std::size_t>(allRows());
    if (!folded_) {
        const store::StudentRows& stored = list_.rows();
        const std::size_t fields = stored.fields().size();
        folded_ = std::make_unique<folded::Rows>();
        // Each value and its end; text beyond ASCII may fold a little longer.
        folded_->reserve(rows, stored.textBytes() + stored.textBytes() / 8 + rows * fields);
        for (std::size_t row = 0; row < rows; ++row) {
            for (std::size_t field = 0; field < fields; ++field) {
                const store::Cell cell = stored.cell(row, field);
                if (cell.kind == store::Stored::Blob)
                    folded_->addValue(shownValue(cell).toStdString());
                else
                    folded_->addValue(cell.text);
            }
            folded_->endRow();
        }
        for (const auto& entry : typed_)
            changedSinceFolded_.insert(entry.first);
    }
    std::vector<std::uint8_t> matched(rows, 0);
    folded_->find(needle, matched);
    for (int row : changedSinceFolded_)
        matched[static_cast<std::size_t>(row)] = holds(row, needle) ? 1 : 0;
    rearrange(
        [&] {
            filtered_ = true;
            matched_ = std::move(matched);
        },
        NoLayoutChangeHint);
}

void StudentListModel::endFind()
{
    folded_.reset();
    changedSinceFolded_.clear();
    find(QString());
}
