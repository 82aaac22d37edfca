// The history of one student or teacher from a list: every change to the row, newest first, with who made
// it, when (this computer's time), the field and its old and new value, and an Undo that puts the
// chosen change back as kestran-admin undo does (and is refused as it is, in a box).
#pragma once

#include <QDialog>

#include <cstdint>
#include <string>
#include <string_view>

class QPushButton;
class QTreeWidget;

class HistoryDialog : public QDialog {
    Q_OBJECT
public:
    // The row of that ID in the table, as the history names the table.
    HistoryDialog(std::string_view table, std::int64_t id, QWidget* parent);

    // Reads the row's history again.
    void load();
    void Undo_Click();

signals:
    // A change was undone: the row holds something else now.
    void undone();

private:
    std::string table_;
    std::int64_t id_;
    QTreeWidget* changes_;
    QPushButton* undo_;
};
