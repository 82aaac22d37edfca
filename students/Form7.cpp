#include "students/Form7.h"

#include "ui_Form7.h"

#include "gui/Dialogs.h"
#include "gui/FindBar.h"
#include "gui/MessageBox.h"
#include "store/ConnectionStrings.h"
#include "store/Csv.h"
#include "store/Failure.h"
#include "store/NewFile.h"
#include "store/StudentListKept.h"

#include <QAction>
#include <QCloseEvent>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPdfWriter>
#include <QPrinter>
#include <QProgressDialog>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <limits>
#include <numeric>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace {

const QString changedMeanwhile =
    "The row was changed or deleted by someone else since the list was loaded; your change was not saved.";
const QString changedSinceKept = "The row was changed or deleted by someone else since you typed your change, before "
                                 "the program was last ended; your change was not saved.";

// A few IDs, and how many more there are.
QString someIds(const QStringList& ids)
{
    constexpr qsizetype shown = 10;
    QString text = QStringList(ids.mid(0, shown)).join(", ");
    if (ids.size() > shown)
        text += QString(" and %1 more").arg(ids.size() - shown);
    return text;
}

// Qt's cell editor holds 32767 characters: a longer cell, only opened, would come back cut and
// be written so. Cells here are as long as the entry screens let them be. A cell of binary data
// is not edited at all, and the user who tries is told why.
class CellEditor : public QStyledItemDelegate {
public:
    CellEditor(QAbstractItemView* view, std::function<void(std::size_t)> refuse)
        : QStyledItemDelegate(view), view_(view), refuse_(std::move(refuse))
    {
    }

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }

    // Offered every edit attempt before the view looks at whether the cell may be edited.
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        if (wouldEdit(event) && !(index.flags() & Qt::ItemIsEditable)) {
            if (const auto size = static_cast<StudentListModel*>(model)->binaryDataSize(index)) {
                refuse_(*size);
                return true;
            }
        }
        return QStyledItemDelegate::editorEvent(event, model, option, index);
    }

    // Ends the open editor as leaving the cell would, taking in what it holds.
    void finish(QWidget* editor)
    {
        emit commitData(editor);
        emit closeEditor(editor, QAbstractItemDelegate::NoHint);
    }

private:
    bool wouldEdit(const QEvent* event) const
    {
        const auto triggers = view_->editTriggers();
        if (event->type() == QEvent::MouseButtonDblClick)
            return triggers & QAbstractItemView::DoubleClicked;
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<const QKeyEvent*>(event);
        if (key->key() == Qt::Key_F2)
            return triggers & QAbstractItemView::EditKeyPressed;
        return (triggers & QAbstractItemView::AnyKeyPressed) && !key->text().isEmpty() && key->text().at(0).isPrint();
    }

    QAbstractItemView* view_;
    std::function<void(std::size_t)> refuse_;
};

// The row selector column, as wide as the widest of the model's row marks, measured once (again
// only when its font or style changes). Qt's header measures up to two hundred rows' headings
// again whenever one of them changes, which here is at every move of the current row.
class RowSelector : public QHeaderView {
public:
    explicit RowSelector(const QHeaderView* designed) : QHeaderView(Qt::Vertical)
    {
        setSectionsClickable(true);
        setHighlightSections(true);
        setDefaultSectionSize(designed->defaultSectionSize());
    }

    QSize sizeHint() const override
    {
        if (!hint_.isValid()) {
            QStyleOptionHeader option;
            initStyleOption(&option);
            int width = 0;
            for (const QString& mark : StudentListModel::rowMarks()) {
                option.text = mark;
                width = std::max(width,
                                 style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this).width());
            }
            hint_ = QSize(width, defaultSectionSize());
        }
        return hint_;
    }

protected:
    bool event(QEvent* event) override
    {
        if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange)
            hint_ = QSize();
        return QHeaderView::event(event);
    }

private:
    mutable QSize hint_;
};

QString listed(const QList<StudentListModel::NotWritten::Field>& fields,
               QString StudentListModel::NotWritten::Field::*value)
{
    QString lines;
    for (const auto& field : fields)
        lines += "\n" + field.name + ": \"" + field.*value + "\"";
    return lines;
}

} // namespace

