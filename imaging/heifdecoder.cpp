// Decodes HEIF files (HEIC photos, AVIF pictures) with libheif: the primary
// picture, turned and mirrored as the file says, as 8-bit sRGB.
//
// The file's boxes are parsed first and the primary picture's size checked
// against the limits before any of its data is decoded; libheif's own size
// limit is set no higher than ours. The picture is decoded once, whole, by
// the codec the file names: HEVC by libde265 and AV1 by dav1d, each through
// a decoder of ours registered with libheif, which bounds the picture the
// stream itself declares by the program's limit before memory is taken for
// it (libheif's own trust the file's boxes, and let dav1d take a gigapixel)
// and lets libde265 use every core (libheif's own keeps it to one). Then
// its rows are handed over a block at a time, so that the RGB32 picture
// exists whole only where the caller keeps it. Alpha is dropped, as for
// every other format.

#include "imaging/imagefile_p.h"

#include <dav1d/dav1d.h>
#include <libde265/de265.h>
#include <libheif/heif.h>
#include <libheif/heif_plugin.h>

#include <QRegularExpression>
#include <QtEndian>

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velloran::imagefile_detail {

namespace {

struct ContextDeleter
{
    void operator()(heif_context *context) const { heif_context_free(context); }
};
struct HandleDeleter
{
    void operator()(heif_image_handle *handle) const { heif_image_handle_release(handle); }
};
struct ImageDeleter
{
    void operator()(heif_image *image) const { heif_image_release(image); }
};
struct OptionsDeleter
{
    void operator()(heif_decoding_options *options) const { heif_decoding_options_free(options); }
};

// libheif's own limit on a side: it refuses larger pictures by itself.
constexpr int kLibheifMaxSide = 32768;

QString damaged(const QString &format, const QString &detail)
{
    return damagedReason(format + QStringLiteral(" data"), detail);
}

// libheif's message, as a clause of ours: without the kind of error it
// begins with ("Invalid input: "), first letter small, no full stop or line
// end after it.
QString clause(const heif_error &error)
{
    QString text = QString::fromUtf8(error.message ? error.message : "").simplified();
    if (const qsizetype colon = text.lastIndexOf(QLatin1String(": ")); colon > 0 && colon + 2 < text.size())
        text = text.mid(colon + 2);
    while (text.endsWith(QLatin1Char('.')))
        text.chop(1);
    if (text.size() > 1 && text.at(0).isUpper() && !text.at(1).isUpper())
        text[0] = text.at(0).toLower();
    return text.isEmpty() ? QStringLiteral("its data cannot be decoded") : text;
}

// The reason for an error of libheif's.
QString reasonFor(const heif_error &error, const QString &format, const DecodeOptions &options)
{
    switch (error.subcode) {
    case heif_suberror_End_of_data:
        return truncatedReason();
    case heif_suberror_Security_limit_exceeded: {
        // A stated size over libheif's limit on a side, given as "Image size
        // WxH exceeds the maximum image size MxM", or another of its limits.
        static const QRegularExpression sizes(QStringLiteral("(\\d+)x(\\d+) exceeds .* (\\d+)x\\d+"));
        const QRegularExpressionMatch match = sizes.match(QString::fromUtf8(error.message ? error.message : ""));
        // Our own limit, where libheif was given it, in our words.
        if (match.hasMatch() && match.captured(3).toInt() < kLibheifMaxSide) {
            const Status ours = sizeRefusal(match.captured(1).toLongLong(), match.captured(2).toLongLong(), options);
            if (!ours)
                return ours.message();
        }
        if (match.hasMatch())
            return QStringLiteral("the picture is too large (%1 x %2 pixels; at most %3 pixels on a side are "
                                  "read from %4 files)")
                .arg(match.captured(1), match.captured(2), match.captured(3), format);
        return QStringLiteral("the picture is too large (%1)").arg(clause(error));
    }
    case heif_suberror_No_pitm_box:
    case heif_suberror_No_or_invalid_primary_item:
        return damaged(format, QStringLiteral("it names no primary picture"));
    case heif_suberror_Unsupported_codec:
        return QStringLiteral("the %1 picture is coded in a way that is not read on this system (%2)")
            .arg(format, clause(error));
    default:
        break;
    }
    switch (error.code) {
    case heif_error_Unsupported_feature:
    case heif_error_Unsupported_filetype:
        return QStringLiteral("the %1 picture uses a feature that is not read (%2)").arg(format, clause(error));
    case heif_error_Memory_allocation_error:
        return decodingMemoryReason();
    default:
        return damaged(format, clause(error));
    }
}

// Rows handed to the sink at a time.
constexpr int kBlockRows = 64;

// --- HEVC through libde265 on every core -------------------------------------
// libheif's own libde265 decoder starts one worker thread; a photo that is
// one large HEVC picture (not tiles, which libheif decodes side by side) then
// decodes on one core. This one is the same but for the threads: libde265
// decodes rows of coding blocks in parallel where the stream allows (x265,
// and so heif-enc, writes such streams), giving the very same pixels.

struct De265Decoder
{
    de265_decoder_context *context = nullptr;
    bool strict = false;
    // The largest picture the stream's parameter sets declare.
    qint64 pixels = 0;
    // Why the stream is refused before it is decoded, when it is.
    const char *refusal = nullptr;
};

// Reads the bits of a NAL unit's payload, emulation prevention bytes
// (00 00 03) taken out; past the end it reads zeros and says so.
class BitReader
{
public:
    BitReader(const uint8_t *data, size_t size) : m_data(data), m_size(size) {}

    quint32 bits(int count)
    {
        quint32 value = 0;
        for (int i = 0; i < count; ++i)
            value = value << 1 | bit();
        return value;
    }

    // An unsigned Exp-Golomb code, ue(v); past 32 bits the stream is broken.
    quint64 unsignedCode()
    {
        int zeros = 0;
        while (bit() == 0 && !m_overrun) {
            if (++zeros > 32) {
                m_overrun = true;
                return 0;
            }
        }
        return (quint64(1) << zeros) - 1 + bits(zeros);
    }

    bool overrun() const { return m_overrun; }

private:
    quint32 bit()
    {
        if (m_bit == 0) {
            if (m_at >= m_size) {
                m_overrun = true;
                return 0;
            }
            // A 03 after two zero bytes is not part of the payload.
            if (m_zeros >= 2 && m_data[m_at] == 3) {
                m_zeros = 0;
                if (++m_at >= m_size) {
                    m_overrun = true;
                    return 0;
                }
            }
            m_byte = m_data[m_at++];
            m_zeros = m_byte == 0 ? m_zeros + 1 : 0;
            m_bit = 8;
        }
        --m_bit;
        return (m_byte >> m_bit) & 1u;
    }

    const uint8_t *m_data;
    size_t m_size;
    size_t m_at = 0;
    int m_bit = 0;
    int m_zeros = 0;
    quint32 m_byte = 0;
    bool m_overrun = false;
};

// The picture size a sequence parameter set (NAL unit type 33) declares;
// {0, 0} when it cannot be read or holds values libde265 refuses (it says
// so on standard error, which is not the program's to print on: the checks
// it makes after reading are made here first).
QSize spsPictureSize(const uint8_t *nal, size_t size)
{
    if (size < 3)
        return {};
    BitReader r(nal + 2, size - 2); // after the two bytes of the NAL header
    r.bits(4);                      // sps_video_parameter_set_id
    const int subLayers = int(r.bits(3)); // sps_max_sub_layers_minus1
    r.bits(1);                      // sps_temporal_id_nesting_flag
    // profile_tier_level: the general part (88 bits of profile, 8 of level).
    r.bits(32);
    r.bits(32);
    r.bits(32);
    bool profilePresent[8] = {};
    bool levelPresent[8] = {};
    for (int i = 0; i < subLayers; ++i) {
        profilePresent[i] = r.bits(1) != 0;
        levelPresent[i] = r.bits(1) != 0;
    }
    if (subLayers > 0)
        for (int i = subLayers; i < 8; ++i)
            r.bits(2);
    for (int i = 0; i < subLayers; ++i) {
        if (profilePresent[i]) {
            r.bits(32);
            r.bits(32);
            r.bits(24);
        }
        if (levelPresent[i])
            r.bits(8);
    }
    r.unsignedCode(); // sps_seq_parameter_set_id
    if (r.unsignedCode() == 3) // chroma_format_idc
        r.bits(1);    // separate_colour_plane_flag
    const quint64 width = r.unsignedCode();
    const quint64 height = r.unsignedCode();
    if (r.bits(1)) // conformance_window_flag: four offsets
        for (int i = 0; i < 4; ++i)
            r.unsignedCode();
    const quint64 lumaBitsMinus8 = r.unsignedCode();
    const quint64 chromaBitsMinus8 = r.unsignedCode();
    r.unsignedCode(); // log2_max_pic_order_cnt_lsb_minus4
    for (int i = r.bits(1) ? 0 : subLayers; i <= subLayers; ++i)
        for (int j = 0; j < 3; ++j) // buffering, reordering, latency
            r.unsignedCode();
    const quint64 log2MinCb = r.unsignedCode() + 3;
    const quint64 log2Ctb = log2MinCb + r.unsignedCode();
    const quint64 log2MinTb = r.unsignedCode() + 2;
    const quint64 log2MaxTb = log2MinTb + r.unsignedCode();
    const quint64 depthInter = r.unsignedCode();
    const quint64 depthIntra = r.unsignedCode();
    if (r.overrun() || width == 0 || height == 0 || width > quint64(INT_MAX) || height > quint64(INT_MAX))
        return {};
    // libde265's own bounds and its checks of what they imply.
    if (lumaBitsMinus8 > 8 || chromaBitsMinus8 > 8 || log2Ctb > 6 || log2MaxTb > 5 || log2MinTb > log2MinCb ||
        log2MaxTb > std::min<quint64>(log2Ctb, 5) || depthInter > log2Ctb - log2MinTb ||
        depthIntra > log2Ctb - log2MinTb || width % (quint64(1) << log2MinCb) != 0 ||
        height % (quint64(1) << log2MinCb) != 0)
        return {};
    return QSize(int(width), int(height));
}

// libde265's warnings that mean the data is damaged, as against the ones
// about how it decodes (threads, its own buffers).
bool isDamage(de265_error warning)
{
    switch (warning) {
    case DE265_WARNING_NO_WPP_CANNOT_USE_MULTITHREADING:
    case DE265_WARNING_WARNING_BUFFER_FULL:
    case DE265_WARNING_NUMBER_OF_THREADS_LIMITED_TO_MAXIMUM:
        return false;
    default:
        return true;
    }
}

// Ours are chosen over libheif's own decoders of the same format.
constexpr int kOwnDecoderPriority = 200;

template <heif_compression_format Format>
int decodes(heif_compression_format format)
{
    return format == Format ? kOwnDecoderPriority : 0;
}

heif_error heifOk()
{
    return {heif_error_Ok, heif_suberror_Unspecified, "Success"};
}

heif_error outOfMemory()
{
    return {heif_error_Memory_allocation_error, heif_suberror_Unspecified, "Out of memory"};
}

heif_error decoderFailure(heif_suberror_code code, const char *message)
{
    return {heif_error_Decoder_plugin_error, code, message};
}

const char *de265Name()
{
    return "libde265 HEVC decoder on every core";
}

void de265Init()
{
    de265_init();
}

void de265Deinit()
{
    de265_free();
}

heif_error de265New(void **decoder)
{
    auto *d = new (std::nothrow) De265Decoder;
    if (!d)
        return outOfMemory();
    d->context = de265_new_decoder();
    if (!d->context) {
        delete d;
        return outOfMemory();
    }
    // A picture hash that does not match would be printed, not returned.
    de265_set_parameter_bool(d->context, DE265_DECODER_PARAM_BOOL_SEI_CHECK_HASH, 0);
    *decoder = d;
    return heifOk();
}

void de265Delete(void *decoder)
{
    auto *d = static_cast<De265Decoder *>(decoder);
    de265_free_decoder(d->context);
    delete d;
}

// The data as libheif hands it over: NAL units, each after its length in
// four bytes.
heif_error de265Push(void *decoder, const void *data, size_t size)
{
    auto *d = static_cast<De265Decoder *>(decoder);
    const auto *bytes = static_cast<const uint8_t *>(data);
    size_t at = 0;
    while (at < size) {
        if (size - at < 4)
            return decoderFailure(heif_suberror_Unspecified, "A NAL unit's length is cut short");
        const size_t length = qFromBigEndian<quint32>(bytes + at);
        at += 4;
        if (length > size - at)
            return decoderFailure(heif_suberror_Unspecified, "A NAL unit is longer than its data");
        // A sequence parameter set: the picture's size, checked before
        // libde265 takes memory for it (the sizes in the file's boxes need
        // not be what the stream decodes to).
        if (length >= 2 && (bytes[at] >> 1 & 0x3f) == 33) {
            const QSize declared = spsPictureSize(bytes + at, length);
            if (!declared.isValid())
                return decoderFailure(heif_suberror_Unspecified, "Its HEVC parameters cannot be read or are out of range");
            if (declared.width() > kMaxPictureSide || declared.height() > kMaxPictureSide ||
                qint64(declared.width()) * declared.height() > kMaxDecodedPixels)
                return {heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded,
                        "Its HEVC data declares a picture larger than the program accepts"};
            d->pixels = std::max(d->pixels, qint64(declared.width()) * declared.height());
        }
        if (!de265_isOK(de265_push_NAL(d->context, bytes + at, int(length), 0, nullptr)))
            return outOfMemory();
        at += length;
    }
    return heifOk();
}

// Adds a plane of a decoder's picture to `image`, copied row by row; on
// failure `image` is released and null.
heif_error addPlane(heif_image *&image, heif_channel channel, int width, int height, int bits, const uint8_t *from,
                    ptrdiff_t fromStride)
{
    const heif_error error = heif_image_add_plane(image, channel, width, height, bits);
    if (error.code != heif_error_Ok) {
        heif_image_release(image);
        image = nullptr;
        return error;
    }
    int toStride = 0;
    uint8_t *to = heif_image_get_plane(image, channel, &toStride);
    const size_t rowBytes = size_t(width) * size_t((bits + 7) / 8);
    for (int y = 0; y < height; ++y)
        std::memcpy(to + qsizetype(y) * toStride, from + y * fromStride, rowBytes);
    return heifOk();
}

// The colour description a stream gives (primaries, transfer, matrix,
// range), for libheif's conversion to RGB.
void setColourDescription(heif_image *image, int primaries, int transfer, int matrix, bool fullRange)
{
    heif_color_profile_nclx *nclx = heif_nclx_color_profile_alloc();
    if (!nclx)
        return;
    heif_nclx_color_profile_set_color_primaries(nclx, uint16_t(primaries));
    heif_nclx_color_profile_set_transfer_characteristics(nclx, uint16_t(transfer));
    heif_nclx_color_profile_set_matrix_coefficients(nclx, uint16_t(matrix));
    nclx->full_range_flag = uint8_t(fullRange);
    heif_image_set_nclx_color_profile(image, nclx);
    heif_nclx_color_profile_free(nclx);
}

// The decoded picture as a YCbCr (or monochrome) heif_image with its
// colour description, for libheif to turn into RGB.
heif_error de265Image(const de265_image *decoded, heif_image **out)
{
    const bool mono = de265_get_chroma_format(decoded) == de265_chroma_mono;
    heif_error error = heif_image_create(de265_get_image_width(decoded, 0), de265_get_image_height(decoded, 0),
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr,
                                         heif_chroma(de265_get_chroma_format(decoded)), out);
    if (error.code != heif_error_Ok)
        return error;
    const int bits = de265_get_bits_per_pixel(decoded, 0);
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        const int width = de265_get_image_width(decoded, c);
        const int height = de265_get_image_height(decoded, c);
        if (de265_get_bits_per_pixel(decoded, c) != bits || width <= 0 || height <= 0) {
            heif_image_release(*out);
            *out = nullptr;
            return decoderFailure(heif_suberror_Invalid_image_size, "The decoded planes do not match");
        }
        int fromStride = 0;
        const uint8_t *from = de265_get_image_plane(decoded, c, &fromStride);
        error = addPlane(*out, channels[c], width, height, bits, from, fromStride);
        if (error.code != heif_error_Ok)
            return error;
    }
    setColourDescription(*out, de265_get_image_colour_primaries(decoded),
                         de265_get_image_transfer_characteristics(decoded),
                         de265_get_image_matrix_coefficients(decoded), de265_get_image_full_range_flag(decoded) != 0);
    return heifOk();
}

// Decodes what was pushed; the last picture it gives is the image.
heif_error de265Decode(void *decoder, heif_image **out)
{
    auto *d = static_cast<De265Decoder *>(decoder);
    *out = nullptr;
    // Threads pay from about a megapixel; libheif decodes the tiles of a
    // photo made of tiles side by side, each small, on threads of its own.
    if (d->pixels >= 1000 * 1000)
        de265_start_worker_threads(d->context, int(std::clamp(std::thread::hardware_concurrency(), 1u, 4u)));
    de265_flush_data(d->context);
    int more = 0;
    do {
        more = 0;
        if (!de265_isOK(de265_decode(d->context, &more)))
            break;
        if (const de265_image *decoded = de265_get_next_picture(d->context)) {
            if (*out)
                heif_image_release(*out);
            *out = nullptr;
            const heif_error error = de265Image(decoded, out);
            de265_release_next_picture(d->context);
            if (error.code != heif_error_Ok)
                return error;
        }
    } while (more);
    // Damage libde265 met and concealed: refused where decoding is strict.
    for (de265_error warning = de265_get_warning(d->context); warning != DE265_OK;
         warning = de265_get_warning(d->context)) {
        if (d->strict && isDamage(warning)) {
            if (*out)
                heif_image_release(*out);
            *out = nullptr;
            return decoderFailure(heif_suberror_Unspecified, de265_get_error_text(warning));
        }
    }
    if (!*out)
        return decoderFailure(heif_suberror_Unspecified, "The HEVC data holds no picture");
    return heifOk();
}

void de265Strict(void *decoder, int strict)
{
    static_cast<De265Decoder *>(decoder)->strict = strict != 0;
}

// --- AV1 through dav1d, within the program's limit ----------------------------

struct Dav1dDecoder
{
    Dav1dContext *context = nullptr;
    Dav1dData data{};
};

const char *dav1dName()
{
    return "dav1d AV1 decoder within the picture limit";
}

heif_error dav1dNew(void **decoder)
{
    auto *d = new (std::nothrow) Dav1dDecoder;
    if (!d)
        return outOfMemory();
    Dav1dSettings settings;
    dav1d_default_settings(&settings);
    // A frame over the pixel limit is refused before dav1d takes memory
    // for it; one still picture needs no frames in flight.
    settings.frame_size_limit = unsigned(kMaxDecodedPixels);
    settings.max_frame_delay = 1;
    settings.all_layers = 0;
    settings.logger.callback = nullptr; // what it finds, it returns
    if (dav1d_open(&d->context, &settings) != 0) {
        delete d;
        return outOfMemory();
    }
    *decoder = d;
    return heifOk();
}

void dav1dDelete(void *decoder)
{
    auto *d = static_cast<Dav1dDecoder *>(decoder);
    if (d->data.sz)
        dav1d_data_unref(&d->data);
    dav1d_close(&d->context);
    delete d;
}

heif_error dav1dPush(void *decoder, const void *data, size_t size)
{
    auto *d = static_cast<Dav1dDecoder *>(decoder);
    if (d->data.sz)
        return decoderFailure(heif_suberror_Unspecified, "More AV1 data than one picture's");
    if (size == 0 || !data)
        return decoderFailure(heif_suberror_Unspecified, "There is no AV1 data");
    uint8_t *copy = dav1d_data_create(&d->data, size);
    if (!copy)
        return outOfMemory();
    std::memcpy(copy, data, size);
    return heifOk();
}

// The decoded picture as a YCbCr (or monochrome) heif_image with its
// colour description.
heif_error dav1dImage(const Dav1dPicture &picture, heif_image **out)
{
    heif_chroma chroma = heif_chroma_420;
    switch (picture.p.layout) {
    case DAV1D_PIXEL_LAYOUT_I400:
        chroma = heif_chroma_monochrome;
        break;
    case DAV1D_PIXEL_LAYOUT_I420:
        chroma = heif_chroma_420;
        break;
    case DAV1D_PIXEL_LAYOUT_I422:
        chroma = heif_chroma_422;
        break;
    case DAV1D_PIXEL_LAYOUT_I444:
        chroma = heif_chroma_444;
        break;
    }
    const bool mono = chroma == heif_chroma_monochrome;
    heif_error error = heif_image_create(picture.p.w, picture.p.h,
                                         mono ? heif_colorspace_monochrome : heif_colorspace_YCbCr, chroma, out);
    if (error.code != heif_error_Ok)
        return error;
    const heif_channel channels[3] = {heif_channel_Y, heif_channel_Cb, heif_channel_Cr};
    const int bits = picture.p.bpc;
    for (int c = 0; c < (mono ? 1 : 3); ++c) {
        int width = picture.p.w;
        int height = picture.p.h;
        if (c > 0 && chroma != heif_chroma_444) {
            width = (width + 1) / 2;
            if (chroma == heif_chroma_420)
                height = (height + 1) / 2;
        }
        error = addPlane(*out, channels[c], width, height, bits, static_cast<const uint8_t *>(picture.data[c]),
                         picture.stride[c > 0 ? 1 : 0]);
        if (error.code != heif_error_Ok)
            return error;
    }
    setColourDescription(*out, picture.seq_hdr->pri, picture.seq_hdr->trc, picture.seq_hdr->mtrx,
                         picture.seq_hdr->color_range != 0);
    return heifOk();
}

// What a failure of dav1d's means.
heif_error dav1dFailure(int code)
{
    if (code == DAV1D_ERR(ERANGE))
        return {heif_error_Memory_allocation_error, heif_suberror_Security_limit_exceeded,
                "Its AV1 data declares a picture larger than the program accepts"};
    if (code == DAV1D_ERR(ENOMEM))
        return outOfMemory();
    return decoderFailure(heif_suberror_Unspecified, "Its AV1 data cannot be decoded");
}

heif_error dav1dDecode(void *decoder, heif_image **out)
{
    auto *d = static_cast<Dav1dDecoder *>(decoder);
    *out = nullptr;
    Dav1dPicture picture{};
    // Data in until a picture comes out; once all data is in, a decoder
    // that still has none has nothing to give.
    for (;;) {
        if (d->data.sz) {
            const int sent = dav1d_send_data(d->context, &d->data);
            if (sent < 0 && sent != DAV1D_ERR(EAGAIN))
                return dav1dFailure(sent);
        }
        const int got = dav1d_get_picture(d->context, &picture);
        if (got == 0)
            break;
        if (got != DAV1D_ERR(EAGAIN))
            return dav1dFailure(got);
        if (d->data.sz == 0)
            return decoderFailure(heif_suberror_Unspecified, "Its AV1 data holds no picture");
    }
    const heif_error error = dav1dImage(picture, out);
    dav1d_picture_unref(&picture);
    return error;
}

void dav1dStrict(void *, int) {}

const heif_decoder_plugin kDav1dPlugin = {
    3,         dav1dName,   nullptr,     nullptr, decodes<heif_compression_AV1>, dav1dNew, dav1dDelete,
    dav1dPush, dav1dDecode, dav1dStrict, "velloran-dav1d",
};

const heif_decoder_plugin kDe265Plugin = {
    3,       de265Name,  de265Init,   de265Deinit, decodes<heif_compression_HEVC>, de265New, de265Delete,
    de265Push, de265Decode, de265Strict, "velloran-libde265",
};

// Registers the decoder above with libheif, once for the process.
void registerDecoders()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Held for the life of the process, so that another user of libheif
        // ending its own use cannot drop the decoder.
        heif_init(nullptr);
        heif_register_decoder_plugin(&kDe265Plugin);
        heif_register_decoder_plugin(&kDav1dPlugin);
    });
}

} // namespace

