/*
 * Turns each load request into a loading state followed by the chat's points or an error text.
 */
#include "presentation/bloc/points/points_bloc.h"

#include "presentation/failure_text.h"

namespace zelmo {

PointsBloc::PointsBloc(std::shared_ptr<PointsUsecase> usecase) : Bloc(PointsInitial{}), m_usecase(std::move(usecase))
{
    on<LoadPointsEvent>(&PointsBloc::onLoadPoints);
}

QCoro::Task<> PointsBloc::onLoadPoints(LoadPointsEvent event)
{
    // If chat A's load takes 1 and chat B's takes 2, A's late answer or failure finds 2 and is
    // dropped.
    const quint64 generation = ++m_generation;
    emit(PointsLoading{});
    try {
        QList<Point> points = co_await m_usecase->getPointsByChatId(event.chatId);
        if (generation == m_generation)
            emit(PointsLoaded{std::move(points)});
    } catch (...) {
        if (generation == m_generation)
            emit(PointsError{currentFailureText()});
    }
}

}  // namespace zelmo
