#include "portal_appearance.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDBusPendingReply>
#include <QPointer>

namespace zelmo {

namespace {
const QString kPortalService = QStringLiteral("org.freedesktop.portal.Desktop");
const QString kPortalPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kPortalInterface = QStringLiteral("org.freedesktop.portal.Settings");
const QString kAppearanceGroup = QStringLiteral("org.freedesktop.appearance");
const QString kColorSchemeKey = QStringLiteral("color-scheme");
constexpr int kPortalAskTimeoutMs = 3000;

// The portal wraps the value in one or two variants depending on its version.
uint unwrapScheme(QVariant value)
{
    while (value.canConvert<QDBusVariant>() && value.userType() == qMetaTypeId<QDBusVariant>())
        value = value.value<QDBusVariant>().variant();
    return value.toUInt();
}
}  // namespace

PortalAppearance::PortalAppearance(QDBusConnection bus)
{
    if (!bus.isConnected())
        return;
    // The slot takes the whole message: Qt 6.4 refuses a slot typed (QString, QString,
    // QDBusVariant) here, and then no change ever arrived.
    if (!bus.connect(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("SettingChanged"), this,
                     SLOT(onSettingChanged(QDBusMessage))))
        qWarning("The desktop's colour-scheme changes cannot be followed: %s", qPrintable(bus.lastError().message()));
    QDBusMessage read =
        QDBusMessage::createMethodCall(kPortalService, kPortalPath, kPortalInterface, QStringLiteral("Read"));
    read << kAppearanceGroup << kColorSchemeKey;
    // Asked without blocking: a stuck bus must not hold up the first window.
    auto* watcher = new QDBusPendingCallWatcher(bus.asyncCall(read, kPortalAskTimeoutMs), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this, [this](QDBusPendingCallWatcher* call) {
        const QDBusPendingReply<QVariant> reply = *call;
        if (!reply.isError())
            set(fromColorScheme(unwrapScheme(reply.value())));
        call->deleteLater();
    });
}

std::optional<bool> PortalAppearance::fromColorScheme(uint value)
{
    if (value == 1)
        return true;
    if (value == 2)
        return false;
    return std::nullopt;
}

void PortalAppearance::onSettingChanged(const QDBusMessage& change)
{
    const QList<QVariant> args = change.arguments();
    if (args.size() == 3 && args.at(0).toString() == kAppearanceGroup && args.at(1).toString() == kColorSchemeKey)
        set(fromColorScheme(unwrapScheme(args.at(2))));
}

void PortalAppearance::set(std::optional<bool> dark)
{
    if (dark == m_dark)
        return;
    m_dark = dark;
    // "No preference" is announced too (as light): a preference taken back changes the look.
    m_changes.publish(dark.value_or(false));
}

}  // namespace zelmo
