// The desktop's light or dark setting read from a stand-in settings portal on a session bus of
// the test's own, and the theme following it while the client runs.
#include "portal_appearance.h"

#include "core/layout/right_panel_controller.h"
#include "core/platform/plugin_registry.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "presentation/layout/navigation_bar.h"
#include "presentation/pages/chat/message_options.h"
#include "presentation/pages/point_edit/point_tags_editor.h"
#include "presentation/pages/chats/universal_search_bar.h"
#include "core/theme/theme_follower.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"
#include "unit/store/store_fixture.h"

#include <QApplication>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QPropertyAnimation>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::waitUntil;

namespace {

// Registering the object, sending the signal and checking a call all use these two names. The
// introspection text spells the interface name out again, so a change here has to be repeated
// there.
const QString kPath = QStringLiteral("/org/freedesktop/portal/desktop");
const QString kSettings = QStringLiteral("org.freedesktop.portal.Settings");

// A session bus started for the test and stopped with it.
class SessionBus {
public:
    // With --nofork the daemon stays the direct child of QProcess, so stopping that process stops
    // the bus. --print-address=1 writes the address to standard output, where the first line is
    // read. If the program is not there, or is silent for five seconds, the address stays empty
    // and StandInDesktop reports itself not ready.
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
        // A daemon that ignores the polite request for three seconds is killed. The wait after
        // that collects the killed process, since QProcess should not be destroyed while its child
        // still runs.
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
    // A QDBusConnection is a handle, so the copy kept here sends on the same connection the object
    // is registered on.
    explicit StandInPortal(QDBusConnection bus) : m_bus(std::move(bus)) {}

    // The value a "Read" answers with. The tests use 0 for no preference, 1 for dark and 2 for
    // light. It is a uint so that it travels as D-Bus type "u".
    uint scheme = 0;

    void change(uint value)
    {
        // Stored before the signal goes out, so a client that answers the signal with a "Read"
        // gets the new value and not the old one.
        scheme = value;
        QDBusMessage signal = QDBusMessage::createSignal(kPath, kSettings, QStringLiteral("SettingChanged"));
        // The value is wrapped once here, as the signal's "v" argument, while the reply to "Read"
        // wraps it twice. A client has to unwrap both shapes.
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
        // Returning false tells Qt D-Bus that the message was not handled here. The namespace and
        // key are not looked at, so a "Read" of any setting is answered with the colour scheme.
        if (message.interface() != kSettings || message.member() != QLatin1String("Read"))
            return false;
        const QVariant inner = QVariant::fromValue(QDBusVariant(scheme));
        // The outer QDBusVariant is the "v" the method returns and the inner one is a second "v"
        // holding the "u". QVariant::fromValue is only Qt's container and adds no layer on the
        // bus.
        connection.send(message.createReply(QVariant::fromValue(QDBusVariant(inner))));
        return true;
    }

private:
    QDBusConnection m_bus;
};

// A desktop of the test's own: a session bus with the stand-in portal on it, reporting `scheme`
// at the start, and the client's connection to it.
struct StandInDesktop {
    // The portal and the client get separate connections, so calls and signals between them pass
    // through the daemon as they would between two programs.
    explicit StandInDesktop(uint scheme)
        : portalSide(QDBusConnection::connectToBus(bus.address(), QStringLiteral("stand-in-portal"))),
          clientSide(QDBusConnection::connectToBus(bus.address(), QStringLiteral("client"))), portal(portalSide)
    {
        // Set before the object is registered, so the first "Read" already finds the starting
        // scheme.
        portal.scheme = scheme;
        // The checks stop at the first failure. The object is registered before the service name
        // is claimed, so whoever sees the name also finds the object behind it.
        ready = !bus.address().isEmpty() && portalSide.isConnected() && clientSide.isConnected() &&
                portalSide.registerVirtualObject(kPath, &portal) &&
                portalSide.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
    }
    ~StandInDesktop()
    {
        // The plugin registry and the application's palette outlive this object, so both are reset
        // here, or the next test would start with this one's appearance and colours.
        PluginRegistry::instance().clear();
        if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance()))
            AppTheme::apply(*app, AppTheme::light());
        portalSide.unregisterObject(kPath);
        // Connection names are shared by the whole process. Unless they are given up, the next
        // StandInDesktop would be handed these old connections instead of new ones to its own bus.
        QDBusConnection::disconnectFromBus(QStringLiteral("client"));
        QDBusConnection::disconnectFromBus(QStringLiteral("stand-in-portal"));
    }

    // The order of the members matters: the bus comes first because both connections need its
    // address, and it is destroyed last. The portal follows the connection it copies.
    SessionBus bus;
    QDBusConnection portalSide;
    QDBusConnection clientSide;
    StandInPortal portal;
    bool ready = false;
};

