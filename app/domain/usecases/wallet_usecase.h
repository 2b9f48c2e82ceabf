/*
 * Gives one entry to the wallet, its transactions for a month and year, and the start of a
 * Robokassa payment. The calls go unchanged to the shared repository; month, year and amount are
 * not checked here.
 */
#pragma once

#include "domain/repositories/wallet_repository.h"

#include <QCoro/QCoroTask>

#include <memory>

namespace zelmo {

class WalletUsecase {
public:
    explicit WalletUsecase(std::shared_ptr<WalletRepository> repository) : m_repository(std::move(repository)) {}

    QCoro::Task<Wallet> getWallet() { return m_repository->getUserWallet(); }
    QCoro::Task<QList<WalletTransaction>> getTransactions(int month, int year)
    {
        return m_repository->getTransactions(month, year);
    }
    QCoro::Task<QString> initRobokassaPayment(qint64 vantles) { return m_repository->initRobokassaPayment(vantles); }

private:
    std::shared_ptr<WalletRepository> m_repository;
};
}  // namespace zelmo
