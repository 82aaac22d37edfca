#include "gui/TablePrint.h"

#include "db/Names.h"
#include "store/NewFile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFontMetricsF>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>

#include <algorithm>
#include <array>
#include <numeric>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

namespace gui {

namespace {

QString tr(const char* text)
{
    return QCoreApplication::translate("gui::TablePrint", text);
}

// Where a word too long for its column may be wrapped: after its punctuation, as an e-mail
// address or a hyphenated name is.
bool breaksAfter(QChar c)
{
    return c == '@' || c == '.' || c == '-' || c == '_' || c == '/';
}

// The pieces a text may be wrapped between, each with the spaces that follow it: at spaces
// (`words`), or at spaces and after punctuation too.
QStringList piecesOf(const QString& text, bool words)
{
    QStringList pieces;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const bool last = i + 1 == text.size();
        const bool spaceEnds = c.isSpace() && (last || !text[i + 1].isSpace());
        const bool markEnds = !words && breaksAfter(c) && !last && !text[i + 1].isSpace();
        if (spaceEnds || markEnds) {
            pieces << text.mid(start, i + 1 - start);
            start = i + 1;
        }
    }
    if (start < text.size())
        pieces << text.mid(start);
    return pieces;
}

// The widest piece of the text that may not be wrapped.
double widestPiece(const QString& text, bool words, const QFontMetricsF& metrics)
{
    double widest = 0;
    for (const QString& line : text.split('\n')) {
        for (const QString& piece : piecesOf(line, words))
            widest = std::max(widest, metrics.horizontalAdvance(piece.trimmed()));
    }
    return widest;
}

// The text in lines no wider than `width`: broken at spaces where it can be, after punctuation
// where a word is too long, and inside a piece only where nothing else fits (a column that no
// smaller print could make wide enough).
QStringList wrapped(const QString& text, double width, const QFontMetricsF& metrics)
{
    QStringList lines;
    const auto fits = [&](const QString& line) { return metrics.horizontalAdvance(line) <= width; };
    for (const QString& paragraph : text.split('\n')) {
        const QString whole = paragraph.trimmed();
        if (fits(whole)) {
            lines << whole;
            continue;
        }
        QString line;
        const auto add = [&](const QString& piece) {
            const QString longer = line + piece;
            if (line.isEmpty() || fits(longer.trimmed())) {
                line = longer;
                return;
            }
            lines << line.trimmed();
            line = piece;
        };
        for (const QString& word : piecesOf(whole, true)) {
            if (fits(word.trimmed())) {
                add(word);
                continue;
            }
            for (const QString& piece : piecesOf(word, false)) {
                if (fits(piece.trimmed())) {
                    add(piece);
                    continue;
                }
                for (const QChar c : piece)
                    add(QString(c));
            }
        }
        lines << line.trimmed();
    }
    return lines;
}

class Pages {
public:
    Pages(QPagedPaintDevice& device, const PrintedTable& table) : device_(device), table_(table)
    {
        const QRectF page = device.pageLayout().paintRectPixels(device.logicalDpiX());
        width_ = page.width();
        height_ = page.height();
        setFont(table.font);
        columnWidths();
    }

    // Where each page starts, measuring every row; false when cancelled.
    bool layOut(const std::function<bool(int rows)>& done)
    {
        headingLines_.clear();
        double headingHeight = 1;
        for (int column = 0; column < columns(); ++column) {
            headingLines_.push_back(wrapped(table_.headings[column], cellWidth(column), *headingMetrics_));
            headingHeight = std::max(headingHeight, static_cast<double>(headingLines_.back().size()));
        }
        headingHeight_ = headingHeight * headingMetrics_->lineSpacing() + pad_ * 2;
        top_ = bandHeight_ + headingHeight_;

        heights_.clear();
        heights_.reserve(static_cast<std::size_t>(table_.rows));
        pageStarts_ = {0};
        double top = top_;
        for (int row = 0; row < table_.rows; ++row) {
            int lines = 1;
            for (int column = 0; column < columns(); ++column)
                lines = std::max(lines, static_cast<int>(linesOf(row, column).size()));
            // A row taller than a page is cut at the page's foot.
            const double height = std::min(lines * line_, bodyBottom() - top_ - pad_ * 2) + pad_ * 2;
            heights_.push_back(height);
            if (top + height > bodyBottom() && top > top_) {
                pageStarts_.push_back(row);
                top = top_;
            }
            top += height;
            if (!done(row / 2))
                return false;
        }
        return true;
    }