std::optional<QString> heifFormatName(const char *head, qint64 size)
{
    // An "ftyp" box first: its major brand, then its compatible ones.
    if (size < 16 || std::memcmp(head + 4, "ftyp", 4) != 0)
        return std::nullopt;
    const qint64 boxSize = qFromBigEndian<quint32>(head);
    const qint64 end = std::min(size, boxSize);
    const auto brand = [&](qint64 at) { return QByteArrayView(head + at, 4); };
    static const std::array<QByteArrayView, 2> avif = {"avif", "avis"};
    static const std::array<QByteArrayView, 10> heif = {"heic", "heix", "heim", "heis", "hevc",
                                                        "hevx", "hevm", "hevs", "mif1", "msf1"};
    const auto named = [&](QByteArrayView b) -> std::optional<QString> {
        if (std::find(avif.begin(), avif.end(), b) != avif.end())
            return QStringLiteral("AVIF");
        if (std::find(heif.begin(), heif.end(), b) != heif.end())
            return QStringLiteral("HEIF");
        return std::nullopt;
    };
    // A generic major brand ("mif1", "msf1") leaves the kind to the
    // compatible brands, which start after the minor version; AVIF is named
    // before a generic brand that may be listed first.
    const bool generic = brand(8) == "mif1" || brand(8) == "msf1";
    if (auto major = named(brand(8)); major && !generic)
        return major;
    std::optional<QString> found;
    for (qint64 at = 16; at + 4 <= end; at += 4) {
        if (auto compatible = named(brand(at))) {
            if (*compatible == QLatin1String("AVIF"))
                return compatible;
            found = compatible;
        }
    }
    return found ? found : named(brand(8));
}

