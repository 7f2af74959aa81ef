// Picture files by content: the format chosen from the bytes whatever the
// name, the refusals of the file itself, and the limits on a picture's size.
#include "imagefilefixtures.h"

#include "corpus/corpus.h"
#include "imaging/imagefile.h"
#include "imaging/imagefile_p.h"
#include "support/collectedrows.h"
#include "support/testsupport.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImageWriter>

#include <functional>
#include <ostream>
#include <string>

using namespace velloran;
using namespace velloran::test;

using corpus::encodeJpeg;

namespace {

// One refusal case: name labels the test instance, make creates the file (or only a path) inside
// the test's Files and returns its path, and reason is the exact message expected.
struct FileRefusal
{
    const char *name;
    std::function<QString(const Files &)> make;
    const char *reason;
};

// Google Test prints a failing parameter through PrintTo; printing only the name keeps the
// std::function out of the output.
void PrintTo(const FileRefusal &c, std::ostream *os)
{
    *os << c.name;
}

class FileRefused : public ::testing::TestWithParam<FileRefusal>
{
};

TEST_P(FileRefused, WithReason)
{
    Files files;
    // Each test builds its own Files, so the files make writes belong to this test alone.
    const DecodedImage decoded = decodeImageFile(GetParam().make(files));
    EXPECT_TRUE(decoded.value().isNull());
    EXPECT_EQ(decoded.error(), QLatin1String(GetParam().reason));
}

// The refusals of the file itself (before any content is decoded) come the
// same way through the row-by-row path, before the sink hears of a picture.
TEST_P(FileRefused, AsBadPictureRowByRow)
{
    Files files;
    test::CollectedRows rows;
    // Empty options select the defaults; only the returned Status and the sink's counts are
    // checked.
    const Status s = decodeImageFileRows(GetParam().make(files), {}, rows);
    ASSERT_FALSE(s.ok());
    EXPECT_EQ(s.kind(), ErrorKind::BadPicture);
    EXPECT_EQ(s.message(), QLatin1String(GetParam().reason));
    EXPECT_EQ(rows.starts, 0);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FileRefused,
    ::testing::Values(
        FileRefusal{"missing", [](const Files &f) { return f.path(QStringLiteral("none.jpg")); },
                    "the file does not exist"},
        FileRefusal{"empty_path", [](const Files &) { return QString(); }, "the file does not exist"},
        FileRefusal{"folder",
                    [](const Files &f) {
                        // A folder given a picture's name is still refused as a folder, not judged
                        // by its extension.
                        QDir().mkpath(f.path(QStringLiteral("pictures.bmp")));
                        return f.path(QStringLiteral("pictures.bmp"));
                    },
                    "it is a folder, not a file"},
        FileRefusal{"empty", [](const Files &f) { return f.write(QStringLiteral("empty.bmp"), {}); },
                    "the file is empty"},
        FileRefusal{"text_named_jpg",
                    [](const Files &f) { return f.write(QStringLiteral("notes.jpg"), "just some words\n"); },
                    "the file is not a JPEG, PNG, WebP, HEIC, AVIF or BMP picture"},
        FileRefusal{"larger_than_read_limit",
                    [](const Files &f) {
                        // The file starts with the BMP signature and is then grown to 513 << 20
                        // bytes, one MiB over the 512 MiB read limit; the reason states the size
                        // in whole MiB.
                        const QString path = f.write(QStringLiteral("huge.bmp"), "BM");
                        QFile file(path);
                        EXPECT_TRUE(file.resize(513LL << 20)); // sparse where the file system can
                        return path;
                    },
                    "the file is too large (513 MiB; at most 512 MiB are read)"}),
    [](const auto &testInfo) { return std::string(testInfo.param.name); });

TEST(FileRefused, UnreadableFileGivesTheSystemReason)
{
    Files files;
    // A valid 1 x 1 BMP, so the only reason left to refuse it is that it cannot be read.
    const QString path = files.write(QStringLiteral("locked.bmp"), encodeBmp24(picture(1, 1, {kRed})));
    const test::UnreadableFile held(path);
    // Where the user can still read the file despite its permissions, there is nothing to test.
    if (!held.unreadable())
        GTEST_SKIP() << "permissions do not keep this user out";
    const DecodedImage decoded = decodeImageFile(path);
    EXPECT_TRUE(decoded.value().isNull());
    // Only the prefix is compared, because the text inside the parentheses comes from the system.
    EXPECT_TRUE(decoded.error().startsWith(QLatin1String("the file cannot be read ("))) << decoded.error().toStdString();
}

// Encodes through Qt's writer into memory; a failed write marks the test failed but still returns
// whatever bytes were written.
QByteArray writtenByQt(const QImage &image, const char *format)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    EXPECT_TRUE(QImageWriter(&buffer, format).write(image));
    return out;
}

