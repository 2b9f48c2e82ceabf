#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/chat.h"
#include "domain/entities/territory_square.h"

#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class ManageTerritoryUsecase;

struct TerritoryManagementEvent {
    virtual ~TerritoryManagementEvent() = default;
};
struct LoadTerritoryDataEvent : TerritoryManagementEvent {};
// The territory changed on the server: load it again behind the shown map, keeping the picked
// square when it is still there.
struct RefreshTerritoryEvent : TerritoryManagementEvent {};
struct SelectSquareEvent : TerritoryManagementEvent {
    explicit SelectSquareEvent(TerritorySquare s) : square(std::move(s)) {}
    TerritorySquare square;
};
struct AddSquareEvent : TerritoryManagementEvent {
    AddSquareEvent(double lat, double lng) : latitude(lat), longitude(lng) {}
    double latitude;
    double longitude;
};
struct UpgradeSquareEvent : TerritoryManagementEvent {
    explicit UpgradeSquareEvent(QString id) : squareId(std::move(id)) {}
    QString squareId;
};
struct AttackSquareEvent : TerritoryManagementEvent {
    explicit AttackSquareEvent(QString id) : squareId(std::move(id)) {}
    QString squareId;
};

struct TerritoryManagementInitial {};
struct TerritoryManagementLoading {};
struct TerritoryManagementLoaded {
    Chat chat;
    QList<TerritorySquare> squares;
    std::optional<TerritorySquare> selectedSquare;
    bool showInsufficientFundsDialog = false;
    // The action was refused because the user's e-mail is not confirmed.
    bool showEmailNotVerifiedDialog = false;
    // The server's reason for refusing the last action (a square taken meanwhile, a running
    // attack); the squares are reloaded behind it.
    QString refusal;

    // Each given value replaces its field; the chat and the squares are always kept, a refusal never.
    TerritoryManagementLoaded copyWith(std::optional<TerritorySquare> selected,
                                       std::optional<bool> insufficientFunds = std::nullopt) const;
};
struct TerritoryManagementError {
    QString message;
};

using TerritoryManagementState = std::variant<TerritoryManagementInitial, TerritoryManagementLoading,
                                              TerritoryManagementLoaded, TerritoryManagementError>;

// The server calls the container makes, with the container's chat reference.
struct TerritoryCalls {
    std::function<QCoro::Task<TerritoryData>(QString chatRef)> getTerritoryData;
    std::function<QCoro::Task<>(QString chatRef, double latitude, double longitude)> addSquare;
    std::function<QCoro::Task<>(QString chatRef, QString squareId)> upgradeSquare;
    std::function<QCoro::Task<>(QString chatRef, QString squareId)> attackSquare;

    static TerritoryCalls of(std::shared_ptr<ManageTerritoryUsecase> usecase);
};

// The key under which own and neighbouring squares are merged: both coordinates as their
// shortest round-trip text, joined by "," ("40.715,-74.005"; whole numbers keep ".0").
QString territoryPositionKey(double latitude, double longitude);
// Own squares first (a later one with the same key replaces an earlier one), then neighbours
// on the world at free keys; a neighbour takes a taken key only when it has corners and the square there has
// none. Insertion order.
QList<TerritorySquare> mergeTerritorySquares(const QList<TerritorySquare>& own, const QList<TerritorySquare>& adjacent);

// One chat's territory for its territory page: the chat, its squares and their neighbourhood,
// the picked square, and the three actions. Every successful action reloads the whole territory;
// a refusal for lack of funds brings the previous view back with its flag set; any other refusal
// brings it back with the server's reason and reloads the squares, which the refusal says are stale.
class TerritoryManagementBloc : public Bloc<TerritoryManagementEvent, TerritoryManagementState> {
public:
    TerritoryManagementBloc(std::shared_ptr<ManageTerritoryUsecase> usecase, QString chatId);
    TerritoryManagementBloc(TerritoryCalls calls, QString chatId);

    const QString& chatId() const { return m_chatId; }

private:
    QCoro::Task<> onLoadTerritoryData(LoadTerritoryDataEvent event);
    QCoro::Task<> onRefreshTerritory(RefreshTerritoryEvent event);
    // Asks for the territory; the answer is dropped when a later load or refresh began meanwhile.
    QCoro::Task<std::optional<TerritoryManagementLoaded>> fetch(quint64 generation);
    QCoro::Task<> onSelectSquare(SelectSquareEvent event);
    QCoro::Task<> onAddSquare(AddSquareEvent event);
    QCoro::Task<> onUpgradeSquare(UpgradeSquareEvent event);
    QCoro::Task<> onAttackSquare(AttackSquareEvent event);
    // Runs one action from the loaded state; nothing outside it.
    QCoro::Task<> runAction(std::function<QCoro::Task<>()> call);

    TerritoryCalls m_calls;
    QString m_chatId;
    quint64 m_generation = 0;  // of the newest load or refresh
};

}  // namespace zelmo
