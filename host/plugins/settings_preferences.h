/*
 * Declares preferences whose getters return an empty optional for a key that is absent or stored
 * as another type, and whose setters save at once.
 */
#pragma once

#include "core/platform/preferences.h"

#include <QSettings>

namespace zelmo {

// Preferences in an INI file in the application's config directory.
class SettingsPreferences : public Preferences {
public:
    SettingsPreferences();  // the application's own file
    // Also makes the file's parent directory owner-only, so pass a path in a directory of the
    // program's own.
    explicit SettingsPreferences(const QString& iniPath);

    std::optional<QString> getString(const QString& key) const override;
    void setString(const QString& key, const QString& value) override;
    std::optional<qint64> getInt(const QString& key) const override;
    void setInt(const QString& key, qint64 value) override;
    std::optional<bool> getBool(const QString& key) const override;
    void setBool(const QString& key, bool value) override;
    bool contains(const QString& key) const override;
    void remove(const QString& key) override;

private:
    // Needed after every change, to write it out and restore the file's mode.
    void save();
    template <typename T>
    std::optional<T> typed(const QString& key) const;
    mutable QSettings m_settings;
};

}  // namespace zelmo
