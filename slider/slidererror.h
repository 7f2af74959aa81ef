#pragma once

#include "base/result.h"
#include "base/status.h"

#include <QByteArray>
#include <QString>

#include <exception>
#include <system_error>
#include <utility>

namespace velloran {

// A run-time error of the slider control: an error number and its
// description, for the host to report. Property assignments that are refused
// throw it and leave the control as it was; loading a store that cannot be
// loaded throws it too.
class SliderError : public std::exception
{
public:
    enum Number : int {
        Overflow = 6,               // a value does not fit its 32- or 16-bit type
        DivisionByZero = 11,        // a position computed over an empty range
        TypeMismatch = 13,          // a stored value of the wrong kind
        InvalidPropertyValue = 380, // an assignment outside what the property allows
    };

    explicit SliderError(int number);

    int number() const noexcept { return m_number; }
    // The number as a code of the slider's own (sliderCategory()).
    std::error_code code() const noexcept;
    QString description() const;
    const char *what() const noexcept override { return m_what.constData(); }

private:
    int m_number;
    QByteArray m_what;
};

// The category of the slider's own error numbers (6 overflow, 380 invalid
// property value, ...), told apart from the system's.
const std::error_category &sliderCategory() noexcept;

// The slider's own error numbers as codes (sliderCategory()). Steps inside
// the slider return a Status, or a Result, carrying one; only the public
// assignments and loading turn a failure into a SliderError.
enum class SliderCode : int {
    Done = 0,
    Overflow = SliderError::Overflow,
    DivisionByZero = SliderError::DivisionByZero,
    TypeMismatch = SliderError::TypeMismatch,
    InvalidPropertyValue = SliderError::InvalidPropertyValue,
};

inline std::error_code make_error_code(SliderCode code) noexcept
{
    return {static_cast<int>(code), sliderCategory()};
}

// The failure of a step of the slider, with its number.
inline Status sliderFailure(SliderCode code)
{
    return Status::failure(SliderError(static_cast<int>(code)).description(), make_error_code(code));
}

// The number a step's Status carries: Done when it was done.
inline SliderCode sliderCode(const Status &status)
{
    return status.ok() ? SliderCode::Done : static_cast<SliderCode>(status.code().value());
}

// Throws the SliderError of a step that failed; a step that was done passes.
inline void throwIfFailed(const Status &status)
{
    if (!status.ok())
        throw SliderError(status.code().value());
}

} // namespace velloran

template<>
struct std::is_error_code_enum<velloran::SliderCode> : std::true_type
{
};
