/*
 * Follows one transactions request from the use case through the repository to the query string
 * the server receives.
 */
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/wallet_usecase.h"

#include "repository_fixture.h"
#include "support/await_task.h"

using namespace zelmo;
using zelmo::test::awaitTask;

using WalletRepositoryImplTest = zelmo::test::RepositoryTest;

// Month and year are both integers: a swap anywhere on the way would still compile.
TEST_F(WalletRepositoryImplTest, TransactionsAskForTheGivenMonthOfTheGivenYear)
{
    storeToken(server.issueToken(1));
    WalletUsecase usecase(std::make_shared<WalletRepositoryImpl>(api));
    // The use case takes the month first. With 2 and 2026 a swap shows at once, as year=2 and
    // month=2026.
    awaitTask(usecase.getTransactions(2, 2026));
    const auto sent = requestsTo(QStringLiteral("/api/wallet/transactions"));
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("year")), QStringLiteral("2026"));
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("month")), QStringLiteral("2"));
}
