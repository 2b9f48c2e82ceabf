#pragma once

#include "core/bloc/bloc.h"
#include "data/local/sync_meta_store.h"
#include "domain/entities/wallet.h"
#include "domain/usecases/wallet_usecase.h"

#include <QString>

#include <memory>
#include <variant>

namespace zelmo {

struct WalletEvent {
    virtual ~WalletEvent() = default;
};
struct LoadWalletEvent : WalletEvent {};

struct WalletInitial {};
struct WalletLoading {};
struct WalletLoaded {
    Wallet wallet;
};
struct WalletError {
    QString message;
};

using WalletState = std::variant<WalletInitial, WalletLoading, WalletLoaded, WalletError>;

// The signed-in user's balance for the whole process: the stored balance at once, then the
// store's balance channel and the server's wallet.
class WalletBloc : public Bloc<WalletEvent, WalletState> {
public:
    WalletBloc(std::shared_ptr<WalletUsecase> usecase, SyncMetaStore& store);

    // Back to the initial state at sign-out: stops following the store until the next load and
    // drops answers of loads started before.
    void reset();

    // The text the balance badges show: the loaded balance, else "–".
    static QString balanceText(const WalletState& state);

protected:
    void onClose() override;

private:
    struct BalanceDbUpdatedEvent : WalletEvent {
        BalanceDbUpdatedEvent(qint64 value, quint64 gen) : balance(value), generation(gen) {}
        qint64 balance;
        quint64 generation;
    };

    QCoro::Task<> onLoadWallet(LoadWalletEvent event);
    QCoro::Task<> onBalanceDbUpdated(BalanceDbUpdatedEvent event);

    std::shared_ptr<WalletUsecase> m_usecase;
    SyncMetaStore& m_store;
    Subscription m_balanceSubscription;
    quint64 m_generation = 0;
    // Balances taken from the store so far: a load answered after one of them is older than it.
    quint64 m_liveBalances = 0;
};

}  // namespace zelmo
