// The two-stripe plan of a JPEG decode and the decoder of its second stripe, on its own thread.
//
// With restart markers, the scan data falls into intervals that each start
// afresh: the entropy decoder's state (DC predictions, bit buffer) is reset
// at every marker, so a decoder started right after one decodes what
// follows exactly as a decoder that came through the data before it. A
// boundary usable for a second stripe is a marker after which an iMCU row
// starts (a row of MCUs); the second decoder is given the header segments
// with the picture's height less the rows above that boundary, so libjpeg
// lays out the rest of the picture as it would have, and then the data
// from the boundary on, its markers numbered from where the boundary left
// them (libjpeg expects RST0 first: the number is shifted as the data is
// read, which keeps a wrong number wrong).
//
// The first decoder is the one-thread decode itself. It decodes the rows
// above the boundary and at least one row past it, so that libjpeg itself
// checks the data up to the boundary's marker and the marker (its number,
// the bytes left over before it); the second checks everything after.
// Where a component's rows are interpolated between neighbouring rows
// (vertically subsampled chroma that the DCT scaling does not bring to full
// size: 4:2:0 at full scale, 4:4:0 at every scale), the rows at the top of
// the second decoder's picture see no rows above them: then it starts one
// iMCU row above the stripe boundary and drops that row.
#include "imaging/jpegstripes_p.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <new>

namespace velloran::imagefile_detail {

namespace {

// Scan data is searched for restart markers this much at a time.
constexpr qint64 kSearchChunk = 256 * 1024;

constexpr JOCTET kMarkerSoi = 0xd8;
constexpr JOCTET kMarkerSof0 = 0xc0; // baseline
constexpr JOCTET kMarkerSof1 = 0xc1; // extended sequential, Huffman
constexpr JOCTET kMarkerSos = 0xda;
constexpr JOCTET kMarkerTem = 0x01;

// A restart boundary usable for a second stripe.
struct Cut
{
    qint64 offset;       // of the first byte after the restart marker, in the device
    JDIMENSION imcuRow;  // the iMCU row that starts there
    JDIMENSION restarts; // restart markers before it, this one included
};

// The position, in the header segments of a JPEG (from its start marker to
// the end of its first scan header, `size` bytes in all), of the height
// field of its sequential Huffman frame header; nothing when the segments
// are not walked the way libjpeg read them. Junk between segments is
// skipped as libjpeg skips it.
std::optional<std::size_t> frameHeightAt(const JOCTET *header, std::size_t size)
{
    if (size < 2 || header[0] != 0xff || header[1] != kMarkerSoi)
        return std::nullopt;
    std::optional<std::size_t> heightAt;
    std::size_t at = 2;
    for (;;) {
        while (at < size && header[at] != 0xff)
            ++at;
        while (at < size && header[at] == 0xff)
            ++at;
        if (at >= size)
            return std::nullopt;
        const JOCTET code = header[at++];
        if (code == 0 || code == kMarkerTem || isRestartMarker(code))
            continue; // a stuffed zero (junk) or a marker without a length
        if (code == kMarkerSoi || code == JPEG_EOI || at + 2 > size)
            return std::nullopt;
        const std::size_t length = std::size_t(header[at]) << 8 | header[at + 1];
        if (code == kMarkerSof0 || code == kMarkerSof1) {
            if (heightAt || at + 5 > size)
                return std::nullopt;
            heightAt = at + 3;
        }
        if (code == kMarkerSos)
            return at + length == size ? heightAt : std::nullopt;
        at += std::max<std::size_t>(length, 2);
    }
}

// True when a component's samples are interpolated between rows at the
// output scale, so that a row depends on the rows above and below it.
bool needsNeighbourRows(const jpeg_decompress_struct &cinfo)
{
    for (int c = 0; c < cinfo.num_components; ++c) {
        const jpeg_component_info &comp = cinfo.comp_info[c];
        if (comp.v_samp_factor * comp.DCT_scaled_size != cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size)
            return true;
    }
    return false;
}

// How much of a picture's decoding lies before a boundary, from 0 to 1. The
// time goes mostly with the scan data's bytes (entropy decoding: a sky is
// a few bytes a row) and partly with the rows (every block is transformed
// and its colours converted, whatever it holds); measured (BM_DecodeJpeg)
// on photos with a smooth top, three parts bytes to one part rows keeps
// the two threads finishing together.
struct Balance
{
    qint64 dataStart;
    qint64 end; // of the scan data
    JDIMENSION imcuRows;

