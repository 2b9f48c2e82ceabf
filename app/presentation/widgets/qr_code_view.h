#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace zelmo {

// The QR code of a text: one pixel per module, black on white, with the standard four-module
// quiet zone. A null image when the text cannot be encoded.
QImage qrCodeImage(const QString& text);

// The code drawn `size` pixels square on white with `padding` around it, modules kept sharp.
class QrCodeView : public QWidget {
    Q_OBJECT
public:
    QrCodeView(int size, int padding, QWidget* parent = nullptr);
    void setText(const QString& text);
    const QString& text() const { return m_text; }
    const QImage& modules() const { return m_modules; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QImage m_modules;
    int m_size;
    int m_padding;
};

}  // namespace zelmo
