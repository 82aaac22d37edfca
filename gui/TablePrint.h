// A table on paper: the rows of a grid printed page after page, the headings at the top of every
// page, each row whole on one page with its long texts wrapped in their columns, and the page's
// number at its foot.
#pragma once

#include <QFont>
#include <QList>
#include <QStringList>

#include <functional>

class QPagedPaintDevice;

namespace gui {

struct PrintedTable {
    QStringList headings;
    // Each column's share of the page's width (the grid's column widths, say).
    QList<int> widths;
    int rows = 0;
    std::function<QString(int row, int column)> text;
    QFont font;
};

enum class Printed { Done, Cancelled, Failed };

// Prints the table on a printer or a PDF writer; `done` is told of each row printed and answers
// false to cancel, when a printer's run is aborted. Failed: the printer (or the file it writes)
// could not be started or finished.
Printed printTable(QPagedPaintDevice& printer, const PrintedTable& table, const std::function<bool(int rows)>& done);

} // namespace gui
