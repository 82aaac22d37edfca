// Every screen is drawn for one window: 1552x825 pixels at 96 dpi, a 1600x900 desktop. Shown in
// another window (a smaller display, a larger scale factor or font), the whole design is scaled
// to fit it: each control's position and size, the fonts of its style sheet, the background
// picture, all by one factor, so that the design keeps its proportions and every text stays in
// the box drawn for it. Where fitting would draw the text too small to read, the design stays at
// that smallest size and the window scrolls.
//
// The controls stay the design's own widgets, children of the screen, so a screen reader and the
// tab order see the screen as it was designed.
#pragma once

#include <QSize>

class QWidget;

namespace gui {

// The design's size in its pixels: 23280 x 12375 twips, 15 twips to the pixel.
inline constexpr QSize designSize{1552, 825};

// The factor a design is shown at in a window of that size (the toolkit's pixels) on a screen
// with that device pixel ratio and logical dpi.
double designScale(QSize window, double devicePixelRatio, double logicalDpi);

// From now on the screen's design follows its window. Called once, when the screen has been
// built from its design and before it is shown: lays the design out for the window the screen
// will be maximized into, so that the screen's load step sees its controls at their size.
void fitDesign(QWidget* screen);

// The factor the screen's design is shown at now; 1 for a screen that is not fitted.
double shownScale(const QWidget* screen);

} // namespace gui
