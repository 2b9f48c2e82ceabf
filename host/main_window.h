#pragma once

#include <QMainWindow>

namespace zelmo {

class AppHostView;

// The main window: hosts the application's root view and registers the platform plug-ins.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QStringList& arguments, QWidget* parent = nullptr);

    AppHostView* hostView() const { return m_hostView; }

private:
    void awake(const QStringList& arguments);
    AppHostView* m_hostView = nullptr;
};

}  // namespace zelmo
