// Large photos are decoded at a reduced scale for fitting (the DCT scales
// them down while decoding). The fitted pictures must stay close to those
// resampled from the full-size decode, and come out the same on every load.
// The same photo saved in each format makes the same skin, within what
// lossy coding changes.
#include "bench/photolikeimage.h"
#include "bench/picturedifference.h"
#include "imaging/imagefile.h"
#include "imaging/resample.h"
#include "skin/skinbuilder.h"

#include <QImageWriter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

using namespace velloran;

namespace {

// 2200 x 1700 is decoded at 3/8 of full size, the scale that fitted with the
// largest error of those tried (odd eighths err more than even ones);
// tools/bench reports the 1/4 and 1/8 of typical phone photos.
TEST(FitQuality, AReducedScaleDecodeFitsCloseToTheFullSizeOneAndTheSameEveryTime)
{
    const QSize size(2200, 1700);
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("photo.jpg"));
    QImageWriter writer(path);
    writer.setQuality(90);
    ASSERT_TRUE(writer.write(bench::photoLikeImage(size.width(), size.height())));

    // The load really decodes at a reduced scale that still covers the
    // largest window image.
    DecodeOptions reducedOptions;
    reducedOptions.keepAtLeast = kMainImageSize;
    const QSize reduced = decodeImageFile(path, reducedOptions).value().size();
    const QImage full = decodeImageFile(path).value();
    ASSERT_EQ(full.size(), size);
    EXPECT_LT(reduced.width(), full.width());
    EXPECT_GE(reduced.width(), kMainImageSize.width());
    EXPECT_GE(reduced.height(), kMainImageSize.height());

    SkinBuilder first(SkinTemplates::compiledIn()), second(SkinTemplates::compiledIn());
    ASSERT_TRUE(first.LoadImage(path, {}).ok());
    ASSERT_TRUE(second.LoadImage(path, {}).ok());
    const QImage fitted[] = {first.MainPic(), first.ScenePic(), first.InChatPic(), first.OutChatPic()};
    const QImage again[] = {second.MainPic(), second.ScenePic(), second.InChatPic(), second.OutChatPic()};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(fitted[i], again[i]) << i;
        const bench::PictureDifference d =
            bench::comparePictures(fitted[i], resampleImage(full, fitted[i].width(), fitted[i].height()));
        // Measured on the main window, the worst: mean 1.5, PSNR 40 dB; the
        // largest error (53) sits on the picture's perfectly sharp horizon.
        // A decode misplaced by one pixel is off all three (mean 2.7-3.7,
        // PSNR 31-34 dB, max 143-239).
        EXPECT_LT(d.meanAbs, 2.0) << i;
        EXPECT_LE(d.maxAbs, 64) << i;
        EXPECT_GT(d.psnr, 38.0) << i;
    }
}

// png-photo.png saved by cwebp -q 90, heif-enc -q 90 and avifenc (among the
// fuzzing seeds): the four window images, overlays and all, as from the PNG.
TEST(FitQuality, ThePhotoInEveryFormatMakesTheSameSkin)
{
    const QString seeds = QStringLiteral(VELLORAN_FUZZ_SEEDS "/image/");
    SkinBuilder fromPng(SkinTemplates::compiledIn());
    ASSERT_TRUE(fromPng.LoadImage(seeds + QStringLiteral("png-photo.png"), {}).ok());
    for (const char *name : {"webp-photo.webp", "heif-photo.heic", "avif-photo.avif"}) {
        SkinBuilder b(SkinTemplates::compiledIn());
        const Status loaded = b.LoadImage(seeds + QLatin1String(name), {});
        ASSERT_TRUE(loaded.ok()) << name << ": " << loaded.message().toStdString();
        for (const HostWindow window : {HostWindow::Main, HostWindow::Scene, HostWindow::Console, HostWindow::Chat}) {
            const QImage &expected = fromPng.surface(window).image();
            const QImage &got = b.surface(window).image();
            ASSERT_EQ(got.size(), expected.size()) << name;
            // Measured: mean 0.6-2.0, PSNR 37.8-48.8 dB. A picture turned,
            // shifted or with channels swapped is far beyond that.
            const bench::PictureDifference d = bench::comparePictures(got, expected);
            EXPECT_LT(d.meanAbs, 3.0) << name;
            EXPECT_GT(d.psnr, 32.0) << name;
        }
    }
}

} // namespace
