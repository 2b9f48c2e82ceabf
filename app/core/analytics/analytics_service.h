#pragma once

#include "core/platform/analytics_backend.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QVariantMap>

#include <memory>
#include <optional>

namespace zelmo {

// Failure-proof analytics: every call does nothing without a back-end and swallows the
// back-end's failures, so analytics never changes what the client does.
class AnalyticsService {
public:
    static AnalyticsService& instance();

    // Takes the analytics back-end it is handed (none: analytics stays off).
    QCoro::Task<> init(std::shared_ptr<AnalyticsBackend> backend);
    // Tests and the host may hand a back-end over directly; nullptr turns analytics off.
    void setBackend(std::shared_ptr<AnalyticsBackend> backend) { m_backend = std::move(backend); }
    bool isAvailable() const { return m_backend != nullptr; }

    QCoro::Task<> logEvent(QString name, QVariantMap parameters);
    QCoro::Task<> logSignUp();
    QCoro::Task<> logLogin();
    QCoro::Task<> setUserId(std::optional<QString> id);

private:
    std::shared_ptr<AnalyticsBackend> m_backend;
};

}  // namespace zelmo
