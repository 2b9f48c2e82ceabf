// The desktop's light or dark setting read from a stand-in settings portal on a session bus of
// the test's own, and the theme following it while the client runs.
#include "portal_appearance.h"

#include "core/platform/plugin_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme_follower.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>
#include <QPropertyAnimation>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::waitUntil;

namespace {

const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// A session bus started for the test and stopped with it.
class SessionBus {
public:
    SessionBus()
    {
        m_daemon.start(QStringLiteral("dbus-daemon"),
                       {QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--nopidfile"),
                        QStringLiteral("--print-address=1")});
        if (m_daemon.waitForStarted(5000) && m_daemon.waitForReadyRead(5000))
            m_address = QString::fromUtf8(m_daemon.readLine()).trimmed();
    }
    ~SessionBus()
    {
        m_daemon.terminate();
        if (!m_daemon.waitForFinished(3000))
            m_daemon.kill();
        m_daemon.waitForFinished(3000);
    }
    const QString& address() const { return m_address; }

private:
    QProcess m_daemon;
    QString m_address;
};

// The portal's settings interface as a desktop serves it: "Read" answers the colour scheme
// wrapped twice in variants, "SettingChanged" announces a new one.
class StandInPortal : public QDBusVirtualObject {
public:
    explicit StandInPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    uint scheme = 0;

    void change(uint value)
    {
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
        signal << QStringLiteral("org.freedesktop.appearance") << QStringLiteral("color-scheme")
               << QVariant::fromValue(QDBusVariant(value));
        m_bus.send(signal);
    }

    QString introspect(const QString&) const override
    {
        return QStringLiteral(
            "<interface name=\"org.freedesktop.portal.Settings\">"
            "<method name=\"Read\"><arg type=\"s\" name=\"namespace\" direction=\"in\"/>"
            "<arg type=\"s\" name=\"key\" direction=\"in\"/><arg type=\"v\" name=\"value\" direction=\"out\"/></method>"
            "<signal name=\"SettingChanged\"><arg type=\"s\" name=\"namespace\"/><arg type=\"s\" name=\"key\"/>"
            "<arg type=\"v\" name=\"value\"/></signal></interface>");
    }
    bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override
    {
        if (message.interface() != kSettings || message.member() != QLatin1String("Read"))
            return false;
        const QVariant inner = QVariant::fromValue(QDBusVariant(scheme));
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    QDBusConnection m_bus;
};

QColor windowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

}  // namespace

TEST(PortalAppearance, TheThemeStartsDarkAndFollowsLiveSwitchesBothWaysWithACrossFade)
{
    test::FakePlatform platform;
    SessionBus bus;
    ASSERT_FALSE(bus.address().isEmpty()) << "dbus-daemon did not start";
    QDBusConnection portalSide = QDBusConnection::connectToBus(bus.address(), QStringLiteral("stand-in-portal"));
    QDBusConnection clientSide = QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"));
    ASSERT_TRUE(portalSide.isConnected() && clientSide.isConnected());
    StandInPortal portal(portalSide);
    portal.scheme = 1;
    ASSERT_TRUE(portalSide.registerVirtualObject(kPath, &portal));
    ASSERT_TRUE(portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop")));

    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    AppTheme::apply(*app, AppTheme::light());
    const QColor light = AppTheme::light().palette.color(QPalette::Window);
    const QColor dark = AppTheme::dark().palette.color(QPalette::Window);
    {
        auto appearance = std::make_shared<PortalAppearance>(clientSide);
        PluginRegistry::instance().add<SystemAppearance>(appearance, QStringLiteral("appearance"));
        QWidget window;
        window.resize(320, 240);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        new ThemeFollower(&window);
        ASSERT_TRUE(waitUntil([&] { return windowColour() == dark; })) << "the desktop was dark at the start";

        // Switched while running, each way: the new look, with the old one fading out over it.
        for (const auto& [scheme, colour] : {std::pair{2u, light}, std::pair{1u, dark}}) {
            ASSERT_TRUE(waitUntil([&] { return !window.findChild<QWidget*>(QStringLiteral("themeCrossFade")); }));
            portal.change(scheme);
            ASSERT_TRUE(waitUntil([&] { return windowColour() == colour; })) << "colour-scheme " << scheme;
            auto* fade = window.findChild<QPropertyAnimation*>(QStringLiteral("themeCrossFadeAnimation"));
            ASSERT_NE(fade, nullptr) << "colour-scheme " << scheme;
            EXPECT_EQ(fade->duration(), ThemeFollower::kCrossFadeMs);
            EXPECT_EQ(appearance->prefersDark(), scheme == 1);
        }
        EXPECT_TRUE(waitUntil([&] { return !window.findChild<QWidget*>(QStringLiteral("themeCrossFade")); }))
            << "the cover goes when the fade ends";
        PluginRegistry::instance().clear();
    }
    AppTheme::apply(*app, AppTheme::light());
    portalSide.unregisterObject(kPath);
    QDBusConnection::disconnectFromBus(QStringLiteral("client"));
    QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
}
