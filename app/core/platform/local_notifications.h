/*
 * Interface for showing notifications and hearing about taps. A tap delivers only the payload
 * text, so the payload must itself say what to open.
 */
#pragma once

#include "core/stream/broadcast.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace zelmo {

class LocalNotifications {
public:
    virtual ~LocalNotifications() = default;
    virtual QCoro::Task<bool> initialize() = 0;
    virtual QCoro::Task<> show(int id, QString title, QString body, QString payload, QString channelId) = 0;
    // Payloads of tapped notifications.
    virtual Broadcast<QString>& taps() = 0;
};

}  // namespace zelmo
