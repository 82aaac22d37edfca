// The student list as a grid sees it: one column per field of the student table, headed by the
// field's name, over the rows read when the list was opened, sorted by a field and narrowed to
// the rows holding a text when the user asks. Typed cells are held per student until the current
// row moves away from their row; the row is then written back. The model tells no one anything
// itself: what went wrong goes out as a signal, and its screen tells the user.
//
// The grid's rows are the shown rows; what the model holds (the typed cells, the current row) it
// holds by the row's place in the file's order, so that it stays with its student through every
// sort and find.
#pragma once

#include "db/Error.h"
#include "store/StudentList.h"
#include "store/StudentListKept.h"
#include "students/FoldedText.h"

#include <QAbstractTableModel>
#include <QList>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

class StudentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // A row whose typed cells could not be written as they were.
    struct NotWritten {
        enum class Why {
            // Someone else changed one of the fields since the list was loaded: the row now shows
            // what the file holds.
            ChangedMeanwhile,
            // The student is no longer in the file: the row shows what was loaded.
            GoneMeanwhile,
            // The file refused or was busy: the typed cells stay in the row, marked as not saved,
            // unless whoever is told chooses otherwise.
            Failed,
        };
        struct Field {
            QString name;
            QString inFile; // ChangedMeanwhile: what the file holds now
            QString typed;
        };
        Why why;
        // In the file's order.
        int row;
        QString id;
        QList<Field> fields;
        std::optional<db::Error> failure;
        // Failed: what to do with the typed cells, as the receiver decides.
        enum class Then { Keep, Retry, Drop } then = Then::Keep;
        // The cells were typed before the program last ended and kept since, not in this list.
        bool kept = false;
    };

    // Opens the list; a failure leaves it empty and is signalled.
    void load();
    // Writes every row still holding typed cells. False when a row's cells stay unsaved.
    bool writeAll();
    // Lets go of the list's connection; what is typed and unsaved goes with the rows.
    void close();
    // Whether the list was read and holds its connection.
    bool isOpen() const { return list_.isOpen(); }

    // Whether a row holds typed cells not written yet (a cell still open in its editor aside),
    // and the IDs of the students they belong to, in the file's order.
    bool holdsTyped() const { return !typed_.empty(); }
    QStringList typedIds() const;
    // Drops every typed cell not written yet: each row shows what the file holds again.
    void dropTyped();
    // Every typed cell not written yet, as it is kept for the next run.
    std::vector<store::KeptRow> typedCells() const;
    // Puts cells kept from an earlier run back into their rows as typed cells, to be written as
    // any other, and marked until they are. Where the student is gone, or someone else changed
    // one of the row's fields since the cells were typed, the row's cells are signalled as not
    // written (kept) and not put back; a cell the file already holds as typed needs nothing.
    void putBack(const std::vector<store::KeptRow>& rows);

    // The row the navigation bar and the grid are on (-1: none). Leaving a row writes it.
    void setCurrentRow(int row);
    // Writes the current row's typed cells as leaving it would, and stays on it.
    void writeCurrent();

    // Orders the rows by a field: numbers the file holds as numbers by their value, before any
    // text; texts in the user's language's order, digits by the number they spell ("Flat 9"
    // before "Flat 10"); empty fields last either way. Rows that tie keep the order they had, so
    // that a sort by one field and then by another orders by both. Nothing is written: the
    // screen writes a pending row first.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;
    // The field the rows are sorted by (-1: the file's order) and which way.
    int sortColumn() const { return sortColumn_; }
    Qt::SortOrder sortOrder() const { return sortOrder_; }

    // Shows only the rows with a field holding the text, letter case and accents aside; an empty
    // text shows every row. The first find folds every value once; what it holds goes with
    // endFind().
    void find(const QString& text);
    void endFind();
    bool finding() const { return filtered_; }
    // Every row the file had when the list was loaded, shown or not.
    int allRows() const;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // What the row selector shows: the current row, and a row holding typed cells not saved.
    static QStringList rowMarks();

    // The length of a value the file holds as binary data, which is shown only described and
    // never edited here; nothing for any other value.
    std::optional<std::size_t> binaryDataSize(const QModelIndex& index) const;

signals:
    void loadFailed(const db::Error& error);
    // Direct connections only: a receiver of a failure sets `then`.
    void notWritten(StudentListModel::NotWritten& outcome);

private:
    // Rows by their place in the file's order.
    QString shown(int row, int column) const;
    QString stored(int row, int column) const;
    // True when the row holds no typed cells any more.
    bool writeRow(int row);
    void rowChanged(int row);
    bool holds(int row, const std::string& needle) const;

    // Between a grid row and the file's order.
    int inFile(int shownRow) const { return arranged() ? shown_[static_cast<std::size_t>(shownRow)] : shownRow; }
    int onScreen(int row) const { return arranged() ? viewOf_[static_cast<std::size_t>(row)] : row; }
    bool arranged() const { return !sorted_.empty() || filtered_; }
    // Runs the change of order between the grid's layout signals, the grid's current row and
    // selection staying with their students (and going where their student is no longer shown).
    template <class Change>
    void rearrange(Change change, LayoutChangeHint hint);
    void arrangeShown();

    store::StudentList list_;
    // Typed cells by row and field, as typed.
    std::map<int, std::map<std::size_t, QString>> typed_;
    // Rows whose typed cells could not be written, with the reason.
    std::map<int, QString> unsaved_;
    int current_ = -1;

    // Every row in the order of the last sort; empty: the file's order.
    std::vector<int> sorted_;
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    // While finding: which rows hold the text.
    bool filtered_ = false;
    std::vector<std::uint8_t> matched_;
    // While sorted or finding: the rows shown, in order, and where each row of the file shows
    // (-1: not shown).
    std::vector<int> shown_;
    std::vector<int> viewOf_;
    // While finding: every row's values folded as they were when finding began, and the rows
    // whose values have changed since, which are looked at on their own.
    std::unique_ptr<folded::Rows> folded_;
    std::set<int> changedSinceFolded_;
};
