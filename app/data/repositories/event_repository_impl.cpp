/*
 * Passes event creation on to the data source. The task returned is the data source's own, so no
 * coroutine here refers to the repository while it runs, and the arguments go on unchecked.
 */
#include "data/repositories/event_repository_impl.h"

namespace zelmo {

EventRepositoryImpl::EventRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<Event> EventRepositoryImpl::createEvent(QString title, QString description, qint64 pointId,
                                                    qint64 rewardPerParticipant, qint64 maxParticipants,
                                                    DateTime startsAt, DateTime endsAt)
{
    return m_api->createEvent(std::move(title), std::move(description), pointId, rewardPerParticipant, maxParticipants,
                              startsAt, endsAt);
}

}  // namespace zelmo
