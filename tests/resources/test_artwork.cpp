// The generator of the pictures: its file encoders, and that it draws the
// same bytes on every run, the very bytes that are committed.
#include "artwork/artwork.h"
#include "artwork/icofile.h"
#include "filebytes.h"
#include "resources/resources.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

using namespace Qt::Literals::StringLiterals;
using velloran::test::fileBytes;
namespace art = velloran::artwork;

namespace {

// Transparent, opaque and opaque black pixels; odd widths exercise the row
// padding of the colour and of the mask rows.
QImage patterned(int width, int height, int seed)
{
    QImage image(width, height, QImage::Format_ARGB32);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // The seed shifts a cycle of four: n % 4 of 0 gives a transparent pixel, 1 opaque
            // black, 2 and 3 an opaque colour; for seed 0, (1, 0) has n = 1 and is black, and (4,
            // 0) has n = 4 and is transparent.
            const int n = seed + x + width * y;
            image.setPixel(x, y, n % 4 == 0 ? qRgba(0, 0, 0, 0)
                                 : n % 4 == 1 ? qRgb(0, 0, 0)
                                              : qRgb(n * 7 % 256, n * 13 % 256, 255 - n % 256));
        }
    }
    return image;
}

TEST(IconEncoding, ReadsBackThroughQtsIconReader)
{
    const QList<QImage> images = {patterned(5, 3, 0), patterned(9, 11, 1), patterned(2, 2, 2)};
    QByteArray bytes = art::encodeIco8(images);
    QBuffer buffer(&bytes);
    QImageReader reader(&buffer, "ico");
    // The reader must find one entry for each image, and the loop expects them back in the order
    // they were given.
    ASSERT_EQ(reader.imageCount(), images.size());
    for (const QImage &original : images) {
        const QImage decoded = reader.read().convertToFormat(QImage::Format_ARGB32);
        ASSERT_EQ(decoded.size(), original.size()) << reader.errorString().toStdString();
        for (int y = 0; y < original.height(); ++y) {
            for (int x = 0; x < original.width(); ++x) {
                const QRgb want = original.pixel(x, y);
                const QRgb got = decoded.pixel(x, y);
                EXPECT_EQ(qAlpha(got), qAlpha(want)) << "at " << x << ", " << y;
                // Alpha is checked for every pixel, but the colour only where the pixel is opaque,
                // so what a transparent pixel reads back as is left open.
                if (qAlpha(want) == 255) {
                    EXPECT_EQ(got, want) << "at " << x << ", " << y;
                }
            }
        }
        // Moves the reader on to the next entry, matching the next original in the loop.
        reader.jumpToNextImage();
    }
}

// side x side pixels, each a colour of its own, black among them.
QImage distinctColours(int side)
{
    QImage image(side, side, QImage::Format_ARGB32);
    // Red is n % 256 and green n / 256, so for side 16 (n up to 255) green stays 0 and red runs 0
    // to 255, with n = 0 black; side 17 adds (0, 1, 0) and on, 289 colours in all.
    for (int n = 0; n < side * side; ++n)
        image.setPixel(n % side, n / side, qRgb(n % 256, n / 256, 0));
    return image;
}

TEST(IconEncoding, TakesUpTo256ColoursAndSidesUpTo256)
{
    // An empty byte array is how the encoder refuses an image.
    EXPECT_FALSE(art::encodeIco8({distinctColours(16)}).isEmpty()) << "256 colours, black included";
    EXPECT_TRUE(art::encodeIco8({distinctColours(17)}).isEmpty()) << "289 colours";
    EXPECT_TRUE(art::encodeIco8({QImage()}).isEmpty()) << "null image";
    // One colour only, so only the width of 257 can be what is refused.
    QImage wide(257, 1, QImage::Format_ARGB32);
    wide.fill(qRgb(9, 9, 9));
    EXPECT_TRUE(art::encodeIco8({wide}).isEmpty()) << "257 pixels wide";
}

