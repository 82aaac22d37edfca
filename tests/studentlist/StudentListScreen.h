// The student list screen as its tests drive it: its grid, its cells, its row selector and its
// navigation bar, and typing into a cell as a user does.
#pragma once

#include "Boxes.h"
#include "ScreenTest.h"

#include "gui/Screens.h"
#include "students/Form7.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QStringList>
#include <QTableView>
#include <QTest>

#include <functional>
#include <ostream>
#include <string>
#include <vector>

// Readable failures: a text of Qt's as its text, not as its characters' bytes.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

namespace test {

inline const QStringList studentFields{"ID",        "Name",     "Father_name", "Mother_name", "Gender",
                                       "Mobile_no", "Email_id", "Course",      "Duration",    "Address"};
constexpr int NameColumn = 1;
inline const QString conflict =
    "The row was changed or deleted by someone else since the list was loaded; your change was not saved.";

class StudentListScreen : public ScreenTest {
protected:
    void admit(const std::vector<std::string>& names)
    {
        for (const std::string& name : names)
            records.exec("INSERT INTO student (Name, Course) VALUES ('" + name + "', 'Art')");
    }
    Form7* open()
    {
        gui::show(gui::ScreenId::Form7);
        return gui::loaded<Form7>(gui::ScreenId::Form7);
    }
    static QTableView* grid(Form7* form) { return control<QTableView>(form, "DataGrid1"); }
    static QAbstractItemModel* model(Form7* form) { return grid(form)->model(); }
    static QString cell(Form7* form, int row, int column) { return model(form)->index(row, column).data().toString(); }
    static QStringList headings(Form7* form)
    {
        QStringList all;
        for (int column = 0; column < model(form)->columnCount(); ++column)
            all << model(form)->headerData(column, Qt::Horizontal).toString();
        return all;
    }
    static int currentRow(Form7* form) { return grid(form)->currentIndex().row(); }
    static void clickBar(Form7* form, const char* button)
    {
        QTest::mouseClick(control<QWidget>(form, "Adodc1")->findChild<QAbstractButton*>(button), Qt::LeftButton);
    }
    // Types into a cell of the grid and leaves its editor open, as a user still typing would.
    static void typeInCell(Form7* form, int row, int column, const QString& text)
    {
        QTableView* view = grid(form);
        const QModelIndex index = view->model()->index(row, column);
        view->setCurrentIndex(index);
        view->edit(index);
        auto* editor = qobject_cast<QLineEdit*>(view->indexWidget(index));
        ASSERT_NE(editor, nullptr) << "no editor on row " << row;
        editor->selectAll();
        editor->del();
        // Key by key with the text each key gives, so that letters beyond ASCII are typed too.
        for (const QChar c : text)
            QTest::sendKeyEvent(QTest::Click, editor, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
};

// The box about a row the file did not take: which student, the file's reason, and the choices.
inline void expectNotSavedBox(const Box& box, const QString& reason, bool closing, const QString& id = "1")
{
    EXPECT_EQ(box.title, "Record Not Saved");
    EXPECT_EQ(box.kind, gui::BoxKind::Error);
    EXPECT_TRUE(box.prompt.startsWith("Your change to student " + id + " was not saved.\n"))
        << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains(reason)) << box.prompt.toStdString();
    EXPECT_TRUE(box.prompt.contains(closing ? "or Cancel to stay on the list.\n\n"
                                            : "or Cancel to keep it in the row and save it later.\n\n"))
        << box.prompt.toStdString();
    EXPECT_TRUE(detailLine(box.prompt).contains(reason)) << "the store's words last: " << box.prompt.toStdString();
    EXPECT_EQ(box.choices,
              (QList<gui::BoxChoice>{gui::BoxChoice::Retry, gui::BoxChoice::Discard, gui::BoxChoice::Cancel}));
}

// Answers the boxes in turn with the given choices.
inline std::function<gui::BoxChoice(const Box&)> answers(std::vector<gui::BoxChoice> choices)
{
    return [choices = std::move(choices), next = std::size_t{0}](const Box&) mutable { return choices.at(next++); };
}

} // namespace test
