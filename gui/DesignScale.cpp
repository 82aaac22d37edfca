#include "gui/DesignScale.h"

#include "gui/Log.h"
#include "gui/Picture.h"
#include "gui/Screens.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QEvent>
#include <QFontMetricsF>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPointer>
#include <QRegularExpression>
#include <QScrollBar>
#include <QStyle>
#include <QTableView>
#include <QWheelEvent>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <cmath>
#include <vector>

namespace gui {

namespace {

// The designs' smallest text (8.25 pt, the grid's cells and the gender lists) is 11 pixels high
// as drawn; below four fifths of that size it is no longer read at a glance across a desk.
constexpr double smallestReadable = 0.8;
// The dpi the designs are drawn at: their points are pixels times 72/96.
constexpr double designDpi = 96.0;

// A font size in a style sheet ("font: bold 24pt "Face";"): the number before "pt" in a font
// declaration.
const QRegularExpression& fontSize()
{
    static const QRegularExpression size(QStringLiteral(R"((\bfont(?:-size)?\s*:[^;}]*?)(\d+(?:\.\d+)?)pt\b)"));
    return size;
}

QString scaledSheet(const QString& sheet, double factor)
{
    QString scaled;
    qsizetype done = 0;
    for (const QRegularExpressionMatch& match : fontSize().globalMatch(sheet)) {
        scaled += QStringView(sheet).mid(done, match.capturedStart(2) - done);
        scaled += QString::number(match.captured(2).toDouble() * factor, 'f', 3) + QStringLiteral("pt");
        done = match.capturedEnd();
    }
    scaled += QStringView(sheet).mid(done);
    return scaled;
}

// A font as a style sheet declares it, for a control that took its font from its parent's sheet.
QString fontDeclaration(const QFont& font)
{
    return QStringLiteral("font: %1%2%3pt \"%4\";")
        .arg(font.italic() ? QStringLiteral("italic ") : QString())
        .arg(font.bold() ? QStringLiteral("bold ") : QString())
        .arg(font.pointSizeF(), 0, 'f', 3)
        .arg(font.family());
}

// The text as a button shows it: "&" marks the shortcut's letter, "&&" is one "&".
QString shownText(const QAbstractButton* button)
{
    QString text = button->text();
    text.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    text.replace(QLatin1Char('\x01'), QLatin1Char('&'));
    return text;
}

// Whether a line of text, drawn in the box with that alignment in that font, leaves ink only
// inside the room.
bool inkFits(const QString& text, const QFont& font, const QRect& box, Qt::Alignment alignment, const QRect& room)
{
    const QFontMetricsF metrics(font);
    const QRectF line = metrics.boundingRect(QRectF(box), int(alignment), text);
    const QRectF ink = metrics.tightBoundingRect(text).translated(line.left(), line.top() + metrics.ascent());
    return QRectF(room).adjusted(-0.5, -0.5, 0.5, 0.5).contains(ink);
}

// Whether the text of a control fits its box in that font. A label's text and a button's must
// show whole; an entry's line must be as tall as its box holds.
bool textFits(const QWidget* control, const QFont& font)
{
    if (const auto* label = qobject_cast<const QLabel*>(control)) {
        return label->text().trimmed().isEmpty() ||
            inkFits(label->text(), font, label->contentsRect(), label->alignment(), label->rect());
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
        // Inside the border the designs draw round their buttons.
        const QRect inside = button->rect().adjusted(2, 2, -2, -2);
        const QString text = shownText(button);
        return text.trimmed().isEmpty() || inkFits(text, font, inside, Qt::AlignCenter, inside);
    }
    if (qobject_cast<const QLineEdit*>(control) || qobject_cast<const QComboBox*>(control)) {
        const QFontMetricsF metrics(font);
        // The frame, and the line edit's margin of a pixel above and below its line.
        return metrics.ascent() + metrics.descent() <= control->height() - 6;
    }
    return true;
}

class DesignFit : public QObject {
public:
    explicit DesignFit(QWidget* screen) : QObject(screen), screen_(screen)
    {
        setObjectName(QStringLiteral("DesignFit"));
        for (QWidget* control : screen->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
            controls_.push_back({control, control->geometry(), control->styleSheet()});
            // The background pictures may run past the design's edge; only what lies on them
            // has to be seen.
            if (!qobject_cast<Picture*>(control))
                canvas_ = canvas_.united(control->geometry());
            if (auto* grid = qobject_cast<QTableView*>(control))
                grids_.push_back({grid->verticalHeader(), grid->verticalHeader()->defaultSectionSize()});
            // What a control lays out inside itself at sizes fixed in code (a navigation bar's
            // buttons) is part of its design too.
            for (QWidget* part : control->findChildren<QWidget*>()) {
                const QSize least = part->minimumSize();
                const QSize most = part->maximumSize();
                if ((least.width() == most.width() && least.width() > 0) ||
                    (least.height() == most.height() && least.height() > 0))
                    parts_.push_back({part, least.width() == most.width() ? least.width() : -1,
                                      least.height() == most.height() ? least.height() : -1});
            }
        }
        screen->installEventFilter(this);
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget* /*old*/, QWidget* now) {
            if (now && now != screen_ && screen_->isAncestorOf(now))
                showWhole(now);
        });
    }

