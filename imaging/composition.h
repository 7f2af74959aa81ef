// A window image composed from its parts: a fitted picture and an overlay, tinted, drawn over it.
#pragma once

#include "imaging/tint.h"

#include <QImage>

namespace velloran {

struct Composition
{
    QImage tintedOverlay; // the overlay under the tint, its mask kept
    QImage windowImage;   // the fitted picture with the tinted overlay drawn over it
};

// Tints the overlay (its alpha the mask) and draws it over the fitted
// picture wherever its mask says it is drawn: a mask taken from the untinted
// overlay stays right at every tint. An overlay of another size is drawn
// scaled by nearest sample (see mergePicture). Null images when memory runs
// out. With no fitted picture (none loaded yet) the window image is the
// tinted overlay alone.
Composition composeWindowImage(const QImage &fitted, const QImage &overlay, const HslAdjustment &tint);

} // namespace velloran
