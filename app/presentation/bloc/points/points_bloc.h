/*
 * Declares what a points list can ask for and show, and the container that turns the one into the
 * other.
 */
#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/point.h"
#include "domain/usecases/points_usecase.h"

#include <QList>
#include <QString>

#include <memory>
#include <variant>

namespace zelmo {

struct PointsEvent {
    virtual ~PointsEvent() = default;
};
struct LoadPointsEvent : PointsEvent {
    explicit LoadPointsEvent(QString id) : chatId(std::move(id)) {}
    QString chatId;
};

struct PointsInitial {};
struct PointsLoading {};
struct PointsLoaded {
    // May be empty: an empty answer still counts as loaded, not as an error.
    QList<Point> points;
};
struct PointsError {
    QString message;
};

using PointsState = std::variant<PointsInitial, PointsLoading, PointsLoaded, PointsError>;

// The points of one chat, for the points list. The newest load wins.
class PointsBloc : public Bloc<PointsEvent, PointsState> {
public:
    explicit PointsBloc(std::shared_ptr<PointsUsecase> usecase);

private:
    QCoro::Task<> onLoadPoints(LoadPointsEvent event);

    std::shared_ptr<PointsUsecase> m_usecase;
    // Raised as each load starts; a load whose own copy no longer matches emits neither points nor
    // error.
    quint64 m_generation = 0;
};

}  // namespace zelmo
