#pragma once

#include "core/stream/broadcast.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QString>

#include <optional>

namespace zelmo {

struct PushMessage {
    QString title;
    QString body;
    QMap<QString, QString> data;
};

// The push back-end's client side. On a platform without push service there is no token.
class PushMessaging {
public:
    virtual ~PushMessaging() = default;
    virtual QCoro::Task<bool> requestPermission() = 0;
    virtual QCoro::Task<std::optional<QString>> token() = 0;
    virtual QCoro::Task<std::optional<PushMessage>> initialMessage() = 0;
    virtual Broadcast<QString>& tokenRefreshed() = 0;
    virtual Broadcast<PushMessage>& foregroundMessages() = 0;
    virtual Broadcast<PushMessage>& openedMessages() = 0;
};

// Initialisation of the push and analytics back-end with the compiled-in options.
class PushCore {
public:
    virtual ~PushCore() = default;
    virtual QCoro::Task<> initialize() = 0;
};

}  // namespace zelmo
