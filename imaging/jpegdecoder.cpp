// Decodes JPEG files with libjpeg straight into the upright RGB32 picture.
//
// The file is read in chunks as decoding goes and, when the caller needs
// fewer pixels, the DCT itself scales the picture down (by n/8), so a large
// photo never exists at full size in memory. EXIF orientation is applied as
// rows arrive. libjpeg reports errors through a longjmp: everything it can
// jump over is kept trivially destructible (see JpegSession and guarded(),
// jpegsession_p.h).
//
// Warnings matter: libjpeg pads damaged or cut-short data with grey and goes
// on, so every warning refuses the file except a few that do not touch the
// pixels (see isHarmlessWarning(), jpegsession.cpp). Reading goes on to the
// end marker, so data left over after the last block (a decoder that lost
// its place, the zero-filled tail of a broken download) is noticed too.
// Scans are counted, and so are the blocks each one passes over
// (DecodeOptions::maxJpegScanBlocks), since a scan of end-of-band runs costs
// a pass over the picture in a few bytes.
//
// A sequential file with restart markers, large enough to pay for a thread,
// is decoded in two stripes on two threads (see jpegstripes.cpp): the first
// decoder is the one-thread decode itself, stopped at a restart boundary near
// the middle of the scan data; a second, on its own thread, is given the
// same header segments with the height of the rest of the picture and the
// scan data from that boundary on, read through a second device over the
// same bytes. Whatever the second one meets that it cannot decode, the first
// goes on alone, so the file gives exactly what one decoder gives.

#include "imaging/imagefile_p.h"
#include "imaging/jpegrows_p.h"
#include "imaging/jpegsession_p.h"
#include "imaging/jpegstripes_p.h"

#include <QIODevice>
#include <QImage>

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

