// Fixtures shared by the tests of picture file decoding: pictures made in code, files, JPEG markers, EXIF blocks.
#pragma once

#include "imaging/imagefile.h"

#include <QByteArray>
#include <QFile>
#include <QImage>
#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <array>
#include <initializer_list>
#include <optional>

namespace velloran::test {

inline constexpr QRgb kRed = 0xffff0000;
inline constexpr QRgb kGreen = 0xff00ff00;
inline constexpr QRgb kBlue = 0xff0000ff;
inline constexpr QRgb kYellow = 0xffffff00;
inline constexpr QRgb kWhite = 0xffffffff;
inline constexpr QRgb kBlack = 0xff000000;
inline constexpr QRgb kGrey = 0xff808080;

// A folder of fixture files that lives as long as the test.
class Files
{
public:
    Files() { EXPECT_TRUE(m_dir.isValid()); }

    QString path(const QString &name) const { return m_dir.filePath(name); }

    QString write(const QString &name, const QByteArray &bytes) const
    {
        // A new file each time: overwriting one in place makes some file
        // systems flush it to disk on close, which slows the sweeps below.
        QFile::remove(path(name));
        QFile file(path(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        EXPECT_EQ(file.write(bytes), bytes.size());
        return file.fileName();
    }

private:
    QTemporaryDir m_dir;
};

// A file of these bytes (named `name`, whose ending does not decide the
// format) decoded by decodeImageFile.
DecodedImage decodeBytes(const QByteArray &bytes, const DecodeOptions &options = {},
                         const QString &name = QStringLiteral("picture.bin"));

// An RGB32 picture from its pixels, row by row from the top.
QImage picture(int width, int height, std::initializer_list<QRgb> pixels);

// A picture in four flat quarters.
QImage quarters(int width, int height, QRgb topLeft, QRgb topRight, QRgb bottomLeft, QRgb bottomRight);

// A picture with detail everywhere, so its JPEG has plenty of scan data.
QImage texture(int width, int height);

// An RGB32 picture whose every pixel is opaque, or what is wrong with it.
::testing::AssertionResult isRgb32Opaque(const QImage &image);

// The colour channels of `actual` each within `tolerance` of `expected`'s.
::testing::AssertionResult near(QRgb actual, QRgb expected, int tolerance);

// The colours at the centres of the four quarters, as decoded.
std::array<QRgb, 4> quarterColours(const QImage &image);

// The colours at the centres of the four quarters, each within `tolerance`
// of the expected ones (top left, top right, bottom left, bottom right).
void expectQuarters(const QImage &image, const std::array<QRgb, 4> &expected, int tolerance);

// The bytes of these values, each 0 to 255.
QByteArray bytes(std::initializer_list<int> values);

// --- JPEG markers and EXIF blocks

// Where the first marker with this code starts (its 0xff byte).
qsizetype markerAt(const QByteArray &jpeg, uchar code);

// Makes the frame header at `sof` (its 0xff byte) state another size.
void setFrameSize(QByteArray &jpeg, qsizetype sof, int width, int height);

// The entropy-coded data of the first scan starts after its SOS segment.
qsizetype firstScanDataAt(const QByteArray &jpeg);

struct IfdEntry
{
    quint16 tag;
    quint16 type;
    quint32 count;
    quint32 value; // SHORT values sit in the first two bytes of the field
};

// "Exif\0\0" and a TIFF header with IFD0 holding the entries.
QByteArray exifBlock(bool bigEndian, const QList<IfdEntry> &entries, quint32 ifdOffset = 8,
                     std::optional<quint16> countOverride = std::nullopt);

// An EXIF block holding an orientation (and a tag before it).
QByteArray orientationBlock(int orientation, bool bigEndian = false);

} // namespace velloran::test
