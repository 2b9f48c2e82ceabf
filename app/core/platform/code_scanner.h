#pragma once

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QImage;

namespace zelmo {

// A running camera. Destroying it stops the camera; no callback runs after that.
class CameraSession {
public:
    virtual ~CameraSession() = default;
};

// What a camera session reports, on the UI thread.
struct CameraCallbacks {
    std::function<void(const QImage&)> frame;  // each preview frame
    std::function<void(const QString&)> code;  // each QR code read from a frame
    std::function<void()> failed;              // the camera stopped with an error
};

class CodeScanner {
public:
    virtual ~CodeScanner() = default;
    virtual bool hasCamera() const = 0;
    // Starts the default camera; null when there is none.
    virtual std::unique_ptr<CameraSession> openCamera(CameraCallbacks callbacks) = 0;
    // The text of the first QR code in a still picture (a file or a screenshot), or nullopt.
    virtual std::optional<QString> decodeImage(const QImage& image) const = 0;
};

}  // namespace zelmo
