/*
 * Decides which language code the UI runs in and passes each change on to whatever depends on it.
 * Start-up, the system fallback and a user's choice all end in publish(), which updates the
 * current code, Qt's default locale, the texts, the layout direction and the widgets before it
 * emits localeChanged. useSystemLanguage() can run ahead of init(), but has no effect once init()
 * has set m_restored. The texts loader lives outside the object, so it can be installed before the
 * service is created.
 */
#include "core/locale/locale_service.h"

#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"

#include <QApplication>
#include <QEvent>
#include <QLocale>
#include <QPointer>
#include <QWidget>

namespace zelmo {

namespace {

LocaleService::TextsLoader s_textsLoader = nullptr;

// Cuts at the first underscore, then at the first hyphen, so "pt_BR" gives "pt" and "zh-Hans"
// gives "zh". Lower case matters because isSupported() compares codes case-sensitively.
QString languageOf(const QString& localeName)
{
    return localeName.section(QLatin1Char('_'), 0, 0).section(QLatin1Char('-'), 0, 0).toLower();
}

}  // namespace

LocaleService::LocaleService() : m_system([] { return QLocale::system().name(); }) {}

LocaleService& LocaleService::instance()
{
    static LocaleService* service = new LocaleService;
    return *service;
}

void LocaleService::setTextsLoader(TextsLoader loader)
{
    s_textsLoader = loader;
}

const QStringList& LocaleService::supportedCodes()
{
    static const QStringList codes{
        QStringLiteral("en"), QStringLiteral("ru"), QStringLiteral("zh"), QStringLiteral("es"), QStringLiteral("fr"),
        QStringLiteral("de"), QStringLiteral("tr"), QStringLiteral("uz"), QStringLiteral("it"), QStringLiteral("el"),
        QStringLiteral("pt"), QStringLiteral("ar"), QStringLiteral("fa"), QStringLiteral("he"), QStringLiteral("ja"),
        QStringLiteral("th"), QStringLiteral("vi"), QStringLiteral("id"), QStringLiteral("ms"), QStringLiteral("hi"),
        QStringLiteral("pl"), QStringLiteral("fi"), QStringLiteral("da"), QStringLiteral("nl"), QStringLiteral("no"),
    };
    return codes;
}

bool LocaleService::isRightToLeft(const QString& code)
{
    return code == QLatin1String("ar") || code == QLatin1String("fa") || code == QLatin1String("he");
}

QString LocaleService::resolve(const std::optional<QString>& requested)
{
    if (!requested)
        return QStringLiteral("en");
    const QString language = languageOf(*requested);
    return isSupported(language) ? language : QStringLiteral("en");
}

QString LocaleService::startLanguage(const std::optional<QString>& saved, const QString& systemLocaleName)
{
    // The saved value has to equal a code exactly: a saved "pt_BR" is not reduced to "pt" but
    // passed over for the system's language.
    if (saved && isSupported(*saved))
        return *saved;
    QString system = languageOf(systemLocaleName);
    if (isSupported(system))
        return system;
    return QStringLiteral("en");
}

QCoro::Task<> LocaleService::init()
{
    std::optional<QString> saved;
    if (auto prefs = PluginRegistry::instance().find<Preferences>())
        saved = prefs->getString(preferenceKey);
    // Set even when no preferences are registered or nothing was saved, so a later
    // useSystemLanguage() cannot replace what init() chose.
    m_restored = true;
    publish(startLanguage(saved, m_system()));
    co_return;
}

void LocaleService::useSystemLanguage()
{
    if (!m_restored)
        publish(startLanguage(std::nullopt, m_system()));
}

QCoro::Task<> LocaleService::setLocale(QString code)
{
    // An unsupported code is dropped silently, neither saved nor published.
    if (!isSupported(code))
        co_return;
    PluginRegistry::instance().get<Preferences>()->setString(preferenceKey, code);
    publish(code);
}

void LocaleService::publish(const QString& code)
{
    m_current = code;
    QLocale::setDefault(QLocale(code));
    // The texts have to be switched before the widgets receive LanguageChange below, or they would
    // retranslate themselves from the old language.
    if (s_textsLoader)
        s_textsLoader(code);
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        QApplication::setLayoutDirection(isRightToLeft(code) ? Qt::RightToLeft : Qt::LeftToRight);
        // A widget may rebuild, and so delete, others while it retranslates.
        const QWidgetList widgets = QApplication::allWidgets();
        const QList<QPointer<QWidget>> guarded(widgets.begin(), widgets.end());
        for (const QPointer<QWidget>& w : guarded) {
            if (!w)
                continue;
            QEvent change(QEvent::LanguageChange);
            QCoreApplication::sendEvent(w, &change);
        }
        (void)app;
    }
    Q_EMIT localeChanged(code);
}

void LocaleService::resetForTests()
{
    // The texts loader stays installed, so publish() switches the texts back to English too.
    m_system = [] { return QLocale::system().name(); };
    m_restored = false;
    publish(QStringLiteral("en"));
}

}  // namespace zelmo
