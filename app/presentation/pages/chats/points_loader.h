#pragma once

#include "presentation/pages/chats/chat_list_rules.h"

#include <QCoro/QCoroTask>
#include <QObject>

#include <functional>

namespace zelmo {

// The points tab's data: the user's own and favourite points, both asked for at once; a load
// that fails in either half keeps what was shown. The newest load wins.
class PointsLoader : public QObject {
    Q_OBJECT
public:
    using Fetch = std::function<QCoro::Task<QList<Point>>()>;
    PointsLoader(Fetch myPoints, Fetch favoritePoints, QObject* parent = nullptr);

    QCoro::Task<> load();
    const PointLists& points() const { return m_points; }
    bool hasPoints() const { return !m_points.isEmpty(); }

Q_SIGNALS:
    void changed();

private:
    Fetch m_my, m_favorites;
    PointLists m_points;
    quint64 m_generation = 0;
};

}  // namespace zelmo
