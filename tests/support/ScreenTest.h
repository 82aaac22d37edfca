// The usual start of a screen test.
#pragma once

#include "BoxRecorder.h"
#include "TempRecords.h"

#include "gui/Screens.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

namespace test {

// Lets the deletions that unloads queued, and any other posted event, happen: what the event
// loop does between two clicks.
void settle();

// Shows the screen and returns it as its class; nullptr when the slot holds another kind.
template <class T>
T* open(gui::ScreenId id)
{
    gui::show(id);
    return gui::loaded<T>(id);
}

// A test with a records file of its own, a box recorder, and no screen left over from the test
// before it or for the test after it. Program ends are counted, not carried out.
class ScreenTest : public ::testing::Test {
protected:
    ScreenTest();
    ~ScreenTest() override;

    // A plain screen (or the factory's) in that slot for this test only, where a test looks only
    // at whether the screen is brought up (the main menu "Back" returns to, say); the real one is
    // put back after.
    void standIn(gui::ScreenId id, gui::ScreenFactory factory = {});

    int programEnds = 0;
    TempRecords records;
    BoxRecorder boxes;

private:
    std::vector<std::pair<gui::ScreenId, gui::ScreenFactory>> replaced_;
};

} // namespace test
