/*
 * Keeps a view order over the record model without touching it. sort() builds a permutation of
 * model rows into sorted_, and find() builds a per-row match flag into matched_. arrangeShown()
 * then combines the two into shown_ (view row to model row) and viewOf_ (model row to view row, -1
 * when hidden). While neither a sort nor a find is active, both tables stay empty and rows map one
 * to one. Each change of sorted_ or matched_ goes through rearrange(), and a model reset drops the
 * sort and the find through clear().
 */
#include "gui/ArrangedRows.h"

#include "gui/RecordModel.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <numeric>

namespace gui {

namespace {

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

// A value as the sort compares it: a text by its collation key's place among the keys.
struct SortKey {
    SortValue::Kind kind = SortValue::Empty;
    long double number = 0;
    // Index into the QCollatorSortKey vector that sort() builds; it means something only when kind
    // is Text.
    std::uint32_t text = 0;
};

} // namespace

ArrangedRows::ArrangedRows(RecordModel* rows, QObject* parent) : QAbstractProxyModel(parent), rows_(rows)
{
    setSourceModel(rows);
    connect(rows, &QAbstractItemModel::dataChanged, this, &ArrangedRows::modelDataChanged);
    connect(rows, &QAbstractItemModel::headerDataChanged, this, &ArrangedRows::modelHeaderDataChanged);
    // The tables are emptied between the model's two reset signals, so no view reads old row
    // numbers through them; the sort and the find are dropped, not reapplied.
    connect(rows, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        beginResetModel();
        clear();
    });
    connect(rows, &QAbstractItemModel::modelReset, this, [this] { endResetModel(); });
}

void ArrangedRows::clear()
{
    sorted_.clear();
    sortColumn_ = -1;
    sortOrder_ = Qt::AscendingOrder;
    filtered_ = false;
    matched_.clear();
    shown_.clear();
    viewOf_.clear();
    folded_.reset();
    changedSinceFolded_.clear();
}

QModelIndex ArrangedRows::mapToSource(const QModelIndex& proxyIndex) const
{
    if (!proxyIndex.isValid())
        return {};
    return rows_->index(modelRow(proxyIndex.row()), proxyIndex.column());
}

QModelIndex ArrangedRows::mapFromSource(const QModelIndex& sourceIndex) const
{
    if (!sourceIndex.isValid())
        return {};
    const int row = shownRow(sourceIndex.row());
    // A model row hidden by the find gives an invalid index, so views treat its record as not
    // shown.
    return row < 0 ? QModelIndex() : createIndex(row, sourceIndex.column());
}

QModelIndex ArrangedRows::index(int row, int column, const QModelIndex& parent) const
{
    if (parent.isValid() || row < 0 || column < 0 || row >= rowCount() || column >= columnCount())
        return {};
    return createIndex(row, column);
}

QModelIndex ArrangedRows::parent(const QModelIndex&) const
{
    return {};
}

int ArrangedRows::rowCount(const QModelIndex& parent) const
{
    if (parent.isValid())
        return 0;
    // Unarranged, the count is the model's own, because shown_ is then empty.
    return arranged() ? static_cast<int>(shown_.size()) : rows_->rowCount();
}

int ArrangedRows::columnCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : rows_->columnCount();
}

QVariant ArrangedRows::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal)
        return rows_->headerData(section, orientation, role);
    if (section < 0 || section >= rowCount())
        return {};
    // Vertical sections are view rows, so each is translated to the model row and row headers
    // travel with their records.
    return rows_->headerData(modelRow(section), orientation, role);
}

void ArrangedRows::modelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles)
{
    if (!topLeft.isValid() || !bottomRight.isValid())
        return;
    for (int row = topLeft.row(); row <= bottomRight.row(); ++row) {
        // A changed row is remembered while the folded buffer exists, so the next find looks at it
        // again rather than trusting its stale folded copy.
        if (folded_)
            changedSinceFolded_.insert(row);
        // Rows the find hides send nothing.
        if (const int shown = shownRow(row); shown >= 0)
            emit dataChanged(index(shown, topLeft.column()), index(shown, bottomRight.column()), roles);
    }
}

void ArrangedRows::modelHeaderDataChanged(Qt::Orientation orientation, int first, int last)
{
    if (orientation == Qt::Horizontal) {
        emit headerDataChanged(orientation, first, last);
        return;
    }
    for (int row = first; row <= last; ++row) {
        // Sections go one at a time because neighbouring model rows need not be neighbours in the
        // view.
        if (const int shown = shownRow(row); shown >= 0)
            emit headerDataChanged(orientation, shown, shown);
    }
}

template <class Change>
void ArrangedRows::rearrange(Change change, LayoutChangeHint hint)
{
    emit layoutAboutToBeChanged({}, hint);
    // Persistent indexes, such as the current row and the selection, are turned into model rows
    // before change() runs, because the view rows they hold are about to mean other records.
    const QModelIndexList before = persistentIndexList();
    std::vector<int> rows;
    rows.reserve(static_cast<std::size_t>(before.size()));
    for (const QModelIndex& index : before)
        rows.push_back(modelRow(index.row()));
    change();
    // Must run after change() and before the lookups below, which read the rebuilt viewOf_.
    arrangeShown();
    QModelIndexList after;
    after.reserve(before.size());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const int shown = shownRow(rows[static_cast<std::size_t>(i)]);
        // A record that is now hidden gets an invalid index, so the selection drops it.
        after << (shown < 0 ? QModelIndex() : index(shown, before[i].column()));
    }
    changePersistentIndexList(before, after);
    emit layoutChanged({}, hint);
}