Form7::Form7() : gui::Screen(gui::ScreenId::Form7), ui(std::make_unique<Ui::Form7>())
{
    ui->setupUi(this);
    // Children go in the order they came: the grid never outlives its rows.
    model_ = new StudentListModel(this);
    ui->DataGrid1->setModel(model_);
    ui->DataGrid1->setVerticalHeader(new RowSelector(ui->DataGrid1->verticalHeader()));
    // A row is one line high: a value too long for its column shows its start and "…", not its
    // first word wrapped away.
    ui->DataGrid1->setWordWrap(false);
    ui->DataGrid1->setItemDelegate(new CellEditor(ui->DataGrid1, [this](std::size_t size) { refuseBinaryEdit(size); }));
    connect(model_, &StudentListModel::loadFailed, this,
            [](const db::Error& error) { gui::reportStoreFailure(error); });
    connect(model_, &StudentListModel::notWritten, this, &Form7::tellNotWritten, Qt::DirectConnection);
    connect(ui->DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, model_,
            [this](const QModelIndex& current) { model_->setCurrentRow(current.isValid() ? current.row() : -1); });
    connect(ui->Adodc1, &gui::DataControl::moveFirst, this, [this] { moveTo(0); });
    connect(ui->Adodc1, &gui::DataControl::movePrevious, this,
            [this] { moveTo(ui->DataGrid1->currentIndex().row() - 1); });
    connect(ui->Adodc1, &gui::DataControl::moveNext, this, [this] { moveTo(ui->DataGrid1->currentIndex().row() + 1); });
    connect(ui->Adodc1, &gui::DataControl::moveLast, this, [this] { moveTo(model_->rowCount() - 1); });
    connect(ui->Command1, &QPushButton::clicked, this, &Form7::Command1_Click);
    connect(this, &gui::Screen::designScaled, this, &Form7::sizeColumns);

    // A click on a heading sorts by its field. It does not select the column, as a table view
    // otherwise does, because that would move the current row to the top of the page.
    QHeaderView* headings = ui->DataGrid1->horizontalHeader();
    disconnect(headings, &QHeaderView::sectionPressed, ui->DataGrid1, nullptr);
    disconnect(headings, &QHeaderView::sectionEntered, ui->DataGrid1, nullptr);
    headings->setSectionsClickable(true);
    headings->setSortIndicatorShown(true);
    headings->setSortIndicator(-1, Qt::AscendingOrder);
    connect(headings, &QHeaderView::sortIndicatorChanged, this, &Form7::sortBy);

    // The find bar sits under the grid, beside the navigation bar, and only while the user finds:
    // otherwise the screen is as designed.
    findBar_ = ui->FindBar;
    findBar_->setGrid(ui->DataGrid1);
    findBar_->hide();
    connect(findBar_, &gui::FindBar::textChanged, this, &Form7::find);
    connect(findBar_, &gui::FindBar::closeAsked, this, &Form7::closeFind);

    auto* findAction = new QAction(tr("Find…"), this);
    findAction->setObjectName("Find");
    findAction->setShortcut(QKeySequence::Find);
    addAction(findAction);
    connect(findAction, &QAction::triggered, this, &Form7::openFind);
    auto* csvAction = new QAction(tr("Export to CSV…"), this);
    csvAction->setObjectName("ExportCsv");
    connect(csvAction, &QAction::triggered, this, &Form7::exportCsv);
    auto* printAction = new QAction(tr("Print…"), this);
    printAction->setObjectName("Print");
    connect(printAction, &QAction::triggered, this, &Form7::print);
    auto* pdfAction = new QAction(tr("Export to PDF…"), this);
    pdfAction->setObjectName("ExportPdf");
    connect(pdfAction, &QAction::triggered, this, &Form7::exportPdf);
    menu_ = new QMenu(this);
    menu_->setObjectName("GridMenu");
    menu_->addAction(findAction);
    menu_->addSeparator();
    menu_->addAction(csvAction);
    menu_->addAction(printAction);
    menu_->addAction(pdfAction);
    ui->DataGrid1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->DataGrid1, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(ui->DataGrid1->viewport()->mapToGlobal(at)); });
}

Form7::~Form7() = default;

void Form7::Form_Load()
{
    model_->load();
    if (model_->isOpen())
        offerKept();
    sizeColumns();
    moveTo(0);
}

