#include "TextFit.h"

#include <QComboBox>
#include <QFontMetricsF>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>

#include <algorithm>
#include <sstream>

namespace test {

namespace {

// The text drawn in the place (in the box's coordinates) with the flags, without clipping, on a
// canvas three times the box's size with the box in its middle; what lies outside the room.
Spill spill(const QString& text, const QFont& font, QSize box, const QRect& place, int flags, const QRect& room)
{
    QImage canvas(box * 3, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    const QPoint middle(box.width(), box.height());
    {
        QPainter painter(&canvas);
        painter.setFont(font);
        painter.setPen(Qt::black);
        painter.drawText(place.translated(middle), flags | Qt::TextDontClip, text);
    }
    const QRect inside = room.translated(middle);
    Spill found;
    for (int y = 0; y < canvas.height(); ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(canvas.constScanLine(y));
        for (int x = 0; x < canvas.width(); ++x) {
            if (qAlpha(line[x]) < 128)
                continue;
            found.left = std::max(found.left, inside.left() - x);
            found.top = std::max(found.top, inside.top() - y);
            found.right = std::max(found.right, x - inside.right());
            found.bottom = std::max(found.bottom, y - inside.bottom());
        }
    }
    return found;
}

} // namespace

Spill spillOf(const QWidget* control)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return spill(label->text(), label->font(), label->size(), label->contentsRect(), int(label->alignment()),
                     label->rect());
    }
    if (const auto* button = qobject_cast<const QPushButton*>(control)) {
        const QRect inside = button->rect().adjusted(2, 2, -2, -2);
        return spill(button->text(), button->font(), button->size(), inside, Qt::AlignCenter, inside);
    }
    return {};
}

std::string whatRunsOut(const QWidget* control)
{
    std::ostringstream out;
    if (qobject_cast<const QComboBox*>(control->parentWidget()))
        return {}; // an editable list's own line, inside the list's frame: the list is measured
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control)) {
        // A line edit keeps a pixel above and below its line inside a frame of two.
        const QFontMetricsF metrics(control->font());
        const double line = metrics.ascent() + metrics.descent();
        if (line > control->height() - 6)
            out << "a line " << line << " pixels high in a box of " << control->height();
        return out.str();
    }
    const Spill found = spillOf(control);
    if (found.any())
        out << "runs out of its box by " << found.left << " left, " << found.top << " top, " << found.right
            << " right, " << found.bottom << " bottom pixels";
    return out.str();
}

} // namespace test
