// The property store: case-insensitive keys, defaults left out, pictures.
#include "slider/propertybag.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QPixmap>

namespace velloran {
namespace {

// Wraps a qint32 so the cases below can set a plain 32-bit number against values of other widths
// and kinds.
QVariant number(qint32 v)
{
    return QVariant(v);
}

// Values are made when a test runs: pictures need the application object,
// which does not exist yet while the cases are being registered.
struct DefaultCase
{
    // Printed by PrintTo and used as the test's name suffix, so gtest needs it to be unique and
    // made only of letters, digits and underscores.
    const char *name;
    // Called only inside the test body, never at registration.
    QVariant (*value)();
    QVariant (*defaultValue)();
    // Whether the key should remain in the store after the write; only a value that differs from
    // its default is kept.
    bool stored;
};

// Without this overload gtest would print the struct's raw bytes, function pointers included, in
// place of the case name.
void PrintTo(const DefaultCase &c, std::ostream *os)
{
    *os << c.name;
}

class PropertyBagDefaults : public ::testing::TestWithParam<DefaultCase>
{
};

TEST_P(PropertyBagDefaults, LeavesOutAValueEqualToItsDefault)
{
    const DefaultCase &c = GetParam();
    PropertyBag store;
    // The cases show how equality is judged: qint16 0 matches qint32 0, unsigned 0x8000000F
    // matches the same qint64, but qint64 -1 does not match the all-ones quint64.
    store.WriteProperty(QStringLiteral("Key"), c.value(), c.defaultValue());
    EXPECT_EQ(store.contains(QStringLiteral("Key")), c.stored);
}

// The last argument names each instance after the case's name field.
INSTANTIATE_TEST_SUITE_P(
    Slider, PropertyBagDefaults,
    ::testing::Values(
        DefaultCase{"EqualNumbers", [] { return number(10); }, [] { return number(10); }, false},
        DefaultCase{"OtherNumber", [] { return number(11); }, [] { return number(10); }, true},
        DefaultCase{"NumbersOfOtherWidths", [] { return QVariant::fromValue(qint16(0)); },
                    [] { return number(0); }, false},
        DefaultCase{"UnsignedColour", [] { return QVariant::fromValue(0x8000000Fu); },
                    [] { return QVariant::fromValue(qint64(0x8000000F)); }, false},
        DefaultCase{"NegativeAgainstLargeUnsigned", [] { return QVariant::fromValue(qint64(-1)); },
                    [] { return QVariant::fromValue(~quint64(0)); }, true},
        DefaultCase{"EqualBooleans", [] { return QVariant(true); }, [] { return QVariant(true); },
                    false},
        DefaultCase{"OtherBoolean", [] { return QVariant(false); }, [] { return QVariant(true); },
                    true},
        DefaultCase{"EmptyPixmapIsNone", [] { return QVariant::fromValue(QPixmap()); },
                    [] { return QVariant(); }, false},
        DefaultCase{"EmptyImageIsNone", [] { return QVariant::fromValue(QImage()); },
                    [] { return QVariant(); }, false},
        DefaultCase{"PictureIsNotNone",
                    [] {
                        // A 1 x 1 pixmap is not null, so unlike the empty pixmap and image it
                        // differs from the invalid default and is stored.
                        QPixmap pixmap(1, 1);
                        pixmap.fill(Qt::red);
                        return QVariant::fromValue(pixmap);
                    },
                    [] { return QVariant(); }, true}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(PropertyBag, KeysMatchInAnyLetterCaseAndKeepTheirPlace)
{
    PropertyBag store;
    // Both values differ from their defaults, so both keys are stored in this order.
    store.WriteProperty(QStringLiteral("Enabled"), false, true);
    store.WriteProperty(QStringLiteral("Max"), 100, 10);

    EXPECT_EQ(store.ReadProperty(QStringLiteral("enabled"), true), QVariant(false));
    EXPECT_EQ(store.ReadProperty(QStringLiteral("MAX"), 10), QVariant(100));
    // A key never written reads back as the default passed to ReadProperty.
    EXPECT_EQ(store.ReadProperty(QStringLiteral("Min"), 0), QVariant(0)) << "absent: default";

    // The key matches "Enabled" in another case, so it replaces that entry; 0 differs from the
    // default true and is kept.
    store.WriteProperty(QStringLiteral("ENABLED"), 0, true);
    // The entry keeps its first position but takes the spelling of the latest write.
    EXPECT_EQ(store.keys(), (QStringList{QStringLiteral("ENABLED"), QStringLiteral("Max")}));
    EXPECT_EQ(store.ReadProperty(QStringLiteral("Enabled"), true), QVariant(0));
}

TEST(PropertyBag, WritingTheDefaultRemovesAnEarlierValue)
{
    PropertyBag store;
    store.WriteProperty(QStringLiteral("Value"), 5, 0);
    // The value equals its default, so the write removes the entry stored under "Value" and leaves
    // the store empty.
    store.WriteProperty(QStringLiteral("value"), 0, 0);
    EXPECT_TRUE(store.isEmpty());
    EXPECT_EQ(store.ReadProperty(QStringLiteral("Value"), 0), QVariant(0));
}

} // namespace
} // namespace velloran
