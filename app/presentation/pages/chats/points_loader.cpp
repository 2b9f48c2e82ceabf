/*
 * Fetches two lists of points at the same time and, once both have arrived, stores them merged and
 * emits changed().
 */
#include "presentation/pages/chats/points_loader.h"

#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"

#include <QDebug>

namespace zelmo {

PointsLoader::PointsLoader(Fetch myPoints, Fetch favoritePoints, QObject* parent)
    : QObject(parent), m_my(std::move(myPoints)), m_favorites(std::move(favoritePoints))
{
}

QCoro::Task<> PointsLoader::load()
{
    auto alive = guard(this);
    // With loads 1 and 2 running, load 1 later finds m_generation at 2 and drops its lists,
    // whichever finishes first.
    const quint64 generation = ++m_generation;
    QCoro::Task<QList<Point>> my = m_my();
    QCoro::Task<QList<Point>> favorites = m_favorites();
    QList<Point> own, favs;
    bool failed = false;
    try {
        own = co_await std::move(my);
    } catch (...) {
        failed = true;
        qCWarning(lcChats) << "Loading own points failed:" << currentExceptionText();
    }
    try {
        favs = co_await std::move(favorites);
    } catch (...) {
        failed = true;
        qCWarning(lcChats) << "Loading favourite points failed:" << currentExceptionText();
    }
    // alive is tested first because this may be gone after the awaits, and m_generation is then
    // unreadable.
    if (!alive || failed || generation != m_generation)
        co_return;
    m_points = mergePoints(std::move(own), favs);
    Q_EMIT changed();
}

}  // namespace zelmo
