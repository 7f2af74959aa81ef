// Where the parts of a slider go: its size, the rail, the thumb's pixel and the value tip.
#include "slider/sliderlayout.h"

#include "slider/rounding.h"

namespace velloran {

using sliderdetail::halfOf;
using sliderdetail::nearestInt;
using sliderdetail::narrow32;

namespace sliderlayout {

// With a picture rail, the along extent is the rail's plus 4, two pixels at each end, and the
// across extent is the larger of thumb and rail. Example: horizontal rail 100x6 and thumb 10x20
// give 104x20.
QSize outerSize(SliderAxis axis, QSize current, QSize thumb, std::optional<QSize> pictureRail)
{
    if (pictureRail)
        return axis.size(axis.along(*pictureRail) + 4,
                         qMax(axis.across(thumb), axis.across(*pictureRail)));
    // Without a picture rail, the current length is kept, a zero length taking the thumb's. The
    // across extent is the thumb's.
    const int length = axis.along(current);
    return axis.size(length == 0 ? axis.along(thumb) : length, axis.across(thumb));
}

float thumbAcross(SliderAxis axis, QSize thumb, std::optional<QSize> pictureRail)
{
    // Only a rail thicker than the thumb moves the thumb, by half the difference. Example: rail
    // 20, thumb 10 gives 5.
    if (pictureRail && axis.across(thumb) < axis.across(*pictureRail))
        return float(halfOf(axis.across(*pictureRail) - axis.across(thumb)));
    return 0.0f;
}

std::optional<SliderRect> railRect(const SliderTrack &track, QSize thumb)
{
    const SliderAxis axis = track.axis();
    // The rail is 4 pixels thick, centred across the thumb, and starts 2 pixels before the thumb's
    // centre along the track.
    const qint32 acrossStart = halfOf(axis.across(thumb) - 4);
    const qint32 alongStart = halfOf(axis.along(thumb)) - 2;
    const std::optional<qint32> acrossEnd = narrow32(qint64(acrossStart) + 4);
    // The end is summed in 64 bits, so a track too long for 32 bits gives no rect. Example: thumb
    // 10x20, length 100 gives along 3 to 107, across 8 to 12.
    const std::optional<qint32> alongEnd = narrow32(qint64(alongStart) + track.length() + 4);
    if (!acrossEnd || !alongEnd)
        return std::nullopt;
    return axis.rect(alongStart, acrossStart, *alongEnd, *acrossEnd);
}

QPoint railPicturePos(SliderAxis axis, QSize slider, QSize rail)
{
    return axis.point(2, halfOf(axis.across(slider) - axis.across(rail)));
}

// Rounds each fractional coordinate to the nearest pixel, and gives none when either one cannot be
// rounded.
std::optional<QPoint> thumbPixel(ThumbPlace place)
{
    const std::optional<qint32> left = nearestInt(place.Left);
    const std::optional<qint32> top = nearestInt(place.Top);
    if (!left || !top)
        return std::nullopt;
    return QPoint(*left, *top);
}

std::optional<SliderRect> thumbBlock(QPoint pixel, QSize thumb)
{
    const std::optional<qint32> right = narrow32(qint64(pixel.x()) + thumb.width());
    const std::optional<qint32> bottom = narrow32(qint64(pixel.y()) + thumb.height());
    if (!right || !bottom)
        return std::nullopt;
    return SliderRect{pixel.x(), pixel.y(), *right, *bottom};
}

std::optional<QPoint> tipPlace(SliderAxis axis, QPoint origin, ThumbPlace place, QSize thumb,
                               QSize label)
{
    // This centres the label plus 4 pixels on the thumb along the track. Example: thumb 10, label
    // 30 gives half of -24, so -12.
    const std::optional<qint32> centring =
        sliderdetail::halfOfNearest(axis.along(thumb) - double(axis.along(label)) - 4);
    if (!centring)
        return std::nullopt;
    // Before the thumb, besides the label: the window's frame (4 pixels
    // wide, 3 tall) and the 2-pixel gap.
    const int beyondLabel = axis.across(QSize(6, 5));
    const std::optional<qint32> along =
        nearestInt(axis.along(origin) + double(axis.along(place)) + *centring);
    // The across coordinate goes back by the label and the frame and gap from the thumb, so the
    // tip sits before it: 5 pixels horizontal, 6 vertical.
    const std::optional<qint32> across = nearestInt(
        axis.across(origin) + double(axis.across(place)) - double(axis.across(label)) - beyondLabel);
    if (!along || !across)
        return std::nullopt;
    return axis.point(*along, *across);
}

} // namespace sliderlayout

} // namespace velloran
