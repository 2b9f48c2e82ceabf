#pragma once

#include "core/stream/subscription.h"

#include <QObject>
#include <QPointer>

#include <optional>

class QWidget;

namespace zelmo {

// Keeps the application's theme on the desktop's light or dark setting while the client runs:
// the SystemAppearance plug-in's changes and the platform's theme change events both lead to a
// new look, which fades in over the window in 200 ms.
class ThemeFollower : public QObject {
    Q_OBJECT
public:
    static constexpr int kCrossFadeMs = 200;

    // Fades `window` on changes; the first theme is applied at once.
    explicit ThemeFollower(QWidget* window);

    // Applies the theme the desktop asks for now (nothing when it is already applied).
    void follow();
    std::optional<bool> isDark() const { return m_dark; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void apply(bool dark);

    QPointer<QWidget> m_window;
    std::optional<bool> m_dark;
    bool m_followQueued = false;
    Subscription m_changes;
};

}  // namespace zelmo
