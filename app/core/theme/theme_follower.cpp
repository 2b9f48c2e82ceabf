#include "core/theme/theme_follower.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/system_appearance.h"
#include "core/theme/app_theme.h"

#include <QApplication>
#include <QEasingCurve>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPropertyAnimation>
#include <QTimer>

namespace zelmo {

ThemeFollower::ThemeFollower(QWidget* window) : QObject(window), m_window(window)
{
    if (auto appearance = PluginRegistry::instance().find<SystemAppearance>()) {
        m_changes = appearance->changes().listen([this](const bool&) { follow(); });
    }
    QCoreApplication::instance()->installEventFilter(this);
    follow();
}

void ThemeFollower::follow()
{
    m_followQueued = false;
    std::optional<bool> dark;
    if (auto appearance = PluginRegistry::instance().find<SystemAppearance>())
        dark = appearance->prefersDark();
    // Without a stated preference the platform's own palette tells (before the first theme only:
    // afterwards the application palette is ours); a preference taken back later leaves the light
    // look, the desktop's default.
    if (!dark)
        dark = m_dark ? false : AppTheme::systemPrefersDark();
    if (dark && dark != m_dark)
        apply(*dark);
}

bool ThemeFollower::eventFilter(QObject* watched, QEvent* event)
{
    // Every window hears of a platform theme change; one look-up is enough.
    if (event->type() == QEvent::ThemeChange && !m_followQueued) {
        m_followQueued = true;
        QTimer::singleShot(0, this, &ThemeFollower::follow);
    }
    return QObject::eventFilter(watched, event);
}

void ThemeFollower::apply(bool dark)
{
    auto* app = qobject_cast<QApplication*>(QCoreApplication::instance());
    if (!app)
        return;
    const bool first = !m_dark.has_value();
    m_dark = dark;
    // The old look stays on top as a picture and fades out over the new one.
    QLabel* cover = nullptr;
    if (!first && m_window && m_window->isVisible()) {
        cover = new QLabel(m_window);
        cover->setObjectName(QStringLiteral("themeCrossFade"));
        cover->setAttribute(Qt::WA_TransparentForMouseEvents);
        cover->setPixmap(m_window->grab());
        cover->setGeometry(m_window->rect());
        cover->show();
        cover->raise();
    }
    AppTheme::apply(*app, dark ? AppTheme::dark() : AppTheme::light());
    if (!cover)
        return;
    auto* effect = new QGraphicsOpacityEffect(cover);
    effect->setOpacity(1.0);
    cover->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", cover);
    fade->setObjectName(QStringLiteral("themeCrossFadeAnimation"));
    fade->setDuration(kCrossFadeMs);
    fade->setEasingCurve(QEasingCurve::Linear);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, cover, &QObject::deleteLater);
    fade->start();
}

}  // namespace zelmo
