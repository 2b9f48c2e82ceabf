#pragma once

#include <QWidget>

namespace zelmo {

// The application's root view inside the host window. Like a UI engine's view it starts the
// application later on the event loop, after the host has registered its plug-ins.
class AppHostView : public QWidget {
    Q_OBJECT
public:
    explicit AppHostView(QWidget* parent = nullptr);

    bool isStarted() const { return m_started; }

Q_SIGNALS:
    void started();

private:
    void start();
    bool m_started = false;
};

}  // namespace zelmo