void Form7::offerKept()
{
    std::vector<store::KeptRow> rows;
    try {
        rows = store::KeptEdits(store::recordsFilePath()).read();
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
    constexpr std::size_t shown = 10;
    for (std::size_t i = 0; i < std::min(rows.size(), shown); ++i) {
        QStringList cells;
        for (const store::KeptCell& cell : rows[i].cells)
            cells << QString::fromStdString(cell.field) + " \"" + QString::fromStdString(cell.typed) + "\"";
        typed += "\nStudent " + QString::fromStdString(rows[i].id.text) + ": " + cells.join(", ");
    }
    if (rows.size() > shown)
        typed += QString("\n… and %1 more students").arg(rows.size() - shown);
    const gui::BoxChoice choice = gui::msgBox(
        "Changes typed into the list could not be saved before the program was last ended, and were kept.\n" + typed +
            "\n\nPut Back puts them into the list, to be saved as any change is; Throw Away drops them for good; Not "
            "Now "
            "keeps them for the next time the list opens.",
        gui::BoxKind::Warning, "Changes Kept",
        {gui::BoxChoice::PutBack, gui::BoxChoice::ThrowAway, gui::BoxChoice::NotNow});
    if (choice != gui::BoxChoice::PutBack && choice != gui::BoxChoice::ThrowAway)
        return;
    kept_ = rows;
    if (choice == gui::BoxChoice::PutBack)
        model_->putBack(rows);
    keepTyped();
}

void Form7::keepTyped()
{
    std::vector<store::KeptRow> now = model_->typedCells();
    if (now.empty() && kept_.empty())
        return;
    const store::KeptEdits kept(store::recordsFilePath());
    try {
        kept.replace(kept_, now);
        kept_ = std::move(now);
        if (!kept_.empty() && gui::unattended()) {
            std::fprintf(stderr,
                         "kestran: the changes the list could not save are kept in %s, and offered the next time the "
                         "list opens\n",
                         kept.file().c_str());
            std::fflush(stderr);
        }
    } catch (const std::exception& error) {
        std::fprintf(stderr, "kestran: %s: %s\n",
                     now.empty() ? "changes kept from before could not be taken out"
                                 : "the changes the list could not save could not be kept",
                     error.what());
        std::fflush(stderr);
    }
}

void Form7::sizeColumns()
{
    QTableView* grid = ui->DataGrid1;
    grid->ensurePolished();
    QHeaderView* headings = grid->horizontalHeader();
    const int columns = model_->columnCount();
    const int rows = model_->rowCount();
    if (columns == 0)
        return;

    // The grid's room as the screen will show it, before it is shown.
    const int rowHeight = grid->verticalHeader()->defaultSectionSize();
    const int frame = grid->frameWidth();
    const int pageHeight = grid->height() - 2 * frame - headings->sizeHint().height();
    const int scrollBar =
        rows * rowHeight > pageHeight ? grid->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, grid) : 0;
    const int room = grid->width() - 2 * frame - grid->verticalHeader()->sizeHint().width() - scrollBar;

    // What the first page (the partly shown row included) needs, and what a sample spread over
    // the rest asks for besides: a few hundred values measured, whatever the number of rows.
    const int pageRows = std::min(rows, std::max(1, (pageHeight + rowHeight - 1) / rowHeight));
    constexpr int spread = 40;
    std::vector<int> sample;
    if (const int rest = rows - pageRows; rest > 0) {
        for (int i = 0; i < std::min(rest, spread); ++i)
            sample.push_back(pageRows + static_cast<int>(static_cast<long long>(rest) * i / std::min(rest, spread)));
    }
    // A cell's width is its text's and the style's margins around it. The margins are asked of
    // the cells' delegate on the first rows of each column (the most any of them gives: a text of
    // several lines measures less than its width); each text is then measured by the font alone,
    // a fraction of the cost of a delegate's measure through the grid's style sheet.
    const int gridLine = grid->showGrid() ? 1 : 0;
    const QFontMetrics metrics = grid->fontMetrics();
    const auto textOf = [this](int row, int column) { return model_->index(row, column).data().toString(); };
    const auto widest = [&](int column, const std::vector<int>& rowsOf) {
        int width = 0;
        for (int row : rowsOf)
            width = std::max(width, metrics.horizontalAdvance(textOf(row, column)));
        return width;
    };
    std::vector<int> firstPage(static_cast<std::size_t>(pageRows));
    std::iota(firstPage.begin(), firstPage.end(), 0);
    std::vector<int> page;
    std::vector<int> wanted;
    for (int column = 0; column < columns; ++column) {
        int margin = 0;
        for (int row = 0; row < std::min(rows, 3); ++row)
            margin = std::max(margin,
                              grid->sizeHintForIndex(model_->index(row, column)).width() -
                                  metrics.horizontalAdvance(textOf(row, column)) + gridLine);
        page.push_back(std::max(headings->sectionSizeHint(column), widest(column, firstPage) + margin));
        wanted.push_back(std::max(page.back(), widest(column, sample) + margin));
    }

    // A column whose values run longer than a third of the room gets what the others leave, so
    // that one long address does not push the rest of the row out of sight; the user widens it to
    // read the address whole.
    const int third = room / 3;
    const auto limitLongOnes = [&](std::vector<int>& widths) {
        int others = 0;
        int longOnes = 0;
        for (int width : widths)
            (width > third ? longOnes : others) += width;
        if (longOnes == 0)
            return;
        const int left = std::max(room - others, 0);
        for (std::size_t column = 0; column < widths.size(); ++column) {
            if (widths[column] <= third)
                continue;
            const int share = static_cast<int>(static_cast<long long>(left) * widths[column] / longOnes);
            widths[column] = std::max(headings->sectionSizeHint(static_cast<int>(column)),
                                      std::min(widths[column], std::max(share, room / 6)));
        }
    };
    limitLongOnes(page);
    limitLongOnes(wanted);
    for (std::size_t column = 0; column < wanted.size(); ++column)
        wanted[column] = std::max(wanted[column], page[column]);

    // The first page whole comes first; the sample's longer values have what room is left, and
    // any room still left goes to every column in proportion. A first page wider than the grid
    // scrolls sideways: nothing on it is cut.
    std::vector<int> widths = page;
    const auto sum = [](const std::vector<int>& of) { return std::accumulate(of.begin(), of.end(), 0); };
    if (const int more = sum(wanted) - sum(page), left = room - sum(page); more > 0 && left > 0) {
        for (std::size_t column = 0; column < widths.size(); ++column)
            widths[column] +=
                static_cast<int>(static_cast<long long>(std::min(left, more)) * (wanted[column] - page[column]) / more);
    }
    const int total = sum(widths);
    if (const int spare = room - total; spare > 0) {
        int given = 0;
        for (int& width : widths) {
            const int share = static_cast<int>(static_cast<long long>(spare) * width / total);
            width += share;
            given += share;
        }
        widths.back() += spare - given;
    }
    for (int column = 0; column < columns; ++column)
        headings->resizeSection(column, widths[static_cast<std::size_t>(column)]);
}

