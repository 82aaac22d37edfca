#include "students/Form7.h"

#include "ui_Form7.h"

#include "students/StudentListModel.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QStyledItemDelegate>

#include <algorithm>
#include <limits>

namespace {

// Qt's cell editor holds 32767 characters: a longer cell, only opened, would come back cut and
// be written so. Cells here are as long as the entry screens let them be.
class UnlimitedCellEditor : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
        if (auto* line = qobject_cast<QLineEdit*>(editor))
            line->setMaxLength(std::numeric_limits<int>::max());
        return editor;
    }
};

} // namespace

Form7::Form7() : gui::Screen(gui::ScreenId::Form7), ui(std::make_unique<Ui::Form7>())
{
    ui->setupUi(this);
    // Children go in the order they came: the grid never outlives its rows.
    model_ = new StudentListModel(this);
    ui->DataGrid1->setModel(model_);
    ui->DataGrid1->setItemDelegate(new UnlimitedCellEditor(ui->DataGrid1));
    connect(ui->DataGrid1->selectionModel(), &QItemSelectionModel::currentRowChanged, model_,
            [this](const QModelIndex& current) { model_->setCurrentRow(current.isValid() ? current.row() : -1); });
    connect(ui->Adodc1, &gui::DataControl::moveFirst, this, [this] { moveTo(0); });
    connect(ui->Adodc1, &gui::DataControl::movePrevious, this,
            [this] { moveTo(ui->DataGrid1->currentIndex().row() - 1); });
    connect(ui->Adodc1, &gui::DataControl::moveNext, this, [this] { moveTo(ui->DataGrid1->currentIndex().row() + 1); });
    connect(ui->Adodc1, &gui::DataControl::moveLast, this, [this] { moveTo(model_->rowCount() - 1); });
    connect(ui->Command1, &QPushButton::clicked, this, &Form7::Command1_Click);
}

Form7::~Form7() = default;

void Form7::Form_Load()
{
    model_->load();
    // Each column as wide as its heading: sizing to the cells would lay out a thousand rows of
    // text before the screen could show. The user widens a column with the mouse.
    QHeaderView* headings = ui->DataGrid1->horizontalHeader();
    for (int column = 0; column < headings->count(); ++column)
        headings->resizeSection(column, headings->sectionSizeHint(column));
    moveTo(0);
}

void Form7::Command1_Click()
{
    gui::unload(gui::ScreenId::Form7);
    gui::show(gui::ScreenId::Form4);
}

void Form7::moveTo(int row)
{
    // The bar stays on the first row at the start and on the last at the end.
    const int rows = model_->rowCount();
    if (rows == 0)
        return;
    const QModelIndex current = ui->DataGrid1->currentIndex();
    ui->DataGrid1->setCurrentIndex(
        model_->index(std::clamp(row, 0, rows - 1), current.isValid() ? current.column() : 0));
}

void Form7::closeEvent(QCloseEvent* event)
{
    // Leaving the current row takes in a cell still being typed and writes the row, as moving
    // to another row does; nothing typed is lost with the screen.
    ui->DataGrid1->selectionModel()->setCurrentIndex(QModelIndex(), QItemSelectionModel::NoUpdate);
    model_->close();
    gui::Screen::closeEvent(event);
}
