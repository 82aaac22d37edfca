// The student list as a grid sees it: one column per field of the student table, headed by the
// field's name, over the rows read when the list was opened. Typed cells are held per row until
// the current row moves away from their row; the row is then written back. The model tells no
// one anything itself: what went wrong goes out as a signal, and its screen tells the user.
#pragma once

#include "db/Error.h"
#include "store/StudentList.h"

#include <QAbstractTableModel>
#include <QList>

#include <map>
#include <optional>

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
        int row;
        QString id;
        QList<Field> fields;
        std::optional<db::Error> failure;
        // Failed: what to do with the typed cells, as the receiver decides.
        enum class Then { Keep, Retry, Drop } then = Then::Keep;
    };

    // Opens the list; a failure leaves it empty and is signalled.
    void load();
    // Writes every row still holding typed cells. False when a row's cells stay unsaved.
    bool writeAll();
    // Lets go of the list's connection; what is typed and unsaved goes with the rows.
    void close();

    // The row the navigation bar and the grid are on (-1: none). Leaving a row writes it.
    void setCurrentRow(int row);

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