namespace velloran::imagefile_detail {

namespace {

// A progressive file is held as coefficients until its last scan: 128 bytes
// a block of every component, whatever scale the picture is decoded at.
constexpr qint64 kMaxCoefficientBytes = 400LL << 20;

// QImage::Format_RGB32 in memory: B, G, R, 0xff on little-endian machines.
constexpr J_COLOR_SPACE kRgb32Space = Q_BYTE_ORDER == Q_LITTLE_ENDIAN ? JCS_EXT_BGRX : JCS_EXT_XRGB;

int orientationOf(const jpeg_decompress_struct &cinfo)
{
    static constexpr char kExifId[] = {'E', 'x', 'i', 'f', '\0', '\0'};
    for (jpeg_saved_marker_ptr m = cinfo.marker_list; m != nullptr; m = m->next) {
        if (m->marker == JPEG_APP0 + 1 && m->data_length >= sizeof kExifId
            && std::memcmp(m->data, kExifId, sizeof kExifId) == 0)
            return exifOrientation(m->data, m->data_length);
    }
    return 1;
}

// Picks the smallest n/8 whose output, turned upright, still covers `keep`
// on both axes; full size when none does (never enlarges).
void chooseScale(jpeg_decompress_struct &cinfo, QSize keep, bool swapAxes)
{
    cinfo.scale_denom = 8;
    if (keep.isValid()) {
        for (unsigned n = 1; n < 8; ++n) {
            cinfo.scale_num = n;
            jpeg_calc_output_dimensions(&cinfo);
            const JDIMENSION w = swapAxes ? cinfo.output_height : cinfo.output_width;
            const JDIMENSION h = swapAxes ? cinfo.output_width : cinfo.output_height;
            if (w >= JDIMENSION(keep.width()) && h >= JDIMENSION(keep.height()))
                return;
        }
    }
    cinfo.scale_num = 8;
    jpeg_calc_output_dimensions(&cinfo);
}

} // namespace

DecodedImage decodeJpeg(QIODevice &device, qint64 maxBytes, const DecodeOptions &options,
                        const DeviceOpener &reopen, JpegDecodeReport *report)
{
    const auto session = std::make_unique<JpegSession>();
    JpegSession &s = *session;
    const qint64 start = device.pos();
    s.device = &device;
    s.bytesLeft = maxBytes;
    s.maxBlocks = options.maxJpegScanBlocks;
    s.blocksLeft = options.maxJpegScanBlocks;
    s.recording = true;
    const SessionCleanup cleanup{&s};
    const auto refuse = [&](QString reason) -> DecodedImage { return refused(std::move(reason)); };

    // libjpeg keeps the whole coefficient set of a progressive file; the
    // pixel limit below bounds it, this bounds anything it did not foresee.
    constexpr qint64 kLongMax = std::numeric_limits<long>::max();
    const qint64 maxMemory = options.maxPixels > kLongMax / 8
                                 ? kLongMax
                                 : std::max<qint64>(options.maxPixels * 8, 16 << 20);
    if (!guarded(s, [&] {
            setUp(s, static_cast<long>(maxMemory));
            jpeg_read_header(&s.cinfo, TRUE);
        }))
        return refusalFor(s, device);
    s.recording = false;
    if (s.readFailed || s.hitEnd)
        return s.readFailed ? refusalFor(s, device) : refused(truncatedReason());

    jpeg_decompress_struct &cinfo = s.cinfo;
    // Sequential Huffman data spends at least two bits on every block (a DC
    // code and an end-of-block or AC code), so a header whose size the file
    // cannot hold is refused before the picture is allocated.
    if (!cinfo.progressive_mode && !cinfo.arith_code) {
        qint64 blocks = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            blocks += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks;
        if (device.size() < blocks / 4)
            return refuse(truncatedReason());
    }

    const int orientation = orientationOf(cinfo);
    const bool turned = orientationSwapsAxes(orientation);
    const bool cmyk = cinfo.jpeg_color_space == JCS_CMYK || cinfo.jpeg_color_space == JCS_YCCK;
    const bool inverted = cmyk && cinfo.saw_Adobe_marker;
    bool multiScan = false;
    if (!guarded(s, [&] {
            multiScan = jpeg_has_multiple_scans(&cinfo);
            cinfo.out_color_space = cmyk ? JCS_CMYK : kRgb32Space;
            chooseScale(cinfo, options.keepAtLeast, turned);
        }))
        return refusalFor(s, device);

    const JDIMENSION width = cinfo.output_width;
    const JDIMENSION height = cinfo.output_height;
    if (cinfo.output_components != 4)
        return refuse(QStringLiteral("this kind of JPEG is not supported (%1 colour components)")
                          .arg(cinfo.num_components));
    if (Status refusal = sizeRefusal(turned ? height : width, turned ? width : height, options); !refusal)
        return refusal;
    // A file of several scans is held whole (as DCT coefficients) while it
    // is read, so its full size counts, whatever the output scale.
    if (multiScan && qint64(cinfo.image_width) * cinfo.image_height > options.maxPixels)
        return refuse(tooLargeReason(turned ? cinfo.image_height : cinfo.image_width,
                                     turned ? cinfo.image_width : cinfo.image_height,
                                     options.maxPixels));
    // Its coefficients take 128 bytes a block of every component: 384 MiB
    // for the largest colour picture, more with a fourth component (CMYK)
    // or a chroma channel kept at full size, where the bound stops it.
    if (multiScan) {
        qint64 coefficientBytes = 0;
        for (int c = 0; c < cinfo.num_components; ++c)
            coefficientBytes += qint64(cinfo.comp_info[c].width_in_blocks) * cinfo.comp_info[c].height_in_blocks
                                * qint64(sizeof(JBLOCK));
        if (coefficientBytes > kMaxCoefficientBytes)
            return refuse(QStringLiteral("the picture is too large for a progressive JPEG (%1 x %2 pixels in %3 "
                                         "components need %4 MiB while they are read; at most %5 MiB are taken)")
                              .arg(cinfo.image_width)
                              .arg(cinfo.image_height)
                              .arg(cinfo.num_components)
                              .arg(coefficientBytes >> 20)
                              .arg(kMaxCoefficientBytes >> 20));
    }

    QImage image(int(turned ? height : width), int(turned ? width : height), QImage::Format_RGB32);
    if (image.isNull())
        return refuse(outOfMemoryReason(turned ? height : width, turned ? width : height));
    const Placement p{image.bits(), image.bytesPerLine(), width, height, orientation, cmyk, inverted};
    std::vector<QRgb> strip(std::size_t(width) * (turned ? kStripRows : 1));
    std::vector<QRgb> aside(width);

    if (!guarded(s, [&] { jpeg_start_decompress(&cinfo); }))
        return refusalFor(s, device);
    // All scans are read by now; an end marker that had to be made up means
    // some were missing, and no warning would have said so.
    if (multiScan && s.hitEnd)
        return refuse(truncatedReason());

    // Two stripes for one sequential Huffman scan with restart markers, when
    // there are two cores for them and the picture is large enough to gain
    // more than a second decoder costs.
    SecondStripe second;
    std::optional<StripePlan> plan;
    if (!multiScan && !cinfo.arith_code && cinfo.restart_interval > 0 && reopen
        && qint64(cinfo.image_width) * cinfo.image_height >= options.jpegStripesFromPixels
        && std::thread::hardware_concurrency() >= 2) {
        try {
            second.device = reopen();
            if (second.device && second.device->seek(start))
                plan = planStripes(s, start, maxBytes, *second.device);
        } catch (const std::exception &) {
            plan.reset(); // out of memory: one thread
        }
        if (plan && !startSecondStripe(second, s, *plan, start, maxBytes, p, long(maxMemory)))
            plan.reset();
    }

    if (plan) {
        if (report) {
            report->twoThreads = true;
            report->secondDecoderFrom = int(plan->cutRow);
            report->secondStripeFrom = int(plan->keepFrom);
        }
        // The rows above the stripe boundary, and the first row past the
        // second decoder's first restart marker when it places that row too.
        const bool readPast = plan->keepFrom == plan->cutRow;
        const bool firstDecoded = guarded(s, [&] {
            readRows(s, p, 0, plan->keepFrom, 0, strip.data());
            if (readPast)
                readRowAside(s, p, aside.data());
        });
        if (!firstDecoded)
            return refusalFor(s, device); // the second decoder is stopped on the way out
        second.thread.join();
        if (report)
            report->secondStripeKept = second.decoded;
        if (second.decoded)
            return image;
        // The first decoder goes on alone, from the row it read aside.
        if (readPast)
            placeRow(p, plan->keepFrom, aside.data());
    }
    if (!guarded(s, [&] {
            readRows(s, p, 0, height, 0, strip.data());
            jpeg_finish_decompress(&cinfo);
        }))
        return refusalFor(s, device);
    return image;
}

} // namespace velloran::imagefile_detail