// The content decides the format, whatever the name says.
TEST(FileFormat, ContentWinsOverName)
{
    const QImage image = picture(3, 2, {kRed, kGreen, kBlue, kWhite, kBlack, kYellow});
    const QByteArray bmp = encodeBmp24(image);
    const QByteArray png = writtenByQt(image, "png");

    // PNG bytes named as a BMP must decode to exactly the original pixels.
    DecodedImage decoded = decodeBytes(png, {}, QStringLiteral("picture.bmp"));
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value(), image);

    decoded = decodeBytes(bmp, {}, QStringLiteral("picture.jpg"));
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value(), image);

    // JPEG is lossy, so its four quarters are checked by colour instead of exact pixel equality.
    const QByteArray jpeg = encodeJpeg(quarters(32, 32, kRed, kGreen, kBlue, kGrey));
    decoded = decodeBytes(jpeg, {}, QStringLiteral("picture.png"));
    ASSERT_EQ(decoded.error(), QString());
    expectQuarters(decoded.value(), {kRed, kGreen, kBlue, kGrey}, 3);
}

// Formats other than BMP and JPEG go through Qt's readers and come out as
// RGB32 too; here an indexed PNG under another format's name.
TEST(FileFormat, OtherFormatsComeAlongAsRgb32)
{
    const QImage colours = picture(2, 2, {kRed, kGreen, kBlue, kWhite});
    // The conversion to a palette must keep all four colours exactly, because the decoded image is
    // then compared to the originals pixel for pixel.
    const QImage indexed = colours.convertToFormat(QImage::Format_Indexed8);
    const DecodedImage decoded = decodeBytes(writtenByQt(indexed, "png"), {}, QStringLiteral("x.gif"));
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_TRUE(isRgb32Opaque(decoded.value()));
    EXPECT_EQ(decoded.value(), colours);
}

class PixelLimit : public ::testing::TestWithParam<const char *>
{
};

TEST_P(PixelLimit, RefusesLargerPictures)
{
    const QImage image = quarters(64, 48, kRed, kGreen, kBlue, kGrey);
    // BMP and JPEG come from this project's own encoders, and every other format comes from Qt's
    // writer.
    const QByteArray file = QByteArray(GetParam()) == "bmp"   ? encodeBmp24(image)
                            : QByteArray(GetParam()) == "jpg" ? encodeJpeg(image)
                                                              : writtenByQt(image, GetParam());
    DecodeOptions options;
    // 64 * 48 is 3072 pixels, so a limit of 3071 refuses the picture, and the message quotes that
    // limit.
    options.maxPixels = 64 * 48 - 1;
    DecodedImage decoded = decodeBytes(file, options);
    EXPECT_TRUE(decoded.value().isNull());
    EXPECT_EQ(decoded.error(),
              QStringLiteral("the picture is too large (64 x 48 pixels; at most 3071 pixels are accepted)"));

    // A limit equal to the pixel count is accepted, so the check is inclusive.
    options.maxPixels = 64 * 48;
    decoded = decodeBytes(file, options);
    EXPECT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value().size(), image.size());
}

INSTANTIATE_TEST_SUITE_P(Formats, PixelLimit, ::testing::Values("bmp", "jpg", "png"));

// A JPEG decoded at a reduced scale only needs the reduced size to fit.
TEST(PixelLimit, JpegCountsTheScaledSize)
{
    // 800 x 800 is 640,000 pixels, far over the limit of 10,000.
    QImage image(800, 800, QImage::Format_RGB32);
    image.fill(kGrey);
    DecodeOptions options;
    options.maxPixels = 100 * 100;
    // Requiring only 100 x 100 lets the JPEG decode at one eighth scale, giving 800 / 8 = 100 on
    // each side, which is exactly 10,000 pixels and so within the limit.
    options.keepAtLeast = QSize(100, 100);
    const DecodedImage decoded = decodeBytes(encodeJpeg(image), options);
    ASSERT_EQ(decoded.error(), QString());
    EXPECT_EQ(decoded.value().size(), QSize(100, 100));
}

// Sizes read from a file can be as large as 32 bits (or more) allow: they
// are judged without overflowing, each refused with what it is.
TEST(SizeLimits, HugeSizesAreRefusedNotOverflowed)
{
    // The default options give 65535 pixels per side and 8192 * 8192 = 67,108,864 pixels, since
    // that size passes and 8192 x 8193 does not.
    const DecodeOptions options;
    struct Size
    {
        qint64 width, height;
        const char *reason; // none: within the limits
    };
    // The first product is about 1.8e19, beyond qint64, so it must be judged without multiplying
    // outright; it is refused for its pixel count although both sides exceed 65535, while 70000 x
    // 2 has few pixels and falls to the side limit.
    const Size sizes[] = {
        {4294967295LL, 4294905616LL, "the picture is too large (4294967295 x 4294905616 pixels; at most 67.1 million"},
        {70000, 2, "the picture is too large (70000 x 2 pixels; at most 65535 pixels on a side"},
        {8192, 8192, nullptr},
        {8192, 8193, "the picture is too large (8192 x 8193 pixels; at most 67.1 million"},
    };
    for (const Size &size : sizes) {
        const Status s = imagefile_detail::sizeRefusal(size.width, size.height, options);
        if (!size.reason) {
            EXPECT_TRUE(s.ok()) << size.width << " x " << size.height;
            continue;
        }
        ASSERT_FALSE(s.ok()) << size.width << " x " << size.height;
        // Only the start is compared, because the rest of the message is not fixed here.
        EXPECT_TRUE(s.message().startsWith(QLatin1String(size.reason))) << s.message().toStdString();
    }
}

} // namespace