    double before(const Cut &cut) const
    {
        return 0.75 * double(cut.offset - dataStart) / double(std::max<qint64>(end - dataStart, 1))
               + 0.25 * double(cut.imcuRow) / double(imcuRows);
    }
};

// Reads the scan data of a sequential scan from `device`, positioned at its
// first byte (`from` in the device), and gives the usable boundaries. With
// `knownEnd` (where the file's end marker is), it stops at the first
// boundary past the balance point; otherwise it reads up to the first
// marker that is not a restart marker and gives where that is. Nothing
// when the data does not end within maxBytes or cannot be read.
struct RestartMap
{
    std::vector<Cut> cuts;
    qint64 end = 0;
};

std::optional<RestartMap> mapRestarts(QIODevice &device, qint64 from, qint64 maxBytes, std::optional<qint64> knownEnd,
                                      const jpeg_decompress_struct &cinfo)
{
    // An MCU is a block in a scan of one component: the iMCU row is then
    // the component's v_samp_factor rows of blocks.
    const qint64 mcusPerRow = qint64(cinfo.MCUs_per_row)
                              * (cinfo.comps_in_scan == 1 ? cinfo.cur_comp_info[0]->v_samp_factor : 1);
    const qint64 interval = cinfo.restart_interval;
    RestartMap map;
    map.cuts.reserve(cinfo.total_iMCU_rows);
    map.end = knownEnd.value_or(0);
    const Balance balance{from, map.end, cinfo.total_iMCU_rows};
    const std::unique_ptr<char[]> chunk(new (std::nothrow) char[std::size_t(kSearchChunk)]);
    if (!chunk)
        return std::nullopt;
    qint64 offset = from;
    qint64 restarts = 0;
    bool afterFf = false;
    while (offset - from < maxBytes) {
        const qint64 got = device.read(chunk.get(), std::min(kSearchChunk, maxBytes - (offset - from)));
        if (got <= 0)
            return std::nullopt;
        const auto *bytes = reinterpret_cast<const uchar *>(chunk.get());
        for (qint64 i = 0; i < got;) {
            if (!afterFf) {
                const void *ff = std::memchr(bytes + i, 0xff, std::size_t(got - i));
                if (ff == nullptr)
                    break;
                i = static_cast<const uchar *>(ff) - bytes + 1;
                afterFf = true;
                continue;
            }
            const uchar code = bytes[i++];
            if (code == 0xff)
                continue; // fill byte
            afterFf = false;
            if (code == 0)
                continue; // a stuffed 0xff data byte
            if (!isRestartMarker(code)) {
                if (!knownEnd)
                    map.end = offset + i - 2;
                return map;
            }
            ++restarts;
            const qint64 mcu = restarts * interval;
            if (mcu % mcusPerRow != 0 || mcu / mcusPerRow >= qint64(cinfo.total_iMCU_rows))
                continue;
            map.cuts.push_back({offset + i, JDIMENSION(mcu / mcusPerRow), JDIMENSION(restarts)});
            if (knownEnd && balance.before(map.cuts.back()) >= 0.5)
                return map;
        }
        offset += got;
    }
    return std::nullopt;
}

} // namespace

// Chooses where the second stripe starts: the usable boundary nearest the
// balance point, and nowhere when none lies in the middle half. When the
// file ends in an end marker, the scan data is taken to end there, and is
// read only up to that point. `second` is a device over the same bytes as
// the one the session reads, positioned at `start`, the file's start; it is
// left at the second decoder's scan data.
std::optional<StripePlan> planStripes(const JpegSession &s, qint64 start, qint64 maxBytes, QIODevice &second)
{
    const jpeg_decompress_struct &cinfo = s.cinfo;
    if (s.recordOverflow || s.recordBytes < s.source.bytes_in_buffer)
        return std::nullopt;
    const std::size_t headerBytes = s.recordBytes - s.source.bytes_in_buffer;
    const std::optional<std::size_t> heightAt = frameHeightAt(s.record, headerBytes);
    if (!heightAt || (JDIMENSION(s.record[*heightAt]) << 8 | s.record[*heightAt + 1]) != cinfo.image_height)
        return std::nullopt;

    // The second device must hold the very header the session read.
    const qint64 size = s.device->size();
    std::vector<char> header(headerBytes);
    if (second.size() != size || second.read(header.data(), qint64(headerBytes)) != qint64(headerBytes)
        || std::memcmp(header.data(), s.record, headerBytes) != 0)
        return std::nullopt;

    const qint64 dataStart = start + qint64(headerBytes);
    std::optional<qint64> knownEnd;
    char last[2] = {};
    if (size - 2 > dataStart && size - start <= maxBytes && second.seek(size - 2) && second.read(last, 2) == 2
        && uchar(last[0]) == 0xff && uchar(last[1]) == JPEG_EOI)
        knownEnd = size - 2;
    if (!second.seek(dataStart))
        return std::nullopt;
    const std::optional<RestartMap> map =
        mapRestarts(second, dataStart, maxBytes - qint64(headerBytes), knownEnd, cinfo);
    if (!map)
        return std::nullopt;
    const bool overlap = needsNeighbourRows(cinfo);
    const Balance balance{dataStart, map->end, cinfo.total_iMCU_rows};
    const Cut *best = nullptr;
    for (const Cut &cut : map->cuts) {
        if (overlap && cut.imcuRow + 1 >= cinfo.total_iMCU_rows)
            continue;
        if (best == nullptr || std::abs(balance.before(cut) - 0.5) < std::abs(balance.before(*best) - 0.5))
            best = &cut;
    }
    if (best == nullptr || std::abs(balance.before(*best) - 0.5) > 0.25 || !second.seek(best->offset))
        return std::nullopt;

    const auto rowsPerImcu = JDIMENSION(cinfo.max_v_samp_factor * cinfo.min_DCT_scaled_size);
    StripePlan plan;
    plan.dataOffset = best->offset;
    plan.restartShift = best->restarts % 8;
    plan.cutRow = best->imcuRow * rowsPerImcu;
    plan.keepFrom = plan.cutRow + (overlap ? rowsPerImcu : 0);
    plan.sourceHeight = cinfo.image_height - best->imcuRow * JDIMENSION(cinfo.max_v_samp_factor * DCTSIZE);
    plan.heightAt = *heightAt;
    return plan;
}

namespace {

// What the second decoder must find as the first one did, copied before
// the second thread starts (the first decoder's own fields change as it
// decodes).
struct FirstLayout
{
    JDIMENSION imageWidth;
    int numComponents;
    J_COLOR_SPACE jpegColorSpace;
    J_COLOR_SPACE outColorSpace;
    unsigned int restartInterval;
    unsigned int scaleNum;
    unsigned int scaleDenom;
    int outputComponents;
    JDIMENSION mcusPerRow;
    int minDctScaledSize;
};

FirstLayout layoutOf(const jpeg_decompress_struct &cinfo)
{
    return {cinfo.image_width,      cinfo.num_components, cinfo.jpeg_color_space, cinfo.out_color_space,
            cinfo.restart_interval, cinfo.scale_num,      cinfo.scale_denom,      cinfo.output_components,
            cinfo.MCUs_per_row,     cinfo.min_DCT_scaled_size};
}

// Decodes the second stripe into the picture, as planned from the first
// decoder's header; false when it meets anything it cannot decode or finds
// the picture laid out otherwise than the first decoder has it.
bool decodeSecondStripe(JpegSession &s, const FirstLayout &first, const StripePlan &plan, const Placement &p,
                        QRgb *strip, long maxMemory)
{
    const SessionCleanup cleanup{&s};
    return guarded(s, [&] {
        setUp(s, maxMemory);
        jpeg_decompress_struct &cinfo = s.cinfo;
        jpeg_read_header(&cinfo, TRUE);
        if (cinfo.image_width != first.imageWidth || cinfo.image_height != plan.sourceHeight
            || cinfo.num_components != first.numComponents || cinfo.jpeg_color_space != first.jpegColorSpace
            || cinfo.restart_interval != first.restartInterval || cinfo.progressive_mode
            || jpeg_has_multiple_scans(&cinfo))
            leave(s, Failure::Damaged);
        cinfo.out_color_space = first.outColorSpace;
        cinfo.scale_num = first.scaleNum;
        cinfo.scale_denom = first.scaleDenom;
        jpeg_start_decompress(&cinfo);
        if (cinfo.output_width != p.width || cinfo.output_height != p.height - plan.cutRow
            || cinfo.output_components != first.outputComponents || cinfo.MCUs_per_row != first.mcusPerRow
            || cinfo.min_DCT_scaled_size != first.minDctScaledSize)
            leave(s, Failure::Damaged);
        // Stray bytes before a restart marker are judged by how many there
        // are, which the second decoder may count otherwise than the
        // one-thread decode where damaged data makes libjpeg resynchronise:
        // then the rest is left to the first decoder.
        readRows(s, p, plan.cutRow, p.height, plan.keepFrom, strip);
        jpeg_finish_decompress(&cinfo);
        if (s.skippedToRestart)
            leave(s, Failure::Damaged);
    });
}

} // namespace

// Starts the second stripe's decoder on its own thread; false when it could
// not be started (then nothing runs).
bool startSecondStripe(SecondStripe &second, const JpegSession &first, const StripePlan &plan, qint64 start,
                       qint64 maxBytes, const Placement &p, long maxMemory)
{
    try {
        second.session = std::make_unique<JpegSession>();
        JpegSession &s = *second.session;
        const std::size_t headerBytes = first.recordBytes - first.source.bytes_in_buffer;
        second.header.assign(first.record, first.record + headerBytes);
        second.header[plan.heightAt] = JOCTET(plan.sourceHeight >> 8);
        second.header[plan.heightAt + 1] = JOCTET(plan.sourceHeight & 0xff);
        second.strip.resize(first.cinfo.output_width * std::size_t(p.turned() ? kStripRows : 1));
        s.device = second.device.get();
        s.bytesLeft = maxBytes - (plan.dataOffset - start);
        s.pending = second.header.data();
        s.pendingBytes = second.header.size();
        s.restartShift = plan.restartShift;
        s.maxBlocks = first.maxBlocks;
        s.blocksLeft = first.maxBlocks;
        s.cancel = &second.cancel;
        second.thread = std::thread([&second, layout = layoutOf(first.cinfo), plan, p, maxMemory] {
            second.decoded = decodeSecondStripe(*second.session, layout, plan, p, second.strip.data(), maxMemory);
        });
        return true;
    } catch (const std::exception &) {
        return false; // out of memory, or no thread to be had
    }
}

} // namespace velloran::imagefile_detail
