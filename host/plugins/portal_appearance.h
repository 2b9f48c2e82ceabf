#pragma once

#include "core/platform/system_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QObject>

namespace zelmo {

// The desktop's colour-scheme setting from the desktop portal's settings on the session bus
// ("org.freedesktop.appearance" / "color-scheme": 1 dark, 2 light, 0 no preference), read
// without blocking at start and followed through its change signal. Without a session bus or
// portal there is no preference.
class PortalAppearance : public QObject, public SystemAppearance {
    Q_OBJECT
public:
    explicit PortalAppearance(QDBusConnection bus = QDBusConnection::sessionBus());

    std::optional<bool> prefersDark() const override { return m_dark; }
    Broadcast<bool>& changes() override { return m_changes; }

    // The preference a "color-scheme" value states.
    static std::optional<bool> fromColorScheme(uint value);

private Q_SLOTS:
    // SettingChanged(namespace, key, value).
    void onSettingChanged(const QDBusMessage& change);

private:
    void set(std::optional<bool> dark);

    std::optional<bool> m_dark;
    Broadcast<bool> m_changes;
};

}  // namespace zelmo