void Form7::Command1_Click()
{
    gui::unload(gui::ScreenId::Form7);
    // The user who chose to stay with a change the file would not take stays on the list.
    if (!gui::loadedScreen(gui::ScreenId::Form7))
        gui::show(gui::ScreenId::Form4);
}

void Form7::moveTo(int row)
{
    // The bar stays on the first row at the start and on the last at the end.
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = ui->DataGrid1->currentIndex();
    ui->DataGrid1->setCurrentIndex(
        model_->index(std::clamp(row, 0, rows - 1), current.isValid() ? current.column() : 0));
}

void Form7::keepCurrentRow(int column)
{
    QTableView* grid = ui->DataGrid1;
    if (!grid->currentIndex().isValid()) {
        if (model_->rowCount() == 0) {
            // Nothing shown: no row is current, and the one that was is left (and written).
            model_->setCurrentRow(-1);
            return;
        }
        grid->setCurrentIndex(model_->index(0, std::max(column, 0)));
    }
    grid->scrollTo(grid->currentIndex());
}

void Form7::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0)
        return;
    // A change still pending in the current row is written first, as leaving the row would.
    commitEditor();
    model_->writeCurrent();
    keepOnlyCurrentSelected();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    model_->sort(column, order);
    QGuiApplication::restoreOverrideCursor();
    keepCurrentRow(ui->DataGrid1->currentIndex().column());
}

void Form7::keepOnlyCurrentSelected()
{
    // Qt carries a selection through a change of order cell by cell: fifty thousand rows
    // selected made each keystroke of a find take a second. The current cell is what the list
    // keeps with its student.
    QItemSelectionModel* selection = ui->DataGrid1->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid())
        selection->select(current, QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
}

void Form7::openFind()
{
    findBar_->open();
    ui->DataGrid1->scrollTo(ui->DataGrid1->currentIndex());
}

void Form7::find(const QString& text)
{
    commitEditor();
    const int column = ui->DataGrid1->currentIndex().column();
    keepOnlyCurrentSelected();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    model_->find(text);
    QGuiApplication::restoreOverrideCursor();
    keepCurrentRow(column);
    findBar_->setMatches(model_->rowCount());
}

