#include "gui/TablePrint.h"

#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPainter>
#include <QPrinter>
#include <QTextOption>

#include <algorithm>
#include <numeric>
#include <vector>

namespace gui {

namespace {

class Pages {
public:
    Pages(QPagedPaintDevice& printer, QPainter& painter, const PrintedTable& table)
        : printer_(printer),
          painter_(painter),
          table_(table),
          body_(table.font),
          headings_(table.font),
          metrics_(table.font, &printer)
    {
        headings_.setBold(true);
        const QRectF page = printer.pageLayout().paintRectPixels(printer.logicalDpiX());
        width_ = page.width();
        height_ = page.height();
        line_ = metrics_.lineSpacing();
        pad_ = metrics_.averageCharWidth() / 2;
        const QFontMetricsF headingMetrics(headings_, &printer);
        headingHeight_ = headingMetrics.lineSpacing() + pad_ * 2;
        footHeight_ = line_ * 2;

        const double shares = std::accumulate(table.widths.begin(), table.widths.end(), 0.0);
        double left = 0;
        for (int share : table.widths) {
            lefts_.push_back(left);
            left += shares > 0 ? width_ * share / shares : width_ / static_cast<double>(table.widths.size());
        }
        lefts_.push_back(width_);
        wrap_.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        elide_.setWrapMode(QTextOption::NoWrap);
    }

    void begin() { startPage(); }

    void row(int row)
    {
        texts_.clear();
        wrapped_.clear();
        double height = line_;
        for (int column = 0; column < columns(); ++column) {
            texts_ << table_.text(row, column);
            const QString& text = texts_.back();
            const bool wraps = text.contains('\n') || metrics_.horizontalAdvance(text) > cellWidth(column);
            wrapped_.push_back(wraps);
            if (wraps)
                height =
                    std::max(height, painter_.boundingRect(QRectF(0, 0, cellWidth(column), 1e9), text, wrap_).height());
        }
        // A row taller than a page is cut at the page's foot.
        const double tallest = bodyBottom() - headingHeight_ - pad_ * 2;
        const bool cut = height > tallest;
        height = std::min(height, tallest) + pad_ * 2;
        if (top_ + height > bodyBottom()) {
            finishPage();
            printer_.newPage();
            startPage();
        }
        painter_.setFont(body_);
        for (int column = 0; column < columns(); ++column) {
            const QRectF cell(lefts_[column] + pad_, top_ + pad_, cellWidth(column), height - pad_ * 2);
            if (!wrapped_[column]) {
                // The common case, and the quickest way to draw a text.
                painter_.drawText(QPointF(cell.left(), cell.top() + metrics_.ascent()), texts_[column]);
                continue;
            }
            if (cut) {
                painter_.save();
                painter_.setClipRect(cell);
            }
            painter_.drawText(cell, texts_[column], wrap_);
            if (cut)
                painter_.restore();
        }
        top_ += height;
        painter_.setPen(QPen(Qt::gray, 0));
        painter_.drawLine(QPointF(0, top_), QPointF(width_, top_));
        painter_.setPen(Qt::black);
    }

    void end() { finishPage(); }

private:
    int columns() const { return static_cast<int>(table_.headings.size()); }
    double cellWidth(int column) const { return std::max(1.0, lefts_[column + 1] - lefts_[column] - pad_ * 2); }
    double bodyBottom() const { return height_ - footHeight_; }

    void startPage()
    {
        ++page_;
        painter_.fillRect(QRectF(0, 0, width_, headingHeight_), QColor(225, 225, 225));
        painter_.setFont(headings_);
        for (int column = 0; column < columns(); ++column) {
            const QRectF cell(lefts_[column] + pad_, pad_, cellWidth(column), headingHeight_ - pad_ * 2);
            painter_.drawText(
                cell,
                QFontMetricsF(headings_, &printer_).elidedText(table_.headings[column], Qt::ElideRight, cell.width()),
                elide_);
        }
        painter_.setPen(QPen(Qt::black, 0));
        painter_.drawLine(QPointF(0, headingHeight_), QPointF(width_, headingHeight_));
        top_ = headingHeight_;
    }

    void finishPage()
    {
        // The columns' borders, from the headings down to the page's last row.
        painter_.setPen(QPen(Qt::gray, 0));
        for (double left : lefts_)
            painter_.drawLine(QPointF(left, 0), QPointF(left, top_));
        painter_.drawLine(QPointF(0, 0), QPointF(width_, 0));
        painter_.setPen(Qt::black);
        painter_.setFont(body_);
        QTextOption centred(Qt::AlignCenter);
        painter_.drawText(QRectF(0, height_ - footHeight_, width_, footHeight_),
                          QCoreApplication::translate("gui::TablePrint", "Page %1").arg(page_), centred);
    }

    QPagedPaintDevice& printer_;
    QPainter& painter_;
    const PrintedTable& table_;
    QFont body_;
    QFont headings_;
    QFontMetricsF metrics_;
    QStringList texts_;
    std::vector<bool> wrapped_;
    double width_ = 0;
    double height_ = 0;
    double line_ = 0;
    double pad_ = 0;
    double headingHeight_ = 0;
    double footHeight_ = 0;
    std::vector<double> lefts_;
    QTextOption wrap_;
    QTextOption elide_;
    double top_ = 0;
    int page_ = 0;
};

} // namespace

Printed printTable(QPagedPaintDevice& printer, const PrintedTable& table, const std::function<bool(int rows)>& done)
{
    QPainter painter;
    if (!painter.begin(&printer))
        return Printed::Failed;
    Pages pages(printer, painter, table);
    pages.begin();
    for (int row = 0; row < table.rows; ++row) {
        pages.row(row);
        if (!done(row + 1)) {
            if (auto* run = dynamic_cast<QPrinter*>(&printer))
                run->abort();
            painter.end();
            return Printed::Cancelled;
        }
    }
    pages.end();
    return painter.end() ? Printed::Done : Printed::Failed;
}

} // namespace gui
