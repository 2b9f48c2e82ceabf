#pragma once

#include <QString>
#include <QWidget>

#include <optional>

namespace zelmo {

class MyApp;
struct StoreFailure;

// The application's root view inside the host window. Like a UI engine's view it starts the
// application later on the event loop, after the host has registered its plug-ins.
class AppHostView : public QWidget {
    Q_OBJECT
public:
    explicit AppHostView(QWidget* parent = nullptr);

    bool isStarted() const { return m_started; }
    // Start-up could not open the local store; the process should end with a failure code.
    bool startFailed() const { return m_failed; }
    MyApp* app() const { return m_app; }

    // The last start-up steps (called by the start-up sequence).
    void runApp(std::optional<QString> initialLink);
    // Says why the store could not open, with its path, beside Quit; for a damaged file it also
    // offers to start again with an empty store, the file moved aside.
    void showStartFailure(StoreFailure failure);

Q_SIGNALS:
    void started();
    void startFailure();

private:
    void start();
    void startAgain(const StoreFailure& failure);
    bool m_starting = false;
    bool m_started = false;
    bool m_failed = false;
    MyApp* m_app = nullptr;
    QWidget* m_failurePage = nullptr;
};

}  // namespace zelmo
