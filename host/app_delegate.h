#pragma once

#include <QApplication>

namespace zelmo {

// The application object: quits when the last window closes and owns the About panel action.
class AppDelegate : public QApplication {
    Q_OBJECT
public:
    AppDelegate(int& argc, char** argv);

    // Delivers events; anything a handler throws is logged, never ends the program.
    bool notify(QObject* receiver, QEvent* event) override;

    static bool shouldTerminateAfterLastWindowClosed() { return true; }
    static bool supportsSecureRestorableState() { return true; }

public Q_SLOTS:
    void showAboutPanel();
};

}  // namespace zelmo
