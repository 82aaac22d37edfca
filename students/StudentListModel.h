// The student list as a grid sees it: one column per field of the student table, headed by the
// field's name, over the rows read when the list was opened. Typed cells are held per row until
// the current row moves away from their row; the row is then written back, and whatever went
// wrong is told in a message box, after which the row shows what the file holds.
#pragma once

#include "store/StudentList.h"

#include <QAbstractTableModel>

#include <map>

class StudentListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // Opens the list. A failure is told in a message box and leaves the list empty.
    void load();
    // Writes every row still holding typed cells, then lets go of the list's connection.
    void close();

    // The row the navigation bar and the grid are on (-1: none). Leaving a row writes it.
    void setCurrentRow(int row);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;

    // A value the file holds as binary data: shown only described, and never edited here.
    bool holdsBinaryData(const QModelIndex& index) const;

private:
    QString shown(int row, int column) const;
    void writeRow(int row);

    store::StudentList list_;
    std::map<int, store::RowChanges> typed_;
    int current_ = -1;
};