    double scale() const { return scale_; }

    void fit(QSize window)
    {
        window_ = window;
        const double scale = designScale(window, screen_->devicePixelRatioF(), screen_->logicalDpiY());
        // Text follows the boxes drawn for it: the design's points are pixels at 96 dpi, so at
        // another font dpi they are converted back, and the design's scale then decides.
        const double fontFactor = scale * designDpi / screen_->logicalDpiY();
        const bool rescaled = scale != scale_;
        // As built, the screen is as drawn: at its own size nothing is to be done.
        const bool restyled = rescaled || fontFactor != fontFactor_;
        scale_ = scale;
        qCDebug(lcUi, "%s laid out for %dx%d at %.4f%s", qPrintable(screen_->objectName()), window.width(),
                window.height(), scale, restyled ? ", fonts and sizes again" : "");
        placeScrollBars();
        place();
        if (restyled) {
            scaleParts();
            scaleFonts(fontFactor);
            scaleRows();
        }
        // The control the user is in stays in view.
        if (QWidget* focus = screen_->focusWidget(); focus && focus != screen_)
            showWhole(focus);
        if (rescaled && fitted_) {
            if (auto* screen = qobject_cast<Screen*>(screen_))
                emit screen->designScaled();
        }
        fitted_ = true;
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched != screen_) {
            // The window is about to be painted: without a window manager nothing maximized it,
            // and it is painted at the size it came up with.
            if (event->type() == QEvent::Expose && screen_->isVisible() && screen_->size() != window_)
                fit(screen_->size());
            return false;
        }
        switch (event->type()) {
        case QEvent::Resize:
            // The size a window is shown at first is the restored one; the window manager's
            // maximized size follows before it is painted, and the screen was laid out for that
            // beforehand.
            if (screen_->isVisible() && screen_->size() != window_)
                fit(screen_->size());
            break;
        case QEvent::Show:
            if (QWindow* window = screen_->windowHandle(); window && window != watchedWindow_) {
                window->installEventFilter(this);
                watchedWindow_ = window;
            }
            break;
        case QEvent::ScreenChangeInternal:
            fit(screen_->size());
            break;
        case QEvent::Wheel:
            if (QScrollBar* bar = wheelBar(static_cast<QWheelEvent*>(event))) {
                QCoreApplication::sendEvent(bar, event);
                return true;
            }
            break;
        default:
            break;
        }
        return false;
    }

