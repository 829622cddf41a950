#pragma once

#include <QByteArray>

// Removes what a photo says about the camera, the place and the person who
// took it, without touching its pixels: the compressed image data is copied
// as it is, only metadata blocks are left out. Used on photos that are sent
// as they are (the small ones), so none of them carries a location to a host.
namespace photometadata {
// A JPEG without Exif, XMP, IPTC, comments, other application blocks and
// anything after its end; JFIF, ICC colour profiles and the Adobe colour
// block stay. A picture turned by its Exif orientation keeps only that tag,
// so it still shows upright. Bytes that are not a well-formed JPEG come back
// unchanged.
QByteArray strippedJpeg(const QByteArray &jpeg);
// A PNG without its text, Exif and time chunks and anything after its end.
// Bytes that are not a well-formed PNG come back unchanged.
QByteArray strippedPng(const QByteArray &png);
// The Exif orientation of a JPEG (1 to 8), 1 when it has none.
int jpegOrientation(const QByteArray &jpeg);
} // namespace photometadata
