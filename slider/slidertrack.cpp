// The room a slider's thumb travels in: a value's place on the track, and the value at a place.
#include "slider/slidertrack.h"

#include "slider/rounding.h"

namespace velloran {

using sliderdetail::checkedSub;
using sliderdetail::nearestInt;

Result<float> SliderTrack::positionOf(qint32 min, qint32 range, qint32 value) const
{
    const std::optional<qint32> offset = checkedSub(value, min);
    if (!offset)
        return sliderFailure(SliderCode::Overflow);
    if (range == 0)
        return sliderFailure(SliderCode::DivisionByZero);
    const double track = m_length;
    const double fromMin = track * *offset / range;
    return float(m_axis.minAtFarEnd() ? track - fromMin : fromMin);
}

std::optional<qint32> SliderTrack::valueAt(qint32 min, qint32 range, float position) const
{
    // The length as a dragged coordinate is held to it.
    const double track = float(m_length);
    if (track == 0.0)
        return std::nullopt;
    const double fromMin = m_axis.minAtFarEnd() ? double(m_length) - position : position;
    return nearestInt(fromMin / track * range + min);
}

float SliderTrack::clamp(float position) const
{
    const float end = float(m_length);
    return position < 0.0f ? 0.0f : (position > end ? end : position);
}

} // namespace velloran
