#pragma once

#include <QImage>
#include <QString>

#include <optional>

namespace zelmo {

// The text of the first QR code found in an image (a camera frame), or nullopt.
std::optional<QString> decodeQrCode(const QImage& image);

}  // namespace zelmo
