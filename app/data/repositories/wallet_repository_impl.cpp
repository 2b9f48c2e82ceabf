/*
 * Reads the wallet and its transactions and starts a payment by returning the data source's tasks
 * unawaited; month, year and amount go on unchecked.
 */
#include "data/repositories/wallet_repository_impl.h"

namespace zelmo {

WalletRepositoryImpl::WalletRepositoryImpl(std::shared_ptr<ApiDataSource> api) : m_api(std::move(api)) {}

QCoro::Task<Wallet> WalletRepositoryImpl::getUserWallet()
{
    return m_api->getUserWallet();
}

QCoro::Task<QList<WalletTransaction>> WalletRepositoryImpl::getTransactions(int month, int year)
{
    return m_api->getTransactions(month, year);
}

QCoro::Task<QString> WalletRepositoryImpl::initRobokassaPayment(qint64 vantles)
{
    return m_api->initRobokassaPayment(vantles);
}

}  // namespace zelmo