    // A page the printer (or the file) would not start.
    bool failed() const { return failed_; }

    bool draw(QPainter& painter, const std::function<bool(int rows)>& done)
    {
        const int pages = static_cast<int>(pageStarts_.size());
        for (int page = 0; page < pages; ++page) {
            if (page > 0 && !device_.newPage()) {
                failed_ = true;
                return true;
            }
            drawFrame(painter, page + 1, pages);
            const int end = page + 1 < pages ? pageStarts_[page + 1] : table_.rows;
            double top = top_;
            for (int row = pageStarts_[page]; row < end; ++row) {
                drawRow(painter, row, top);
                top += heights_[static_cast<std::size_t>(row)];
                if (!done((table_.rows + row + 1) / 2))
                    return false;
            }
            drawBorders(painter, top);
        }
        return true;
    }

private:
    int columns() const { return static_cast<int>(table_.headings.size()); }
    double cellWidth(int column) const { return std::max(1.0, lefts_[column + 1] - lefts_[column] - pad_ * 2); }
    double bodyBottom() const { return height_ - footHeight_; }

    void setFont(const QFont& font)
    {
        body_ = font;
        headings_ = font;
        headings_.setBold(true);
        title_ = font;
        title_.setBold(true);
        title_.setPointSizeF(font.pointSizeF() * 1.6);
        metrics_.emplace(body_, &device_);
        headingMetrics_.emplace(headings_, &device_);
        const QFontMetricsF titleMetrics(title_, &device_);
        line_ = metrics_->lineSpacing();
        pad_ = metrics_->averageCharWidth() / 2;
        bandHeight_ = titleMetrics.lineSpacing() * 1.5;
        footHeight_ = line_ * 2;
    }

    // Each column its share of the page, and no less than its longest word (or, where the page
    // cannot hold every column's longest word, its longest piece between punctuation); where even
    // those do not fit, the print is made smaller until they do.
    void columnWidths()
    {
        const int n = columns();
        std::vector<double> shares(static_cast<std::size_t>(n), 1.0);
        for (int column = 0; column < n && column < table_.widths.size(); ++column)
            shares[static_cast<std::size_t>(column)] = std::max(1, table_.widths[column]);
        const bool asked = table_.widths.size() >= n;

        for (int attempt = 0; attempt < 8; ++attempt) {
            std::vector<double> words(static_cast<std::size_t>(n), 0.0);
            std::vector<double> pieces(static_cast<std::size_t>(n), 0.0);
            std::vector<double> natural(static_cast<std::size_t>(n), 0.0);
            for (int column = 0; column < n; ++column) {
                const auto c = static_cast<std::size_t>(column);
                const QString& heading = table_.headings[column];
                words[c] = widestPiece(heading, true, *headingMetrics_);
                pieces[c] = widestPiece(heading, false, *headingMetrics_);
                natural[c] = headingMetrics_->horizontalAdvance(heading);
            }
            for (int row = 0; row < table_.rows; ++row) {
                for (int column = 0; column < n; ++column) {
                    const auto c = static_cast<std::size_t>(column);
                    const QString text = table_.text(row, column);
                    const double whole = metrics_->horizontalAdvance(text);
                    natural[c] = std::max(natural[c], whole);
                    // Only a text longer than the longest word so far can hold a longer one.
                    if (whole > pieces[c])
                        pieces[c] = std::max(pieces[c], widestPiece(text, false, *metrics_));
                    if (whole > words[c])
                        words[c] = std::max(words[c], widestPiece(text, true, *metrics_));
                }
            }
            const double margins = pad_ * 2 * n + 1;
            const auto sum = [](const std::vector<double>& of) { return std::accumulate(of.begin(), of.end(), 0.0); };
            const std::vector<double>* least = nullptr;
            if (sum(words) + margins <= width_)
                least = &words;
            else if (sum(pieces) + margins <= width_)
                least = &pieces;
            if (!least) {
                QFont smaller = body_;
                smaller.setPointSizeF(body_.pointSizeF() * std::max(0.5, (width_ - margins) / sum(pieces) * 0.97));
                if (smaller.pointSizeF() < 4 || attempt == 7) {
                    least = &pieces;
                } else {
                    setFont(smaller);
                    continue;
                }
            }
            share(asked ? shares : asTextsAsk(natural, pad_ * 2), *least, pad_ * 2);
            break;
        }
    }

