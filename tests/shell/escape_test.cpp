// A handler that lets something out, whatever it is: the user gets a box saying that nothing was
// saved, the administrator a line on standard error, and the program goes on.
#include "Boxes.h"
#include "ScreenTest.h"
#include "StderrCapture.h"

#include "db/Error.h"
#include "gui/Screens.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

// A request for more memory than any machine has fails as it would without the sanitizer: malloc
// gives nothing and Qt throws std::bad_alloc, instead of the sanitizer ending the program.
// Leaks are not checked here: Qt's widget libraries are built without exceptions, so an exception
// passing through their frames skips their destructors, and each escape leaves a few hundred
// bytes of an event behind. That is the price of the program going on; every other test program
// checks leaks.
extern "C" const char* __asan_default_options() // NOLINT(bugprone-reserved-identifier): the runtime looks it up
{
    return "allocator_may_return_null=1:detect_leaks=0:intercept_tls_get_addr=0";
}

namespace {

// A screen with an entry and a button whose handler does what the test asks.
class Handler : public gui::Screen {
public:
    explicit Handler(std::function<void(const QString& entry)> work) : gui::Screen(gui::ScreenId::Form5)
    {
        setObjectName("Form5");
        entry = new QLineEdit(this);
        entry->setObjectName("Text1");
        auto* button = new QPushButton("Submit", this);
        button->setObjectName("Command1");
        connect(button, &QPushButton::clicked, this, [this, work = std::move(work)] { work(entry->text()); });
    }
    QLineEdit* entry;
};

struct Escape {
    const char* name;
    std::function<void(const QString& entry)> work;
    QString detail; // the box's last line
    const char* logged; // in the line on standard error
};

void PrintTo(const Escape& escape, std::ostream* out)
{
    *out << escape.name;
}

// Room for the entry a million billion times over: more than any machine's address space, so
// that Qt's allocation fails and it throws, as it does for a huge entry.
void copyHugely(const QString& entry)
{
    const QString copy(entry.size() * (qsizetype{1} << 50), QChar('x'));
    volatile auto first = copy.front().unicode();
    (void)first;
}

class Escapes : public test::ScreenTest, public ::testing::WithParamInterface<Escape> {};

TEST_P(Escapes, AreToldInABoxAndOnStandardErrorAndTheProgramGoesOn)
{
    standIn(gui::ScreenId::Form5, [] { return new Handler(GetParam().work); });
    auto* screen = static_cast<Handler*>(gui::show(gui::ScreenId::Form5));
    screen->entry->setText("Asha Rao");
    test::StderrCapture err;

    test::click(screen, "Command1");

    ASSERT_EQ(boxes.boxes().size(), 1u) << ::testing::PrintToString(boxes.boxes());
    const test::Box& told = boxes.boxes()[0];
    EXPECT_EQ(told.kind, gui::BoxKind::Error);
    EXPECT_EQ(told.title, "Error");
    EXPECT_TRUE(told.prompt.startsWith("Something went wrong: ")) << told.prompt.toStdString();
    EXPECT_TRUE(told.prompt.contains("othing was saved")) << told.prompt.toStdString();
    EXPECT_EQ(test::detailLine(told.prompt), GetParam().detail);
    const std::string line = err.text();
    EXPECT_NE(line.find("kestran.ui: "), std::string::npos) << line;
    EXPECT_NE(line.find(GetParam().logged), std::string::npos) << line;
    EXPECT_NE(line.find("MouseButtonRelease to QPushButton Command1 on Form5"), std::string::npos) << line;
    EXPECT_EQ(line.find("Asha Rao"), std::string::npos) << "no entry text: " << line;

    // The program goes on: the same screen, its event loop, the same button again.
    EXPECT_EQ(programEnds, 0);
    EXPECT_EQ(gui::loadedScreen(gui::ScreenId::Form5), screen);
    bool ticked = false;
    QTimer::singleShot(0, [&] { ticked = true; });
    EXPECT_TRUE(QTest::qWaitFor([&] { return ticked; }));
    test::click(screen, "Command1");
    EXPECT_EQ(boxes.boxes().size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(
    WhateverIsThrown, Escapes,
    ::testing::Values(Escape{"HugeEntry", &copyHugely, "std::bad_alloc", "std::bad_alloc"},
                      Escape{"StandardError", [](const QString&) { throw std::out_of_range("row 12 of 3"); },
                             "row 12 of 3", "std::out_of_range"},
                      Escape{"NotAnException", [](const QString&) { throw 42; }, "int", "int"},
                      Escape{"StoreFailure", [](const QString&) { throw db::Error("database is locked", SQLITE_BUSY); },
                             "database is locked", "db::Error"}),
    [](const auto& info) { return std::string(info.param.name); });

class LoopEscape : public test::ScreenTest {};

TEST_F(LoopEscape, FromAnEventTheLoopDeliversIsCaughtAsWell)
{
    test::StderrCapture err;
    QTimer::singleShot(0, [] { throw std::runtime_error("from a timer"); });
    ASSERT_TRUE(QTest::qWaitFor([&] { return !boxes.boxes().empty(); }));
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(test::detailLine(boxes.boxes()[0].prompt), "from a timer");
    EXPECT_NE(err.text().find("std::runtime_error"), std::string::npos) << err.text();
}

} // namespace
