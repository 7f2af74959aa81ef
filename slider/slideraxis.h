// The direction of a slider's track (SliderAxis) and the thumb's place on it (ThumbPlace).
#pragma once

#include "slider/sliderrect.h"

#include <QPoint>
#include <QSize>
#include <QtGlobal>

#include <optional>

namespace velloran {

// Where the thumb's top-left corner stands, in the slider's pixels. It keeps
// the fraction that the place of a value has; the thumb is drawn at the
// nearest whole pixel.
struct ThumbPlace
{
    float Left = 0.0f;
    float Top = 0.0f;

    friend bool operator==(const ThumbPlace &, const ThumbPlace &) = default;
};

// The direction of a slider's track, chosen once from its orientation, so
// that one piece of code serves both directions. "Along" names the coordinate
// and the extent that run with the track, "across" the other two.
// Horizontal: along is x and the width; Min is at the left end. Vertical:
// along is y and the height; Min is at the bottom, the far end of the track.
class SliderAxis
{
public:
    // The orientation values.
    enum : qint32 { Horizontal = 0, Vertical = 1 };

    static constexpr SliderAxis horizontal() { return SliderAxis(false); }
    static constexpr SliderAxis vertical() { return SliderAxis(true); }
    // The axis of an orientation value; none for a value other than the two.
    static constexpr std::optional<SliderAxis> of(qint32 orientation)
    {
        if (orientation == Horizontal)
            return horizontal();
        if (orientation == Vertical)
            return vertical();
        return std::nullopt;
    }

    // Whether Min is at the far end of the track: the coordinate of a value
    // then falls as the value rises.
    constexpr bool minAtFarEnd() const { return m_vertical; }

    constexpr int along(QSize size) const { return m_vertical ? size.height() : size.width(); }
    constexpr int across(QSize size) const { return m_vertical ? size.width() : size.height(); }
    constexpr int along(QPoint point) const { return m_vertical ? point.y() : point.x(); }
    constexpr int across(QPoint point) const { return m_vertical ? point.x() : point.y(); }
    constexpr float along(float x, float y) const { return m_vertical ? y : x; }
    constexpr float along(const ThumbPlace &place) const { return m_vertical ? place.Top : place.Left; }
    constexpr float across(const ThumbPlace &place) const { return m_vertical ? place.Left : place.Top; }
    constexpr float &along(ThumbPlace &place) const { return m_vertical ? place.Top : place.Left; }
    constexpr float &across(ThumbPlace &place) const { return m_vertical ? place.Left : place.Top; }

    constexpr QSize size(int along, int across) const
    {
        return m_vertical ? QSize(across, along) : QSize(along, across);
    }
    constexpr QPoint point(int along, int across) const
    {
        return m_vertical ? QPoint(across, along) : QPoint(along, across);
    }
    constexpr SliderRect rect(qint32 alongStart, qint32 acrossStart, qint32 alongEnd,
                              qint32 acrossEnd) const
    {
        return m_vertical ? SliderRect{acrossStart, alongStart, acrossEnd, alongEnd}
                          : SliderRect{alongStart, acrossStart, alongEnd, acrossEnd};
    }

    friend constexpr bool operator==(SliderAxis, SliderAxis) = default;

private:
    explicit constexpr SliderAxis(bool vertical)
        : m_vertical(vertical)
    {
    }

    bool m_vertical;
};

} // namespace velloran
