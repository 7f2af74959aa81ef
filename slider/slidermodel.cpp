// The range, value and thumb of one slider, and the drag of its thumb.
#include "slider/slidermodel.h"

#include "slider/rounding.h"

namespace velloran {

using sliderdetail::checkedSub;
using sliderdetail::halfOf;

Status SliderModel::SetMin(qint32 New_Min)
{
    return setRange(New_Min, m_Max);
}

Status SliderModel::SetMax(qint32 New_Max)
{
    return setRange(m_Min, New_Max);
}

Status SliderModel::setRange(qint32 min, qint32 max)
{
    // An equal pair is refused before any subtraction: Min 5 with Max 5 is InvalidPropertyValue,
    // not a zero range.
    if (max <= min)
        return sliderFailure(SliderCode::InvalidPropertyValue);
    // The range is checked before anything is stored, so a refused bound
    // leaves the model consistent.
    const std::optional<qint32> range = checkedSub(max, min);
    if (!range)
        return sliderFailure(SliderCode::Overflow);
    m_Min = min;
    m_Max = max;
    m_Range = *range;
    return Status::success();
}

Status SliderModel::SetValue(qint32 New_Value)
{
    // The last reported value is left alone, so hasNewValue stays true until reportValue is
    // called.
    if (New_Value < m_Min || New_Value > m_Max)
        return sliderFailure(SliderCode::InvalidPropertyValue);
    m_Value = New_Value;
    return Status::success();
}

Status SliderModel::restoreRange()
{
    // Loaded bounds are unchecked, so only overflow fails here: Min 5 and Max 2 give a range of
    // -3.
    const std::optional<qint32> range = checkedSub(m_Max, m_Min);
    if (!range)
        return sliderFailure(SliderCode::Overflow);
    m_Range = *range;
    m_LastValue = m_Value;
    return Status::success();
}

// ---- Thumb ----------------------------------------------------------------

void SliderModel::ResetThumbPosition(const SliderTrack &track)
{
    setThumbAcross(track.axis(), 0.0f);
    setThumbAlong(track.axis(), track.minEnd());
}

void SliderModel::placeThumb(const SliderTrack &track, qint32 value)
{
    // A new model's range is 0, which positionOf refuses as DivisionByZero, so the thumb stays
    // where it is.
    if (const Result<float> along = track.positionOf(m_Min, m_Range, value))
        setThumbAlong(track.axis(), *along);
}

qint32 SliderModel::ThumbToValue(const SliderTrack &track)
{
    // For example a length of 100, Min 0 and range 10 at coordinate 46 give 4.6, so value 5, and
    // the thumb then moves to 50.
    const qint32 value =
        track.valueAt(m_Min, m_Range, track.axis().along(m_Thumb)).value_or(0);
    // The thumb snaps onto the exact place of the whole value.
    placeThumb(track, value);
    return value;
}

bool SliderModel::beginDrag(QSize thumb, float x, float y)
{
    m_Dragging = true;
    const float left = m_Thumb.Left;
    const float top = m_Thumb.Top;
    const float right = left + float(thumb.width());
    const float bottom = top + float(thumb.height());
    // The hit test is half-open: with Left 10 and width 20, x 29.9 hits the thumb and x 30 misses.
    if (left <= x && x < right && top <= y && y < bottom) {
        m_GrabX = x - left;
        m_GrabY = y - top;
        return true;
    }
    m_GrabX = float(halfOf(thumb.width()));
    m_GrabY = float(halfOf(thumb.height()));
    return false;
}

bool SliderModel::dragTo(const SliderTrack &track, float x, float y)
{
    if (!m_Dragging || !track.hasTravel())
        return false;
    const SliderAxis axis = track.axis();
    // Subtracting the grab offset keeps the grabbed point under the pointer: grab 5 and pointer 60
    // put the thumb at 55 before clamping.
    setThumbAlong(axis, track.clamp(axis.along(x, y) - axis.along(m_GrabX, m_GrabY)));
    return true;
}

} // namespace velloran
