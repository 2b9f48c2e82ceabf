/*
 * Declares the map lookups for chats and squares over one ApiDataSource.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/chat_placement_repository.h"

#include <memory>

namespace zelmo {

// ChatPlacementRepository over an ApiDataSource; failures pass through unchanged.
class ChatPlacementRepositoryImpl : public ChatPlacementRepository {
public:
    explicit ChatPlacementRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest) override;
    // Latitude comes first; both are plain doubles, so the compiler cannot catch a swap.
    QCoro::Task<QList<SquareInfo>> checkSquareAvailability(double latitude, double longitude) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};
}  // namespace zelmo
