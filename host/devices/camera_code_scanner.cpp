/*
 * Turns camera frames and still images into QR code text. An open session runs the camera through
 * a capture session into a video sink, and the reader takes the sink's frames, hands valid ones to
 * the preview callback and starts a decode on a pool thread when none is running. The text comes
 * back through a future watcher to the code callback. Still images are decoded directly in the
 * caller's thread.
 */
#include "camera_code_scanner.h"

#include "qr_image_decoder.h"

#include <QCamera>
#include <QImage>
#include <QLoggingCategory>
#include <QMediaCaptureSession>
#include <QMediaDevices>
#include <QVideoFrame>
#include <QVideoSink>
#include <QtConcurrent/QtConcurrentRun>

namespace zelmo {

Q_LOGGING_CATEGORY(lcCamera, "zelmo.camera")

VideoFrameCodeReader::VideoFrameCodeReader(QVideoSink* sink, CameraCallbacks callbacks, QObject* parent)
    : QObject(parent), m_callbacks(std::move(callbacks))
{
    connect(sink, &QVideoSink::videoFrameChanged, this, &VideoFrameCodeReader::onFrame);
    // The watcher reports in the reader's own thread, so the code callback does not run on the
    // pool. A frame without a code, or with an empty one, ends here silently.
    connect(&m_decoding, &QFutureWatcher<std::optional<QString>>::finished, this, [this] {
        const std::optional<QString> code = m_decoding.result();
        if (code && !code->isEmpty() && m_callbacks.code)
            m_callbacks.code(*code);
    });
}

VideoFrameCodeReader::~VideoFrameCodeReader()
{
    // A decode still running finishes on its own copy of the frame; its result is dropped.
    m_decoding.disconnect();
}

void VideoFrameCodeReader::onFrame(const QVideoFrame& frame)
{
    if (!frame.isValid())
        return;
    const QImage image = frame.toImage();
    if (image.isNull())
        return;
    if (m_callbacks.frame)
        m_callbacks.frame(image);
    // Setting a new future now would make the watcher drop the result of the decode in progress.
    if (m_decoding.isRunning())
        return;
    m_decoding.setFuture(QtConcurrent::run([image] { return decodeQrCode(image); }));
}

namespace {

class QtCameraSession : public CameraSession {
public:
    // The callbacks are copied into the reader, not moved, because the failed callback is still
    // read below.
    explicit QtCameraSession(CameraCallbacks callbacks) : m_reader(&m_sink, callbacks)
    {
        m_capture.setCamera(&m_camera);
        m_capture.setVideoSink(&m_sink);
        QObject::connect(&m_camera, &QCamera::errorOccurred, &m_reader,
                         [failed = callbacks.failed](QCamera::Error, const QString& text) {
                             qCWarning(lcCamera) << "camera failed:" << text;
                             if (failed)
                                 failed();
                         });
        // Started last, so an error raised during the start already finds its handler connected.
        m_camera.start();
    }
    ~QtCameraSession() override { m_camera.stop(); }

private:
    // The order matters: the reader's constructor needs the sink, and destruction in reverse
    // removes the reader first, which also ends the error connection made with it as context.
    QCamera m_camera;
    QMediaCaptureSession m_capture;
    QVideoSink m_sink;
    VideoFrameCodeReader m_reader;
};

}  // namespace

bool CameraCodeScanner::hasCamera() const
{
    return !QMediaDevices::videoInputs().isEmpty();
}

std::unique_ptr<CameraSession> CameraCodeScanner::openCamera(CameraCallbacks callbacks)
{
    if (!hasCamera())
        return nullptr;
    return std::make_unique<QtCameraSession>(std::move(callbacks));
}

std::optional<QString> CameraCodeScanner::decodeImage(const QImage& image) const
{
    return decodeQrCode(image);
}

}  // namespace zelmo
