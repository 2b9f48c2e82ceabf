#pragma once

#include "core/async/load_turn.h"
#include "core/stream/subscription.h"
#include "domain/entities/wallet.h"

#include <QCoro/QCoroTask>
#include <QUrl>
#include "presentation/pages/page_context.h"
#include "presentation/widgets/scroll_form_page.h"

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLayout;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zelmo {

class OverlayHost;
class PageTopBar;
class TransactionsTable;
class WalletBloc;

// The balance, the two top-up offers paid on the server's payment page, the ad placeholder and
// a chosen month's transactions with their sums.
class WalletScreen : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<WalletBloc> wallet;
        std::function<QCoro::Task<QList<WalletTransaction>>(int year, int month)> transactions;
        std::function<QCoro::Task<QString>(qint64 vantles)> initPayment;
        std::function<QCoro::Task<bool>(QUrl address)> openUrl;  // the system browser
    };
    // The back control leads to the chats when there is nothing to go back to.
    WalletScreen(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~WalletScreen() override;

    // `quiet`: the shown month is read again after a balance change, keeping what is on screen
    // until the answer is in (and when it fails).
    QCoro::Task<> loadTransactions(bool quiet = false);
    QCoro::Task<> buy(qint64 vantles);

    // For tests and screenshots.
    int selectedYear() const { return m_year; }
    int selectedMonth() const { return m_month; }
    void selectPeriod(int year, int month);
    QComboBox* monthBox() const { return m_monthBox; }
    QComboBox* yearBox() const { return m_yearBox; }
    QString balanceText() const;
    // "loading", "error", "empty" or "table".
    QString transactionsMode() const;
    QString transactionsMessage() const;
    TransactionsTable* table() const { return m_table; }
    QPushButton* buyButton(int offer) const;
    QWidget* adOption() const { return m_adOption; }
    QToolButton* homeButton() const { return m_home; }

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void buildContent();
    QWidget* buildBalanceCard(QWidget* parent);
    QWidget* buildAdOption(QWidget* parent);
    QLayout* buildPeriodPickers(QWidget* parent);
    QWidget* buildTransactions(QWidget* parent);
    QWidget* buildOffer(qint64 vantles, const QString& price);
    void showAdDialog();
    // The payment page's address with a button that copies it, for a system without a browser.
    void showPaymentAddress(OverlayHost* host, const QString& address);
    void render();
    void renderBalance();
    void retranslate();
    void reloadBalance();
    void syncHomeButton();
    // The balance the wallet shows now, none while it has none.
    void followBalance(std::optional<qint64> balance);

    PageContext m_context;
    Dependencies m_deps;
    int m_year = 0;
    int m_month = 0;
    QList<WalletTransaction> m_transactions;
    bool m_loading = true;
    QString m_error;
    bool m_hasError = false;
    LatestLoad m_loads;
    int m_purchasesRunning = 0;
    // The last balance heard: a different one means the month's records changed too.
    std::optional<qint64> m_heardBalance;

    PageTopBar* m_bar = nullptr;
    QToolButton* m_home = nullptr;
    QLabel* m_balanceCaption = nullptr;
    QLabel* m_balance = nullptr;
    QLabel* m_buyHeading = nullptr;
    QLabel* m_earnHeading = nullptr;
    QLabel* m_transactionsHeading = nullptr;
    struct Offer {
        qint64 vantles;
        QLabel* title;
        QPushButton* button;
    };
    QList<Offer> m_offers;
    QWidget* m_adOption = nullptr;
    QLabel* m_adTitle = nullptr;
    QLabel* m_adSubtitle = nullptr;
    QLabel* m_monthCaption = nullptr;
    QLabel* m_yearCaption = nullptr;
    QComboBox* m_monthBox = nullptr;
    QComboBox* m_yearBox = nullptr;
    QStackedWidget* m_block = nullptr;
    QWidget* m_loadingPage = nullptr;
    QLabel* m_message = nullptr;
    TransactionsTable* m_table = nullptr;
    Subscription m_walletSubscription;
};

}  // namespace zelmo
