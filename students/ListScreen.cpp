/*
 * Drives a list screen of records over a StudentListModel. setUpList joins the grid, data control,
 * find bar and Cancel button to the model through a gui::RecordGrid and adds the History action;
 * it must run before Form_Load or any other member uses grid_. Form_Load reads the rows and offers
 * edits kept from an earlier run. kept_ records what this list last took from the kept-edits file
 * or put there; keepTyped replaces exactly that with what is typed now. closeEvent and letGo
 * decide what becomes of unwritten changes, and tellNotWritten answers each refused row by filling
 * in the outcome the model passed.
 */
#include "students/ListScreen.h"

#include "store/Schema.h"
#include "students/HistoryDialog.h"

#include <QAction>
#include <QMenu>

#include <optional>

#include "gui/MessageBox.h"
#include "gui/RecordGrid.h"
#include "store/ConnectionStrings.h"
#include "store/Failure.h"
#include "store/StudentListKept.h"

#include <QCloseEvent>
#include <QKeyEvent>
#include <QPushButton>

#include <algorithm>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

namespace {

// Used when the change was typed in this run; changedSinceKept replaces it when the change came
// from the kept file.
const QString changedMeanwhile =
    "The row was changed or deleted by someone else since the list was loaded; your change was not saved.";
const QString changedSinceKept = "The row was changed or deleted by someone else since you typed your change, before "
                                 "the program was last ended; your change was not saved.";

// A few IDs, and how many more there are.
QString someIds(const QStringList& ids)
{
    // At most ten IDs are named; for example, 13 IDs give the first ten and " and 3 more".
    constexpr qsizetype shown = 10;
    QString text = QStringList(ids.mid(0, shown)).join(", ");
    if (ids.size() > shown)
        text += QString(" and %1 more").arg(ids.size() - shown);
    return text;
}

// value is a pointer to member, so one function lists either the values the file holds or the
// typed ones, one line per field.
QString listed(const QList<StudentListModel::NotWritten::Field>& fields,
               QString StudentListModel::NotWritten::Field::*value)
{
    QString lines;
    for (const auto& field : fields)
        lines += "\n" + field.name + ": \"" + field.*value + "\"";
    return lines;
}

// Only the first character is raised, and an empty word is returned as it is.
QString capitalised(QString word)
{
    if (!word.isEmpty())
        word[0] = word[0].toUpper();
    return word;
}

} // namespace

// The history table is chosen by which object was passed, not by its contents: only
// ListedTable::teachers gives the teacher table.
ListScreen::ListScreen(gui::ScreenId id, const store::ListedTable& table, Words words)
    : gui::Screen(id),
      words_(std::move(words)),
      historyTable_(&table == &store::ListedTable::teachers ? store::schema::teacherTable : store::schema::studentTable)
{
    model_ = new StudentListModel(this, table);
}

void ListScreen::setUpList(QTableView* grid, gui::DataControl* bar, gui::FindBar* findBar, QPushButton* cancel)
{
    // Children go in the order they came: the grid never outlives its rows.
    grid_ = new gui::RecordGrid(this, {grid, bar, findBar}, model_, {words_.title, words_.fileName});
    connect(model_, &StudentListModel::loadFailed, this,
            [](const db::Error& error) { gui::reportStoreFailure(error); });
    // Direct, so the slot writes then and reason into the very outcome the model emitted before
    // the emit returns; a queued call could not fill in a reference.
    connect(model_, &StudentListModel::notWritten, this, &ListScreen::tellNotWritten, Qt::DirectConnection);
    connect(cancel, &QPushButton::clicked, this, &ListScreen::Command1_Click);
    // Columns are sized again each time the screen scales its design.
    connect(this, &gui::Screen::designScaled, grid_, &gui::RecordGrid::sizeColumns);

    // The current row's changes, from the grid's menu or by keyboard.
    auto* history = new QAction(tr("History…"), this);
    history->setObjectName("History");
    // Added to the screen as well as to the menu, so the shortcut works with no menu open; the
    // menu gets it only if one named GridMenu exists.
    history->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_H));
    addAction(history);
    connect(history, &QAction::triggered, this, &ListScreen::showHistory);
    if (auto* menu = findChild<QMenu*>("GridMenu")) {
        menu->addSeparator();
        menu->addAction(history);
    }
}

void ListScreen::showHistory()
{
    // What is typed into the row is saved first, so that it is in the history too.
    grid_->commitEditor();
    model_->writeCurrent();
    // The row is read after the write; a row whose idOf gives no ID asks the user to choose one.
    const int row = model_->currentRow();
    const std::optional<std::int64_t> id = model_->idOf(row);
    if (!id) {
        gui::msgBox("Choose a " + words_.one + " in the list first.", gui::BoxKind::Information, "History");
        return;
    }
    auto* dialog = new HistoryDialog(historyTable_, *id, this);
    // The row number is captured when the dialog opens, so an undo refreshes that row number even
    // if the grid has moved since.
    connect(dialog, &HistoryDialog::undone, this, [this, row] { model_->refreshRow(row); });
    // open shows the dialog window-modal and returns at once; the dialog deletes itself when
    // closed.
    dialog->open();
}

