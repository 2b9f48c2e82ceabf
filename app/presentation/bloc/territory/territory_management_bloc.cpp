/*
 * Drives one chat's territory page: fetches the chat with its squares, tracks the picked square
 * and runs the add, upgrade and attack actions. Loads and refreshes share a generation counter, so
 * an answer shows only while its request is the newest. The actions share one runner, which needs
 * a loaded state, shows loading during the server call, and then queues a full load or restores
 * the earlier view with the refusal marked on it.
 */
#include "presentation/bloc/territory/territory_management_bloc.h"

#include "core/errors/app_exception.h"
#include "core/utils/text_rules.h"
#include "domain/entities/geo_point.h"
#include "domain/usecases/manage_territory_usecase.h"
#include "presentation/failure_text.h"

#include <QHash>

namespace zelmo {

// An absent argument keeps the field, so a pick can be replaced through here but not cleared. The
// e-mail flag is carried over as it stands.
TerritoryManagementLoaded TerritoryManagementLoaded::copyWith(std::optional<TerritorySquare> selected,
                                                              std::optional<bool> insufficientFunds) const
{
    TerritoryManagementLoaded out = *this;
    out.refusal.clear();  // said once
    if (selected)
        out.selectedSquare = std::move(selected);
    if (insufficientFunds)
        out.showInsufficientFundsDialog = *insufficientFunds;
    return out;
}

TerritoryCalls TerritoryCalls::of(std::shared_ptr<ManageTerritoryUsecase> usecase)
{
    TerritoryCalls c;
    // Each function holds its own share of the usecase, which therefore lives as long as the last
    // copy of these calls.
    c.getTerritoryData = [usecase](QString ref) { return usecase->getTerritoryData(std::move(ref)); };
    c.addSquare = [usecase](QString ref, double lat, double lng) {
        return usecase->addSquare(std::move(ref), lat, lng);
    };
    c.upgradeSquare = [usecase](QString ref, QString id) {
        return usecase->upgradeSquare(std::move(ref), std::move(id));
    };
    c.attackSquare = [usecase](QString ref, QString id) {
        return usecase->attackSquare(std::move(ref), std::move(id));
    };
    return c;
}

QString territoryPositionKey(double latitude, double longitude)
{
    return shortestDecimalText(latitude) + QLatin1Char(',') + shortestDecimalText(longitude);
}

QList<TerritorySquare> mergeTerritorySquares(const QList<TerritorySquare>& own, const QList<TerritorySquare>& adjacent)
{
    QList<TerritorySquare> out;
    // Maps a position key to its index in `out`. Squares are overwritten in place and not removed,
    // so the indexes stay valid: own squares A, B and a second A give the second A at 0 and B at
    // 1.
    QHash<QString, qsizetype> at;
    for (const TerritorySquare& s : own) {
        const QString key = territoryPositionKey(s.latitude(), s.longitude());
        if (auto it = at.constFind(key); it != at.constEnd()) {
            out[*it] = s;
        } else {
            at.insert(key, out.size());
            out.append(s);
        }
    }
    for (const TerritorySquare& s : adjacent) {
        // Only neighbours are checked; own squares are kept wherever they lie.
        if (!isOnTheWorld(s.latitude(), s.longitude()))
            continue;
        const QString key = territoryPositionKey(s.latitude(), s.longitude());
        if (auto it = at.constFind(key); it != at.constEnd()) {
            // An own square without corners gives way, as a whole, to a neighbour entry at the
            // same key that has them. Once the entry there has corners, further neighbours at that
            // key are skipped.
            if (!s.vertices().isEmpty() && out.at(*it).vertices().isEmpty())
                out[*it] = s;
        } else {
            at.insert(key, out.size());
            out.append(s);
        }
    }
    return out;
}

TerritoryManagementBloc::TerritoryManagementBloc(std::shared_ptr<ManageTerritoryUsecase> usecase, QString chatId)
    : TerritoryManagementBloc(TerritoryCalls::of(std::move(usecase)), std::move(chatId))
{
}

TerritoryManagementBloc::TerritoryManagementBloc(TerritoryCalls calls, QString chatId)
    : Bloc(TerritoryManagementInitial{}), m_calls(std::move(calls)), m_chatId(std::move(chatId))
{
    on<LoadTerritoryDataEvent>(&TerritoryManagementBloc::onLoadTerritoryData);
    on<RefreshTerritoryEvent>(&TerritoryManagementBloc::onRefreshTerritory);
    on<SelectSquareEvent>(&TerritoryManagementBloc::onSelectSquare);
    on<AddSquareEvent>(&TerritoryManagementBloc::onAddSquare);
    on<UpgradeSquareEvent>(&TerritoryManagementBloc::onUpgradeSquare);
    on<AttackSquareEvent>(&TerritoryManagementBloc::onAttackSquare);
}

// A failed call throws out of here whatever the generation, so the callers compare it again in
// their own handlers before showing an error.
QCoro::Task<std::optional<TerritoryManagementLoaded>> TerritoryManagementBloc::fetch(quint64 generation)
{
    // Arguments are bound outside co_await: g++ 12 destroys temporaries there twice.
    auto request = m_calls.getTerritoryData(m_chatId);
    TerritoryData data = co_await std::move(request);
    if (generation != m_generation)
        co_return std::nullopt;
    // Starts with nothing picked, both dialog flags down and no refusal; only a refresh puts the
    // pick back.
    TerritoryManagementLoaded loaded;
    loaded.chat = data.chat;
    loaded.squares = mergeTerritorySquares(data.squares, data.adjacentSquares);
    co_return loaded;
}

QCoro::Task<> TerritoryManagementBloc::onLoadTerritoryData(LoadTerritoryDataEvent)
{
    // Makes every load or refresh still on its way stale, both its answer and its failure.
    const quint64 generation = ++m_generation;
    emit(TerritoryManagementLoading{});
    try {
        std::optional<TerritoryManagementLoaded> loaded = co_await fetch(generation);
        if (loaded)
            emit(std::move(*loaded));
    } catch (...) {
        if (generation == m_generation)
            emit(TerritoryManagementError{currentFailureText()});
    }
}

QCoro::Task<> TerritoryManagementBloc::onRefreshTerritory(RefreshTerritoryEvent)
{
    // Also while a load runs: that load may have been answered before the change; the newer
    // request's answer wins.
    if (std::holds_alternative<TerritoryManagementInitial>(state()))
        co_return;
    // No loading state is emitted, so a shown map stays in place until the answer arrives.
    const quint64 generation = ++m_generation;
    try {
        std::optional<TerritoryManagementLoaded> loaded = co_await fetch(generation);
        if (!loaded)
            co_return;
        // The picked square stays picked, as the server has it now.
        if (const auto* shown = std::get_if<TerritoryManagementLoaded>(&state()); shown && shown->selectedSquare) {
            // Taken from the state after the wait, so a square picked meanwhile counts. Squares
            // are matched by position, and merging left one per key; without a match nothing stays
            // picked.
            const QString key =
                territoryPositionKey(shown->selectedSquare->latitude(), shown->selectedSquare->longitude());
            for (const TerritorySquare& s : std::as_const(loaded->squares))
                if (territoryPositionKey(s.latitude(), s.longitude()) == key)
                    loaded->selectedSquare = s;
        }
        // When this refresh overtook a running load, this is also what ends the loading state,
        // since that load's answer is dropped.
        emit(std::move(*loaded));
    } catch (...) {
        // The chat itself may be gone (taken over): the page says what the server says.
        if (generation == m_generation)
            emit(TerritoryManagementError{currentFailureText()});
    }
}

QCoro::Task<> TerritoryManagementBloc::onSelectSquare(SelectSquareEvent event)
{
    // A pick outside the loaded state is ignored.
    if (const auto* loaded = std::get_if<TerritoryManagementLoaded>(&state()))
        emit(loaded->copyWith(event.square));
    co_return;
}

QCoro::Task<> TerritoryManagementBloc::runAction(std::function<QCoro::Task<>()> call)
{
    const auto* loaded = std::get_if<TerritoryManagementLoaded>(&state());
    if (!loaded)
        co_return;
    // Copied before the loading state replaces the one `loaded` points into; both refusal paths
    // rebuild the view from it.
    const TerritoryManagementLoaded previous = *loaded;
    emit(TerritoryManagementLoading{});
    std::optional<QString> failure;
    try {
        co_await call();
    } catch (...) {
        failure = currentFailureText();
    }
    if (!failure) {
        // The state stays at loading until this load answers, and the earlier pick is not carried
        // into the new view.
        add(LoadTerritoryDataEvent{});
        co_return;
    }
    // The currency's own wording ("Insufficient Vantles") is the same refusal.
    const bool funds = isInsufficientFundsError(*failure);
    if (funds || isEmailNotVerifiedError(*failure)) {
        // Exactly one of the two flags ends up raised, whatever the earlier view carried: a lack
        // of funds gives true and false, an unconfirmed e-mail false and true.
        TerritoryManagementLoaded refused = previous.copyWith(std::nullopt, funds);
        refused.showEmailNotVerifiedDialog = !funds;
        emit(std::move(refused));
        co_return;
    }
    TerritoryManagementLoaded refused = previous.copyWith(std::nullopt);
    // The earlier view may still carry a flag from a previous refusal, which would open its dialog
    // again for an unrelated reason.
    refused.showInsufficientFundsDialog = false;
    refused.showEmailNotVerifiedDialog = false;
    refused.refusal = *failure;
    emit(std::move(refused));
    // The refreshed state comes with an empty refusal, so the reason has to be picked up from the
    // state emitted just above.
    add(RefreshTerritoryEvent{});
}

QCoro::Task<> TerritoryManagementBloc::onAddSquare(AddSquareEvent event)
{
    auto calls = m_calls;
    const QString ref = m_chatId;
    // The lambda owns copies of the calls, the reference and the event. The task gets a name
    // before it is awaited for the same compiler reason as in fetch().
    auto action = runAction([calls, ref, event] { return calls.addSquare(ref, event.latitude, event.longitude); });
    co_await std::move(action);
}

QCoro::Task<> TerritoryManagementBloc::onUpgradeSquare(UpgradeSquareEvent event)
{
    auto calls = m_calls;
    const QString ref = m_chatId;
    auto action = runAction([calls, ref, event] { return calls.upgradeSquare(ref, event.squareId); });
    co_await std::move(action);
}

QCoro::Task<> TerritoryManagementBloc::onAttackSquare(AttackSquareEvent event)
{
    auto calls = m_calls;
    const QString ref = m_chatId;
    // A refusal, such as an attack already running, is handled in runAction() and does not throw
    // out of here.
    auto action = runAction([calls, ref, event] { return calls.attackSquare(ref, event.squareId); });
    co_await std::move(action);
}

}  // namespace zelmo
