/*
 * Gives each slider error number its text and registers the numbers under one std::error_category,
 * so a thrown SliderError, its std::error_code and a step's Status all carry the same description.
 */
#include "slider/slidererror.h"

namespace velloran {

namespace {

QString describe(int number)
{
    switch (number) {
    case SliderError::Overflow:
        return QStringLiteral("Overflow");
    case SliderError::DivisionByZero:
        return QStringLiteral("Division by zero");
    case SliderError::TypeMismatch:
        return QStringLiteral("Type mismatch");
    case SliderError::InvalidPropertyValue:
        return QStringLiteral("Invalid property value");
    // Any number other than the four named ones, zero included, gets this generic text.
    default:
        return QStringLiteral("Application-defined or object-defined error");
    }
}

class SliderCategory final : public std::error_category
{
public:
    const char *name() const noexcept override { return "slider"; }
    std::string message(int number) const override { return describe(number).toStdString(); }
};

} // namespace

const std::error_category &sliderCategory() noexcept
{
    // A single function-local instance, so every slider code shares one category object and codes
    // compare equal by category.
    static const SliderCategory category;
    return category;
}

std::error_code SliderError::code() const noexcept
{
    return {m_number, sliderCategory()};
}

SliderError::SliderError(int number)
    : m_number(number)
    , m_what(describe(number).toUtf8())
{
}

QString SliderError::description() const
{
    return describe(m_number);
}

} // namespace velloran