private:
    struct Control {
        QPointer<QWidget> widget;
        QRect design;
        QString sheet;
    };
    struct Grid {
        QPointer<QHeaderView> rows;
        int height;
    };
    struct Part {
        QPointer<QWidget> widget;
        // -1 where that direction is not fixed.
        int width;
        int height;
    };

    QScrollBar* scrollBar(Qt::Orientation orientation, const char* name, const QString& accessibleName)
    {
        auto* bar = new QScrollBar(orientation, screen_);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setAccessibleName(accessibleName);
        // Tab walks the screen's own controls; the screen follows the focus by itself.
        bar->setFocusPolicy(Qt::NoFocus);
        bar->setSingleStep(24);
        bar->hide();
        connect(bar, &QScrollBar::valueChanged, this, &DesignFit::place);
        return bar;
    }

    QScrollBar* wheelBar(const QWheelEvent* wheel) const
    {
        const bool sideways = std::abs(wheel->angleDelta().x()) > std::abs(wheel->angleDelta().y());
        if (scrolls() && !down_->isHidden() && !sideways)
            return down_;
        if (scrolls() && !across_->isHidden())
            return across_;
        return nullptr;
    }

    int at(int designPixels) const { return static_cast<int>(std::lround(designPixels * scale_)); }

    // Edges are scaled, not sizes, so that controls that meet or overlap in the design still do.
    QRect scaled(const QRect& design) const
    {
        return QRect(QPoint(at(design.left()), at(design.top())),
                     QPoint(at(design.left() + design.width()) - 1, at(design.top() + design.height()) - 1));
    }

    void scaleParts()
    {
        for (const Part& part : parts_) {
            if (!part.widget)
                continue;
            if (part.width >= 0)
                part.widget->setFixedWidth(at(part.width));
            if (part.height >= 0)
                part.widget->setFixedHeight(at(part.height));
        }
        for (const Control& control : controls_) {
            if (control.widget && control.widget->layout()) {
                control.widget->layout()->invalidate();
                control.widget->layout()->activate();
            }
        }
    }

    // A grid's rows as high as the design's scaled. The header would keep them as high as its
    // own text and margins, which do not scale; the cells' text does, and fits.
    void scaleRows()
    {
        for (const Grid& grid : grids_) {
            if (!grid.rows)
                continue;
            const int height = std::max(1, at(grid.height));
            grid.rows->setMinimumSectionSize(-1);
            grid.rows->setMinimumSectionSize(std::min(height, grid.rows->minimumSectionSize()));
            grid.rows->setDefaultSectionSize(height);
        }
    }

    void scaleFonts(double factor)
    {
        fontFactor_ = factor;
        for (const Control& control : controls_) {
            if (control.widget && control.sheet.contains(QLatin1String("pt")))
                setSheet(control.widget, factor == 1.0 ? control.sheet : scaledSheet(control.sheet, factor));
        }
        for (const Control& part : shrunk_) {
            if (part.widget)
                setSheet(part.widget, part.sheet);
        }
        shrunk_.clear();
        // As drawn, every text fits.
        if (factor != 1.0 || scale_ != 1.0)
            shrinkWhereNeeded(factor);
    }

    static void setSheet(QWidget* widget, const QString& sheet)
    {
        if (sheet != widget->styleSheet())
            widget->setStyleSheet(sheet);
    }

    // Glyphs do not scale exactly with their size: hinted to whole pixels, a text that filled its
    // box as drawn may run a pixel or two past it at another size. Such a text is drawn a step
    // smaller, until it fits.
    void shrinkWhereNeeded(double factor)
    {
        screen_->ensurePolished();
        std::vector<QWidget*> texts;
        for (const Control& control : controls_) {
            if (control.widget && !qobject_cast<QLabel*>(control.widget))
                texts.push_back(control.widget);
        }
        for (QLabel* label : screen_->findChildren<QLabel*>())
            texts.push_back(label);
        for (QWidget* widget : texts) {
            if (!widget->isVisibleTo(screen_))
                continue;
            const QFont font = widget->font();
            if (textFits(widget, font))
                continue;
            QFont smaller = font;
            double step = 1.0;
            while (step > 0.6) {
                step -= 0.02;
                smaller.setPointSizeF(font.pointSizeF() * step);
                if (textFits(widget, smaller))
                    break;
            }
            const auto own = std::find_if(controls_.begin(), controls_.end(),
                                          [widget](const Control& control) { return control.widget == widget; });
            if (own != controls_.end() && fontSize().match(own->sheet).hasMatch()) {
                setSheet(widget, scaledSheet(own->sheet, factor * step));
            } else {
                shrunk_.push_back({widget, QRect(), widget->styleSheet()});
                setSheet(widget, widget->styleSheet() + fontDeclaration(smaller));
            }
        }
    }

    void placeScrollBars()
    {
        const QSize extent(at(canvas_.right() + 1), at(canvas_.bottom() + 1));
        view_ = window_;
        if (!across_ && extent.width() <= window_.width() && extent.height() <= window_.height())
            return;
        // Made when first needed: most screens never scroll.
        if (!across_) {
            across_ = scrollBar(Qt::Horizontal, "ScreenScrollAcross", tr("Screen, across"));
            down_ = scrollBar(Qt::Vertical, "ScreenScrollDown", tr("Screen, up and down"));
        }
        const int thick = screen_->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, across_);
        QSize view = window_;
        bool across = false;
        bool down = false;
        // A bar along one edge takes room from the other direction.
        for (int pass = 0; pass < 2; ++pass) {
            across = extent.width() > view.width();
            down = extent.height() > view.height();
            view = window_ - QSize(down ? thick : 0, across ? thick : 0);
        }
        view_ = view;
        across_->setRange(0, std::max(0, extent.width() - view.width()));
        across_->setPageStep(view.width());
        across_->setGeometry(0, view.height(), view.width(), thick);
        across_->setVisible(across);
        down_->setRange(0, std::max(0, extent.height() - view.height()));
        down_->setPageStep(view.height());
        down_->setGeometry(view.width(), 0, thick, view.height());
        down_->setVisible(down);
        across_->raise();
        down_->raise();
    }

    void place()
    {
        const QPoint offset = across_ ? QPoint(across_->value(), down_->value()) : QPoint();
        for (const Control& control : controls_) {
            if (control.widget)
                control.widget->setGeometry(scaled(control.design).translated(-offset));
        }
    }

    // Scrolls so that the design control holding that widget shows whole, as far as it fits.
    void showWhole(QWidget* widget)
    {
        if (!scrolls())
            return;
        while (widget->parentWidget() != screen_)
            widget = widget->parentWidget();
        for (const Control& control : controls_) {
            if (control.widget != widget)
                continue;
            const QRect box = scaled(control.design);
            const auto bring = [](QScrollBar* bar, int start, int length, int view) {
                if (start < bar->value())
                    bar->setValue(start);
                else if (start + length > bar->value() + view)
                    bar->setValue(std::min(start, start + length - view));
            };
            bring(across_, box.left(), box.width(), view_.width());
            bring(down_, box.top(), box.height(), view_.height());
            return;
        }
    }

    QWidget* screen_;
    std::vector<Control> controls_;
    std::vector<Grid> grids_;
    std::vector<Part> parts_;
    // The controls whose font was set here, beside their design's sheets, with the sheet each had.
    std::vector<Control> shrunk_;
    QRect canvas_{QPoint(0, 0), designSize};
    bool scrolls() const { return across_ && (!across_->isHidden() || !down_->isHidden()); }

    QScrollBar* across_ = nullptr;
    QScrollBar* down_ = nullptr;
    QPointer<QWindow> watchedWindow_;
    QSize window_;
    QSize view_;
    double scale_ = 1.0;
    double fontFactor_ = 1.0;
    bool fitted_ = false;
};

