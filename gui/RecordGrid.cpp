#include "gui/RecordGrid.h"

#include "gui/ArrangedRows.h"
#include "gui/DataControl.h"
#include "gui/Dialogs.h"
#include "gui/FindBar.h"
#include "gui/MessageBox.h"
#include "gui/RecordModel.h"
#include "gui/TablePrint.h"
#include "store/ConnectionStrings.h"
#include "store/Csv.h"
#include "store/NewFile.h"
#include "store/Xlsx.h"

#include <QAction>
#include <QFile>
#include <QGuiApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QPrinter>
#include <QProgressDialog>
#include <QStyle>
#include <QStyleOptionHeader>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <limits>
#include <numeric>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

namespace gui {

namespace {

constexpr const char* checkFolderAndDisk =
    "Check that the folder exists and can be written to, and that the disk has room.";

// Qt's cell editor holds 32767 characters: a longer cell, only opened, would come back cut and
// be written so. Cells here are as long as the entry screens let them be. A cell of binary data
// is not edited at all, and the user who tries is told why.
class CellEditor : public QStyledItemDelegate {
public:
    CellEditor(QAbstractItemView* view, std::function<std::optional<std::size_t>(const QModelIndex&)> binary,
               std::function<void(std::size_t)> refuse)
        : QStyledItemDelegate(view), view_(view), binary_(std::move(binary)), refuse_(std::move(refuse))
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
            if (const auto size = binary_(index)) {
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
    std::function<std::optional<std::size_t>(const QModelIndex&)> binary_;
    std::function<void(std::size_t)> refuse_;
};

// The row selector column, as wide as the widest of the model's row marks, measured once (again
// only when its font or style changes). Qt's header measures up to two hundred rows' headings
// again whenever one of them changes, which here is at every move of the current row.
class RowSelector : public QHeaderView {
public:
    RowSelector(const QHeaderView* designed, QStringList marks) : QHeaderView(Qt::Vertical), marks_(std::move(marks))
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
            for (const QString& mark : marks_) {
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
    QStringList marks_;
    mutable QSize hint_;
};

} // namespace

RecordGrid::RecordGrid(QWidget* screen, const Parts& parts, RecordModel* rows, Names names)
    : QObject(screen),
      screen_(screen),
      grid_(parts.grid),
      bar_(parts.bar),
      findBar_(parts.findBar),
      rows_(rows),
      names_(std::move(names))
{
    shown_ = new ArrangedRows(rows, this);
    grid_->setModel(shown_);
    grid_->setVerticalHeader(new RowSelector(grid_->verticalHeader(), rows->rowMarks()));
    // A row is one line high: a value too long for its column shows its start and "…", not its
    // first word wrapped away.
    grid_->setWordWrap(false);
    grid_->setItemDelegate(new CellEditor(
        grid_,
        [this](const QModelIndex& index) {
            const QModelIndex inModel = shown_->mapToSource(index);
            return rows_->binaryDataSize(inModel.row(), inModel.column());
        },
        [this](std::size_t size) { refuseBinaryEdit(size); }));
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, rows_,
            [this](const QModelIndex& current) {
                rows_->setCurrentRow(current.isValid() ? shown_->modelRow(current.row()) : -1);
            });
    connect(bar_, &DataControl::moveFirst, this, [this] { moveTo(0); });
    connect(bar_, &DataControl::movePrevious, this, [this] { moveTo(grid_->currentIndex().row() - 1); });
    connect(bar_, &DataControl::moveNext, this, [this] { moveTo(grid_->currentIndex().row() + 1); });
    connect(bar_, &DataControl::moveLast, this, [this] { moveTo(shown_->rowCount() - 1); });

