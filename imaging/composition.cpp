/*
 * Tints the overlay as ARGB32 and, when a fitted picture exists, merges it by mask onto an RGB32
 * copy of that picture, returning both images.
 */
#include "imaging/composition.h"

#include "imaging/merge.h"

#include <utility>

namespace velloran {

Composition composeWindowImage(const QImage &fitted, const QImage &overlay, const HslAdjustment &tint)
{
    Composition c;
    // An overlay already in ARGB32 is used as it is, so no conversion pass is made.
    c.tintedOverlay = overlay.format() == QImage::Format_ARGB32 ? overlay
                                                                : overlay.convertToFormat(QImage::Format_ARGB32);
    c.tintedOverlay = tintedImage(std::move(c.tintedOverlay), tint);
    // With no picture yet, the window image is the tinted overlay alone.
    if (fitted.isNull()) {
        c.windowImage = c.tintedOverlay;
        return c;
    }
    c.windowImage = fitted.format() == QImage::Format_RGB32 ? fitted : fitted.convertToFormat(QImage::Format_RGB32);
    // A null image here means a conversion failed, so the merge is skipped and the null image is
    // returned.
    if (!c.windowImage.isNull() && !c.tintedOverlay.isNull())
        mergePicture(c.windowImage, c.tintedOverlay, MergeRule::Mask, 0);
    return c;
}

} // namespace velloran