DesignFit* fitOf(const QWidget* screen)
{
    return screen->findChild<DesignFit*>(QStringLiteral("DesignFit"), Qt::FindDirectChildrenOnly);
}

// The window the screen will be maximized into: its display's room, less the frame that the
// window manager put around a screen shown before it.
QSize maximizedWindow(const QWidget* screen)
{
    QSize room = screen->screen()->availableGeometry().size();
    for (QWidget* other : QApplication::topLevelWidgets()) {
        if (other != screen && other->isVisible() && other->isMaximized() && qobject_cast<Screen*>(other))
            return room - (other->frameGeometry().size() - other->size());
    }
    return room;
}

} // namespace

double designScale(QSize window, double devicePixelRatio, double logicalDpi)
{
    // The size of text the user asked for, against the design's: a larger font lets the design
    // grow past its drawn size as far as the window holds it. At 96 dpi it never grows, so a
    // larger display shows the screens as they were drawn.
    const double asked = logicalDpi / designDpi;
    const double fits =
        std::min(double(window.width()) / designSize.width(), double(window.height()) / designSize.height());
    const double scale = std::max(std::min(asked, fits), smallestReadable / devicePixelRatio);
    // Four decimals, rounded down: the design never runs a pixel past the window, and one window
    // always gives the same factor.
    return std::floor(scale * 10000.0) / 10000.0;
}

void fitDesign(QWidget* screen)
{
    if (fitOf(screen))
        return;
    auto* fit = new DesignFit(screen);
    fit->fit(maximizedWindow(screen));
}

double shownScale(const QWidget* screen)
{
    const DesignFit* fit = fitOf(screen);
    return fit ? fit->scale() : 1.0;
}

} // namespace gui
