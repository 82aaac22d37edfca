#include "BoxRecorder.h"

#include "db/Connection.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <cctype>

namespace test {

void PrintTo(const Box& box, std::ostream* out)
{
    static const char* kinds[] = {"information", "warning", "error", "none"};
    static const char* choices[] = {"ok",   "retry",    "discard", "cancel", "save", "throw away",
                                    "stay", "put back", "not now", "yes",    "no"};
    *out << '"' << box.prompt.toStdString() << "\" / \"" << box.title.toStdString() << "\" ("
         << kinds[static_cast<int>(box.kind)] << ", " << box.openConnections << " open";
    for (gui::BoxChoice choice : box.choices)
        *out << ", " << choices[static_cast<int>(choice)];
    *out << ')';
}

BoxRecorder::BoxRecorder()
{
    previous_ = gui::setBoxHandler(gui::BoxHandler([this](const gui::BoxQuestion& question) {
        boxes_.push_back(
            Box{question.prompt, question.kind, question.title, db::Connection::openCount(), question.choices});
        // A copy: the handlers may show (and so record) boxes of their own.
        const Box box = boxes_.back();
        if (onBox)
            onBox(box);
        return answer ? answer(box) : box.choices.last();
    }));
}

BoxRecorder::~BoxRecorder()
{
    gui::setBoxHandler(std::move(previous_));
}

void type(QWidget* screen, const char* name, const QString& text)
{
    auto* edit = control<QLineEdit>(screen, name);
    if (!edit)
        return;
    edit->selectAll();
    edit->del();
    // A tab or a line break typed would move the focus or press Return: such text only ever
    // arrives pasted.
    if (std::any_of(text.begin(), text.end(), [](QChar c) { return c < u' '; }))
        edit->insert(text);
    else
        QTest::keyClicks(edit, text);
}

void click(QWidget* screen, const char* name)
{
    auto* button = control<QAbstractButton>(screen, name);
    if (button)
        QTest::mouseClick(button, Qt::LeftButton);
}

std::string caseName(std::size_t index, std::string_view text)
{
    std::string name = "Case" + std::to_string(index);
    if (!text.empty())
        name += '_';
    for (char c : text.substr(0, 40))
        name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
}

void unloadAllScreens()
{
    for (int id = 1; id <= 11; ++id)
        gui::unload(static_cast<gui::ScreenId>(id));
    // A screen the user would have stayed on (a change not saved, the box's last choice) goes as
    // it goes when the system ends the program.
    if (gui::loadedCount() > 0) {
        const gui::Unattended nobodyThere;
        for (int id = 1; id <= 11; ++id)
            gui::unload(static_cast<gui::ScreenId>(id));
    }
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
}

} // namespace test
