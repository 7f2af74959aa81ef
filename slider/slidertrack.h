// The room a slider's thumb travels in, and the conversions between a value and the thumb's place.
#pragma once

#include "slider/slideraxis.h"
#include "slider/slidererror.h"

#include <QSize>
#include <QtGlobal>

#include <optional>

namespace velloran {

// The room a thumb travels in along one axis of a slider: the slider's length
// less the thumb's, in whole pixels, worked out once from the two sizes. It is
// zero or less when the thumb is as long as the slider or longer. The
// thumb's coordinate along the axis (Left or Top) runs from 0 to the length.
class SliderTrack
{
public:
    SliderTrack(SliderAxis axis, QSize slider, QSize thumb)
        : m_axis(axis)
        , m_length(axis.along(slider) - axis.along(thumb))
    {
    }

    SliderAxis axis() const { return m_axis; }
    qint32 length() const { return m_length; }
    // Whether a dragged thumb can move at all.
    bool hasTravel() const { return float(m_length) > 0.0f; }
    // The coordinate of Min's end: 0, or the length when Min is at the far
    // end.
    float minEnd() const { return m_axis.minAtFarEnd() ? float(m_length) : 0.0f; }

    // The thumb's coordinate for value on the range that starts at min and
    // spans range (Max - Min): the value's share of the range, as a share of
    // the length, from Min's end. Overflow when value - min does not fit 32
    // bits, DivisionByZero for an empty range.
    Result<float> positionOf(qint32 min, qint32 range, qint32 value) const;
    // The whole value at a coordinate: its share of the length, as a share of
    // the range, from min, the nearest whole number with halves going to the
    // even one. None without a length or when the value does not fit 32 bits.
    std::optional<qint32> valueAt(qint32 min, qint32 range, float position) const;
    // A dragged coordinate held inside 0..length.
    float clamp(float position) const;

private:
    SliderAxis m_axis;
    qint32 m_length;
};

} // namespace velloran
