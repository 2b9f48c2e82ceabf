#pragma once

#include "domain/entities/wallet.h"

#include <QList>
#include <QString>

#include <QCoro/QCoroTask>

namespace zelmo {

class WalletRepository {
public:
    virtual ~WalletRepository() = default;

    virtual QCoro::Task<Wallet> getUserWallet() = 0;
    // month 1 to 12.
    virtual QCoro::Task<QList<WalletTransaction>> getTransactions(int month, int year) = 0;
    // Completes with the payment page address.
    virtual QCoro::Task<QString> initRobokassaPayment(qint64 vantles) = 0;
};
}  // namespace zelmo
