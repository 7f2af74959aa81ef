// The axes and limits that the tests of the slider's numbers are written in.
#pragma once

#include "slider/slideraxis.h"
#include "slider/slidererror.h"

#include <QtGlobal>

#include <limits>

namespace velloran::test {

inline constexpr qint32 kInt32Min = std::numeric_limits<qint32>::min();
inline constexpr qint32 kInt32Max = std::numeric_limits<qint32>::max();
inline constexpr SliderAxis kAcross = SliderAxis::horizontal();
inline constexpr SliderAxis kDown = SliderAxis::vertical();
inline constexpr SliderCode kDone = SliderCode::Done;

} // namespace velloran::test
