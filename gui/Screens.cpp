/*
 * Keeps one slot per screen id, holding the registered factory and a guarded pointer to the loaded
 * window; show, unload, loadedScreen and closeEvent all work through that slot. show builds a
 * window from the factory on first use, sizes its fonts and design, runs Form_Load and displays
 * it, while closeEvent clears the slot and schedules deletion. Program end is checked by a queued
 * call after each close, through a handler that can be replaced.
 */
#include "gui/Screens.h"

#include "gui/DesignScale.h"
#include "gui/Fonts.h"
#include "gui/Log.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QTimer>

#include <array>
#include <utility>

namespace gui {

namespace {

struct Slot {
    ScreenFactory factory;
    // QPointer becomes null by itself once the window is deleted, so a slot never points at a
    // destroyed window.
    QPointer<Screen> window;
};

std::array<Slot, static_cast<std::size_t>(ScreenId::Form12)>& screenSlots()
{
    // Sized by the last id's value, 12, so there is one slot for each ScreenId.
    static std::array<Slot, static_cast<std::size_t>(ScreenId::Form12)> all;
    return all;
}

Slot& slotFor(ScreenId id)
{
    // Ids start at 1, so Form1 maps to index 0 and Form12 to index 11; at() throws for any value
    // outside that range.
    return screenSlots().at(static_cast<std::size_t>(id) - 1);
}

std::function<void()>& programEndHandler()
{
    static std::function<void()> handler = [] { QCoreApplication::quit(); };
    return handler;
}

void focusFirstControl(QWidget* window)
{
    // Walks the tab order from the window itself and stops on coming back round to it, so a window
    // with no eligible control gets no focus.
    for (QWidget* w = window->nextInFocusChain(); w && w != window; w = w->nextInFocusChain()) {
        if ((w->focusPolicy() & Qt::TabFocus) && w->isEnabled() && w->isVisibleTo(window)) {
            w->setFocus(Qt::TabFocusReason);
            return;
        }
    }
}

void endProgramIfNothingLoaded()
{
    // Queued, so that the handler that unloaded a screen gets to show the next one first.
    QTimer::singleShot(0, qApp, [] {
        if (loadedCount() == 0)
            programEndHandler()();
    });
}

} // namespace

Screen::Screen(ScreenId id, QWidget* parent) : QWidget(parent), id_(id)
{
}

void Screen::closeEvent(QCloseEvent* event)
{
    event->accept();
    Slot& slot = slotFor(id_);
    // Clears the slot only while it still refers to this window, leaving any other instance in the
    // slot alone.
    if (slot.window == this)
        slot.window = nullptr;
    hide();
    deleteLater();
    endProgramIfNothingLoaded();
}

ScreenFactory registerScreen(ScreenId id, ScreenFactory factory)
{
    return std::exchange(slotFor(id).factory, std::move(factory));
}

Screen* show(ScreenId id)
{
    Slot& slot = slotFor(id);
    if (!slot.window) {
        if (!slot.factory) {
            qWarning("screen %d has no design in this build", static_cast<int>(id));
            return nullptr;
        }
        qCDebug(lcUi, "loading Form%d", static_cast<int>(id));
        Screen* window = slot.factory();
        slot.window = window;
        applyFontSizes(window);
        fitDesign(window);
        // Enter presses the focused button, as desktop users expect; no button is a default
        // button, so Enter in an entry box presses nothing.
        for (QPushButton* button : window->findChildren<QPushButton*>())
            button->setAutoDefault(true);
        window->Form_Load();
        window->setWindowState(Qt::WindowMaximized);
        window->show();
        focusFirstControl(window);
    } else if (slot.window->windowState() & Qt::WindowMinimized) {
        // Removes only the minimized bit and adds maximized, keeping the window's other state
        // bits.
        slot.window->setWindowState((slot.window->windowState() & ~Qt::WindowMinimized) | Qt::WindowMaximized);
        slot.window->show();
    } else {
        slot.window->show();
    }
    slot.window->raise();
    slot.window->activateWindow();
    return slot.window;
}

void unload(ScreenId id)
{
    if (Screen* window = slotFor(id).window) {
        qCDebug(lcUi, "unloading Form%d", static_cast<int>(id));
        window->close();
    }
}

Screen* loadedScreen(ScreenId id)
{
    return slotFor(id).window;
}

int loadedCount()
{
    int count = 0;
    // A closed screen no longer counts, because its closeEvent already cleared the slot.
    for (const Slot& slot : screenSlots())
        count += slot.window ? 1 : 0;
    return count;
}

void setProgramEndHandler(std::function<void()> handler)
{
    programEndHandler() = std::move(handler);
}

void endProgram()
{
    // With nothing loaded, no closeEvent would run to queue the end check, so the handler is
    // called here directly.
    if (loadedCount() == 0) {
        programEndHandler()();
        return;
    }
    for (Slot& slot : screenSlots()) {
        if (slot.window)
            slot.window->close();
    }
}

} // namespace gui