QColor windowColour()
{
    return QApplication::palette().color(QPalette::Window);
}

// The lightness of what is drawn in an area of a widget: of the pixel that stands out most from
// the area's first pixel (its background).
int inkLightness(QWidget* widget, const QRect& area)
{
    // grab() draws the widget and its children into an image of their own, so something lying over
    // it elsewhere in the window, such as a fading cover, does not get into the measurement.
    const QImage image = widget->grab(area).toImage();
    const int background = QColor(image.pixel(0, 0)).lightness();
    int ink = background;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const int l = QColor(image.pixel(x, y)).lightness();
            // With a background of 250 and pixels of 180 and 90, the distances are 70 and 160, so
            // the result is 90. Softened edges lie between ink and background and lose to the full
            // colour. An area with nothing drawn gives back the background's own lightness.
            if (std::abs(l - background) > std::abs(ink - background))
                ink = l;
        }
    return ink;
}

}  // namespace

TEST(PortalAppearance, TheThemeStartsDarkAndFollowsLiveSwitchesBothWaysWithACrossFade)
{
    test::FakePlatform platform;
    StandInDesktop desktop(1);
    ASSERT_TRUE(desktop.ready) << "no session bus with the stand-in portal";
    StandInPortal& portal = desktop.portal;
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    ASSERT_NE(app, nullptr);
    // Starting from the light theme means the first wait can succeed only through a change to
    // dark.
    AppTheme::apply(*app, AppTheme::light());
    const QColor light = AppTheme::light().palette.color(QPalette::Window);
    const QColor dark = AppTheme::dark().palette.color(QPalette::Window);
    {
        // The inner scope destroys the window and this reference to the appearance before the
        // desktop closes its connections and stops the bus.
        auto appearance = std::make_shared<PortalAppearance>(desktop.clientSide);
        // The follower below is given only the window, so the appearance is registered before it
        // is created.
        PluginRegistry::instance().add<SystemAppearance>(appearance, QStringLiteral("appearance"));
        QWidget window;
        window.resize(320, 240);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        new ThemeFollower(&window);
        ASSERT_TRUE(waitUntil([&] { return windowColour() == dark; })) << "the desktop was dark at the start";

        // Switched while running, each way: the new look, with the old one fading out over it.
        // No preference (0) after one was stated: the light look, as after a restart.
        for (const auto& [scheme, colour] : {std::pair{2u, light}, std::pair{1u, dark}, std::pair{0u, light}}) {
            // The cover of the previous switch must be gone first, or the animation found below
            // could be the old one. The schemes 2, 1, 0 change the colour at each step, so a
            // missed switch cannot pass on the look already there.
            ASSERT_TRUE(waitUntil([&] { return !window.findChild<QWidget*>(QStringLiteral("themeCrossFade")); }));
            portal.change(scheme);
            ASSERT_TRUE(waitUntil([&] { return windowColour() == colour; })) << "colour-scheme " << scheme;
            auto* fade = window.findChild<QPropertyAnimation*>(QStringLiteral("themeCrossFadeAnimation"));
            ASSERT_NE(fade, nullptr) << "colour-scheme " << scheme;
            EXPECT_EQ(fade->duration(), ThemeFollower::kCrossFadeMs);
            // Scheme 1 gives true, 2 gives false and 0 gives no value, although 0 and 2 lead to
            // the same light colours.
            EXPECT_EQ(appearance->prefersDark(), scheme == 0 ? std::nullopt : std::optional<bool>(scheme == 1));
        }
        EXPECT_TRUE(waitUntil([&] { return !window.findChild<QWidget*>(QStringLiteral("themeCrossFade")); }))
            << "the cover goes when the fade ends";
    }
}

