// The table of the twelve saved properties: its keys are the slider's
// properties, its defaults are a new slider's, and stored values convert to
// each kind or fail with the slider's error numbers.
#include "sliderfixture.h"

#include "slider/sliderproperties.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QMetaProperty>

#include <cmath>
#include <set>
#include <string>

namespace velloran::test {
namespace {

using test::PrintTo;

TEST(SliderPropertyTable, NamesEveryPropertyOnceAndLoadsEachOnce)
{
    // Equal set and table sizes mean no key and no load step appears twice.
    std::set<std::string> keys;
    std::set<int> steps;
    for (const PersistedProperty &persisted : kPersistedProperties) {
        keys.insert(persisted.key);
        steps.insert(persisted.loadStep);
    }
    EXPECT_EQ(keys.size(), kPersistedProperties.size());
    EXPECT_EQ(steps.size(), kPersistedProperties.size());
    // The pointer and its picture straight after the colour, the pictures last.
    EXPECT_STREQ(kPersistedLoadOrder.front()->key, "BackColor");
    EXPECT_STREQ(kPersistedLoadOrder[1]->key, "MousePointer");
    EXPECT_STREQ(kPersistedLoadOrder[2]->key, "MouseIcon");
    EXPECT_STREQ(kPersistedLoadOrder[10]->key, "SliderImage");
    EXPECT_STREQ(kPersistedLoadOrder.back()->key, "RailImage");
}

// Every key is a readable and writable property of the slider, and a new
// slider reads the table's default through the property system.
TEST(SliderPropertyTable, KeysAreTheSlidersPropertiesWithANewSlidersValues)
{
    // A default-constructed slider supplies the values a new slider has.
    const ucSlider slider;
    const QMetaObject &meta = ucSlider::staticMetaObject;
    for (const PersistedProperty &persisted : kPersistedProperties) {
        SCOPED_TRACE(persisted.key);
        // indexOfProperty gives -1 for an unknown name; an ASSERT failure inside the loop ends the
        // whole test, and SCOPED_TRACE adds the key to the failure message.
        const int index = meta.indexOfProperty(persisted.key);
        ASSERT_GE(index, 0);
        EXPECT_TRUE(meta.property(index).isReadable());
        EXPECT_TRUE(meta.property(index).isWritable());
        // sameValue is the store's own equality, which accepts other number widths; the type check
        // that follows demands the exact type as well.
        const QVariant value = persistedValue(persisted, slider.property(persisted.key));
        EXPECT_TRUE(PropertyBag::sameValue(value, persistedDefault(persisted)));
        EXPECT_EQ(value.metaType(), persistedDefault(persisted).metaType())
            << "saved in the kind's own type";
    }
}

// Values are made when a test runs: pictures need the application object.
struct LoadCase
{
    const char *name;
    // Must match the key of one table row.
    const char *key;
    // An invalid QVariant stands for a key absent from the store.
    QVariant (*stored)();
    QVariant (*expected)(); // invalid when loading fails
    // Checked only when loading fails.
    SliderCode failure;
};

void PrintTo(const LoadCase &c, std::ostream *os)
{
    *os << c.name;
}

class SliderPropertyLoad : public ::testing::TestWithParam<LoadCase>
{
};

TEST_P(SliderPropertyLoad, ConvertsToTheKindOrSaysWhyNot)
{
    const LoadCase &c = GetParam();
    const PersistedProperty *persisted = nullptr;
    // A linear search; the last row with the key wins, and the ASSERT below ends the test when
    // there is none.
    for (const PersistedProperty &row : kPersistedProperties) {
        if (std::string(row.key) == c.key)
            persisted = &row;
    }
    ASSERT_NE(persisted, nullptr);

    const Result<QVariant> loaded = loadedValue(*persisted, c.stored());
    const QVariant expected = c.expected();
    // On a mismatch the failure's code is printed as a number.
    ASSERT_EQ(bool(loaded), expected.isValid()) << int(sliderCode(loaded.status()));
    if (!loaded) {
        EXPECT_EQ(sliderCode(loaded.status()), c.failure);
        return;
    }
    EXPECT_EQ((*loaded).metaType(), expected.metaType());
    // QPixmap has no equality operator, so pictures are compared as QImage, pixel by pixel.
    if (expected.metaType().id() == QMetaType::QPixmap)
        EXPECT_EQ((*loaded).value<QPixmap>().toImage(), expected.value<QPixmap>().toImage());
    else
        EXPECT_EQ(*loaded, expected);
}

constexpr SliderCode kDone = SliderCode::Done;

// An invalid QVariant, used both for an absent stored value and for an expected failure.
QVariant none()
{
    return QVariant();
}

// Booleans take the text "TRUE" and any nonzero number. A colour of -1 becomes the unsigned
// 0xFFFFFFFF, while 2^32 overflows. A pointer must fit a qint16, so -32768 loads and 32768
// overflows. A real of 2.5 rounds to the even 2, the text "1e3" loads as 1000, and 2^40 and NaN
// both overflow. A word where a number is needed, or a number where a picture is needed, is a type
// mismatch; a QImage becomes a QPixmap, and an absent picture becomes a null QPixmap.
INSTANTIATE_TEST_SUITE_P(
    Slider, SliderPropertyLoad,
    ::testing::Values(
        LoadCase{"AbsentBooleanIsFalse", "Enabled", none, [] { return QVariant(false); }, kDone},
        LoadCase{"TextBoolean", "ShowValueTip", [] { return QVariant(QStringLiteral("TRUE")); },
                 [] { return QVariant(true); }, kDone},
        LoadCase{"NumberAsBoolean", "Enabled", [] { return QVariant(2); },
                 [] { return QVariant(true); }, kDone},
        LoadCase{"SignedColour", "BackColor", [] { return QVariant(-1); },
                 [] { return QVariant::fromValue(0xFFFFFFFFu); }, kDone},
        LoadCase{"ColourBeyond32Bits", "BackColor",
                 [] { return QVariant::fromValue(qint64(1) << 32); }, none,
                 SliderCode::Overflow},
        LoadCase{"PointerOf16Bits", "MousePointer", [] { return QVariant(-32768); },
                 [] { return QVariant::fromValue(qint16(-32768)); }, kDone},
        LoadCase{"PointerBeyond16Bits", "MousePointer", [] { return QVariant(32768); }, none,
                 SliderCode::Overflow},
        LoadCase{"RealRoundsToEven", "Value", [] { return QVariant(2.5); },
                 [] { return QVariant::fromValue(qint32(2)); }, kDone},
        LoadCase{"TextOfAReal", "Max", [] { return QVariant(QStringLiteral("1e3")); },
                 [] { return QVariant::fromValue(qint32(1000)); }, kDone},
        LoadCase{"NumberBeyond32Bits", "Min", [] { return QVariant::fromValue(qint64(1) << 40); },
                 none, SliderCode::Overflow},
        LoadCase{"NotANumber", "Max", [] { return QVariant(std::nan("")); }, none,
                 SliderCode::Overflow},
        LoadCase{"WordForANumber", "RailStyle", [] { return QVariant(QStringLiteral("groove")); },
                 none, SliderCode::TypeMismatch},
        LoadCase{"ImageForAPicture", "SliderImage",
                 [] { return QVariant::fromValue(thumbPicture().toImage()); },
                 [] { return QVariant::fromValue(thumbPicture()); }, kDone},
        LoadCase{"AbsentPicture", "RailImage", none, [] { return QVariant::fromValue(QPixmap()); },
                 kDone},
        LoadCase{"NumberForAPicture", "MouseIcon", [] { return QVariant(3); }, none,
                 SliderCode::TypeMismatch}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

} // namespace
} // namespace velloran::test
