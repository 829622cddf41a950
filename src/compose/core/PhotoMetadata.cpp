/*
 * Rewrites JPEG and PNG bytes without metadata blocks while copying image data byte for byte.
 * walkJpeg makes one pass over the segments. It copies the kept segments and the entropy-coded
 * data after each start of scan, and it turns the first Exif block with a non-default orientation
 * into an orientation-only block. It marks the result well-formed only when it reaches the
 * end-of-image marker, and both JPEG entry points fall back to the input or to 1 otherwise.
 * strippedPng walks chunks by their length fields and drops the listed types up to IEND.
 */
#include "compose/core/PhotoMetadata.h"

#include <QtEndian>

namespace {
constexpr unsigned char kMarker = 0xFF;
constexpr unsigned char kStartOfImage = 0xD8;
constexpr unsigned char kEndOfImage = 0xD9;
constexpr unsigned char kStartOfScan = 0xDA;
constexpr unsigned char kApp0 = 0xE0;
constexpr unsigned char kApp1 = 0xE1;
constexpr unsigned char kApp2 = 0xE2;
constexpr unsigned char kApp14 = 0xEE;
constexpr unsigned char kApp15 = 0xEF;
constexpr unsigned char kComment = 0xFE;

unsigned char at(const QByteArray &bytes, qsizetype index)
{
    return static_cast<unsigned char>(bytes.at(index));
}

bool standalone(unsigned char marker)
{
    // These markers carry no length field, so they are copied as two bytes and the walk moves
    // straight on.
    return marker == 0x01 || (marker >= 0xD0 && marker <= 0xD7);
}

// Reads the orientation tag from an Exif block's body (after "Exif\0\0").
int exifOrientation(const QByteArray &tiff)
{
    if (tiff.size() < 8)
        return 1;
    // The TIFF byte order comes from its first two bytes; anything other than "II" or "MM" gives
    // the default 1.
    const bool little = tiff.startsWith("II");
    if (!little && !tiff.startsWith("MM"))
        return 1;
    // Both readers give -1 for a range outside the block, so an entry past the end never matches
    // the tag and nothing is read out of range.
    auto u16 = [&](qsizetype offset) -> int {
        if (offset < 0 || offset + 2 > tiff.size())
            return -1;
        const auto *p = reinterpret_cast<const uchar *>(tiff.constData() + offset);
        return little ? qFromLittleEndian<quint16>(p) : qFromBigEndian<quint16>(p);
    };
    auto u32 = [&](qsizetype offset) -> qint64 {
        if (offset < 0 || offset + 4 > tiff.size())
            return -1;
        const auto *p = reinterpret_cast<const uchar *>(tiff.constData() + offset);
        return little ? qFromLittleEndian<quint32>(p) : qFromBigEndian<quint32>(p);
    };
    const qint64 ifd = u32(4);
    const int count = u16(ifd);
    if (ifd < 8 || count < 0)
        return 1;
    for (int i = 0; i < count; ++i) {
        // Entries are 12 bytes each and follow the 2-byte count, with the value at offset 8; the
        // third entry of a directory at 8 starts at 8 + 2 + 2*12 = 34.
        const qint64 entry = ifd + 2 + qint64(i) * 12;
        if (u16(entry) == 0x0112) {
            const int value = u16(entry + 8);
            return value >= 1 && value <= 8 ? value : 1;
        }
    }
    return 1;
}

// An Exif block that holds the orientation and nothing else.
QByteArray orientationBlock(int orientation)
{
    QByteArray body("Exif\0\0", 6);
    body.append("MM\0\x2A\0\0\0\x08", 8);       // big-endian TIFF header, first directory at 8
    body.append("\0\x01", 2);                   // one entry
    body.append("\x01\x12\0\x03\0\0\0\x01", 8); // orientation, SHORT, one value
    body.append(char(0));
    body.append(char(orientation));
    body.append("\0\0", 2);     // padding of the value field
    body.append("\0\0\0\0", 4); // no further directory
    QByteArray segment;
    segment.append(char(kMarker));
    segment.append(char(kApp1));
    // The length counts its own two bytes plus the 32-byte body built above (6 + 8 + 2 + 8 + 1 + 1
    // + 2 + 4), giving 34.
    const int length = int(body.size()) + 2;
    segment.append(char(length >> 8));
    segment.append(char(length & 0xFF));
    return segment + body;
}

// Whether a metadata-free copy keeps a block: the JFIF header (and its
// extension), ICC colour profiles and Adobe's colour block describe how the
// pixels are to be read; every other application block and comment is
// metadata (Exif, XMP, IPTC, maker data, multi-picture indexes).
bool keepsBlock(unsigned char marker, const QByteArray &body)
{
    if (marker == kComment)
        return false;
    // Any marker outside APP0–APP15 other than the comment is kept, which keeps tables and frame
    // and scan headers.
    if (marker < kApp0 || marker > kApp15)
        return true;
    if (marker == kApp0)
        return body.startsWith(QByteArray("JFIF\0", 5)) || body.startsWith(QByteArray("JFXX\0", 5));
    if (marker == kApp2)
        return body.startsWith(QByteArray("ICC_PROFILE\0", 12));
    if (marker == kApp14)
        return body.startsWith("Adobe");
    return false;
}

struct JpegWalk
{
    QByteArray out;
    int orientation = 1;
    bool wellFormed = false;
};

JpegWalk walkJpeg(const QByteArray &jpeg)
{
    JpegWalk walk;
    const qsizetype size = jpeg.size();
    if (size < 4 || at(jpeg, 0) != kMarker || at(jpeg, 1) != kStartOfImage)
        return walk;
    walk.out.reserve(size);
    walk.out.append(jpeg.constData(), 2);
    qsizetype pos = 2;
    bool wroteOrientation = false;
    while (pos < size) {
        if (at(jpeg, pos) != kMarker)
            return walk;
        qsizetype markerPos = pos;
        // Any number of 0xFF fill bytes may come before a marker; markerPos stops on the last one,
        // so the marker code is at markerPos + 1.
        while (markerPos + 1 < size && at(jpeg, markerPos + 1) == kMarker)
            ++markerPos; // fill bytes
        if (markerPos + 1 >= size)
            return walk;
        const unsigned char marker = at(jpeg, markerPos + 1);
        pos = markerPos + 2;
        if (marker == kEndOfImage) {
            walk.out.append(char(kMarker));
            walk.out.append(char(kEndOfImage));
            walk.wellFormed = true;
            return walk; // whatever follows the image is not part of it
        }
        if (standalone(marker)) {
            walk.out.append(char(kMarker));
            walk.out.append(char(marker));
            continue;
        }
        if (pos + 2 > size)
            return walk;
        const int length = (at(jpeg, pos) << 8) | at(jpeg, pos + 1);
        // The length includes its own two bytes, so anything below 2 is malformed. A segment that
        // reaches past the end stops the walk with wellFormed still false.
        if (length < 2 || pos + length > size)
            return walk;
        const QByteArray body = jpeg.mid(pos + 2, length - 2);
        const qsizetype end = pos + length;
        // Every Exif block is dropped. Only the first one with an orientation other than 1 is
        // replaced, so later blocks cannot add a second orientation block.
        if (marker == kApp1 && body.startsWith(QByteArray("Exif\0\0", 6))) {
            const int orientation = exifOrientation(body.mid(6));
            if (orientation != 1 && !wroteOrientation) {
                walk.out.append(orientationBlock(orientation));
                walk.orientation = orientation;
                wroteOrientation = true;
            }
        } else if (keepsBlock(marker, body)) {
            // Copying from markerPos also keeps any fill bytes that came before the marker.
            walk.out.append(jpeg.constData() + markerPos, end - markerPos);
        }
        pos = end;
        if (marker != kStartOfScan)
            continue;
        // The entropy-coded data runs to the next marker that is neither a
        // stuffed zero nor a restart marker.
        while (pos + 1 < size) {
            if (at(jpeg, pos) == kMarker) {
                const unsigned char next = at(jpeg, pos + 1);
                // 0xFF 0x00 is a stuffed data byte and 0xFF D0–D7 a restart marker, both part of
                // the scan; repeated 0xFF is passed over too, so the scan ends at the first real
                // marker.
                if (next != 0x00 && !(next >= 0xD0 && next <= 0xD7) && next != kMarker)
                    break;
            }
            ++pos;
        }
        // A scan that reaches the end without a following marker leaves the JPEG unfinished.
        if (pos + 1 >= size)
            return walk;
        walk.out.append(jpeg.constData() + end, pos - end);
    }
    return walk;
}
} // namespace

