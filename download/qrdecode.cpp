#include "download/qrdecode.h"

#include <QImage>
#include <QImageReader>
#include <QPainter>

#include <ZXing/ReadBarcode.h>

namespace {

// Transparent pixels are black underneath in many PNGs; a scanner sees them on white paper.
QImage onWhite(const QImage& image) {
    if (!image.hasAlphaChannel())
        return image;
    QImage flat(image.size(), QImage::Format_RGB32);
    flat.fill(Qt::white);
    QPainter painter(&flat);
    painter.drawImage(0, 0, image);
    return flat;
}

std::expected<QString, QString> readQr(const QImage& gray) {
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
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

std::expected<QString, QString> decodeQrFile(const QString& path) {
    QImageReader reader(path);
    // Saved files are all named .jpg; the bytes tell the real format.
    reader.setDecideFormatFromContent(true);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    if (image.isNull())
        return std::unexpected(QStringLiteral("不是能读的图片"));
    const QImage gray = onWhite(image).convertToFormat(QImage::Format_Grayscale8);
    if (gray.isNull())
        return std::unexpected(QStringLiteral("不是能读的图片"));
    return readQr(gray);
}
