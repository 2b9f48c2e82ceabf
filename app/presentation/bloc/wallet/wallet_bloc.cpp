/*
 * Shows the balance from the local store first, then the server's wallet, and follows the store's
 * balance stream from then on. The generation, raised by a reset, drops answers and stream events
 * from before it; a second counter tells whether the stream delivered a balance during a server
 * request.
 */
#include "presentation/bloc/wallet/wallet_bloc.h"

#include "core/errors/app_exception.h"
#include "presentation/failure_text.h"

namespace zelmo {

namespace {

// A wallet of which only the balance is known, used until a server answer supplies the rest.
Wallet walletOf(qint64 balance)
{
    Wallet::Data d;
    d.userId = 0;
    d.balance = balance;
    d.updatedAt = DateTime::now();
    return Wallet(d);
}

}  // namespace

WalletBloc::WalletBloc(std::shared_ptr<WalletUsecase> usecase, LocalDatabase& store)
    : Bloc(WalletInitial{}), m_usecase(std::move(usecase)), m_store(store)
{
    on<LoadWalletEvent>(&WalletBloc::onLoadWallet);
    on<BalanceDbUpdatedEvent>(&WalletBloc::onBalanceDbUpdated);
}

void WalletBloc::reset()
{
    // Balance events already queued carry the old number, so cancelling the subscription alone
    // would not stop them.
    ++m_generation;
    m_balanceSubscription.cancel();
    emit(WalletInitial{});
}

QString WalletBloc::balanceText(const WalletState& state)
{
    if (const auto* l = std::get_if<WalletLoaded>(&state))
        return QString::number(l->wallet.balance());
    return QStringLiteral("–");
}

void WalletBloc::onClose()
{
    m_balanceSubscription.cancel();
}

QCoro::Task<> WalletBloc::onLoadWallet(LoadWalletEvent)
{
    const quint64 generation = m_generation;
    try {
        const qint64 cached = co_await m_store.getBalance();
        // Closing has already cancelled the subscription; going on would open a new one.
        if (generation != m_generation || isClosed())
            co_return;
        // A reload keeps the last known balance on screen (a failed one too).
        if (std::holds_alternative<WalletLoaded>(state()))
            ;
        else if (cached > 0)
            emit(WalletLoaded{walletOf(cached)});
        else
            emit(WalletLoading{});
        m_balanceSubscription = m_store.balanceStream().listen(
            [this, generation](const qint64& balance) { add(BalanceDbUpdatedEvent(balance, generation)); });
        // If the count goes from 3 to 4 while the server answers 100 and the store reported 80,
        // the server's wallet is shown with 80.
        const quint64 liveBefore = m_liveBalances;
        Wallet wallet = co_await m_usecase->getWallet();
        if (generation != m_generation)
            co_return;
        // A balance the store took while the request was on its way is newer than the answer.
        if (const auto* l = std::get_if<WalletLoaded>(&state()); l && m_liveBalances != liveBefore)
            wallet = wallet.copyWith(l->wallet.balance());
        emit(WalletLoaded{wallet});
    } catch (...) {
        // A failed reload leaves the known balance on screen.
        if (generation != m_generation || std::holds_alternative<WalletLoaded>(state()))
            co_return;
        emit(WalletError{currentFailureText()});
    }
}

QCoro::Task<> WalletBloc::onBalanceDbUpdated(BalanceDbUpdatedEvent event)
{
    if (event.generation != m_generation)
        co_return;
    // Counted only after the generation check, so events from before a reset cannot outrank a
    // server answer.
    ++m_liveBalances;
    if (const auto* l = std::get_if<WalletLoaded>(&state()))
        emit(WalletLoaded{l->wallet.copyWith(event.balance)});
    else
        emit(WalletLoaded{walletOf(event.balance)});
    co_return;
}

}  // namespace zelmo
