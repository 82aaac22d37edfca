// A list of records on paper, the same from the screens' Print… and Export to PDF… as from the
// administrator's tool: a title and the date at the top of every page, then the headings in
// words, the rows page after page (each row whole on one page), and "Page N of M" at the foot.
// A long text wraps in its column at its spaces, or at its punctuation (@ . - _ /) where a word
// is too long for the column, never inside a word: the columns are made wide enough for their
// longest word, and the print smaller where the page cannot hold them all.
//
// It needs Qt's painting alone (no window), so that the tool draws its PDF without a display.
#pragma once

#include <QDate>
#include <QFont>
#include <QList>
#include <QString>
#include <QStringList>

#include <filesystem>
#include <functional>
#include <string_view>

class QPagedPaintDevice;

class QPageLayout;

namespace gui {

struct PrintedTable {
    // "Students", "Teachers".
    QString title;
    QDate date = QDate::currentDate();
    QStringList headings;
    // Each column's share of the page's width (the grid's column widths, say); empty: shared as
    // the columns' texts ask.
    QList<int> widths;
    int rows = 0;
    std::function<QString(int row, int column)> text;
    QFont font = paperFont();

    static QFont paperFont();
};

// A field's heading on paper: "Father_name" is "Father's name", "Mobile_no" "Mobile number";
// a field this program does not know reads as its name with spaces for underscores.
QString headingInWords(std::string_view field);

enum class Printed { Done, Cancelled, Failed };

// Prints the table on a printer or a PDF writer; `done` is told how far the work is (up to
// table.rows) and answers false to cancel: nothing is drawn after that. Failed: the printer (or
// the file it writes) could not be started or finished.
Printed printTable(QPagedPaintDevice& printer, const PrintedTable& table, const std::function<bool(int rows)>& done);

// The table as a PDF file, A4 (Letter where the user's measures are American) across the page,
// written whole or not at all (store::NewFile): beside `records`, when given, with the records
// file's owner and mode, since it holds what the records hold; on the page a printer was set to,
// when given (a printout sent to a file). A failure is a std::runtime_error naming the file;
// Cancelled leaves no file behind.
Printed writePdf(const std::filesystem::path& path, const PrintedTable& table,
                 const std::function<bool(int rows)>& done, const std::filesystem::path* records = nullptr,
                 const QPageLayout* layout = nullptr);

} // namespace gui
