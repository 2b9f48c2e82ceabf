/*
 * Declares the repository through which callers create events without dealing with the data source
 * themselves.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/event_repository.h"

#include <memory>

namespace zelmo {

// EventRepository over an ApiDataSource.
class EventRepositoryImpl : public EventRepository {
public:
    explicit EventRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<Event> createEvent(QString title, QString description, qint64 pointId, qint64 rewardPerParticipant,
                                   qint64 maxParticipants, DateTime startsAt, DateTime endsAt) override;

private:
    // Used without a null check, so the constructor needs a real data source.
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
