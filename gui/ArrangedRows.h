// The rows of a RecordModel as its grid shows them: sorted by a field when the user asks, and
// narrowed to the rows holding a text, letter case and accents aside, while the user finds. The
// model keeps its own order; every index and signal is carried between the two, so that the
// grid's current row and selection stay with their records through every sort and find.
//
// Made for lists of a million rows: a sort reads each value once and orders by collation keys,
// the first find folds every value once into one buffer, and each later keystroke scans that
// buffer and looks again only at the rows changed since.
#pragma once

#include "gui/FoldedText.h"

#include <QAbstractProxyModel>

#include <cstdint>
#include <memory>
#include <set>
#include <vector>

namespace gui {

class RecordModel;

class ArrangedRows : public QAbstractProxyModel {
    Q_OBJECT
public:
    explicit ArrangedRows(RecordModel* rows, QObject* parent = nullptr);

    // Orders the rows by a field (RecordModel::sortValue). Rows that tie keep the order they
    // had, so that a sort by one field and then by another orders by both. Nothing is written:
    // whoever asks writes a pending row first.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The field the rows are sorted by (-1: the model's order) and which way.
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Shows only the rows with a field holding the text, letter case and accents aside; an empty
    // text shows every row. The first find folds every value once; what it holds goes with
    // endFind().
    void find(const QString& text);
    void endFind();
    bool finding() const { return filtered_; }

    QModelIndex mapToSource(const QModelIndex& proxyIndex) const override;
    QModelIndex mapFromSource(const QModelIndex& sourceIndex) const override;
    QModelIndex index(int row, int column, const QModelIndex& parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex& child) const override;
    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

    // A row of the model, and where it shows (-1: not shown).
    int modelRow(int shownRow) const { return arranged() ? shown_[static_cast<std::size_t>(shownRow)] : shownRow; }
    int shownRow(int modelRow) const { return arranged() ? viewOf_[static_cast<std::size_t>(modelRow)] : modelRow; }

private:
    bool arranged() const { return !sorted_.empty() || filtered_; }
    // Runs the change of order between the layout signals, the grid's current row and
    // selection staying with their records (and going where their record is no longer shown).
    template <class Change>
    void rearrange(Change change, LayoutChangeHint hint);
    void arrangeShown();
    bool holds(int row, const std::string& needle) const;
    void clear();

    void modelDataChanged(const QModelIndex& topLeft, const QModelIndex& bottomRight, const QList<int>& roles);
    void modelHeaderDataChanged(Qt::Orientation orientation, int first, int last);

    RecordModel* rows_;
    // Every row in the order of the last sort; empty: the model's order.
    std::vector<int> sorted_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // While finding: which rows hold the text.
    bool filtered_ = false;
    std::vector<std::uint8_t> matched_;
    // While sorted or finding: the rows shown, in order, and where each row of the model shows
    // (-1: not shown).
    std::vector<int> shown_;
    std::vector<int> viewOf_;
    // While finding: every row's values folded as they were when finding began, and the rows
    // whose values have changed since, which are looked at on their own.
    std::unique_ptr<folded::Rows> folded_;
    std::set<int> changedSinceFolded_;
};

} // namespace gui