    // A click on a heading sorts by its field. It does not select the column, as a table view
    // otherwise does, because that would move the current row to the top of the page.
    QHeaderView* headings = grid_->horizontalHeader();
    disconnect(headings, &QHeaderView::sectionPressed, grid_, nullptr);
    disconnect(headings, &QHeaderView::sectionEntered, grid_, nullptr);
    headings->setSectionsClickable(true);
    headings->setSortIndicatorShown(true);
    headings->setSortIndicator(-1, Qt::AscendingOrder);
    connect(headings, &QHeaderView::sortIndicatorChanged, this, &RecordGrid::sortBy);

    // The find bar sits under the grid, beside the navigation bar, and only while the user finds:
    // otherwise the screen is as designed.
    findBar_->setGrid(grid_);
    findBar_->hide();
    connect(findBar_, &FindBar::textChanged, this, &RecordGrid::find);
    connect(findBar_, &FindBar::closeAsked, this, &RecordGrid::closeFind);

    auto* findAction = new QAction(tr("Find…"), screen_);
    findAction->setObjectName("Find");
    findAction->setShortcut(QKeySequence::Find);
    screen_->addAction(findAction);
    connect(findAction, &QAction::triggered, this, &RecordGrid::openFind);
    auto* csvAction = new QAction(tr("Export to CSV…"), screen_);
    csvAction->setObjectName("ExportCsv");
    connect(csvAction, &QAction::triggered, this, &RecordGrid::exportCsv);
    auto* xlsxAction = new QAction(tr("Export to Excel…"), screen_);
    xlsxAction->setObjectName("ExportXlsx");
    connect(xlsxAction, &QAction::triggered, this, &RecordGrid::exportXlsx);
    auto* printAction = new QAction(tr("Print…"), screen_);
    printAction->setObjectName("Print");
    connect(printAction, &QAction::triggered, this, &RecordGrid::print);
    auto* pdfAction = new QAction(tr("Export to PDF…"), screen_);
    pdfAction->setObjectName("ExportPdf");
    connect(pdfAction, &QAction::triggered, this, &RecordGrid::exportPdf);
    menu_ = new QMenu(screen_);
    menu_->setObjectName("GridMenu");
    menu_->addAction(findAction);
    menu_->addSeparator();
    menu_->addAction(csvAction);
    menu_->addAction(xlsxAction);
    menu_->addAction(printAction);
    menu_->addAction(pdfAction);
    grid_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid_, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& at) { menu_->popup(grid_->viewport()->mapToGlobal(at)); });
}

