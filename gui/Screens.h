// The twelve screens and the two things the program ever does with them: show and unload.
//
// Each screen has one slot. show() loads the screen when it is not loaded (its constructor
// builds the controls from its design, then Form_Load runs), displays it maximized and in front;
// a loaded screen is only brought to the front, with what the user left in it. unload() closes
// the window and discards the instance; the handler that asked for it runs on to its end because
// the object is deleted only once control is back in the event loop. The close box is an unload.
// The program ends when no screen is loaded any more, checked once the running handler is done,
// so that a handler may unload its own screen and then show the next one.
#pragma once

#include <QWidget>

#include <functional>

namespace gui {

enum class ScreenId { Form1 = 1, Form2, Form3, Form4, Form5, Form6, Form7, Form8, Form9, Form10, Form11, Form12 };

class Screen : public QWidget {
    Q_OBJECT
public:
    explicit Screen(ScreenId id, QWidget* parent = nullptr);
    ScreenId screenId() const { return id_; }

    // The screen's load step; runs inside show, before the screen is displayed.
    virtual void Form_Load() {}
    // Writes what the user typed that is still waiting to be written, as unloading would, but
    // the screen stays: the desktop session is about to end and may take the program with it.
    virtual void writePending() {}

signals:
    // The design was laid out again at another scale (gui/DesignScale.h): the window changed
    // size, or moved to a display of another scale. What a screen sized to its controls'
    // sizes or fonts, it sizes again.
    void designScaled();

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    ScreenId id_;
};

using ScreenFactory = std::function<Screen*()>;
// Returns the factory it replaced, so that a stand-in can be taken out again.
ScreenFactory registerScreen(ScreenId id, ScreenFactory factory);

// The shown screen; nullptr only for a screen this build has no design for.
Screen* show(ScreenId id);
void unload(ScreenId id);

// The loaded instance, or nullptr when the screen is not loaded.
Screen* loadedScreen(ScreenId id);
template <class T>
T* loaded(ScreenId id)
{
    return qobject_cast<T*>(loadedScreen(id));
}
int loadedCount();

// What happens when the last screen goes: quitting the event loop, unless a test has put
// something of its own there.
void setProgramEndHandler(std::function<void()> handler);

// Unloads every loaded screen, so that each writes what it holds, and the program ends once the
// last has gone (at once when none was loaded). A screen may still refuse to go while the user
// is there to answer for it.
void endProgram();

} // namespace gui
