#pragma once

#include "presentation/pages/points/event_rules.h"
#include "presentation/widgets/overlay_closer.h"

#include <QCoro/QCoroTask>
#include <QImage>
#include <QWidget>

#include <memory>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

class FileSelector;

class CameraSession;
class CodeScanner;

// The owner's scanner: the title over the camera's view where there is a camera, and on every
// desktop a picture of the code from a file or the clipboard (a participant's screenshot), read
// the same way. It closes with the first code read; later and repeated ones are ignored.
class QrScannerPage : public QWidget {
    Q_OBJECT
public:
    // `files` opens a picture file (none: the file button does nothing).
    QrScannerPage(const QString& title, std::shared_ptr<CodeScanner> scanner, std::shared_ptr<FileSelector> files,
                  QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<QString>& closer() const { return m_closer; }
    ~QrScannerPage() override;

    bool hasCamera() const;
    // A code the camera detected; the first non-empty one closes the page with it.
    void detected(const QString& code);
    // A still picture: its code closes the page as a camera's would; without one the page says so.
    void readImage(const QImage& image);
    void pasteFromClipboard();
    QCoro::Task<> openImageFile();

    QLabel* message() const { return m_message; }
    QPushButton* fileButton() const { return m_fromFile; }
    QPushButton* clipboardButton() const { return m_fromClipboard; }

private:
    void addCameraView(QVBoxLayout* column);
    void addPictureSources(QVBoxLayout* column);

    const OverlayCloser<QString> m_closer{this};
    std::shared_ptr<CodeScanner> m_scanner;
    std::shared_ptr<FileSelector> m_files;
    ScannedCodeFilter m_filter;
    std::unique_ptr<CameraSession> m_camera;
    QWidget* m_preview = nullptr;
    QLabel* m_message = nullptr;
    QPushButton* m_fromFile = nullptr;
    QPushButton* m_fromClipboard = nullptr;
};

}  // namespace zelmo