// Switched live, every icon and muted text takes the new theme's colours at once: a tab's icon,
// the search field's magnifier, the empty right pane, a message's options sheet left open and a
// form's add button, read from the pixels drawn.
TEST(PortalAppearance, IconsAndMutedTextsFollowALiveSwitchAtOnce)
{
    test::FakePlatform platform;
    StandInDesktop desktop(2);
    ASSERT_TRUE(desktop.ready) << "no session bus with the stand-in portal";
    {
        auto appearance = std::make_shared<PortalAppearance>(desktop.clientSide);
        PluginRegistry::instance().add<SystemAppearance>(appearance, QStringLiteral("appearance"));
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* search = new UniversalSearchBar([](const QString&) {});
        auto* pane = new EmptyPanePage;
        namespace I = MaterialIcons;
        auto* bar =
            new NavigationBar({{QStringLiteral("Chats"), I::chatBubbleOutline, I::chatBubble, QStringLiteral("chats")},
                               {QStringLiteral("Profile"), I::personOutline, I::person, QStringLiteral("profile")}},
                              0);
        ChatActions::Data rights;
        rights.canWrite = true;
        rights.userId = 9;
        auto* sheet = new MessageOptionsSheet(test::makeMessage(QStringLiteral("m1"), QStringLiteral("5"), 1000),
                                              ChatActions(rights));
        auto* tags = new PointTagsEditor({});
        column->addWidget(search);
        // The stretch of 1 gives the pane the spare height of the column.
        column->addWidget(pane, 1);
        column->addWidget(sheet);
        column->addWidget(tags);
        column->addWidget(bar);
        window.resize(400, 900);
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        new ThemeFollower(&window);
        auto* field = search->findChild<QLineEdit*>(QStringLiteral("universalSearchField"));
        auto* paneText = pane->findChild<QLabel*>(QStringLiteral("emptyPaneText"));
        ASSERT_TRUE(field && paneText);

        // The desktop starts light, so each of the three steps is a real change. Going back to
        // dark also catches a widget that recolours only once.
        for (const uint scheme : {1u, 2u, 1u}) {
            ASSERT_TRUE(waitUntil([&] { return !window.findChild<QWidget*>(QStringLiteral("themeCrossFade")); }));
            const ThemeData& theme = scheme == 1 ? AppTheme::dark() : AppTheme::light();
            desktop.portal.change(scheme);
            ASSERT_TRUE(waitUntil([&] { return windowColour() == theme.palette.color(QPalette::Window); }));
            // The palette can change before the widgets have handled the events that follow from
            // it, so the queue is emptied before pixels are read.
            test::drainEvents();
            const int text = theme.palette.color(QPalette::WindowText).lightness();
            const int muted = theme.palette.color(QPalette::PlaceholderText).lightness();
            QToolButton* profile = bar->button(1);
            // A box 24 wide, centred, over the upper half plus 4 pixels: for a button of 200 by 56
            // it starts at x = 88 and is 32 high, which leaves the lower part out.
            const QRect profileIcon((profile->width() - 24) / 2, 0, 24, profile->height() / 2 + 4);
            EXPECT_NEAR(inkLightness(profile, profileIcon), text, 40) << "profile tab, colour-scheme " << scheme;
            // Ten pixels are left out at the top and the bottom, so a field 48 high is measured
            // over 28 rows.
            EXPECT_NEAR(inkLightness(field, QRect(8, 10, 24, field->height() - 20)), muted, 40)
                << "magnifier, colour-scheme " << scheme;
            // This takes the first label among the pane's children to be the icon, so it depends
            // on the order in which the pane creates them.
            auto* paneIcon = pane->findChildren<QLabel*>().first();
            EXPECT_NEAR(inkLightness(paneIcon, paneIcon->rect()), muted, 40) << "pane icon, colour-scheme " << scheme;
            EXPECT_NEAR(inkLightness(paneText, paneText->rect()), muted, 40) << "pane text, colour-scheme " << scheme;
            QPushButton* copy = sheet->optionButton(MessageOption::copy);
            // The icon is looked for in x = 12 to 43 and the text from x = 48 on. The two are held
            // to different colours, so the areas must not overlap.
            EXPECT_NEAR(inkLightness(copy, QRect(12, 0, 32, copy->height())), muted, 40)
                << "an option's icon, colour-scheme " << scheme;
            EXPECT_NEAR(inkLightness(copy, QRect(48, 0, copy->width() - 48, copy->height())), text, 40)
                << "an option's text, colour-scheme " << scheme;
            auto* more = sheet->findChild<QToolButton*>(QStringLiteral("moreReactions"));
            EXPECT_NEAR(inkLightness(more, more->rect()), muted, 40) << "more reactions, colour-scheme " << scheme;
            auto* add = tags->findChild<QPushButton*>(QStringLiteral("addTagButton"));
            EXPECT_NEAR(inkLightness(add, add->rect()), theme.palette.color(QPalette::Highlight).lightness(), 40)
                << "add a tag, colour-scheme " << scheme;
        }
    }
}
