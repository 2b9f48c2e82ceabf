#pragma once

#include <QMap>
#include <QString>

#include <any>
#include <optional>

namespace zelmo {

// What a page builder receives: the matched location with its parameters and the optional
// object the navigating code handed over.
struct RouteState {
    QString location;     // path plus query, as navigated to
    QString path;         // path part of the location
    QString name;         // name of the matched route (empty when unnamed)
    QString fullPattern;  // e.g. "/chats/:chatId/info"
    QMap<QString, QString> pathParameters;
    QMap<QString, QString> queryParameters;  // first value of each key
    std::any extra;

    std::optional<QString> param(const QString& key) const
    {
        auto it = pathParameters.find(key);
        return it == pathParameters.end() ? std::nullopt : std::optional<QString>(*it);
    }
    std::optional<QString> query(const QString& key) const
    {
        auto it = queryParameters.find(key);
        return it == queryParameters.end() ? std::nullopt : std::optional<QString>(*it);
    }
    template <typename T>
    const T* extraAs() const
    {
        return std::any_cast<T>(&extra);
    }
};

}  // namespace zelmo
