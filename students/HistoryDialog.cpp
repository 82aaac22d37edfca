/*
 * Shows one row's history as a flat list, one line per entry that store::rowHistory returns, with
 * each change number kept in the first column's user data so that Undo can pass it to store::undo.
 * The constructor builds the widgets and calls load once. After a successful undo, undone is
 * emitted and the list is read again. Values are shown decoded where store::decodeValue can decode
 * them, and as stored otherwise.
 */
#include "students/HistoryDialog.h"

#include "db/Error.h"
#include "db/Value.h"
#include "gui/MessageBox.h"
#include "store/History.h"
#include "store/Schema.h"

#include <QDateTime>
#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimeZone>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A value as the grid would show it; a whole row is named, not spelled out.
QString shown(const std::optional<std::string>& json, bool wholeRow)
{
    // With no value, a whole-row change shows (none) and a field change shows an empty cell.
    if (!json)
        return wholeRow ? QStringLiteral("(none)") : QString();
    if (wholeRow)
        return QStringLiteral("(whole row)");
    // A text that does not decode is shown as stored rather than dropped; a decoded null shows as
    // (empty), so it differs from a missing value.
    const std::optional<db::Value> value = store::decodeValue(*json);
    if (!value)
        return QString::fromStdString(*json);
    if (std::holds_alternative<std::monostate>(*value))
        return QStringLiteral("(empty)");
    return QString::fromStdString(db::toText(*value));
}

QString what(const store::HistoryEntry& entry)
{
    // Any action not named below, and an undo without the number of the change it undoes, is shown
    // by its stored name.
    const QString action = QString::fromStdString(entry.action);
    if (entry.action == "admit")
        return QStringLiteral("admitted");
    if (entry.action == "update")
        return QStringLiteral("updated");
    if (entry.action == "edit")
        return QStringLiteral("edited in the list");
    if (entry.action == "delete")
        return QStringLiteral("deleted");
    if (entry.action == "restore")
        return QStringLiteral("put back from the bin");
    if (entry.action == "import")
        return QStringLiteral("imported");
    // undoes holds the undone change's number; for example, undoes 42 gives "undid change 42".
    if (entry.action == "undo" && entry.undoes)
        return QStringLiteral("undid change %1").arg(*entry.undoes);
    return action;
}

QString localTime(const std::string& utc)
{
    // The stored time is read as UTC in exactly this pattern and shown in this computer's zone; a
    // text in any other pattern gives an invalid date-time.
    QDateTime when = QDateTime::fromString(QString::fromStdString(utc), "yyyy-MM-dd HH:mm:ss");
    when.setTimeZone(QTimeZone::utc());
    return when.toLocalTime().toString("yyyy-MM-dd HH:mm:ss");
}

} // namespace

HistoryDialog::HistoryDialog(std::string_view table, std::int64_t id, QWidget* parent)
    : QDialog(parent), table_(table), id_(id)
{
    setObjectName("HistoryDialog");
    // Only the teacher table gives "teacher"; any other table name gives "student", so a title
    // reads, for example, "History of student 12".
    const QString row =
        QStringLiteral("%1 %2").arg(table_ == store::schema::teacherTable ? "teacher" : "student").arg(id);
    setWindowTitle(QStringLiteral("History of ") + row);
    // The dialog deletes itself when closed, so whoever opens it does not keep or free it.
    setAttribute(Qt::WA_DeleteOnClose);

    auto* heading = new QLabel(QStringLiteral("Changes to ") + row + QStringLiteral(", newest first:"), this);
    changes_ = new QTreeWidget(this);
    changes_->setObjectName("Changes");
    changes_->setAccessibleName(QStringLiteral("Changes to ") + row);
    changes_->setRootIsDecorated(false);
    changes_->setAllColumnsShowFocus(true);
    changes_->setHeaderLabels({"Change", "When", "Who", "What", "Field", "Old", "New"});
    changes_->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    // Ties the heading to the list, so the label names the list it describes.
    heading->setBuddy(changes_);

    auto* buttons = new QDialogButtonBox(this);
    undo_ = buttons->addButton(QStringLiteral("&Undo"), QDialogButtonBox::ActionRole);
    undo_->setObjectName("Undo");
    undo_->setAccessibleName(QStringLiteral("Undo the chosen change"));
    // Enter never undoes by itself: the default is to close.
    undo_->setAutoDefault(false);
    QPushButton* close = buttons->addButton(QDialogButtonBox::Close);
    close->setObjectName("Close");
    connect(close, &QPushButton::clicked, this, &QDialog::reject);
    connect(undo_, &QPushButton::clicked, this, &HistoryDialog::Undo_Click);
    // Undo is usable only while a line is current; load sets the state once, and this keeps it
    // right as the current line moves.
    connect(changes_, &QTreeWidget::currentItemChanged, this,
            [this](QTreeWidgetItem* item) { undo_->setEnabled(item != nullptr); });

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(heading);
    layout->addWidget(changes_);
    layout->addWidget(buttons);
    resize(900, 400);
    load();
    changes_->setFocus();
}

void HistoryDialog::load()
{
    // Cleared first, so that a reload after an undo does not list the changes twice.
    changes_->clear();
    std::vector<store::HistoryEntry> entries;
    try {
        // On failure the box is shown, the list stays empty, and Undo stays disabled.
        entries = store::rowHistory(table_, id_);
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
    }
    for (const store::HistoryEntry& entry : entries) {
        const bool wholeRow = !entry.field;
        auto* item = new QTreeWidgetItem(changes_,
                                         {QString::number(entry.change), localTime(entry.at),
                                          QString::fromStdString(entry.account), what(entry),
                                          wholeRow ? QString() : QString::fromStdString(*entry.field),
                                          shown(entry.oldValue, wholeRow), shown(entry.newValue, wholeRow)});
        // The change number is kept as data rather than read back from the column's text.
        item->setData(0, Qt::UserRole, QVariant::fromValue<qlonglong>(entry.change));
    }
    // The first line is made current so that Undo has a target at once; with no entries, Undo
    // stays off.
    if (changes_->topLevelItemCount() > 0)
        changes_->setCurrentItem(changes_->topLevelItem(0));
    undo_->setEnabled(changes_->currentItem() != nullptr);
}

void HistoryDialog::Undo_Click()
{
    const QTreeWidgetItem* item = changes_->currentItem();
    if (!item)
        return;
    const std::int64_t change = item->data(0, Qt::UserRole).toLongLong();
    try {
        const store::UndoOutcome outcome = store::undo(change);
        // An outcome without a change number is a refusal: its reason is shown and the list is
        // left as it was.
        if (!outcome.change) {
            gui::msgBox(QStringLiteral("Change %1 was not undone: %2.")
                            .arg(change)
                            .arg(QString::fromStdString(outcome.refusal)),
                        gui::BoxKind::Warning, "Undo");
            return;
        }
    } catch (const db::Error& error) {
        gui::reportStoreFailure(error);
        return;
    }
    // Emitted before the reload, so the opener refreshes its row first; load then shows the change
    // the undo added.
    emit undone();
    load();
}
