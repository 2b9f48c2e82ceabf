#pragma once

#include <QMainWindow>

class QAction;
class QMenu;

namespace zelmo {

class AppHostView;

// The main window: hosts the application's root view and registers the platform plug-ins.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(const QStringList& arguments, QWidget* parent = nullptr);

    AppHostView* hostView() const { return m_hostView; }

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void awake(const QStringList& arguments);
    void retranslate();
    AppHostView* m_hostView = nullptr;
    QMenu* m_help = nullptr;
    QAction* m_about = nullptr;
    bool m_altAlone = false;  // Alt is down and nothing else happened since
};

}  // namespace zelmo
