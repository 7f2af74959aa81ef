// Where the parts of a slider go: its size, the rail, the thumb's pixel and the value tip.
#pragma once

#include "slider/slideraxis.h"
#include "slider/sliderrect.h"
#include "slider/slidertrack.h"

#include <QPoint>
#include <QSize>

#include <optional>

namespace velloran {

// Where the parts of a slider go, for a slider whose direction is axis.
namespace sliderlayout {

// The slider's own size. With a picture rail (pictureRail, its size) the
// pictures decide: as long as the rail and 4 pixels more, as thick as the
// thicker picture. Otherwise the host decides the length (the thumb's when it
// is zero) and the thumb the thickness.
QSize outerSize(SliderAxis axis, QSize current, QSize thumb, std::optional<QSize> pictureRail);

// The thumb's coordinate across the track: a thumb thinner than a picture
// rail is centred on it, any other sits at 0.
float thumbAcross(SliderAxis axis, QSize thumb, std::optional<QSize> pictureRail);

// Where a drawn rail goes: 4 pixels thick, centred across the thumb, from 2
// pixels before the thumb's centre at one end of the track to 2 pixels beyond
// it at the other end. None when it does not fit 32 bits.
std::optional<SliderRect> railRect(const SliderTrack &track, QSize thumb);

// Where the rail picture is drawn: 2 pixels free before it along the track,
// centred across the slider.
QPoint railPicturePos(SliderAxis axis, QSize slider, QSize rail);

// The whole pixel the thumb is drawn at: the nearest, ties to even. None
// when it does not fit 32 bits.
std::optional<QPoint> thumbPixel(ThumbPlace place);

// The rectangle a pictureless thumb drawn at pixel covers; none when it does
// not fit 32 bits.
std::optional<SliderRect> thumbBlock(QPoint pixel, QSize thumb);

// The screen place of the value tip's window, whose label is label large and
// which is 4 pixels wider and 3 pixels taller than its label, for a thumb at
// place on a slider whose top-left corner is at origin on the screen. The tip
// stands before the thumb across the track (above a horizontal one, left of
// a vertical one), 2 pixels clear of it; along the track it is centred on the
// thumb as if it were 4 pixels longer than its label, in both directions.
// None when the place does not fit 32 bits.
std::optional<QPoint> tipPlace(SliderAxis axis, QPoint origin, ThumbPlace place, QSize thumb,
                               QSize label);

} // namespace sliderlayout

} // namespace velloran