void Form7::closeFind()
{
    const int column = ui->DataGrid1->currentIndex().column();
    findBar_->hide();
    // The next Ctrl+F starts afresh, as the rows do now.
    findBar_->clear();
    keepOnlyCurrentSelected();
    model_->endFind();
    keepCurrentRow(column);
    ui->DataGrid1->setFocus(Qt::OtherFocusReason);
}

void Form7::keyPressEvent(QKeyEvent* event)
{
    // Escape from the grid (no cell open) or from "Cancel" closes the find bar too.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && findBar_->isVisible()) {
        closeFind();
        return;
    }
    gui::Screen::keyPressEvent(event);
}

bool Form7::isRecordsFile(const QString& path)
{
    std::error_code error;
    if (!std::filesystem::equivalent(QFile::encodeName(path).toStdString(), store::recordsFilePath(), error))
        return false;
    gui::msgBox("The list cannot be saved over the records file " + path + ". Choose another name.",
                gui::BoxKind::Warning, "Export");
    return true;
}

void Form7::exportCsv()
{
    commitEditor();
    const QString path = gui::askSaveFile(this, tr("Export to CSV"), QStringLiteral("students.csv"),
                                          tr("CSV files (*.csv)"), QStringLiteral("csv"));
    if (path.isEmpty() || isRecordsFile(path))
        return;
    const int rows = model_->rowCount();
    const int columns = model_->columnCount();
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column)
        values.push_back(model_->headerData(column, Qt::Horizontal).toString().toStdString());
    try {
        store::CsvWriter writer(QFile::encodeName(path).toStdString(), values);
        gui::LongWork work(this, tr("Exporting the list to %1").arg(path), rows);
        for (int row = 0; row < rows; ++row) {
            values.clear();
            for (int column = 0; column < columns; ++column)
                values.push_back(model_->index(row, column).data().toString().toStdString());
            writer.writeRow(values);
            // A cancelled export leaves no file behind.
            if (!work.step(row + 1))
                return;
        }
        writer.commit();
    } catch (const std::exception& error) {
        gui::msgBox("The list could not be exported to " + path +
                        ". Check that the folder exists and can be "
                        "written to, and that the disk has room.\n\nDetails: " +
                        QString::fromUtf8(error.what()),
                    gui::BoxKind::Error, "Export");
    }
}

gui::Printed Form7::printList(QPagedPaintDevice& printer)
{
    gui::PrintedTable table;
    QHeaderView* headings = ui->DataGrid1->horizontalHeader();
    for (int column = 0; column < model_->columnCount(); ++column) {
        table.headings << model_->headerData(column, Qt::Horizontal).toString();
        table.widths << headings->sectionSize(column);
    }
    table.rows = model_->rowCount();
    table.text = [this](int row, int column) { return model_->index(row, column).data().toString(); };
    table.font = ui->DataGrid1->font();
    gui::LongWork work(this, tr("Printing the list"), table.rows);
    return gui::printTable(printer, table, [&work](int rows) { return work.step(rows); });
}

void Form7::print()
{
    commitEditor();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(tr("All Student's Record"));
    if (!gui::askPrinter(printer, this))
        return;
    if (printList(printer) == gui::Printed::Failed)
        gui::msgBox("The list could not be printed: the printer could not be started.", gui::BoxKind::Error, "Print");
}

