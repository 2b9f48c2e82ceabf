#pragma once
// Shared by the ApiDataSource operation files only.

#include "core/json/json.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/url_encoding.h"

#include <initializer_list>
#include <utility>

namespace zelmo::api {

// A body object with its keys in the order given.
inline Json object(std::initializer_list<std::pair<const char*, Json>> fields)
{
    Json out = Json::object();
    for (const auto& [key, value] : fields)
        out[key] = value;
    return out;
}

// The request extra that records which token a request carried: the 401 rule and the
// refresh's revocation rule both compare it with the stored token.
inline const QString kCarriedTokenKey = QStringLiteral("zelmo.api.carriedToken");
// The request extra of a request that carries a token of its own in its header: the stored
// token neither replaces it nor is dropped by its 401.
inline const QString kOwnTokenKey = QStringLiteral("zelmo.api.ownToken");

inline Json opt(const std::optional<bool>& v)
{
    return v ? Json(*v) : Json(nullptr);
}
inline Json opt(const std::optional<qint64>& v)
{
    return v ? Json(*v) : Json(nullptr);
}

// Error-text translation around one operation.
template <typename T>
QCoro::Task<T> withErrorText(QCoro::Task<T> task)
{
    try {
        co_return co_await std::move(task);
    } catch (const RequestFailure& failure) {
        translateErrorText(failure);
        throw;
    }
}

inline QString seg(const QString& text)
{
    return ApiDataSource::seg(text);
}
inline QString seg(qint64 id)
{
    return QString::number(id);
}

}  // namespace zelmo::api
