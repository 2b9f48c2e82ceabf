/*
 * Encodes text with libqrencode into a small greyscale image and paints it enlarged. The view
 * encodes only when its text changes and keeps the image, so repaints merely scale it.
 */
#include "presentation/widgets/qr_code_view.h"

#include <QPainter>

#include <qrencode.h>

#include <memory>

namespace zelmo {

QImage qrCodeImage(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    // The library allocates the code, so the pointer carries its free function and releases it on
    // every return path. Version 0 lets the library choose the smallest symbol that fits.
    std::unique_ptr<QRcode, decltype(&QRcode_free)> code(
        QRcode_encodeData(int(utf8.size()), reinterpret_cast<const unsigned char*>(utf8.constData()), 0, QR_ECLEVEL_M),
        &QRcode_free);
    if (!code)
        return {};
    constexpr int kQuiet = 4;
    const int modules = code->width;
    QImage image(modules + 2 * kQuiet, modules + 2 * kQuiet, QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < modules; ++y) {
        // Only the lowest bit of each byte says dark or light; the others carry other module
        // information. A 21-module code gives a 29-pixel image.
        uchar* row = image.scanLine(y + kQuiet);
        for (int x = 0; x < modules; ++x)
            if (code->data[y * modules + x] & 1)
                row[x + kQuiet] = 0;
    }
    return image;
}

QrCodeView::QrCodeView(int size, int padding, QWidget* parent) : QWidget(parent), m_size(size), m_padding(padding)
{
    setObjectName(QStringLiteral("qrCode"));
    setFixedSize(size + 2 * padding, size + 2 * padding);
}

void QrCodeView::setText(const QString& text)
{
    if (text == m_text)
        return;
    m_text = text;
    m_modules = qrCodeImage(text);
    update();
}

void QrCodeView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.fillRect(rect(), Qt::white);  // a code needs light around it in either theme
    if (m_modules.isNull())
        return;
    p.setRenderHint(QPainter::SmoothPixmapTransform, false);
    // The target square includes the quiet zone already in the image; the padding comes on top of
    // it.
    p.drawImage(QRect(m_padding, m_padding, m_size, m_size), m_modules);
}

}  // namespace zelmo
