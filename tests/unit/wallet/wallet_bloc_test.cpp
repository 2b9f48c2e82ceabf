/*
 * Checks how WalletBloc merges two sources of the balance: the server's wallet, faked here, and
 * the balance kept in a real local store. The fixture listens to the bloc and records the text of
 * every state it publishes, so a test can check the whole sequence and not just the last state.
 * The fake answers at once, fails, or waits at a gate, which lets a test change the store or reset
 * the bloc in the middle of a load.
 */
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "data/local/local_database.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;

namespace {

Wallet serverWallet(qint64 balance)
{
    Wallet::Data d;
    // The store updates in these tests carry a balance only, so finding 12 in a loaded state shows
    // that the server's wallet got there.
    d.userId = 12;
    d.balance = balance;
    d.updatedAt = DateTime::fromMillisecondsSinceEpoch(1'700'000'000'000);
    return Wallet(std::move(d));
}

class FakeWallets : public WalletRepository {
public:
    std::optional<Wallet> wallet;  // none: the call fails
    // When set, a call stops here until the test completes it; when null, the call goes straight
    // on.
    std::shared_ptr<Completer<bool>> gate;
    int calls = 0;

    QCoro::Task<Wallet> getUserWallet() override
    {
        ++calls;
        if (gate)
            co_await gate->future();
        if (!wallet)
            throw AppException(QStringLiteral("offline"));
        // Read after the gate, so the answer is what the field holds when the gate opens, not when
        // the call began.
        Wallet copy = *wallet;
        co_return copy;
    }
    QCoro::Task<QList<WalletTransaction>> getTransactions(int, int) override { co_return {}; }
    QCoro::Task<QString> initRobokassaPayment(qint64) override { co_return QString(); }
};

class WalletBlocTest : public ::testing::Test {
protected:
    test::FakePlatform platform;
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    std::shared_ptr<FakeWallets> repo = std::make_shared<FakeWallets>();
    std::shared_ptr<WalletBloc> bloc;
    std::vector<QString> shown;
    Subscription sub;

    void SetUp() override
    {
        awaitTask(store.init(platform.paths->databasesPath()));
        bloc = std::make_shared<WalletBloc>(std::make_shared<WalletUsecase>(repo), store);
        sub = bloc->listen([this](const WalletState& s) { shown.push_back(WalletBloc::balanceText(s)); });
    }
    void TearDown() override { bloc->close(); }
};

}  // namespace

TEST_F(WalletBlocTest, NoCachedBalanceShowsDashUntilTheServerAnswers)
{
    repo->wallet = serverWallet(40);
    bloc->add(LoadWalletEvent{});
    drainEvents();
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("–"), QStringLiteral("40")}));
    EXPECT_EQ(std::get<WalletLoaded>(bloc->state()).wallet.userId(), 12);
}

TEST_F(WalletBlocTest, CachedBalanceShowsAtOnceAndAFailureKeepsIt)
{
    awaitTask(store.updateBalance(15));
    drainEvents();  // the stored balance's own publication goes out before the bloc listens
    bloc->add(LoadWalletEvent{});
    drainEvents();
    // The wallet is left empty in the fake, so the load fails; a single entry means that neither a
    // dash nor the failure was published over the 15.
    EXPECT_EQ(shown, (std::vector<QString>{QStringLiteral("15")}));
    ASSERT_TRUE(std::holds_alternative<WalletLoaded>(bloc->state()));
}

TEST_F(WalletBlocTest, AReloadKeepsTheLastBalanceEvenWhenItFailsAndStoreUpdatesWin)
{
    repo->wallet = serverWallet(40);
    bloc->add(LoadWalletEvent{});
    drainEvents();
    // Drops the dash and the 40 of the first load, so whatever is recorded from here on comes from
    // the reload.
    shown.clear();
    repo->wallet.reset();
    bloc->add(LoadWalletEvent{});
    drainEvents();
    EXPECT_TRUE(shown.empty()) << "no dash while reloading, no change after the failure";
    EXPECT_EQ(std::get<WalletLoaded>(bloc->state()).wallet.balance(), 40);

    awaitTask(store.updateBalance(25));
    drainEvents();
    const auto& loaded = std::get<WalletLoaded>(bloc->state());
    EXPECT_EQ(loaded.wallet.balance(), 25);
    EXPECT_EQ(loaded.wallet.userId(), 12);
}

// The answer was worked out before the store's change: it brings the wallet, the store's balance stays.
TEST_F(WalletBlocTest, StoreBalanceDuringLoadIsKeptOverTheServersAnswer)
{
    repo->wallet = serverWallet(40);
    repo->gate = std::make_shared<Completer<bool>>();
    bloc->add(LoadWalletEvent{});
    // Lets the load reach the gate, so that the store changes while the request is under way and
    // not before it.
    drainEvents();
    awaitTask(store.updateBalance(30));
    drainEvents();
    EXPECT_EQ(shown.back(), QStringLiteral("30"));
    repo->gate->complete(true);
    drainEvents();
    EXPECT_EQ(shown.back(), QStringLiteral("30"));
    EXPECT_EQ(std::get<WalletLoaded>(bloc->state()).wallet.userId(), 12);
}

TEST_F(WalletBlocTest, ResetForgetsTheBalanceAndStopsFollowingTheStore)
{
    repo->wallet = serverWallet(40);
    repo->gate = std::make_shared<Completer<bool>>();
    bloc->add(LoadWalletEvent{});
    drainEvents();
    bloc->reset();
    // The answer to the abandoned load comes in after the reset and must not bring the wallet
    // back; clearing the store then checks that its changes are no longer followed either.
    repo->gate->complete(true);
    drainEvents();
    awaitTask(store.clearAll());
    drainEvents();
    EXPECT_TRUE(std::holds_alternative<WalletInitial>(bloc->state()));
    EXPECT_EQ(WalletBloc::balanceText(bloc->state()), QStringLiteral("–"));
}
