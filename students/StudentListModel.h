// The student list's rows and what is typed into them: one column per field of the student
// table (or of the teacher table, for the teachers' list, which works alike), headed by the
// field's name, over the rows read when the list was opened, in the file's order. Typed cells are held per student
// until the current row moves away from their row; the row is then written back. The model tells its screen what
// happened (a signal for each failure and each row not written) and shows nothing itself; its grid sorts and finds
// through gui::ArrangedRows.
#pragma once

#include "db/Error.h"
#include "gui/RecordModel.h"
#include "store/StudentList.h"
#include "store/StudentListKept.h"

#include <QList>

#include <map>
#include <optional>
#include <vector>

class StudentListModel : public gui::RecordModel {
    Q_OBJECT
public:
    explicit StudentListModel(QObject* parent = nullptr, const store::ListedTable& table = store::ListedTable::students)
        : gui::RecordModel(parent), list_(table)
    {
    }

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
        // Failed and kept: the words the row shows for why its cells are not saved, as the
        // receiver puts them.
        QString reason = {};
        // The cells were typed before the program last ended and kept since, not in this list.
        bool kept = false;
    };

    // Opens the list; a failure leaves it empty and is signalled.
    void load();
    // Whether a row left unsaved stops writeAll at once (a user chose to keep it, and is not
    // asked about the next), or every row is still tried (nobody is there to ask).
    enum class Rest { StopAtKept, TryEvery };
    // Writes every row still holding typed cells. False when a row's cells stay unsaved.
    bool writeAll(Rest rest = Rest::StopAtKept);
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

    // The current row (in the file's order; -1: none) and the ID of a row's student, where it has
    // one as a whole number.
    int currentRow() const { return current_; }
    std::optional<std::int64_t> idOf(int row) const;
    // Shows what the file holds in the row now, after a change made to it elsewhere (an undo).
    void refreshRow(int row);

    void setCurrentRow(int row) override;
    void writeCurrent() override;
    gui::SortValue sortValue(int row, int column) const override;
    std::string_view findText(int row, int column, std::string& scratch) const override;
    std::size_t textBytes() const override { return list_.rows().textBytes(); }
    std::optional<std::size_t> binaryDataSize(int row, int column) const override;
    // The current row, and a row holding typed cells not saved.
    QStringList rowMarks() const override;

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

signals:
    void loadFailed(const db::Error& error);
    // Direct connections only: a receiver of a failure sets `then` (and `reason`).
    void notWritten(StudentListModel::NotWritten& outcome);

private:
    QString shown(int row, int column) const;
    QString stored(int row, int column) const;
    // True when the row holds no typed cells any more.
    bool writeRow(int row);
    void rowChanged(int row);

    store::StudentList list_;
    // Typed cells by row and field, as typed.
    std::map<int, std::map<std::size_t, QString>> typed_;
    // Rows whose typed cells could not be written, with the reason.
    std::map<int, QString> unsaved_;
    int current_ = -1;
};
