// The screens name Windows faces that a Linux machine lacks. Each is mapped, once at start-up,
// to a free face of the same character, so the designs keep their own face names.
#pragma once

namespace gui {

void installFontSubstitutions();

} // namespace gui
