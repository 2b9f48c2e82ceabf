/*
 * Abstract synchronous store of strings, 64-bit integers and booleans under string keys, so
 * callers depend on no particular backing.
 */
#pragma once

#include <QString>

#include <optional>

namespace zelmo {

// Key-value preferences (the UI language, skipped update version, cached user...).
class Preferences {
public:
    virtual ~Preferences() = default;
    // The optional result lets a caller tell an absent key from a stored empty string.
    virtual std::optional<QString> getString(const QString& key) const = 0;
    virtual void setString(const QString& key, const QString& value) = 0;
    virtual std::optional<qint64> getInt(const QString& key) const = 0;
    virtual void setInt(const QString& key, qint64 value) = 0;
    virtual std::optional<bool> getBool(const QString& key) const = 0;
    virtual void setBool(const QString& key, bool value) = 0;
    virtual bool contains(const QString& key) const = 0;
    virtual void remove(const QString& key) = 0;
};

}  // namespace zelmo
