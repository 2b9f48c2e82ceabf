/*
 * Interface for reporting events, the user id and the current screen. The calls are coroutines
 * without a result, so callers await them only for completion.
 */
#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <optional>

namespace zelmo {

class AnalyticsBackend {
public:
    virtual ~AnalyticsBackend() = default;
    virtual QCoro::Task<> logEvent(QString name, QVariantMap parameters) = 0;
    virtual QCoro::Task<> setUserId(std::optional<QString> id) = 0;
    virtual QCoro::Task<> setCurrentScreen(QString name) = 0;
};

}  // namespace zelmo
