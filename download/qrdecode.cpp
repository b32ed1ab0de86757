#include "download/qrdecode.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

#include <algorithm>

namespace {

// Below this, a picture is small enough to look at again at twice its size for next to nothing.
constexpr int kSmallSide = 400;

// Transparent pixels are black underneath in many PNGs; a scanner sees them on white paper.
QImage onWhite(const QImage& image)
{
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

std::expected<QString, QString> readQr(const QImage& gray,
                                       ZXing::Binarizer binarizer = ZXing::Binarizer::LocalAverage)
{
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    hints.setBinarizer(binarizer);
    hints.setTryHarder(true);
    hints.setTryRotate(true);
    const ZXing::ImageView view(gray.constBits(), gray.width(), gray.height(),
                                ZXing::ImageFormat::Lum, int(gray.bytesPerLine()));
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::unexpected(QStringLiteral("图片里没有二维码"));
    return QString::fromStdString(result.text());
}

} // namespace

std::expected<QString, QString> decodeQrFile(const QString& path)
{
    QImageReader reader(path);
    // Saved files are all named .jpg; the bytes tell the real format.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::unexpected(QStringLiteral("不是能读的图片"));
    QImage gray = onWhite(image).convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull())
        return std::unexpected(QStringLiteral("不是能读的图片"));
    if (auto text = readQr(gray))
        return text;
    // Only pictures without a code pay for the further looks, a few milliseconds each.
    // Fine noise over a plain code fools the local thresholds, not one threshold for the whole.
    if (auto text = readQr(gray, ZXing::Binarizer::GlobalHistogram))
        return text;
    // A small code scaled by an odd factor (1.5 px per module) has blurred module edges; at twice
    // the size, smoothed, they fall on whole pixels again.
    if (std::max(gray.width(), gray.height()) < kSmallSide) {
        const QImage twice =
            gray.scaled(gray.size() * 2, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        if (auto text = readQr(twice))
            return text;
    }
    // Light modules on a dark ground: phone scanners read them, this decoder only dark on light.
    gray.invertPixels();
    return readQr(gray);
}
