// Whether a control's text shows whole: the ink of the text as the control draws it, looked for
// outside the box the control gives it.
#pragma once

#include <QString>

#include <string>

class QWidget;

namespace test {

// The pixels of ink on each side that fall outside the box.
struct Spill {
    int left = 0, top = 0, right = 0, bottom = 0;
    bool any() const { return left || top || right || bottom; }
};

// A label's text, drawn as the label draws it, against the label's box; a push button's text
// against its box less the border the designs draw round it (two pixels).
Spill spillOf(const QWidget* control);

// What runs out of the box, for a failure's message; empty when the text is whole. Entry boxes
// and lists: their line is taller than the box holds.
std::string whatRunsOut(const QWidget* control);

} // namespace test
