// A record navigation bar: first, previous, next and last buttons with a caption between them.
// It only says where the user wants to go; whatever owns the rows (a grid's model) moves the
// current row and keeps the bar and the grid on the same row.
#pragma once

#include <QWidget>

class QLabel;
class QToolButton;

namespace gui {

class DataControl : public QWidget {
    Q_OBJECT
    Q_PROPERTY(QString caption READ caption WRITE setCaption)
public:
    explicit DataControl(QWidget* parent = nullptr);

    QString caption() const;
    void setCaption(const QString& caption);

signals:
    void moveFirst();
    void movePrevious();
    void moveNext();
    void moveLast();

private:
    QToolButton* addButton(const QString& objectName, const QString& glyph, const QString& tip);

    QLabel* caption_;
};

} // namespace gui
