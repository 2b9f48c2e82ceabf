#pragma once

#include "presentation/pages/points/event_rules.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;

namespace zelmo {

class CodeScanner;

// The owner's scanner: the title over the camera's view. It closes with the first code the
// camera reads (later and repeated detections are ignored). Without a camera it says so and
// closes with nothing when dismissed.
class QrScannerPage : public QWidget {
    Q_OBJECT
public:
    QrScannerPage(const QString& title, std::shared_ptr<CodeScanner> scanner, QWidget* parent = nullptr);

    bool hasCamera() const;
    // A code the camera detected; the first non-empty one closes the page with it.
    void detected(const QString& code);
    QLabel* message() const { return m_message; }

    // Shown when the camera plug-in has no camera (this machine's case).
    static QString noCameraText();

private:
    QCoro::Task<> runCamera();

    std::shared_ptr<CodeScanner> m_scanner;
    ScannedCodeFilter m_filter;
    QLabel* m_message = nullptr;
};

}  // namespace zelmo
