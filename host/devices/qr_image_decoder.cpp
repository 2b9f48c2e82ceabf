// Reads a QR code by converting the image to 8-bit grey and letting ZXing scan those pixels. The
// macro must precede the ZXing include; it makes text() return UTF-8, which fromStdString()
// expects.
#define ZX_USE_UTF8 1
#include "qr_image_decoder.h"

#include <ZXing/ReadBarcode.h>

namespace zelmo {

std::optional<QString> decodeQrCode(const QImage& image)
{
    if (image.isNull())
        return std::nullopt;
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    // The view only points into the grey image, which must outlive the read. Rows are padded to
    // four bytes: a width of 10 takes 12 bytes per line, hence the explicit stride.
    const ZXing::ImageView view(grey.constBits(), grey.width(), grey.height(), ZXing::ImageFormat::Lum,
                                int(grey.bytesPerLine()));
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::QRCode);
    const ZXing::Result result = ZXing::ReadBarcode(view, hints);
    if (!result.isValid())
        return std::nullopt;
    return QString::fromStdString(result.text());
}

}  // namespace zelmo
