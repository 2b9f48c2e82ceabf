#include "presentation/pages/wallet/wallet_rules.h"

#include "core/utils/text_direction.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"

namespace zelmo {

QString transactionTypeLabel(const AppLocalizations& l, const QString& type)
{
    if (type == QLatin1String("robokassa"))
        return QStringLiteral("Robokassa");
    if (type == QLatin1String("rustore"))
        return QStringLiteral("RuStore");
    if (type == QLatin1String("purchase"))
        return l.txPurchase();
    if (type == QLatin1String("adReward"))
        return l.txAdReward();
    if (type == QLatin1String("referral"))
        return l.txReferral();
    if (type == QLatin1String("dailyBonus"))
        return l.txDailyBonus();
    if (type == QLatin1String("eventReward"))
        return l.txEventReward();
    if (type == QLatin1String("chatCreation"))
        return l.txChatCreation();
    if (type == QLatin1String("squarePurchase"))
        return l.txSquarePurchase();
    if (type == QLatin1String("squareUpgrade"))
        return l.txSquareUpgrade();
    if (type == QLatin1String("usernameChange"))
        return l.txUsernameChange();
    if (type == QLatin1String("usernameChangeRefund"))
        return l.txUsernameChangeRefund();
    if (type == QLatin1String("transfer"))
        return l.txTransfer();
    if (type == QLatin1String("transfer_rollback"))
        return l.txTransferRollback();
    return type;
}

QString invoiceLabel(const WalletTransaction& t)
{
    const bool topUp = t.type() == QLatin1String("robokassa") || t.type() == QLatin1String("rustore");
    if (!topUp || !t.relatedEntityId())
        return QString();
    return QStringLiteral(" №") + QString::number(*t.relatedEntityId());
}

TransactionTotals transactionTotals(const QList<WalletTransaction>& transactions)
{
    TransactionTotals totals;
    for (const WalletTransaction& t : transactions) {
        if (t.amount() > 0)
            totals.income += t.amount();
        else
            totals.expense += t.amount();
    }
    totals.balance = totals.income + totals.expense;
    return totals;
}

QString amountText(qint64 amount)
{
    // Isolated: in right-to-left text "+100" must not turn into "100+".
    return isolatedText(amount > 0 ? QStringLiteral("+") + QString::number(amount) : QString::number(amount));
}

QColor amountColor(qint64 amount)
{
    return amount > 0 ? AppColors::success : AppColors::failure;
}

QColor balanceColor(qint64 balance)
{
    return balance >= 0 ? AppColors::success : AppColors::failure;
}

QList<int> walletYearChoices(int currentYear)
{
    QList<int> years;
    for (int i = 0; i < 5; ++i)
        years << currentYear - i;
    return years;
}

bool isOpenablePaymentAddress(const QUrl& address)
{
    if (!address.isValid() || address.host().isEmpty())
        return false;
    const QString scheme = address.scheme().toLower();
    return scheme == QLatin1String("https") || scheme == QLatin1String("http");
}

}  // namespace zelmo