void ArrangedRows::arrangeShown()
{
    shown_.clear();
    viewOf_.clear();
    if (!arranged())
        return;
    const auto rows = static_cast<std::size_t>(rows_->rowCount());
    // Every model row starts as hidden; only rows that take() accepts get a view position.
    viewOf_.assign(rows, -1);
    shown_.reserve(filtered_ ? static_cast<std::size_t>(std::count(matched_.begin(), matched_.end(), 1)) : rows);
    const auto take = [this](int row) {
        if (filtered_ && !matched_[static_cast<std::size_t>(row)])
            return;
        viewOf_[static_cast<std::size_t>(row)] = static_cast<int>(shown_.size());
        shown_.push_back(row);
    };
    // With no sort, rows go in model order. For example, rows 0 to 4 with rows 1 and 3 matched
    // give shown_ {1, 3} and viewOf_ {-1, 0, -1, 1, -1}.
    if (sorted_.empty()) {
        for (std::size_t row = 0; row < rows; ++row)
            take(static_cast<int>(row));
    } else {
        for (int row : sorted_)
            take(row);
    }
}

void ArrangedRows::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= columnCount())
        return;
    const auto rows = static_cast<std::size_t>(rows_->rowCount());
    const QCollator collator = listCollator();
    // Each value is read from the model once here, so the comparator never calls back into the
    // model.
    std::vector<SortKey> keys(rows);
    std::vector<QCollatorSortKey> texts;
    texts.reserve(rows);
    for (std::size_t row = 0; row < rows; ++row) {
        const SortValue value = rows_->sortValue(static_cast<int>(row), column);
        SortKey& key = keys[row];
        if (value.kind == SortValue::Number) {
            key.kind = SortValue::Number;
            key.number = value.number;
        } else if (value.kind == SortValue::Text && !value.text.isEmpty()) {
            key.kind = SortValue::Text;
            key.text = static_cast<std::uint32_t>(texts.size());
            texts.push_back(collator.sortKey(value.text));
        }
    }

    std::vector<int> byKey;
    // Sorting starts from the previous order rather than the model's, and stable_sort keeps equal
    // keys in that order.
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
        if (a.kind == SortValue::Empty || b.kind == SortValue::Empty)
            return a.kind != SortValue::Empty && b.kind == SortValue::Empty;
        int compared = 0;
        // A number and a text compare by where their kinds stand in SortValue::Kind, so every
        // number falls on one side of every text.
        if (a.kind != b.kind)
            compared = a.kind < b.kind ? -1 : 1;
        else if (a.kind == SortValue::Number)
            compared = a.number < b.number ? -1 : b.number < a.number ? 1 : 0;
        else
            compared = texts[a.text].compare(texts[b.text]);
        // Flipping the comparison, rather than negating the result, keeps equal keys false both
        // ways, so ties stay stable when descending too.
        return descending ? compared > 0 : compared < 0;
    });
    // sorted_ is replaced only inside rearrange(), so persistent indexes are first read against
    // the old order.
    rearrange(
        [&] {
            sorted_ = std::move(byKey);
            sortColumn_ = column;
            sortOrder_ = order;
        },
        VerticalSortHint);
}

bool ArrangedRows::holds(int row, const std::string& needle) const
{
    std::string scratch;
    for (int column = 0; column < columnCount(); ++column) {
        // Folds the row's current values, not the stored copy, for rows edited since folding
        // began.
        if (folded::fold(rows_->findText(row, column, scratch)).find(needle) != std::string::npos)
            return true;
    }
    return false;
}

void ArrangedRows::find(const QString& text)
{
    const std::string needle = folded::fold(text);
    // A text that folds to nothing ends the filter but keeps folded_, so a later find reuses it;
    // only endFind() frees it.
    if (needle.empty()) {
        // Layout signals are sent only when there is a filter to remove.
        if (filtered_)
            rearrange(
                [this] {
                    filtered_ = false;
                    matched_.clear();
                },
                NoLayoutChangeHint);
        return;
    }
    const auto rows = static_cast<std::size_t>(rows_->rowCount());
    // The whole model is folded only on the first non-empty find since the last endFind().
    if (!folded_) {
        const int fields = columnCount();
        folded_ = std::make_unique<folded::Rows>();
        // Each value and its end; text beyond ASCII may fold a little longer.
        const std::size_t bytes = rows_->textBytes();
        // For example, 1,000 rows of 5 fields holding 40,000 bytes reserve 40,000 + 5,000 + 5,000
        // = 50,000 bytes.
        folded_->reserve(rows, bytes + bytes / 8 + rows * static_cast<std::size_t>(fields));
        std::string scratch;
        for (std::size_t row = 0; row < rows; ++row) {
            for (int field = 0; field < fields; ++field)
                folded_->addValue(rows_->findText(static_cast<int>(row), field, scratch));
            folded_->endRow();
        }
    }
    std::vector<std::uint8_t> matched(rows, 0);
    folded_->find(needle, matched);
    // Rows changed since folding override what the stale buffer reported for them.
    for (int row : changedSinceFolded_)
        matched[static_cast<std::size_t>(row)] = holds(row, needle) ? 1 : 0;
    rearrange(
        [&] {
            filtered_ = true;
            matched_ = std::move(matched);
        },
        NoLayoutChangeHint);
}

void ArrangedRows::endFind()
{
    // With folded_ gone, modelDataChanged stops recording rows, and the next find folds the model
    // afresh.
    folded_.reset();
    changedSinceFolded_.clear();
    find(QString());
}

} // namespace gui
