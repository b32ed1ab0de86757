#pragma once

#include <QString>

#include <expected>

// The text of the first QR code in the image file at path, whatever the file's name says its
// format is (PNG, JPEG, GIF, BMP, WebP...). Only QR codes count: a bar code or a Data Matrix in
// the picture is ignored. The error is a readable reason: not a picture, or no code in it.
// Pure work on the calling thread, safe on any thread; a few milliseconds for a usual QR image,
// more for a large photo.
std::expected<QString, QString> decodeQrFile(const QString& path);