void RecordGrid::sizeColumns()
{
    QTableView* grid = grid_;
    grid->ensurePolished();
    QHeaderView* headings = grid->horizontalHeader();
    const int columns = shown_->columnCount();
    const int rows = shown_->rowCount();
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
    const auto textOf = [this](int row, int column) { return shown_->index(row, column).data().toString(); };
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
                              grid->sizeHintForIndex(shown_->index(row, column)).width() -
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

void RecordGrid::moveTo(int row)
{
    // The bar stays on the first row at the start and on the last at the end.
    const int rows = shown_->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = grid_->currentIndex();
    grid_->setCurrentIndex(shown_->index(std::clamp(row, 0, rows - 1), current.isValid() ? current.column() : 0));
}

void RecordGrid::keepCurrentRow(int column)
{
    QTableView* grid = grid_;
    if (!grid->currentIndex().isValid()) {
        if (shown_->rowCount() == 0) {
            // Nothing shown: no row is current, and the one that was is left (and written).
            rows_->setCurrentRow(-1);
            return;
        }
        grid->setCurrentIndex(shown_->index(0, std::max(column, 0)));
    }
    grid->scrollTo(grid->currentIndex());
}

void RecordGrid::sortBy(int column, Qt::SortOrder order)
{
    if (column < 0)
        return;
    // A change still pending in the current row is written first, as leaving the row would.
    commitEditor();
    rows_->writeCurrent();
    keepOnlyCurrentSelected();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    shown_->sort(column, order);
    QGuiApplication::restoreOverrideCursor();
    keepCurrentRow(grid_->currentIndex().column());
}

void RecordGrid::keepOnlyCurrentSelected()
{
    // Qt carries a selection through a change of order cell by cell: fifty thousand rows
    // selected made each keystroke of a find take a second. The current cell is what the list
    // keeps with its student.
    QItemSelectionModel* selection = grid_->selectionModel();
    const QModelIndex current = selection->currentIndex();
    if (current.isValid())
        selection->select(current, QItemSelectionModel::ClearAndSelect);
    else
        selection->clearSelection();
}

void RecordGrid::openFind()
{
    findBar_->open();
    grid_->scrollTo(grid_->currentIndex());
}

void RecordGrid::find(const QString& text)
{
    commitEditor();
    const int column = grid_->currentIndex().column();
    keepOnlyCurrentSelected();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    shown_->find(text);
    QGuiApplication::restoreOverrideCursor();
    keepCurrentRow(column);
    findBar_->setMatches(shown_->rowCount());
}

void RecordGrid::closeFind()
{
    const int column = grid_->currentIndex().column();
    findBar_->hide();
    // The next Ctrl+F starts afresh, as the rows do now.
    findBar_->clear();
    keepOnlyCurrentSelected();
    shown_->endFind();
    keepCurrentRow(column);
    grid_->setFocus(Qt::OtherFocusReason);
}

bool RecordGrid::isRecordsFile(const QString& path)
{
    std::error_code error;
    if (!std::filesystem::equivalent(QFile::encodeName(path).toStdString(), store::recordsFilePath(), error))
        return false;
    msgBox("The list cannot be saved over the records file " + path + ". Choose another name.", BoxKind::Warning,
           "Export");
    return true;
}

void RecordGrid::tellNotExported(const QString& path, const QString& details)
{
    msgBox("The list could not be exported to " + path + ". " + checkFolderAndDisk + "\n\nDetails: " + details,
           BoxKind::Error, "Export");
}

void RecordGrid::exportCsv()
{
    exportRows(tr("Export to CSV"), QStringLiteral("csv"), tr("CSV files (*.csv)"),
               [](const std::string& path, const std::vector<std::string>& headings) {
                   // It holds what the records hold: never readable by accounts that cannot read them.
                   return store::CsvWriter(path, headings, store::recordsFilePath());
               });
}

void RecordGrid::exportXlsx()
{
    // It holds what the records file holds, so it gets the records file's mode and group as the
    // administrator's exports do: never readable by other accounts.
    exportRows(tr("Export to Excel"), QStringLiteral("xlsx"), tr("Excel workbooks (*.xlsx)"),
               [](const std::string& path, const std::vector<std::string>& headings) {
                   return store::XlsxWriter(path, headings, store::recordsFilePath());
               });
}

template <class Open>
void RecordGrid::exportRows(const QString& title, const QString& ending, const QString& filter, Open open)
{
    commitEditor();
    const QString path = askSaveFile(screen_, title, names_.fileName + "." + ending, filter, ending);
    if (path.isEmpty() || isRecordsFile(path))
        return;
    const int rows = shown_->rowCount();
    const int columns = shown_->columnCount();
    std::vector<std::string> values;
    values.reserve(static_cast<std::size_t>(columns));
    for (int column = 0; column < columns; ++column)
        values.push_back(shown_->headerData(column, Qt::Horizontal).toString().toStdString());
    int row = 0;
    try {
        auto writer = open(QFile::encodeName(path).toStdString(), values);
        LongWork work(screen_, tr("Exporting the list to %1").arg(path), rows);
        for (; row < rows; ++row) {
            values.clear();
            for (int column = 0; column < columns; ++column)
                values.push_back(shown_->index(row, column).data().toString().toStdString());
            writer.writeRow(values);
            // A cancelled export leaves no file behind.
            if (!work.step(row + 1))
                return;
        }
        writer.commit();
    } catch (const store::NotForSpreadsheet& refused) {
        tellNotExported(path, tr("row %1 of the list: %2").arg(row + 1).arg(QString::fromUtf8(refused.what())));
    } catch (const std::exception& error) {
        tellNotExported(path, QString::fromUtf8(error.what()));
    }
}

PrintedTable RecordGrid::onPaper() const
{
    PrintedTable table;
    table.title = names_.title;
    QHeaderView* headings = grid_->horizontalHeader();
    for (int column = 0; column < shown_->columnCount(); ++column) {
        table.headings << headingInWords(shown_->headerData(column, Qt::Horizontal).toString().toStdString());
        table.widths << headings->sectionSize(column);
    }
    table.rows = shown_->rowCount();
    table.text = [this](int row, int column) { return shown_->index(row, column).data().toString(); };
    return table;
}

void RecordGrid::print()
{
    commitEditor();
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageOrientation(QPageLayout::Landscape);
    printer.setDocName(names_.title);
    if (!askPrinter(printer, screen_))
        return;
    // The dialog's "Print to File" is written as an export to PDF is: whole or not at all, never
    // through a link, never over the records file, as readable as the records file. Qt's printer
    // would report a file cut short by a full disk as printed.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
        const QString path = printer.outputFileName();
        if (isRecordsFile(path))
            return;
        try {
            LongWork work(screen_, tr("Printing the list"), shown_->rowCount());
            const std::filesystem::path records = store::recordsFilePath();
            const QPageLayout layout = printer.pageLayout();
            writePdf(
                QFile::encodeName(path).toStdString(), onPaper(), [&work](int rows) { return work.step(rows); },
                &records, &layout);
        } catch (const std::exception& error) {
            msgBox("The list could not be printed to " + path + ". " + checkFolderAndDisk +
                       "\n\nDetails: " + QString::fromUtf8(error.what()),
                   BoxKind::Error, "Print");
        }
        return;
    }
    LongWork work(screen_, tr("Printing the list"), shown_->rowCount());
    const Printed printed = printTable(printer, onPaper(), [&](int rows) {
        if (work.step(rows))
            return true;
        printer.abort();
        return false;
    });
    if (printed == Printed::Failed)
        msgBox("The list could not be printed: the printer could not be started.", BoxKind::Error, "Print");
}