void ListScreen::Form_Load()
{
    // Kept edits are offered only when the table opened; sizing the columns and moving to the
    // first row happen either way.
    model_->load();
    if (model_->isOpen())
        offerKept();
    grid_->sizeColumns();
    grid_->moveTo(0);
}

void ListScreen::offerKept()
{
    std::vector<store::KeptRow> rows;
    try {
        // Any exception while reading, not only a store error, leaves the kept file as it is and
        // tells the user why.
        rows = store::KeptEdits(store::recordsFilePath(), words_.keptList).read();
    } catch (const std::exception& error) {
        gui::msgBox("Changes typed into the list before the program was last ended were kept, but cannot be read "
                    "now; they were left where they are. Ask the administrator to look at the file.\n\nDetails: " +
                        QString::fromUtf8(error.what()),
                    gui::BoxKind::Warning, "Changes Kept");
        return;
    }
    if (rows.empty())
        return;
    QString typed;
    // At most ten rows are spelled out; for example, 12 rows show ten and then "… and 2 more" with
    // the plural word.
    constexpr std::size_t shown = 10;
    for (std::size_t i = 0; i < std::min(rows.size(), shown); ++i) {
        QStringList cells;
        for (const store::KeptCell& cell : rows[i].cells)
            cells << QString::fromStdString(cell.field) + " \"" + QString::fromStdString(cell.typed) + "\"";
        typed +=
            "\n" + capitalised(words_.one) + " " + QString::fromStdString(rows[i].id.text) + ": " + cells.join(", ");
    }
    if (rows.size() > shown)
        typed += QString("\n… and %1 more %2").arg(rows.size() - shown).arg(words_.many);
    const gui::BoxChoice choice = gui::msgBox(
        "Changes typed into the list could not be saved before the program was last ended, and were kept.\n" + typed +
            "\n\nPut Back puts them into the list, to be saved as any change is; Throw Away drops them for good; Not "
            "Now "
            "keeps them for the next time the list opens.",
        gui::BoxKind::Warning, "Changes Kept",
        {gui::BoxChoice::PutBack, gui::BoxChoice::ThrowAway, gui::BoxChoice::NotNow});
    // Not Now, or closing the box, leaves both the file and kept_ unchanged, so the same rows are
    // offered again next time.
    if (choice != gui::BoxChoice::PutBack && choice != gui::BoxChoice::ThrowAway)
        return;
    // kept_ takes the rows read, so that keepTyped replaces them: with Put Back, by whatever the
    // model now holds typed; with Throw Away, by only what was typed already.
    kept_ = rows;
    if (choice == gui::BoxChoice::PutBack)
        model_->putBack(rows);
    keepTyped();
}

void ListScreen::keepTyped()
{
    std::vector<store::KeptRow> now = model_->typedCells();
    // With nothing taken from the file and nothing typed, the file is not touched at all.
    if (now.empty() && kept_.empty())
        return;
    const store::KeptEdits kept(store::recordsFilePath(), words_.keptList);
    try {
        // kept_ changes only after replace succeeds, so a failed replace still names the old rows
        // next time.
        kept.replace(kept_, now);
        kept_ = std::move(now);
        // When nobody is there to see a box, the file's place goes to standard error instead.
        if (!kept_.empty() && gui::unattended()) {
            std::fprintf(stderr,
                         "kestran: the changes the list could not save are kept in %s, and offered the next time the "
                         "list opens\n",
                         kept.file().c_str());
            std::fflush(stderr);
        }
    } catch (const std::exception& error) {
        // A failure here goes only to standard error; no box is shown, and kept_ keeps its earlier
        // rows.
        std::fprintf(stderr, "kestran: %s: %s\n",
                     now.empty() ? "changes kept from before could not be taken out"
                                 : "the changes the list could not save could not be kept",
                     error.what());
        std::fflush(stderr);
    }
}

void ListScreen::Command1_Click()
{
    gui::unload(screenId());
    // The user who chose to stay with a change the file would not take stays on the list.
    if (!gui::loadedScreen(screenId()))
        gui::show(gui::ScreenId::Form4);
}

void ListScreen::keyPressEvent(QKeyEvent* event)
{
    // Escape from the grid (no cell open) or from "Cancel" closes the find bar too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && grid_->escape())
        return;
    gui::Screen::keyPressEvent(event);
}

void ListScreen::writePending()
{
    // The cell being edited is committed first, so that it is among the rows written.
    grid_->commitEditor();
    model_->writeAll(gui::unattended() ? StudentListModel::Rest::TryEvery : StudentListModel::Rest::StopAtKept);
    // Whatever is still typed after the write goes to the kept file.
    keepTyped();
}

