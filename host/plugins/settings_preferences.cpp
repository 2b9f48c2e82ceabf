/*
 * Keeps typed preferences in an INI file through QSettings. A setter clears the key under all
 * three type prefixes, writes it under its own and saves, so a key set here has one type at a
 * time. A getter looks under a single prefix and finds nothing when the key was stored as another
 * type. Access is narrowed to the owner at construction and again after each save.
 */
#include "settings_preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

namespace zelmo {

namespace {
QString defaultIniPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation) + QStringLiteral("/preferences.ini");
}
// Stored values carry their type so an int never reads back as a string and vice versa.
const QString kString = QStringLiteral("s/");
const QString kInt = QStringLiteral("i/");
const QString kBool = QStringLiteral("b/");
constexpr QFile::Permissions kPrivateFile = QFile::ReadOwner | QFile::WriteOwner;
}  // namespace

SettingsPreferences::SettingsPreferences() : SettingsPreferences(defaultIniPath()) {}

SettingsPreferences::SettingsPreferences(const QString& iniPath) : m_settings(iniPath, QSettings::IniFormat)
{
    // The file holds the cached profile (e-mail, name): the user's alone, also when an earlier
    // version left it readable.
    const QString dir = QFileInfo(iniPath).absolutePath();
    QDir().mkpath(dir);
    // A directory needs the execute bit to be entered; without it the owner could not open the
    // file inside.
    QFile::setPermissions(dir, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // On a first run there is no file yet; save() sets its mode once a write has created it.
    if (QFile::exists(iniPath))
        QFile::setPermissions(iniPath, kPrivateFile);
}

void SettingsPreferences::save()
{
    // Has to come before the mode change: setValue() may leave the change in memory only, and the
    // file may not exist until this writes it.
    m_settings.sync();
    // A new file is written with the process's default mode.
    QFile::setPermissions(m_settings.fileName(), kPrivateFile);
}

// Reads the key under the prefix for T: typed<qint64>("age") looks up "i/age". An absent entry
// gives nullopt, as does integer text that does not parse or overflows 64 bits. A bool is true for
// the text "true" and false for any other.
template <typename T>
std::optional<T> SettingsPreferences::typed(const QString& key) const
{
    const QString prefix = std::is_same_v<T, QString> ? kString : std::is_same_v<T, bool> ? kBool : kInt;
    const QVariant v = m_settings.value(prefix + key);
    if (!v.isValid())
        return std::nullopt;
    if constexpr (std::is_same_v<T, QString>) {
        return v.toString();
    } else if constexpr (std::is_same_v<T, bool>) {
        return v.toString() == QLatin1String("true");
    } else {
        bool ok = false;
        const qint64 n = v.toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(n) : std::nullopt;
    }
}

std::optional<QString> SettingsPreferences::getString(const QString& key) const
{
    return typed<QString>(key);
}
std::optional<qint64> SettingsPreferences::getInt(const QString& key) const
{
    return typed<qint64>(key);
}
std::optional<bool> SettingsPreferences::getBool(const QString& key) const
{
    return typed<bool>(key);
}

void SettingsPreferences::setString(const QString& key, const QString& value)
{
    // Drops a value of another type first: after setInt("n", 5), setString("n", "x") leaves "s/n"
    // and no "i/n". Otherwise getInt("n") would still answer 5.
    remove(key);
    m_settings.setValue(kString + key, value);
    save();
}

void SettingsPreferences::setInt(const QString& key, qint64 value)
{
    remove(key);
    m_settings.setValue(kInt + key, QString::number(value));
    save();
}

void SettingsPreferences::setBool(const QString& key, bool value)
{
    remove(key);
    m_settings.setValue(kBool + key, value ? QStringLiteral("true") : QStringLiteral("false"));
    save();
}

// True whichever type the key holds, so getInt() can still return nullopt after this says yes.
bool SettingsPreferences::contains(const QString& key) const
{
    return m_settings.contains(kString + key) || m_settings.contains(kInt + key) || m_settings.contains(kBool + key);
}

// Clears all three prefixes because the caller does not say which type was stored. QSettings
// removes sub-keys as well, so removing "a" also drops "a/b".
void SettingsPreferences::remove(const QString& key)
{
    m_settings.remove(kString + key);
    m_settings.remove(kInt + key);
    m_settings.remove(kBool + key);
    save();
}

}  // namespace zelmo
