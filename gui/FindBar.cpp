/*
 * Builds the find bar as one row of a label, the entry, the match count and a close button. Text
 * typed in the entry is passed on as the bar's textChanged signal. The close button and a bare
 * Escape both emit closeAsked. Arrow and page keys that reach the bar go to the grid given to
 * setGrid, if that grid still exists.
 */
#include "gui/FindBar.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolButton>

namespace gui {

FindBar::FindBar(QWidget* parent) : QWidget(parent)
{
    setObjectName("FindBar");
    setAccessibleName(tr("Find in the list"));
    setAutoFillBackground(true);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(4, 1, 2, 1);
    layout->setSpacing(6);

    auto* label = new QLabel(tr("Find:"), this);
    text_ = new QLineEdit(this);
    text_->setObjectName("FindText");
    text_->setAccessibleName(tr("Find"));
    text_->setPlaceholderText(tr("Name, mobile number, course…"));
    text_->setClearButtonEnabled(true);
    text_->setFixedWidth(300);
    label->setBuddy(text_);
    matches_ = new QLabel(this);
    matches_->setObjectName("FindMatches");
    // Sized for the text of a million matches, so the label can hold counts up to that without
    // widening the bar as they change.
    matches_->setMinimumWidth(matches_->fontMetrics().horizontalAdvance(tr("%L1 matches").arg(1000000)));
    auto* close = new QToolButton(this);
    close->setObjectName("FindClose");
    close->setText(QStringLiteral("✕"));
    close->setToolTip(tr("Close the find bar (Esc)"));
    close->setAccessibleName(tr("Close the find bar"));
    close->setAutoRaise(true);
    // Without focus, clicking the button leaves the focus in the entry.
    close->setFocusPolicy(Qt::NoFocus);

    layout->addWidget(label);
    layout->addWidget(text_);
    layout->addWidget(matches_);
    layout->addWidget(close);
    // Room to spare is left after the close button.
    layout->addStretch(1);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    connect(text_, &QLineEdit::textChanged, this, &FindBar::textChanged);
    connect(close, &QToolButton::clicked, this, &FindBar::closeAsked);
}

void FindBar::open()
{
    show();
    text_->setFocus(Qt::ShortcutFocusReason);
    text_->selectAll();
}

QString FindBar::text() const
{
    return text_->text();
}

void FindBar::clear()
{
    // The blocker stops the entry's textChanged while it is cleared, and so the bar's forwarded
    // signal too; blocking ends with this scope.
    const QSignalBlocker quiet(text_);
    text_->clear();
    matches_->clear();
}

void FindBar::setMatches(int rows)
{
    // An empty entry shows no count, whatever rows is.
    if (text_->text().isEmpty())
        matches_->clear();
    else if (rows == 0)
        matches_->setText(tr("No match"));
    else if (rows == 1)
        matches_->setText(tr("1 match"));
    else
        matches_->setText(tr("%L1 matches").arg(rows));
}

void FindBar::setGrid(QWidget* grid)
{
    grid_ = grid;
}

void FindBar::keyPressEvent(QKeyEvent* event)
{
    // Only Escape with no modifier closes the bar; Shift+Escape, say, falls through to QWidget.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier) {
        emit closeAsked();
        return;
    }
    // What the entry leaves of these moves among the rows found.
    switch (event->key()) {
    case Qt::Key_Up:
    case Qt::Key_Down:
    case Qt::Key_PageUp:
    case Qt::Key_PageDown:
        // grid_ is a QPointer, so it reads null once the grid is destroyed, and the key then goes
        // to QWidget.
        if (grid_) {
            // Returning here keeps the base handler from passing the same key on to the parent as
            // well.
            QCoreApplication::sendEvent(grid_, event);
            return;
        }
        break;
    default:
        break;
    }
    QWidget::keyPressEvent(event);
}

} // namespace gui
