#pragma once

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace zelmo {

// The chosen UI language: restored at start-up from the preferences (else the system's language
// when supported, else English), changed by the profile editor, saved under "app_locale".
// A change lays the application out right to left for ar, fa and he and asks every widget to
// retranslate itself (QEvent::LanguageChange).
class LocaleService : public QObject {
    Q_OBJECT
public:
    static LocaleService& instance();

    static const QStringList& supportedCodes();  // the 25 codes, in the language picker's order
    static inline const QString preferenceKey = QStringLiteral("app_locale");
    static bool isSupported(const QString& code) { return supportedCodes().contains(code); }
    static bool isRightToLeft(const QString& code);

    // The application's locale resolution: nothing requested gives "en"; otherwise the supported
    // code with the requested language (region ignored); no match gives "en".
    static QString resolve(const std::optional<QString>& requested);
    // What init() settles on for a saved value and a system language tag like "pt_BR".
    static QString startLanguage(const std::optional<QString>& saved, const QString& systemLocaleName);

    QCoro::Task<> init();
    // Before init(): the system's language when supported, else English (nothing is read or
    // written). Does nothing once init() has restored the saved language.
    void useSystemLanguage();
    QCoro::Task<> setLocale(QString code);
    QString current() const { return m_current; }

    // Switches the application's texts to a language. The texts are a layer above this one and
    // install their loader when the library loads (texts/l10n/core_text_hooks.cpp).
    using TextsLoader = void (*)(const QString& code);
    static void setTextsLoader(TextsLoader loader);

    // The operating system's locale name ("de_DE"); replaceable for tests.
    void setSystemLocaleProvider(std::function<QString()> provider) { m_system = std::move(provider); }
    // Back to English, for tests.
    void resetForTests();

Q_SIGNALS:
    void localeChanged(const QString& code);

private:
    LocaleService();
    void publish(const QString& code);

    QString m_current = QStringLiteral("en");
    std::function<QString()> m_system;
    bool m_restored = false;
};

}  // namespace zelmo
