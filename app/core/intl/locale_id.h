#pragma once

#include <QString>

#include <optional>

namespace zelmo {

// A UI locale: language code, optional script code, optional country code. Deprecated codes
// are read as their current ones ("iw" as "he", "in" as "id", country "DD" as "DE").
class LocaleId {
public:
    explicit LocaleId(const QString& languageCode, std::optional<QString> scriptCode = std::nullopt,
                      std::optional<QString> countryCode = std::nullopt);

    const QString& languageCode() const { return m_language; }
    const std::optional<QString>& scriptCode() const { return m_script; }
    const std::optional<QString>& countryCode() const { return m_country; }

    // "pt_BR", "zh_Hant_TW", "ru".
    QString toString() const;

    friend bool operator==(const LocaleId&, const LocaleId&) = default;

private:
    QString m_language;
    std::optional<QString> m_script;
    std::optional<QString> m_country;
};

}  // namespace zelmo
