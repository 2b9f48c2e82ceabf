/*
 * Holds the wallet's display and checking rules as functions without state, so the table and the
 * screen get the same labels, sums and colours. It also decides which payment addresses may be
 * opened.
 */
#include "presentation/pages/wallet/wallet_rules.h"

#include "core/utils/text_direction.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"

#include <utility>

namespace zelmo {

// The payment systems are matched first and named the same in every language, then the table is
// searched. Matching is exact, including case and underscores.
QString transactionTypeLabel(const AppLocalizations& l, const QString& type)
{
    using Label = QString (AppLocalizations::*)() const;
    // The table stores member functions, not texts: it is built once, while the text is read from
    // `l` on each call and so follows the language.
    static const std::pair<QLatin1String, Label> kLabels[] = {
        {QLatin1String("purchase"), &AppLocalizations::txPurchase},
        {QLatin1String("adReward"), &AppLocalizations::txAdReward},
        {QLatin1String("referral"), &AppLocalizations::txReferral},
        {QLatin1String("dailyBonus"), &AppLocalizations::txDailyBonus},
        {QLatin1String("eventReward"), &AppLocalizations::txEventReward},
        {QLatin1String("chatCreation"), &AppLocalizations::txChatCreation},
        {QLatin1String("squarePurchase"), &AppLocalizations::txSquarePurchase},
        {QLatin1String("squareUpgrade"), &AppLocalizations::txSquareUpgrade},
        {QLatin1String("usernameChange"), &AppLocalizations::txUsernameChange},
        {QLatin1String("usernameChangeRefund"), &AppLocalizations::txUsernameChangeRefund},
        {QLatin1String("transfer"), &AppLocalizations::txTransfer},
        {QLatin1String("transfer_rollback"), &AppLocalizations::txTransferRollback},
        // Kinds the server writes that the names above do not cover.
        {QLatin1String("square_attack"), &AppLocalizations::txSquareAttack},
        {QLatin1String("square_defense"), &AppLocalizations::txSquareDefense},
        {QLatin1String("point_creation"), &AppLocalizations::txPointCreation},
        {QLatin1String("point_renewal"), &AppLocalizations::txPointRenewal},
        {QLatin1String("checkin"), &AppLocalizations::txCheckin},
        {QLatin1String("event_creation"), &AppLocalizations::txEventCreation},
        {QLatin1String("event_refund"), &AppLocalizations::txEventRefund},
        {QLatin1String("commission"), &AppLocalizations::txCommission},
    };
    if (type == QLatin1String("robokassa"))
        return QStringLiteral("Robokassa");
    if (type == QLatin1String("rustore"))
        return QStringLiteral("RuStore");
    for (const auto& [name, label] : kLabels)
        if (type == name)
            return (l.*label)();
    return type;
}

QString invoiceLabel(const WalletTransaction& t)
{
    const bool topUp = t.type() == QLatin1String("robokassa") || t.type() == QLatin1String("rustore");
    if (!topUp || !t.relatedEntityId())
        return QString();
    // The id is optional and may be read only after the check above.
    return QStringLiteral(" №") + QString::number(*t.relatedEntityId());
}

// Amounts of 100, -30 and -20 give income 100, expense -50 and balance 50. A zero goes to the
// expense branch and changes nothing; an empty list leaves all sums at 0.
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
    return signedAmount(amount);
}

// The table's summary calls this with 1 and 0 to get its green and red, so moving the boundary
// would also recolour the sums.
QColor amountColor(qint64 amount)
{
    return amount > 0 ? AppColors::success : AppColors::failure;
}

QColor balanceColor(qint64 balance)
{
    return balance >= 0 ? AppColors::success : AppColors::failure;
}

// For 2025 this gives 2025, 2024, 2023, 2022, 2021. The wallet screen selects index 0 as the
// current year and depends on this order.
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