namespace photometadata {
QByteArray strippedJpeg(const QByteArray &jpeg)
{
    JpegWalk walk = walkJpeg(jpeg);
    return walk.wellFormed ? walk.out : jpeg;
}

int jpegOrientation(const QByteArray &jpeg)
{
    const JpegWalk walk = walkJpeg(jpeg);
    return walk.wellFormed ? walk.orientation : 1;
}

QByteArray strippedPng(const QByteArray &png)
{
    static const QByteArray signature("\x89PNG\r\n\x1A\n", 8);
    if (!png.startsWith(signature))
        return png;
    static const QList<QByteArray> dropped{"tEXt", "zTXt", "iTXt", "eXIf", "tIME"};
    QByteArray out = signature;
    qsizetype pos = signature.size();
    while (pos + 12 <= png.size()) {
        const quint32 length =
            qFromBigEndian<quint32>(reinterpret_cast<const uchar *>(png.constData() + pos));
        // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte CRC, hence 12 + length;
        // a chunk with 10 data bytes takes 22.
        const qsizetype total = 12 + qsizetype(length);
        // PNG limits chunk lengths to 2^31-1. A longer length, or a chunk that overruns the data,
        // returns the original bytes.
        if (length > 0x7FFFFFFFu || pos + total > png.size())
            return png;
        const QByteArray type = png.mid(pos + 4, 4);
        if (!dropped.contains(type))
            out.append(png.constData() + pos, total);
        pos += total;
        // IEND has already been copied, and anything after it is left out.
        if (type == "IEND")
            return out;
    }
    // Running out of data before IEND also returns the input unchanged.
    return png;
}
} // namespace photometadata
