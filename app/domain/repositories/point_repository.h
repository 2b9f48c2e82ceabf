/*
 * Abstract source of the points that belong to one chat, delivered as an awaitable list.
 */
#pragma once

#include "domain/entities/point.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

class PointRepository {
public:
    virtual ~PointRepository() = default;

    virtual QCoro::Task<QList<Point>> getPointsByChatId(QString chatId) = 0;
};
}  // namespace zelmo
