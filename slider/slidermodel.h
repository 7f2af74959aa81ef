// The range, value and thumb of one slider, and the drag of its thumb.
#pragma once

// The numbers behind a slider are kept apart from the widget so that they
// can be worked out and tested without one: the direction of the track
// (slideraxis.h), the track's length and the conversions between a value
// and the thumb's place (slidertrack.h), where the parts of the slider go
// (sliderlayout.h), and here the range, value and thumb of one slider.

#include "slider/slideraxis.h"
#include "slider/slidererror.h"
#include "slider/slidertrack.h"

#include <QSize>
#include <QtGlobal>

namespace velloran {

// The range and value of one slider, and its thumb. The assignments check
// what they are given, as the slider's properties report it, and change
// nothing when they refuse; the restore members take a loaded value as it is.
// A new model holds 0 to 0 at 0, the thumb at (0, 0), no drag.
class SliderModel
{
public:
    qint32 Min() const { return m_Min; }
    qint32 Max() const { return m_Max; }
    qint32 Value() const { return m_Value; }
    // Max - Min as it was last worked out: by an accepted Min or Max, or by
    // restoreRange.
    qint32 Range() const { return m_Range; }

    // InvalidPropertyValue unless below Max, Overflow when Max - New_Min does
    // not fit 32 bits. Sets Min and the range only; the caller moves the value.
    Status SetMin(qint32 New_Min);
    // InvalidPropertyValue unless above Min, Overflow when New_Max - Min does
    // not fit 32 bits.
    Status SetMax(qint32 New_Max);
    // InvalidPropertyValue outside Min..Max.
    Status SetValue(qint32 New_Value);

    // Whether the value differs from the one last reported as a change, and
    // the report of the present one.
    bool hasNewValue() const { return m_Value != m_LastValue; }
    void reportValue() { m_LastValue = m_Value; }

    // Loading: values taken unchecked; then the range is worked out (Overflow
    // when it does not fit 32 bits, the range then kept as it was) and the
    // loaded value counts as reported.
    void restoreMin(qint32 New_Min) { m_Min = New_Min; }
    void restoreMax(qint32 New_Max) { m_Max = New_Max; }
    void restoreValue(qint32 New_Value) { m_Value = New_Value; }
    Status restoreRange();

    ThumbPlace thumb() const { return m_Thumb; }
    void setThumb(ThumbPlace place) { m_Thumb = place; }
    void setThumbAlong(SliderAxis axis, float along) { axis.along(m_Thumb) = along; }
    void setThumbAcross(SliderAxis axis, float across) { axis.across(m_Thumb) = across; }

    // The thumb at Min's end of the track, at 0 across it.
    void ResetThumbPosition(const SliderTrack &track);
    // The thumb at value's place along the track; left where it is when the
    // place cannot be worked out.
    void placeThumb(const SliderTrack &track, qint32 value);
    // The value at the thumb's place, and the thumb snapped onto that value's
    // exact place. A place whose value does not fit 32 bits (only a range
    // left from a failed load has such places) counts as value 0.
    qint32 ThumbToValue(const SliderTrack &track);

    // A drag, begun by a press at (x, y) with a thumb of the given size: a
    // press on the thumb holds it where it was grabbed (true), any other
    // grabs it by its centre (false), and the caller then drags it there.
    bool beginDrag(QSize thumb, float x, float y);
    bool isDragging() const { return m_Dragging; }
    // The thumb moved along the track with the pointer at (x, y), held inside
    // the track. False, and nothing moves, outside a drag or without travel.
    bool dragTo(const SliderTrack &track, float x, float y);
    void endDrag() { m_Dragging = false; }

private:
    // Min and Max, refused unless Min is below Max and Max - Min fits.
    Status setRange(qint32 min, qint32 max);

    qint32 m_Min = 0;
    qint32 m_Max = 0;
    qint32 m_Value = 0;
    qint32 m_Range = 0;
    qint32 m_LastValue = 0;

    ThumbPlace m_Thumb;
    bool m_Dragging = false;
    // Where the thumb is held, from its top-left corner.
    float m_GrabX = 0.0f;
    float m_GrabY = 0.0f;
};

} // namespace velloran