TEST(Generator, WritesTheSameBytesOnEveryRun)
{
    // One render in memory and two writes to disk are compared file by file, so any bytes that
    // change between runs fail.
    const art::Artwork first = art::renderAll();
    ASSERT_TRUE(first.error.isEmpty()) << first.error.toStdString();
    QTemporaryDir one;
    QTemporaryDir two;
    ASSERT_TRUE(one.isValid() && two.isValid());
    // Each temporary folder starts empty, so writeAll has to create "out" itself.
    const QString folders[] = {one.filePath(u"out"_s), two.filePath(u"out"_s)};
    for (const QString &folder : folders)
        ASSERT_EQ(art::writeAll(folder), QString());

    for (const art::ArtworkFile &file : first.files) {
        SCOPED_TRACE(file.name.toStdString());
        EXPECT_FALSE(file.bytes.isEmpty());
        for (const QString &folder : folders)
            EXPECT_TRUE(fileBytes(QDir(folder).filePath(file.name)) == file.bytes);
    }
    // No file is written beyond those the render lists.
    EXPECT_EQ(QDir(folders[0]).entryList(QDir::Files).size(), first.files.size());
}

// The sample picture is painted with QPainter, whose antialiasing may round
// differently on another processor, and compressed with loss; so it is
// compared by the mean colour of 16 x 16 blocks.
void expectSamePictureRoughly(const QImage &stored, const QImage &drawn)
{
    ASSERT_EQ(stored.size(), drawn.size());
    constexpr int kBlock = 16;
    // The sums cover 256 pixels, so a block fails when a channel's mean differs by more than 4,
    // e.g. by more than 1024 in total; blocks that would run past the right or bottom edge are not
    // checked.
    constexpr int kTolerance = 4;
    int differing = 0;
    for (int by = 0; by + kBlock <= drawn.height(); by += kBlock) {
        for (int bx = 0; bx + kBlock <= drawn.width(); bx += kBlock) {
            int sum[2][3] = {};
            for (int y = by; y < by + kBlock; ++y) {
                for (int x = bx; x < bx + kBlock; ++x) {
                    const QRgb pixels[2] = {stored.pixel(x, y), drawn.pixel(x, y)};
                    for (int i = 0; i < 2; ++i) {
                        sum[i][0] += qRed(pixels[i]);
                        sum[i][1] += qGreen(pixels[i]);
                        sum[i][2] += qBlue(pixels[i]);
                    }
                }
            }
            for (int c = 0; c < 3; ++c) {
                // Every differing channel is counted, but only the first five are reported one by
                // one.
                if (std::abs(sum[0][c] - sum[1][c]) > kTolerance * kBlock * kBlock && ++differing <= 5)
                    ADD_FAILURE() << "block at " << bx << ", " << by << " differs in channel " << c;
            }
        }
    }
    EXPECT_EQ(differing, 0);
}

TEST(Generator, DrawsWhatIsCommitted)
{
    const art::Artwork artwork = art::renderAll();
    ASSERT_TRUE(artwork.error.isEmpty()) << artwork.error.toStdString();

    QSet<QString> drawn;
    for (const art::ArtworkFile &file : artwork.files) {
        SCOPED_TRACE(file.name.toStdString());
        drawn.insert(file.name);
        // Only the lossy sample is compared roughly; every other file must match the built-in
        // resource byte for byte.
        if (file.name == u"sample.jpg"_s) {
            const QImage stored(QStringLiteral(VELLORAN_RESOURCES_DIR "/sample.jpg"));
            expectSamePictureRoughly(stored.convertToFormat(QImage::Format_RGB32), art::samplePicture());
        } else {
            // A mismatch means the drawing changed: rebuild the "artwork" target and commit.
            EXPECT_TRUE(fileBytes(u":/velloran/"_s + file.name) == file.bytes);
        }
    }
    // The reverse check: any picture the resources list that the generator did not draw fails.
    for (const QString &path : velloran::resources::allPictures())
        EXPECT_TRUE(drawn.contains(QFileInfo(path).fileName())) << path.toStdString() << " is not drawn";
}

TEST(Generator, NamesTheFolderItCannotCreate)
{
    QTemporaryDir temp;
    ASSERT_TRUE(temp.isValid());
    // A plain file named "taken" stops a folder "taken/artwork" from being created below it.
    QFile blocker(temp.filePath(u"taken"_s));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    const QString folder = temp.filePath(u"taken/artwork"_s);
    const QString error = art::writeAll(folder);
    // The error has to name the folder in the platform's own separators.
    EXPECT_TRUE(error.contains(QDir::toNativeSeparators(folder))) << error.toStdString();
}

} // namespace
