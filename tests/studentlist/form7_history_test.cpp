// The list's "History…": the current student's changes newest first, and an Undo that works as
// kestran-admin undo does, refused as it is, the grid showing what the file holds afterwards.
#include "StudentListScreen.h"

#include "store/History.h"

#include <QAction>
#include <QDialog>
#include <QMenu>
#include <QPushButton>
#include <QTreeWidget>

namespace {

using test::Rows;

class ListHistory : public test::StudentListScreen {
protected:
    ListHistory() { store::setSessionUser("clerk"); }
    ~ListHistory() override { store::setSessionUser({}); }

    static QDialog* openHistory(Form7* form)
    {
        auto* menu = form->findChild<QMenu*>("GridMenu");
        const auto actions = menu->actions();
        const auto item =
            std::find_if(actions.begin(), actions.end(), [](QAction* a) { return a->text() == "History…"; });
        EXPECT_NE(item, actions.end()) << "the grid's menu offers the history";
        if (item == actions.end())
            return nullptr;
        (*item)->trigger();
        return form->findChild<QDialog*>("HistoryDialog");
    }
    static QStringList row(QDialog* dialog, int index)
    {
        const QTreeWidgetItem* item = dialog->findChild<QTreeWidget*>("Changes")->topLevelItem(index);
        QStringList texts;
        for (int column = 0; item && column < item->columnCount(); ++column)
            if (column != 1)
                texts << item->text(column);
        return texts;
    }
};

TEST_F(ListHistory, ShowsTheRowsChangesNewestFirstAndUndoesTheChosenOne)
{
    admit({"Asha", "Ravi"});
    Form7* form = open();
    typeInCell(form, 0, test::NameColumn, "Ann");
    // History… saves what is typed first, so that it is in the history.
    QDialog* dialog = openHistory(form);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(records.rows("SELECT Name FROM student WHERE ID = 1"), (Rows{{"Ann"}}));
    EXPECT_EQ(row(dialog, 0), (QStringList{"1", "clerk", "edited in the list", "Name", "Asha", "Ann"}));
    EXPECT_EQ(dialog->findChild<QTreeWidget*>("Changes")->accessibleName(), "Changes to student 1");
    EXPECT_EQ(dialog->focusWidget(), dialog->findChild<QTreeWidget*>("Changes"));

    // Undo by keyboard: Tab to it, space.
    auto* undo = dialog->findChild<QPushButton*>("Undo");
    QTest::mouseClick(undo, Qt::LeftButton);
    EXPECT_TRUE(boxes.boxes().empty()) << testing::PrintToString(boxes.boxes());
    EXPECT_EQ(records.rows("SELECT Name FROM student WHERE ID = 1"), (Rows{{"Asha"}}));
    EXPECT_EQ(cell(form, 0, test::NameColumn), "Asha") << "the grid shows the undone value";
    EXPECT_EQ(row(dialog, 0), (QStringList{"2", "clerk", "undid change 1", "Name", "Ann", "Asha"}));

    // Change 1 again: the field no longer holds "Ann". Refused in a box, nothing written.
    dialog->findChild<QTreeWidget*>("Changes")->setCurrentItem(
        dialog->findChild<QTreeWidget*>("Changes")->topLevelItem(1));
    const Rows before = records.rows("SELECT * FROM history");
    QTest::mouseClick(undo, Qt::LeftButton);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].title, "Undo");
    EXPECT_TRUE(boxes.boxes()[0].prompt.startsWith(
        "Change 1 was not undone: the field Name of the student 1 no longer holds \"Ann\" (it holds \"Asha\"): "
        "change 2 (undo by clerk, "))
        << boxes.boxes()[0].prompt.toStdString();
    EXPECT_EQ(records.rows("SELECT * FROM history"), before);
    dialog->reject();
}

} // namespace