bool ListScreen::letGo()
{
    const QStringList ids = model_->typedIds();
    // The count picks the wording; for example, three rows give "Your changes to 3" followed by
    // the plural word and the IDs.
    const QString prompt = ids.size() == 1
        ? "Your change to " + words_.one + " " + ids.first() +
            " is not saved yet.\n\nSave it now, throw it away, or stay on the list?"
        : QString("Your changes to %1 %2 (%3) are not saved yet.\n\nSave them now, throw them away, or stay on "
                  "the list?")
              .arg(ids.size())
              .arg(words_.many, someIds(ids));
    switch (gui::msgBox(prompt, gui::BoxKind::Warning, "Unsaved Changes",
                        {gui::BoxChoice::Save, gui::BoxChoice::ThrowAway, gui::BoxChoice::Stay})) {
    case gui::BoxChoice::Save: {
        // closing_ is true only around this write, so tellNotWritten describes Cancel as staying
        // on the list rather than saving later.
        closing_ = true;
        const bool written = model_->writeAll(StudentListModel::Rest::StopAtKept);
        closing_ = false;
        // The result of writeAll decides; false keeps the screen open.
        return written;
    }
    case gui::BoxChoice::ThrowAway:
        model_->dropTyped();
        return true;
    // Stay, or any other answer such as closing the box, keeps the screen.
    default:
        return false;
    }
}

void ListScreen::closeEvent(QCloseEvent* event)
{
    // Nothing typed goes with the screen unless the user chooses so: asked whether to save it,
    // throw it away or stay. When the system ends the program nobody is there to choose: every
    // row is tried, and what the file will not take is kept for the next opening of the list.
    grid_->commitEditor();
    if (gui::unattended()) {
        model_->writeAll(StudentListModel::Rest::TryEvery);
    } else if (model_->holdsTyped() && !letGo()) {
        event->ignore();
        return;
    }
    // A long export or print stops with the screen.
    grid_->stopWork();
    // Runs once the decision is made, so the file matches what is still typed before the model
    // closes.
    keepTyped();
    model_->close();
    gui::Screen::closeEvent(event);
}

void ListScreen::tellNotWritten(StudentListModel::NotWritten& outcome)
{
    using Why = StudentListModel::NotWritten::Why;
    using Field = StudentListModel::NotWritten::Field;
    // kept marks a change put back from the kept file, and picks which opening sentence the box
    // uses.
    const QString& why = outcome.kept ? changedSinceKept : changedMeanwhile;
    switch (outcome.why) {
    // Conflicts are only shown: then and reason are not set here.
    case Why::ChangedMeanwhile:
        gui::msgBox(why + "\n\nThe file now holds:" + listed(outcome.fields, &Field::inFile) +
                        "\n\nYou typed:" + listed(outcome.fields, &Field::typed),
                    gui::BoxKind::Error, "Record Not Saved");
        return;
    case Why::GoneMeanwhile:
        gui::msgBox(why + "\n\nThe file no longer holds this " + words_.one +
                        ".\n\nYou typed:" + listed(outcome.fields, &Field::typed),
                    gui::BoxKind::Error, "Record Not Saved");
        return;
    case Why::Failed:
        break;
    }
    // While closing, Cancel means staying on the list; otherwise it means keeping the change in
    // the row.
    const QString choose = closing_
        ? "Retry to save it now, Discard to drop your change, or Cancel to stay on the list."
        : "What you typed stays in the row, marked as not saved. Retry to save it now, Discard to drop your "
          "change, or Cancel to keep it in the row and save it later.";
    // Logged before the box, so the failure is recorded whatever the user then chooses.
    store::logFailure(*outcome.failure);
    // The store's own description stays the last line, as in every failure box.
    const db::Error& failure = *outcome.failure;
    const gui::BoxChoice choice = gui::msgBox("Your change to " + words_.one + " " + outcome.id + " was not saved.\n" +
                                                  gui::failureWords(store::failureKind(failure)) + "\n\n" + choose +
                                                  "\n\nDetails: " + QString::fromUtf8(failure.what()),
                                              gui::BoxKind::Error, "Record Not Saved",
                                              {gui::BoxChoice::Retry, gui::BoxChoice::Discard, gui::BoxChoice::Cancel});
    using Then = StudentListModel::NotWritten::Then;
    // Retry and Discard map directly; any other answer, Cancel or closing the box, keeps the
    // change in the row.
    outcome.then = choice == gui::BoxChoice::Retry ? Then::Retry
        : choice == gui::BoxChoice::Discard        ? Then::Drop
                                                   : Then::Keep;
    // reason is set for every choice, from the same failure.
    outcome.reason = gui::failureText(failure);
}
