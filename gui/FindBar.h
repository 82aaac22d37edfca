// The find bar of a grid: an entry whose text the grid's rows are narrowed to as it is typed,
// the number of rows that hold it, and a button that closes the bar. Escape closes it too; the
// arrow and page keys go on to the grid, so that the user can move among the rows found without
// leaving the entry.
#pragma once

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;

namespace gui {

class FindBar : public QWidget {
    Q_OBJECT
public:
    explicit FindBar(QWidget* parent = nullptr);

    // Shows the bar, the focus in its entry with what it holds selected.
    void open();
    QString text() const;
    // Empties the entry without a word to whoever follows it: what to show then is the caller's.
    void clear();
    // How many rows hold the text; nothing is said while the entry is empty.
    void setMatches(int rows);
    // The grid whose rows are found: the arrow and page keys go on to it.
    void setGrid(QWidget* grid);

signals:
    void textChanged(const QString& text);
    // Escape, or the close button.
    void closeAsked();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QLineEdit* text_;
    QLabel* matches_;
    QPointer<QWidget> grid_;
};

} // namespace gui
