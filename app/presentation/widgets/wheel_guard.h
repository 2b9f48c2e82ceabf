#pragma once

#include <QObject>

class QWidget;

namespace zelmo {

// Keeps the mouse wheel from changing a value behind the user's back: a combo box, spin box or
// slider inside a scrolling page takes the wheel only while it has the keyboard focus; otherwise
// the page scrolls. One filter for the whole application.
class WheelGuard : public QObject {
    Q_OBJECT
public:
    // Installs the filter on the application unless it is there already.
    static void installOnce();

    // The scroll area a wheel over `widget` scrolls instead, or null when the widget takes it.
    static QWidget* scrollTargetFor(QWidget* widget);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit WheelGuard(QObject* parent) : QObject(parent) {}
};

}  // namespace zelmo
