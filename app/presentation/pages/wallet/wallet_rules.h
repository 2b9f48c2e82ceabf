#pragma once

#include "domain/entities/wallet.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>

namespace zelmo {

class AppLocalizations;

// The name of a transaction's type; a type without one is shown as it came.
QString transactionTypeLabel(const AppLocalizations& l10n, const QString& type);
// " №" and the invoice for top-ups that carry one, else empty.
QString invoiceLabel(const WalletTransaction& transaction);

// Income is the sum of the positive amounts, expense the sum of the negative ones (negative or
// 0), balance their sum.
struct TransactionTotals {
    qint64 income = 0;
    qint64 expense = 0;
    qint64 balance = 0;
};
TransactionTotals transactionTotals(const QList<WalletTransaction>& transactions);

// An amount in the table: "+" and green above 0, else as it is in red (0 included); isolated
// left to right so the sign stays in front in right-to-left text.
QString amountText(qint64 amount);
QColor amountColor(qint64 amount);
// The balance of a month: green from 0 up, red below.
QColor balanceColor(qint64 balance);

// The years offered: the current one and the four before it, newest first.
QList<int> walletYearChoices(int currentYear);

// The payment page the server names is opened only over the web (https, or http).
bool isOpenablePaymentAddress(const QUrl& address);

}  // namespace zelmo