    // Without the grid's widths: each column as wide as its longest text where the page has room
    // for it, and the columns that ask for more share what the others leave.
    std::vector<double> asTextsAsk(const std::vector<double>& natural, double margin) const
    {
        std::vector<double> widths(natural.size(), -1);
        double left = width_;
        std::size_t open = natural.size();
        for (bool settled = true; settled && open > 0;) {
            settled = false;
            const double fair = left / static_cast<double>(open);
            for (std::size_t c = 0; c < natural.size(); ++c) {
                if (widths[c] < 0 && natural[c] + margin <= fair) {
                    widths[c] = natural[c] + margin;
                    left -= widths[c];
                    --open;
                    settled = true;
                }
            }
        }
        for (double& width : widths) {
            if (width < 0)
                width = std::max(1.0, left / static_cast<double>(open));
        }
        return widths;
    }

    // The page's width shared out in proportion to `widths`, each at least its `least` and its
    // margins: what a column needs beyond its share comes from the columns that have room.
    void share(std::vector<double> widths, const std::vector<double>& least, double margin)
    {
        const double total = std::accumulate(widths.begin(), widths.end(), 0.0);
        for (double& width : widths)
            width = total > 0 ? width_ * width / total : width_ / static_cast<double>(widths.size());
        for (int round = 0; round < 4; ++round) {
            double needed = 0;
            double room = 0;
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const double floor = least[c] + margin + 0.5;
                if (widths[c] < floor)
                    needed += floor - widths[c];
                else
                    room += widths[c] - floor;
            }
            if (needed <= 0 || room <= 0)
                break;
            const double take = std::min(1.0, needed / room);
            for (std::size_t c = 0; c < widths.size(); ++c) {
                const double floor = least[c] + margin + 0.5;
                widths[c] = widths[c] < floor ? floor : widths[c] - (widths[c] - floor) * take;
            }
        }
        lefts_.clear();
        double left = 0;
        for (double width : widths) {
            lefts_.push_back(left);
            left += width;
        }
        lefts_.push_back(std::min(left, width_));
    }

    QStringList linesOf(int row, int column) const
    {
        const QString text = table_.text(row, column);
        if (!text.contains('\n') && metrics_->horizontalAdvance(text) <= cellWidth(column))
            return {text};
        return wrapped(text, cellWidth(column), *metrics_);
    }

    void drawFrame(QPainter& painter, int page, int pages)
    {
        // The title and the date, then the headings, on every page: a page filed alone still
        // says what it is.
        painter.setPen(Qt::black);
        painter.setFont(title_);
        painter.drawText(QRectF(0, 0, width_, bandHeight_), Qt::AlignLeft | Qt::AlignVCenter, table_.title);
        painter.setFont(body_);
        painter.drawText(QRectF(0, 0, width_, bandHeight_), Qt::AlignRight | Qt::AlignVCenter,
                         QLocale().toString(table_.date, QLocale::LongFormat));

        const double top = bandHeight_;
        painter.fillRect(QRectF(0, top, width_, headingHeight_), QColor(225, 225, 225));
        painter.setFont(headings_);
        for (int column = 0; column < columns(); ++column) {
            double y = top + pad_ + headingMetrics_->ascent();
            for (const QString& line : headingLines_[static_cast<std::size_t>(column)]) {
                painter.drawText(QPointF(lefts_[column] + pad_, y), line);
                y += headingMetrics_->lineSpacing();
            }
        }
        painter.setPen(QPen(Qt::black, 0));
        painter.drawLine(QPointF(0, top + headingHeight_), QPointF(width_, top + headingHeight_));

        painter.setFont(body_);
        painter.drawText(QRectF(0, height_ - footHeight_, width_, footHeight_), Qt::AlignCenter,
                         tr("Page %1 of %2").arg(page).arg(pages));
    }

    void drawRow(QPainter& painter, int row, double top)
    {
        const double height = heights_[static_cast<std::size_t>(row)];
        painter.setFont(body_);
        for (int column = 0; column < columns(); ++column) {
            double y = top + pad_ + metrics_->ascent();
            const double bottom = top + height - pad_;
            for (const QString& line : linesOf(row, column)) {
                if (y - metrics_->ascent() + line_ > bottom + 0.5)
                    break;
                painter.drawText(QPointF(lefts_[column] + pad_, y), line);
                y += line_;
            }
        }
        painter.setPen(QPen(Qt::gray, 0));
        painter.drawLine(QPointF(0, top + height), QPointF(width_, top + height));
        painter.setPen(Qt::black);
    }

