/*
 * Declares wallet access with nothing cached, so a wallet read earlier does not change after a
 * payment; the caller must read it again.
 */
#pragma once

#include "data/datasources/api_data_source.h"
#include "domain/repositories/wallet_repository.h"

#include <memory>

namespace zelmo {

// WalletRepository over the shared ApiDataSource; failures pass through unchanged.
class WalletRepositoryImpl : public WalletRepository {
public:
    explicit WalletRepositoryImpl(std::shared_ptr<ApiDataSource> api);

    QCoro::Task<Wallet> getUserWallet() override;
    // Month comes before year; both are int, so a swap would compile.
    QCoro::Task<QList<WalletTransaction>> getTransactions(int month, int year) override;
    QCoro::Task<QString> initRobokassaPayment(qint64 vantles) override;

private:
    std::shared_ptr<ApiDataSource> m_api;
};

}  // namespace zelmo
