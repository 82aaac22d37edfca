// A list screen's grid and what goes with it, wired as in any grid of records: the grid shows a
// RecordModel's rows through ArrangedRows, its cells edited in place (a cell of binary data is
// refused, saying why), the row selector marking the current row and rows not saved, a
// navigation bar that shares the grid's current row, a click on a heading sorting by its field
// (a second click the other way), Ctrl+F opening a find bar at the foot of the grid that narrows
// the rows to those holding what is typed, and the grid's context menu exporting the rows as
// shown to a CSV file or a spreadsheet, printing them or exporting them to a PDF file. The current row stays with
// its record through all of it. Nothing here knows what the records are.
#pragma once

#include "gui/TablePrint.h"

#include <QObject>
#include <QPageLayout>
#include <QString>

#include <cstddef>
#include <optional>

class QMenu;
class QTableView;
class QWidget;

namespace gui {

class ArrangedRows;
class DataControl;
class FindBar;
class RecordModel;

class RecordGrid : public QObject {
    Q_OBJECT
public:
    // The screen's own widgets, from its design.
    struct Parts {
        QTableView* grid;
        DataControl* bar;
        FindBar* findBar;
    };
    // What the list is called on paper (a printout's and a PDF's title) and in a file's name.
    struct Names {
        QString title;
        QString fileName;
    };
    // The actions (Find…, Export to CSV…, Export to Excel…, Print…, Export to PDF…) and the grid's
    // menu are the screen's children.
    RecordGrid(QWidget* screen, const Parts& parts, RecordModel* rows, Names names);

    ArrangedRows* shown() const { return shown_; }

    // Each column as wide as its heading and the values of the first page and of a sample of the
    // rest, the grid's spare width shared out among them.
    void sizeColumns();
    // Makes that shown row current (kept to the rows there are).
    void moveTo(int row);
    // Takes in a cell still being typed, without moving the current row.
    void commitEditor();
    // Escape: closes the find bar, if it is open (true then).
    bool escape();
    // Cancels a long export or print under way.
    void stopWork();

private:
    void sortBy(int column, Qt::SortOrder order);
    void openFind();
    void find(const QString& text);
    void closeFind();
    void keepOnlyCurrentSelected();
    // After the rows were rearranged: the grid shows the current row, or makes the first row
    // current where its record is no longer shown.
    void keepCurrentRow(int column);
    void exportCsv();
    void exportXlsx();
    // The rows as shown, headings first, through the writer open(path, headings) makes for the
    // file the user names.
    template <class Open>
    void exportRows(const QString& title, const QString& ending, const QString& filter, Open open);
    void print();
    void exportPdf();
    // The rows as shown, for a printout or a PDF.
    PrintedTable onPaper() const;
    bool isRecordsFile(const QString& path);
    void tellNotExported(const QString& path, const QString& details);
    void refuseBinaryEdit(std::size_t size);

    QWidget* screen_;
    QTableView* grid_;
    DataControl* bar_;
    FindBar* findBar_;
    RecordModel* rows_;
    Names names_;
    ArrangedRows* shown_;
    QMenu* menu_;
};

} // namespace gui