namespace {

// True when one of the file's top-level boxes says it is longer than what
// is left of the file: the file was cut short.
bool cutShort(const QByteArray &file)
{
    const auto *data = reinterpret_cast<const uchar *>(file.constData());
    const quint64 size = quint64(file.size());
    quint64 at = 0;
    while (at + 8 <= size) {
        quint64 boxSize = qFromBigEndian<quint32>(data + at);
        if (boxSize == 1) {
            if (at + 16 > size)
                return true;
            boxSize = qFromBigEndian<quint64>(data + at + 8);
        } else if (boxSize == 0) {
            return false; // to the end of the file
        }
        if (boxSize < 8)
            return false; // damaged, which libheif names
        if (boxSize > size - at)
            return true;
        at += boxSize;
    }
    return false;
}

} // namespace

Status decodeHeifRows(const QByteArray &file, const QString &format, const DecodeOptions &options, RowSink &sink)
{
    // A file libheif cannot read whose boxes run past its end was cut short.
    const auto failed = [&](const heif_error &error) {
        return refused(cutShort(file) ? truncatedReason() : reasonFor(error, format, options));
    };

    registerDecoders();
    const std::unique_ptr<heif_context, ContextDeleter> context(heif_context_alloc());
    if (!context)
        return refused(decodingMemoryReason());
    // libheif checks every picture's stated size as it parses the boxes.
    heif_context_set_maximum_image_size_limit(context.get(),
                                              std::min(kLibheifMaxSide, std::max(options.maxSide, 1)));
    heif_error error = heif_context_read_from_memory_without_copy(context.get(), file.constData(),
                                                                  size_t(file.size()), nullptr);
    if (error.code != heif_error_Ok)
        return failed(error);

    heif_image_handle *primary = nullptr;
    error = heif_context_get_primary_image_handle(context.get(), &primary);
    const std::unique_ptr<heif_image_handle, HandleDeleter> handle(primary);
    if (error.code != heif_error_Ok || !handle)
        return failed(error);

    // The stored size and the size once turned and cropped, both within the
    // limits, before anything is decoded.
    const int width = heif_image_handle_get_width(handle.get());
    const int height = heif_image_handle_get_height(handle.get());
    if (width <= 0 || height <= 0)
        return refused(damaged(format, QStringLiteral("its picture has no size")));
    if (Status s = sizeRefusal(width, height, options); !s)
        return s;
    if (Status s = sizeRefusal(heif_image_handle_get_ispe_width(handle.get()),
                               heif_image_handle_get_ispe_height(handle.get()), options);
        !s)
        return s;

    const std::unique_ptr<heif_decoding_options, OptionsDeleter> decoding(heif_decoding_options_alloc());
    if (!decoding)
        return refused(decodingMemoryReason());
    decoding->ignore_transformations = 0;
    decoding->convert_hdr_to_8bit = 1;
    decoding->strict_decoding = 1;
    // An 8-bit picture as three 8-bit planes: libheif's colour conversion
    // makes them in one step, where interleaved RGB would take a second
    // pass and a second picture's memory. A picture of more bits comes as
    // interleaved RGB, the one layout libheif brings down to 8 bits.
    const bool planar = heif_image_handle_get_luma_bits_per_pixel(handle.get()) == 8 &&
                        heif_image_handle_get_chroma_bits_per_pixel(handle.get()) == 8;
    heif_image *decodedImage = nullptr;
    error = heif_decode_image(handle.get(), &decodedImage, heif_colorspace_RGB,
                              planar ? heif_chroma_444 : heif_chroma_interleaved_RGB, decoding.get());
    const std::unique_ptr<heif_image, ImageDeleter> image(decodedImage);
    if (error.code != heif_error_Ok || !image)
        return failed(error);

    // Where each channel's samples are: a plane each, or R, G and B
    // interleaved in one.
    const heif_channel channels[3] = {planar ? heif_channel_R : heif_channel_interleaved,
                                      planar ? heif_channel_G : heif_channel_interleaved,
                                      planar ? heif_channel_B : heif_channel_interleaved};
    const int step = planar ? 1 : 3;
    const uint8_t *planes[3] = {};
    int strides[3] = {};
    const int decodedWidth = heif_image_get_width(image.get(), channels[0]);
    const int decodedHeight = heif_image_get_height(image.get(), channels[0]);
    for (int c = 0; c < 3; ++c) {
        planes[c] = heif_image_get_plane_readonly(image.get(), channels[c], &strides[c]);
        if (!planes[c] || heif_image_get_width(image.get(), channels[c]) != decodedWidth ||
            heif_image_get_height(image.get(), channels[c]) != decodedHeight ||
            strides[c] < qint64(decodedWidth) * step ||
            heif_image_get_bits_per_pixel_range(image.get(), channels[c]) != 8)
            return refused(damaged(format, QStringLiteral("its picture cannot be decoded")));
        planes[c] += planar ? 0 : c;
    }
    if (decodedWidth <= 0 || decodedHeight <= 0)
        return refused(damaged(format, QStringLiteral("its picture cannot be decoded")));
    if (Status s = sizeRefusal(decodedWidth, decodedHeight, options); !s)
        return s;
    // The coded picture must be the one the boxes describe.
    if (decodedWidth != width || decodedHeight != height)
        return refused(damaged(format, QStringLiteral("its picture is %1 x %2 pixels where the file states %3 x %4")
                                           .arg(decodedWidth)
                                           .arg(decodedHeight)
                                           .arg(width)
                                           .arg(height)));

    if (!sink.start(QSize(decodedWidth, decodedHeight)))
        return refused(outOfMemoryReason(decodedWidth, decodedHeight));
    std::vector<QRgb> block;
    try {
        block.resize(size_t(decodedWidth) * std::min(kBlockRows, decodedHeight));
    } catch (const std::bad_alloc &) {
        return refused(outOfMemoryReason(decodedWidth, decodedHeight));
    }
    for (int top = 0; top < decodedHeight; top += kBlockRows) {
        const int count = std::min(kBlockRows, decodedHeight - top);
        for (int y = 0; y < count; ++y) {
            const uint8_t *r = planes[0] + qsizetype(top + y) * strides[0];
            const uint8_t *g = planes[1] + qsizetype(top + y) * strides[1];
            const uint8_t *b = planes[2] + qsizetype(top + y) * strides[2];
            QRgb *out = block.data() + qsizetype(y) * decodedWidth;
            for (int x = 0; x < decodedWidth; ++x)
                out[x] = qRgb(r[x * step], g[x * step], b[x * step]);
        }
        sink.rows(block.data(), qsizetype(decodedWidth) * qsizetype(sizeof(QRgb)), count);
    }
    return Status::success();
}

} // namespace velloran::imagefile_detail
