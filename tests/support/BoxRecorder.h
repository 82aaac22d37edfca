// Takes the place of the message boxes while it lives: each box is kept with the number of
// database connections open at the moment it showed, so a test can tell whether an action
// closed its connection before or after telling the user. A box with choices gets the answer
// the test picks, or its last choice (what closing the box answers).
#pragma once

#include "gui/MessageBox.h"
#include "gui/Screens.h"

#include <QString>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace test {

struct Box {
    QString prompt;
    gui::BoxKind kind;
    QString title;
    int openConnections = 0;
    QList<gui::BoxChoice> choices{gui::BoxChoice::Ok};

    bool operator==(const Box& other) const
    {
        return prompt == other.prompt && kind == other.kind && title == other.title;
    }
};

void PrintTo(const Box& box, std::ostream* out);

// A box as a test expects it; the open-connection count is not compared.
inline Box box(const QString& prompt, gui::BoxKind kind, const QString& title)
{
    return Box{prompt, kind, title, 0};
}

class BoxRecorder {
public:
    BoxRecorder();
    ~BoxRecorder();
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    const std::vector<Box>& boxes() const { return boxes_; }
    void clear() { boxes_.clear(); }

    // Runs inside each box, as the user's reading of it would (after it is recorded).
    std::function<void(const Box&)> onBox;
    // The user's answer to a box, after onBox; none: the box's last choice.
    std::function<gui::BoxChoice(const Box&)> answer;

private:
    std::vector<Box> boxes_;
    gui::BoxHandler previous_;
};

// Finds a control of a screen by its design name; fails the test when it is not there.
template <class T>
T* control(QWidget* screen, const char* name)
{
    T* found = screen ? screen->findChild<T*>(name) : nullptr;
    EXPECT_NE(found, nullptr) << "no control " << name;
    return found;
}

// Replaces what an entry box holds by typing, as a user would (pasting text that holds a tab or a
// line break).
void type(QWidget* screen, const char* name, const QString& text);
// Clicks a button with the mouse.
void click(QWidget* screen, const char* name);

// A readable name for a case of a parameterized test: its number, then the text's letters and
// digits (ctest would otherwise print the parameter's bytes).
std::string caseName(std::size_t index, std::string_view text);

// Unloads every loaded screen and lets the deletions happen, so that each test starts with
// nothing loaded; a screen that stays (its user asked to stay) goes as at the system's end.
void unloadAllScreens();

} // namespace test