    // The columns' borders, from the headings down to the page's last row.
    void drawBorders(QPainter& painter, double bottom)
    {
        painter.setPen(QPen(Qt::gray, 0));
        for (double left : lefts_)
            painter.drawLine(QPointF(left, bandHeight_), QPointF(left, bottom));
        painter.drawLine(QPointF(0, bandHeight_), QPointF(width_, bandHeight_));
        painter.setPen(Qt::black);
    }

    QPagedPaintDevice& device_;
    const PrintedTable& table_;
    QFont body_;
    QFont headings_;
    QFont title_;
    std::optional<QFontMetricsF> metrics_;
    std::optional<QFontMetricsF> headingMetrics_;
    double width_ = 0;
    double height_ = 0;
    double line_ = 0;
    double pad_ = 0;
    double bandHeight_ = 0;
    double headingHeight_ = 0;
    double footHeight_ = 0;
    double top_ = 0;
    std::vector<double> lefts_;
    std::vector<QStringList> headingLines_;
    std::vector<double> heights_;
    std::vector<int> pageStarts_;
    bool failed_ = false;
};

struct Words {
    std::string_view field;
    const char* words;
};

// The fields of the student and teacher tables as the screens' labels name them.
constexpr std::array fieldWords{
    Words{"ID", "ID"},
    Words{"Name", "Name"},
    Words{"Father_name", "Father's name"},
    Words{"Mother_name", "Mother's name"},
    Words{"Gender", "Gender"},
    Words{"Mobile_no", "Mobile number"},
    Words{"Contact_no", "Mobile number"},
    Words{"Email_id", "E-mail"},
    Words{"Course", "Course"},
    Words{"Duration", "Duration"},
    Words{"Field", "Field"},
    Words{"Experience", "Experience"},
    Words{"Address", "Address"},
};

} // namespace

QFont PrintedTable::paperFont()
{
    // The sans the screens' text faces stand in with, at the size of a typed list.
    QFont font(QStringLiteral("Liberation Sans"), 9);
    font.setStyleHint(QFont::SansSerif);
    return font;
}

QString headingInWords(std::string_view field)
{
    for (const Words& known : fieldWords) {
        if (db::sameName(field, known.field))
            return tr(known.words);
    }
    return QString::fromUtf8(field.data(), static_cast<qsizetype>(field.size())).replace('_', ' ');
}

Printed printTable(QPagedPaintDevice& printer, const PrintedTable& table, const std::function<bool(int rows)>& done)
{
    Pages pages(printer, table);
    if (!pages.layOut(done))
        return Printed::Cancelled;
    QPainter painter;
    if (!painter.begin(&printer))
        return Printed::Failed;
    if (!pages.draw(painter, done)) {
        painter.end();
        return Printed::Cancelled;
    }
    return painter.end() && !pages.failed() ? Printed::Done : Printed::Failed;
}

Printed writePdf(const std::filesystem::path& path, const PrintedTable& table,
                 const std::function<bool(int rows)>& done, const std::filesystem::path* records,
                 const QPageLayout* layout)
{
    // Written whole or not at all, as the CSV export is. The PDF writer gets a device of ours
    // rather than a file name: Qt's own file would follow a link planted at the name, and its
    // painter reports a PDF cut short by a full disk as finished.
    std::optional<store::NewFile> file;
    if (records)
        file.emplace(path, *records);
    else
        file.emplace(path);
    QFile out;
    if (!out.open(file->descriptor(), QIODevice::WriteOnly, QFileDevice::DontCloseHandle))
        file->cannotWrite();
    QPdfWriter pdf(&out);
    if (layout) {
        pdf.setPageLayout(*layout);
    } else {
        pdf.setPageSize(QLocale().measurementSystem() == QLocale::ImperialUSSystem ? QPageSize(QPageSize::Letter)
                                                                                   : QPageSize(QPageSize::A4));
        pdf.setPageOrientation(QPageLayout::Landscape);
    }
    pdf.setTitle(table.title);
    pdf.setCreator(QCoreApplication::applicationName());
    const Printed printed = printTable(pdf, table, done);
    if (printed == Printed::Cancelled)
        return printed;
    if (printed == Printed::Failed || !out.flush() || out.error() != QFileDevice::NoError)
        file->cannotWrite();
    out.close();
    file->commit();
    return Printed::Done;
}

} // namespace gui
