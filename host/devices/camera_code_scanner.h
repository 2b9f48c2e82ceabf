#pragma once

#include "core/platform/code_scanner.h"

#include <QFutureWatcher>
#include <QObject>

class QVideoFrame;
class QVideoSink;

namespace zelmo {

// Reads QR codes from the frames a video sink receives. Every frame goes to the preview; one
// frame at a time is decoded off the UI thread, and the frames that arrive meanwhile are only
// shown, so a slow decode never holds the preview back.
class VideoFrameCodeReader : public QObject {
    Q_OBJECT
public:
    VideoFrameCodeReader(QVideoSink* sink, CameraCallbacks callbacks, QObject* parent = nullptr);
    ~VideoFrameCodeReader() override;

private:
    void onFrame(const QVideoFrame& frame);

    CameraCallbacks m_callbacks;
    QFutureWatcher<std::optional<QString>> m_decoding;
};

// The desktop's scanner: the default camera through QtMultimedia where one exists, and still
// pictures decoded the same way.
class CameraCodeScanner : public CodeScanner {
public:
    bool hasCamera() const override;
    std::unique_ptr<CameraSession> openCamera(CameraCallbacks callbacks) override;
    std::optional<QString> decodeImage(const QImage& image) const override;
};

}  // namespace zelmo