void RecordGrid::exportPdf()
{
    commitEditor();
    const QString path = askSaveFile(screen_, tr("Export to PDF"), names_.fileName + ".pdf", tr("PDF files (*.pdf)"),
                                     QStringLiteral("pdf"));
    if (path.isEmpty() || isRecordsFile(path))
        return;
    try {
        LongWork work(screen_, tr("Exporting the list to %1").arg(path), shown_->rowCount());
        // It holds what the records hold.
        const std::filesystem::path records = store::recordsFilePath();
        writePdf(
            QFile::encodeName(path).toStdString(), onPaper(), [&work](int rows) { return work.step(rows); }, &records);
    } catch (const std::exception& error) {
        tellNotExported(path, QString::fromUtf8(error.what()));
    }
}

void RecordGrid::commitEditor()
{
    // The open editor is the current cell's index widget (the grid has no others).
    if (QWidget* editor = grid_->indexWidget(grid_->currentIndex()))
        static_cast<CellEditor*>(grid_->itemDelegate())->finish(editor);
}

bool RecordGrid::escape()
{
    if (!findBar_->isVisible())
        return false;
    closeFind();
    return true;
}

void RecordGrid::stopWork()
{
    for (QProgressDialog* work : screen_->findChildren<QProgressDialog*>())
        work->cancel();
}

void RecordGrid::refuseBinaryEdit(std::size_t size)
{
    msgBox(QStringLiteral("This field holds binary data (%1 bytes), not text, and cannot be changed in the list.")
               .arg(size),
           BoxKind::Warning, "Cannot Edit");
}

} // namespace gui
