// Decoded JPEG rows into the upright picture, turned as the EXIF orientation says.
//
// Rows are read from the session with their colours converted (CMYK to
// RGB32) and written straight into the picture: in order, upside down or
// mirrored in place, or, for a quarter turn, a strip of rows at a time
// scattered into columns. Private to the JPEG decoder.
#pragma once

#include "imaging/imagefile_p.h"
#include "imaging/jpegsession_p.h"

#include <QRgb>
#include <QtGlobal>

namespace velloran::imagefile_detail {

// Rows decoded at a time when a quarter turn scatters them into columns.
constexpr int kStripRows = 16;

// Where decoded rows go: the upright picture, into which the rows of the
// stored one (width x height at the output scale) are turned as they come.
struct Placement
{
    uchar *bits;
    qsizetype stride;
    JDIMENSION width;
    JDIMENSION height;
    int orientation;
    bool cmyk;
    bool inverted;

    bool turned() const { return orientationSwapsAxes(orientation); }
    // Rows go straight into the picture: upside down for 3 and 4, mirrored
    // in place for 2 and 3.
    bool flip() const { return orientation == 3 || orientation == 4; }
    bool mirror() const { return orientation == 2 || orientation == 3; }
};

// Reads the session's rows up to row `end` of the stored picture, whose row
// `offset` is the session's first: those before `keepFrom` are decoded and
// dropped, the others placed. `strip` holds kStripRows rows when the picture
// is turned, one otherwise. Inside guarded() only.
void readRows(JpegSession &s, const Placement &p, JDIMENSION offset, JDIMENSION end, JDIMENSION keepFrom,
              QRgb *strip);

// Reads the session's next row into `row`, its colours converted, without
// placing it. Inside guarded() only.
void readRowAside(JpegSession &s, const Placement &p, QRgb *row);

// Places a row read aside as row y of the stored picture.
void placeRow(const Placement &p, JDIMENSION y, const QRgb *row);

} // namespace velloran::imagefile_detail
