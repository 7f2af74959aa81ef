// Decoded JPEG rows into the upright picture: CMYK converted, rows flipped or mirrored, strips turned.
#include "imaging/jpegrows_p.h"

#include <algorithm>

namespace velloran::imagefile_detail {

namespace {

// Pixel kernels over one row of `width` pixels.

inline uint mulDiv255(uint a, uint b)
{
    const uint t = a * b + 128;
    return (t + (t >> 8)) >> 8;
}

// CMYK (4 bytes a pixel) to RGB32, in place. Adobe applications write the
// channels inverted (0 = full ink); other writers store plain ink amounts.
template <bool Inverted>
void cmykToRgb32Row(uchar *row, JDIMENSION width)
{
    auto *out = reinterpret_cast<QRgb *>(row);
    for (JDIMENSION x = 0; x < width; ++x) {
        const uchar *p = row + 4 * x;
        uint c = p[0], m = p[1], y = p[2], k = p[3];
        if (!Inverted) {
            c = 255 - c;
            m = 255 - m;
            y = 255 - y;
            k = 255 - k;
        }
        out[x] = qRgb(int(mulDiv255(c, k)), int(mulDiv255(m, k)), int(mulDiv255(y, k)));
    }
}

void finishRow(uchar *row, JDIMENSION width, bool cmyk, bool inverted, bool mirror)
{
    if (cmyk) {
        if (inverted)
            cmykToRgb32Row<true>(row, width);
        else
            cmykToRgb32Row<false>(row, width);
    }
    if (mirror) {
        auto *pixels = reinterpret_cast<QRgb *>(row);
        std::reverse(pixels, pixels + width);
    }
}

// Orientations 5 to 8: source row sy becomes a column of the upright picture.
// Source (sx, sy) of a W x H picture lands at
//   5 (transpose):  (sy, sx)          6 (turn right):  (H-1-sy, sx)
//   7 (transverse): (H-1-sy, W-1-sx)  8 (turn left):   (sy, W-1-sx)
void placeStripTurned(const QRgb *strip, int rows, JDIMENSION width, JDIMENSION height,
                      JDIMENSION firstRow, int orientation, uchar *bits, qsizetype stride)
{
    const bool columnFromTop = orientation == 5 || orientation == 6;
    const bool rowFromLeft = orientation == 5 || orientation == 8;
    for (JDIMENSION sx = 0; sx < width; ++sx) {
        const JDIMENSION dy = columnFromTop ? sx : width - 1 - sx;
        auto *dst = reinterpret_cast<QRgb *>(bits + qsizetype(dy) * stride);
        for (int i = 0; i < rows; ++i) {
            const JDIMENSION sy = firstRow + JDIMENSION(i);
            dst[rowFromLeft ? sy : height - 1 - sy] = strip[qsizetype(i) * width + sx];
        }
    }
}

} // namespace

// Reads the session's rows up to row `end` of the stored picture, whose row
// `offset` is the session's first: those before `keepFrom` are decoded and
// dropped, the others placed. `strip` holds kStripRows rows when the picture
// is turned, one otherwise. Inside guarded() only.
void readRows(JpegSession &s, const Placement &p, JDIMENSION offset, JDIMENSION end, JDIMENSION keepFrom,
              QRgb *strip)
{
    jpeg_decompress_struct &cinfo = s.cinfo;
    while (offset + cinfo.output_scanline < end) {
        const JDIMENSION y = offset + cinfo.output_scanline;
        if (y < keepFrom) {
            auto *row = reinterpret_cast<JSAMPROW>(strip);
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                stall(s);
        } else if (!p.turned()) {
            uchar *row = p.bits + qsizetype(p.flip() ? p.height - 1 - y : y) * p.stride;
            if (jpeg_read_scanlines(&cinfo, &row, 1) != 1)
                stall(s);
            finishRow(row, p.width, p.cmyk, p.inverted, p.mirror());
        } else {
            const int rows = int(std::min<JDIMENSION>(kStripRows, end - y));
            JSAMPROW pointers[kStripRows];
            for (int i = 0; i < rows; ++i)
                pointers[i] = reinterpret_cast<JSAMPROW>(strip + qsizetype(i) * p.width);
            for (int done = 0; done < rows;) {
                const JDIMENSION got = jpeg_read_scanlines(&cinfo, pointers + done, JDIMENSION(rows - done));
                if (got == 0)
                    stall(s);
                done += int(got);
            }
            for (int i = 0; i < rows; ++i)
                finishRow(pointers[i], p.width, p.cmyk, p.inverted, false);
            placeStripTurned(strip, rows, p.width, p.height, y, p.orientation, p.bits, p.stride);
        }
    }
}

// Reads the session's next row into `row`, its colours converted, without
// placing it. Inside guarded() only.
void readRowAside(JpegSession &s, const Placement &p, QRgb *row)
{
    auto *samples = reinterpret_cast<JSAMPROW>(row);
    if (jpeg_read_scanlines(&s.cinfo, &samples, 1) != 1)
        stall(s);
    finishRow(samples, p.width, p.cmyk, p.inverted, false);
}

// Places a row read aside as row y of the stored picture.
void placeRow(const Placement &p, JDIMENSION y, const QRgb *row)
{
    if (p.turned()) {
        placeStripTurned(row, 1, p.width, p.height, y, p.orientation, p.bits, p.stride);
        return;
    }
    auto *dst = reinterpret_cast<QRgb *>(p.bits + qsizetype(p.flip() ? p.height - 1 - y : y) * p.stride);
    std::copy(row, row + p.width, dst);
    if (p.mirror())
        std::reverse(dst, dst + p.width);
}

} // namespace velloran::imagefile_detail
