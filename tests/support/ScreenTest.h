// The usual start of a screen test.
#pragma once

#include "BoxRecorder.h"
#include "TempRecords.h"

#include <gtest/gtest.h>

namespace test {

// A test with a records file of its own, a box recorder, and no screen left over from the test
// before it or for the test after it. Program ends are counted, not carried out.
class ScreenTest : public ::testing::Test {
protected:
    ScreenTest();
    ~ScreenTest() override;

    int programEnds = 0;
    TempRecords records;
    BoxRecorder boxes;
};

} // namespace test
