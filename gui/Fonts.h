// The screens name Windows faces that a Linux machine lacks. Each is mapped, once at start-up,
// to a free face of the same character, so the designs keep their own face names; a face whose
// stand-in runs taller than the boxes drawn for the original is also drawn a little smaller.
#pragma once

class QWidget;

namespace gui {

void installFontSubstitutions();

// Draws each mapped face at its stand-in's size on every control of a screen built from its
// design, where the control's style sheet names the face; once, before the screen is shown.
void applyFontSizes(QWidget* screen);

} // namespace gui