void Form7::exportPdf()
{
    commitEditor();
    const QString path = gui::askSaveFile(this, tr("Export to PDF"), QStringLiteral("students.pdf"),
                                          tr("PDF files (*.pdf)"), QStringLiteral("pdf"));
    if (path.isEmpty() || isRecordsFile(path))
        return;
    QString details;
    try {
        // Written whole or not at all, as the CSV export is. The PDF writer gets a device of ours
        // rather than a file name: Qt's own file would follow a link planted at the name, and its
        // painter reports a PDF cut short by a full disk as finished.
        store::NewFile file(QFile::encodeName(path).toStdString());
        QFile out;
        if (!out.open(file.descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
            file.cannotWrite();
        QPdfWriter pdf(&out);
        pdf.setPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                                   : QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
        pdf.setTitle(tr("All Student's Record"));
        pdf.setCreator(QCoreApplication::applicationName());
        const gui::Printed printed = printList(pdf);
        if (printed == gui::Printed::Cancelled)
            return;
        if (printed == gui::Printed::Failed || !out.flush() || out.error() != QFileDevice::NoError)
            file.cannotWrite();
        out.close();
        file.commit();
        return;
    } catch (const std::exception& error) {
        details = QString::fromUtf8(error.what());
    }
    gui::msgBox("The list could not be exported to " + path +
                    ". Check that the folder exists and can be "
                    "written to, and that the disk has room.\n\nDetails: " +
                    details,
                gui::BoxKind::Error, "Export");
}

void Form7::commitEditor()
{
    // The open editor is the current cell's index widget (the grid has no others).
    if (QWidget* editor = ui->DataGrid1->indexWidget(ui->DataGrid1->currentIndex()))
        static_cast<CellEditor*>(ui->DataGrid1->itemDelegate())->finish(editor);
}

void Form7::writePending()
{
    commitEditor();
    model_->writeAll();
    keepTyped();
}

bool Form7::letGo()
{
    const QStringList ids = model_->typedIds();
    const QString prompt = ids.size() == 1
        ? "Your change to student " + ids.first() +
            " is not saved yet.\n\nSave it now, throw it away, or stay on the list?"
        : QString("Your changes to %1 students (%2) are not saved yet.\n\nSave them now, throw them away, or stay on "
                  "the list?")
              .arg(ids.size())
              .arg(someIds(ids));
    switch (gui::msgBox(prompt, gui::BoxKind::Warning, "Unsaved Changes",
                        {gui::BoxChoice::Save, gui::BoxChoice::ThrowAway, gui::BoxChoice::Stay})) {
    case gui::BoxChoice::Save: {
        closing_ = true;
        const bool written = model_->writeAll();
        closing_ = false;
        return written;
    }
    case gui::BoxChoice::ThrowAway:
        model_->dropTyped();
        return true;
    default:
        return false;
    }
}

void Form7::closeEvent(QCloseEvent* event)
{
    // Nothing typed goes with the screen unless the user chooses so: asked whether to save it,
    // throw it away or stay. When the system ends the program nobody is there to choose: every
    // row is tried, and what the file will not take is kept for the next opening of the list.
    commitEditor();
    if (gui::unattended()) {
        model_->writeAll();
    } else if (model_->holdsTyped() && !letGo()) {
        event->ignore();
        return;
    }
    // A long export or print stops with the screen.
    for (QProgressDialog* work : findChildren<QProgressDialog*>())
        work->cancel();
    keepTyped();
    model_->close();
    gui::Screen::closeEvent(event);
}

void Form7::tellNotWritten(StudentListModel::NotWritten& outcome)
{
    using Why = StudentListModel::NotWritten::Why;
    using Field = StudentListModel::NotWritten::Field;
    const QString& why = outcome.kept ? changedSinceKept : changedMeanwhile;
    switch (outcome.why) {
    case Why::ChangedMeanwhile:
        gui::msgBox(why + "\n\nThe file now holds:" + listed(outcome.fields, &Field::inFile) +
                        "\n\nYou typed:" + listed(outcome.fields, &Field::typed),
                    gui::BoxKind::Error, "Record Not Saved");
        return;
    case Why::GoneMeanwhile:
        gui::msgBox(
            why + "\n\nThe file no longer holds this student.\n\nYou typed:" + listed(outcome.fields, &Field::typed),
            gui::BoxKind::Error, "Record Not Saved");
        return;
    case Why::Failed:
        break;
    }
    const QString choose = closing_
        ? "Retry to save it now, Discard to drop your change, or Cancel to stay on the list."
        : "What you typed stays in the row, marked as not saved. Retry to save it now, Discard to drop your "
          "change, or Cancel to keep it in the row and save it later.";
    store::logFailure(*outcome.failure);
    // The store's own description stays the last line, as in every failure box.
    const db::Error& failure = *outcome.failure;
    const gui::BoxChoice choice = gui::msgBox("Your change to student " + outcome.id + " was not saved.\n" +
                                                  gui::failureWords(store::failureKind(failure)) + "\n\n" + choose +
                                                  "\n\nDetails: " + QString::fromUtf8(failure.what()),
                                              gui::BoxKind::Error, "Record Not Saved",
                                              {gui::BoxChoice::Retry, gui::BoxChoice::Discard, gui::BoxChoice::Cancel});
    using Then = StudentListModel::NotWritten::Then;
    outcome.then = choice == gui::BoxChoice::Retry ? Then::Retry
        : choice == gui::BoxChoice::Discard        ? Then::Drop
                                                   : Then::Keep;
}

void Form7::refuseBinaryEdit(std::size_t size)
{
    gui::msgBox(QStringLiteral("This field holds binary data (%1 bytes), not text, and cannot be changed in the list.")
                    .arg(size),
                gui::BoxKind::Warning, "Cannot Edit");
}
