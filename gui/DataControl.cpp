/*
 * Builds a navigation bar of four narrow arrow buttons around a stretching, sunken caption label.
 * Each button's click is re-emitted as the matching move signal. The bar holds no position of its
 * own, and the caption text passes straight to and from the label.
 */
#include "gui/DataControl.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

namespace gui {

DataControl::DataControl(QWidget* parent) : QWidget(parent)
{
    // Drawn with the palette's Base background and Text foreground, as entry fields are.
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    setForegroundRole(QPalette::Text);
    auto* layout = new QHBoxLayout(this);
    // A one-pixel margin and no spacing, so the buttons and the caption sit edge to edge.
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);

    QToolButton* first = addButton("MoveFirst", QStringLiteral("|◀"), tr("First record"));
    QToolButton* previous = addButton("MovePrevious", QStringLiteral("◀"), tr("Previous record"));
    caption_ = new QLabel(this);
    caption_->setObjectName("Caption");
    caption_->setAlignment(Qt::AlignCenter);
    caption_->setFrameShape(QFrame::Panel);
    caption_->setFrameShadow(QFrame::Sunken);
    caption_->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    QToolButton* next = addButton("MoveNext", QStringLiteral("▶"), tr("Next record"));
    QToolButton* last = addButton("MoveLast", QStringLiteral("▶|"), tr("Last record"));

    layout->addWidget(first);
    layout->addWidget(previous);
    // Stretch factor 1 gives the caption all the width the fixed-width buttons leave.
    layout->addWidget(caption_, 1);
    layout->addWidget(next);
    layout->addWidget(last);

    // Clicks are forwarded signal to signal; the bar itself moves nothing.
    connect(first, &QToolButton::clicked, this, &DataControl::moveFirst);
    connect(previous, &QToolButton::clicked, this, &DataControl::movePrevious);
    connect(next, &QToolButton::clicked, this, &DataControl::moveNext);
    connect(last, &QToolButton::clicked, this, &DataControl::moveLast);
}

QToolButton* DataControl::addButton(const QString& objectName, const QString& glyph, const QString& tip)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setText(glyph);
    button->setToolTip(tip);
    // A screen reader says what the button does, not its arrow glyphs.
    button->setAccessibleName(tip);
    // Keeps the button frame drawn at all times, not only on hover.
    button->setAutoRaise(false);
    // The bar is worked with the mouse; Tab passes it by.
    button->setFocusPolicy(Qt::NoFocus);
    // Narrow, so that a short bar still has room for its caption.
    button->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Expanding);
    // With the Fixed horizontal policy, the buttons stay 16 pixels wide, while the Expanding
    // vertical policy lets them fill the bar's height.
    button->setFixedWidth(16);
    return button;
}

QString DataControl::caption() const
{
    return caption_->text();
}

void DataControl::setCaption(const QString& caption)
{
    caption_->setText(caption);
}

} // namespace gui
