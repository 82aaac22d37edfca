/*
 * Helpers for the account screen tests. Accounts are written straight into the records file with
 * SQL and a cached password hash. The log-in, sign-up and reset helpers show their screen, fill
 * its entries in order and click its button, then return the screen so a test can read the entries
 * afterwards. Message boxes collected by the fixture are handed out and cleared by takeBoxes.
 */
#include "AccountsTest.h"

#include "store/Password.h"

#include <QCoreApplication>
#include <QLineEdit>

#include <fstream>
#include <iterator>
#include <map>

namespace test {

const std::string& AccountsTest::hashOf(const std::string& password)
{
    // Keyed by the plain password and kept for the whole run, so each distinct password is hashed
    // once. The returned reference stays valid because std::map entries never move.
    static std::map<std::string, std::string> made;
    auto found = made.find(password);
    if (found == made.end())
        found = made.emplace(password, store::hashPassword(password)).first;
    return found->second;
}

void AccountsTest::addAccount(const std::string& userName, const std::string& password)
{
    records.exec("INSERT INTO users (Username, Password) VALUES ('" + userName + "', '" + hashOf(password) + "')");
}

Rows AccountsTest::accounts() const
{
    return records.rows("SELECT Username, Password FROM users ORDER BY rowid");
}

bool AccountsTest::fileHolds(const std::string& text) const
{
    // Read as raw bytes, so text is found wherever it lies in the file, including inside SQLite's
    // pages.
    std::ifstream in(records.file(), std::ios::binary);
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return bytes.find(text) != std::string::npos;
}

void AccountsTest::enter(QWidget* screen, const char* name, const QString& text)
{
    // Long texts, such as the 100000-character test entry, are set in one call instead of typed
    // key by key. A missing control is simply passed over.
    if (text.size() > 200) {
        if (auto* edit = control<QLineEdit>(screen, name))
            edit->setText(text);
        return;
    }
    type(screen, name, text);
}

QString AccountsTest::textOf(QWidget* screen, const char* name)
{
    auto* edit = control<QLineEdit>(screen, name);
    return edit ? edit->text() : QString();
}

gui::Screen* AccountsTest::logIn(const QString& userName, const QString& password)
{
    gui::Screen* screen = gui::show(gui::ScreenId::Form2);
    enter(screen, "Text1", userName);
    enter(screen, "Text2", password);
    click(screen, "Command2");
    return screen;
}

gui::Screen* AccountsTest::signUp(const QString& userName, const QString& password, const QString& name)
{
    gui::Screen* screen = gui::show(gui::ScreenId::Form11);
    enter(screen, "Text4", name);
    enter(screen, "Text1", userName);
    enter(screen, "Text2", password);
    click(screen, "Command3");
    return screen;
}

gui::Screen* AccountsTest::reset(const QString& userName, const QString& newPassword, const QString& reentered)
{
    gui::Screen* screen = gui::show(gui::ScreenId::Form3);
    enter(screen, "Text1", userName);
    enter(screen, "Text2", newPassword);
    enter(screen, "Text3", reentered);
    click(screen, "Command1");
    return screen;
}

std::vector<Box> AccountsTest::takeBoxes()
{
    std::vector<Box> shown = boxes.boxes();
    boxes.clear();
    return shown;
}

} // namespace test
