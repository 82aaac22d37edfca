// The list as a screen reader meets it: from the screen down, the accessibility tree reaches the
// grid, the navigation bar's buttons and the find bar's entry and close button, each with a name
// that says what it is.
#include "StudentListScreen.h"

#include <QAccessible>
#include <QAction>

#include <map>

namespace {

using test::StudentListScreen;

// Every object the tree reaches from the node, with its interface.
void reach(QAccessibleInterface* node, std::map<QObject*, QAccessibleInterface*>& found, int depth = 0)
{
    if (!node || depth > 30)
        return;
    if (QObject* object = node->object())
        found.emplace(object, node);
    for (int i = 0; i < node->childCount(); ++i)
        reach(node->child(i), found, depth + 1);
}

TEST_F(StudentListScreen, AScreenReaderReachesAndNamesTheGridTheBarAndTheFindBar)
{
    admit({"Ann", "Bob"});
    Form7* form = open();
    test::control<QAction>(form, "Find")->trigger();
    EXPECT_TRUE(test::control<QWidget>(form, "FindBar")->isVisible());

    std::map<QObject*, QAccessibleInterface*> found;
    reach(QAccessible::queryAccessibleInterface(form), found);
    const struct {
        const char* name;
        QString spoken;
        QAccessible::Role role;
    } expected[] = {
        {"DataGrid1", "Student records", QAccessible::Table},     {"MoveFirst", "First record", QAccessible::Button},
        {"MovePrevious", "Previous record", QAccessible::Button}, {"MoveNext", "Next record", QAccessible::Button},
        {"MoveLast", "Last record", QAccessible::Button},         {"FindText", "Find", QAccessible::EditableText},
        {"FindClose", "Close the find bar", QAccessible::Button}, {"Command1", "Cancel", QAccessible::Button},
    };
    for (const auto& control : expected) {
        auto* widget = test::control<QWidget>(form, control.name);
        ASSERT_NE(widget, nullptr);
        const auto at = found.find(widget);
        ASSERT_NE(at, found.end()) << control.name << " is not reached from the screen";
        QAccessibleInterface* node = at->second;
        EXPECT_EQ(node->text(QAccessible::Name), control.spoken) << control.name;
        EXPECT_EQ(node->role(), control.role) << control.name;
        EXPECT_FALSE(node->state().invisible) << control.name;
    }
}

} // namespace
