// The wallet screen's rules (sums, labels, years, the payment address) and the screen over the
// real wallet container, a real store and recording calls.
#include "core/async/completer.h"
#include "core/errors/app_exception.h"
#include "data/local/local_database.h"
#include "core/intl/locale_id.h"
#include "core/time/clock.h"
#include "game_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/pages/wallet/transactions_table.h"
#include "presentation/pages/wallet/wallet_rules.h"
#include "presentation/pages/wallet/wallet_screen.h"
#include "presentation/widgets/overlay_host.h"
#include "support/await_task.h"
#include "support/event_loop.h"
#include "support/fake_platform.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTest>

#include <QClipboard>
#include <QGuiApplication>
#include <QLineEdit>
#include <gtest/gtest.h>

#include <map>

using namespace zelmo;
using zelmo::test::awaitTask;
using zelmo::test::drainEvents;
using zelmo::test::waitUntil;

namespace {

// Builds a record whose time is fixed at 23:30 UTC on 1 February 2026. The late hour is deliberate
// input for the table test: one hour east of UTC the same moment falls on 2 February.
WalletTransaction tx(qint64 amount, const QString& type = QStringLiteral("purchase"),
                     std::optional<qint64> related = std::nullopt)
{
    WalletTransaction::Data d;
    d.amount = amount;
    d.type = type;
    d.timestamp = DateTime::utc(2026, 2, 1, 23, 30);
    d.relatedEntityId = related;
    return WalletTransaction(std::move(d));
}

// Plain red, green and blue values with a zero top byte, which is why the colours under test are
// masked before they are compared.
const QRgb kGreen = 0x4CAF50;
const QRgb kRed = 0xF44336;

}  // namespace

TEST(WalletRules, TotalsAndTheirColours)
{
    struct Case {
        QList<qint64> amounts;
        qint64 income, expense, balance;
        QRgb balanceColour;
    };
    // The expense keeps its minus sign: 30, -10 and -5 give an income of 30, an expense of -15 and
    // a balance of 30 - 15 = 15. A balance of zero counts as green, both when the sums cancel out
    // and when the list is empty.
    const Case cases[] = {
        {{30, -10, -5}, 30, -15, 15, kGreen},
        {{5, -10}, 5, -10, -5, kRed},
        {{10, -10}, 10, -10, 0, kGreen},
        {{}, 0, 0, 0, kGreen},
    };
    for (const Case& c : cases) {
        QList<WalletTransaction> list;
        for (qint64 a : c.amounts)
            list << tx(a);
        const TransactionTotals t = transactionTotals(list);
        EXPECT_EQ(t.income, c.income);
        EXPECT_EQ(t.expense, c.expense);
        EXPECT_EQ(t.balance, c.balance);
        // QColor::rgb() sets the alpha byte to 0xFF, so without the mask no comparison with the
        // constants could succeed.
        EXPECT_EQ(balanceColor(t.balance).rgb() & 0xFFFFFF, c.balanceColour);
    }
    struct Amount {
        qint64 value;
        const char* text;
        QRgb colour;
    };
    // Zero gets no plus sign and is red as a single amount, unlike a zero total, which is green
    // above. The expected text is wrapped in U+2068 and U+2069, the characters that open and close
    // a directional isolate.
    for (const Amount& a : {Amount{30, "+30", kGreen}, Amount{-10, "-10", kRed}, Amount{0, "0", kRed}}) {
        // Kept left to right inside right-to-left text.
        EXPECT_EQ(amountText(a.value), QChar(0x2068) + QString::fromLatin1(a.text) + QChar(0x2069));
        EXPECT_EQ(amountColor(a.value).rgb() & 0xFFFFFF, a.colour) << a.value;
    }
}

TEST(WalletRules, TypeAndInvoiceLabels)
{
    // Loading also makes the language current, so it has to come before current() is read.
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
    const AppLocalizations l10n = AppLocalizations::current();
    struct Case {
        const char* type;
        std::optional<qint64> related;
        const char* shown;
    };
    // Label and invoice number are checked as one joined string. The number depends on the type as
    // well as on the id: robokassa with 123 shows it and robokassa without an id does not, while
    // purchase has the id 9 and still shows none. A type without a label, such as topup, comes out
    // as its own code, again without a number.
    const Case cases[] = {
        {"robokassa", 123, "Robokassa №123"},
        {"robokassa", std::nullopt, "Robokassa"},
        {"rustore", 7, "RuStore №7"},
        {"purchase", 9, "Purchase"},
        {"adReward", std::nullopt, "Ad"},
        {"referral", std::nullopt, "Referral"},
        {"dailyBonus", std::nullopt, "Bonus"},
        {"eventReward", std::nullopt, "Event"},
        {"chatCreation", std::nullopt, "Chat creation"},
        {"squarePurchase", std::nullopt, "Square"},
        {"squareUpgrade", std::nullopt, "Upgrade"},
        {"usernameChange", std::nullopt, "Username change"},
        {"usernameChangeRefund", std::nullopt, "Refund"},
        {"transfer", std::nullopt, "Transfer"},
        {"transfer_rollback", std::nullopt, "Rollback"},
        {"topup", 9001, "topup"},
    };
    for (const Case& c : cases) {
        const WalletTransaction t = tx(1, QString::fromLatin1(c.type), c.related);
        // The expected texts hold the sign №, which takes several bytes in UTF-8 and would be
        // garbled by fromLatin1.
        EXPECT_EQ(transactionTypeLabel(l10n, t.type()) + invoiceLabel(t), QString::fromUtf8(c.shown)) << c.type;
    }
}

// Every kind of record the stand-in server writes reads as a name in the wallet's history, in
// every language, never as the code it was written with.
TEST(WalletRules, EveryRecordTheStandInServerWritesReadsAsAName)
{
    using devserver::rules::Transaction;
    const std::map<Transaction, const char*> english = {
        {Transaction::topUp, "Robokassa"},
        {Transaction::referral, "Referral"},
        {Transaction::commission, "Commission"},
        {Transaction::chatCreation, "Chat creation"},
        {Transaction::squarePurchase, "Square"},
        {Transaction::squareUpgrade, "Upgrade"},
        {Transaction::squareAttack, "Attack"},
        {Transaction::squareDefense, "Defense"},
        {Transaction::pointCreation, "Point creation"},
        {Transaction::pointRenewal, "Point renewal"},
        {Transaction::checkin, "Check-in"},
        {Transaction::eventCreation, "Event creation"},
        {Transaction::eventRefund, "Event refund"},
        {Transaction::eventReward, "Event"},
        {Transaction::usernameChange, "Username change"},
    };
    // Stops the test when a kind is added without a name here, before the lookup below would
    // throw. Equal counts do not prove equal keys, so at() still throws if one kind was swapped
    // for another.
    ASSERT_EQ(english.size(), devserver::rules::kTransactions.size()) << "a kind of record without its name here";
    for (const LocaleId& locale : AppLocalizationDelegate::supportedLocales()) {
        // Each pass replaces the current language for the whole process; English is loaded again
        // after the loop so that later tests do not inherit the last one.
        const AppLocalizations l10n = AppLocalizations::load(locale);
        for (Transaction kind : devserver::rules::kTransactions) {
            const QString type = QString::fromLatin1(devserver::rules::transactionType(kind));
            const QString label = transactionTypeLabel(l10n, type);
            if (locale.languageCode() == QLatin1String("en")) {
                EXPECT_EQ(label, QString::fromUtf8(english.at(kind))) << type.toStdString();
            }
            // A type without a label is returned unchanged, so a label equal to its type means a
            // missing translation. Outside English only the presence of a name is checked, not its
            // wording.
            EXPECT_FALSE(label.isEmpty() || label == type)
                << locale.toString().toStdString() << " " << type.toStdString();
        }
    }
    AppLocalizations::load(LocaleId(QStringLiteral("en")));
}

TEST(WalletRules, YearsAndPaymentAddresses)
{
    // Five years, newest first, counting down from the given one: 2026 gives 2026 to 2022.
    EXPECT_EQ(walletYearChoices(2026), (QList<int>{2026, 2025, 2024, 2023, 2022}));
    struct Case {
        const char* address;
        bool opens;
    };
    for (const Case& c : {Case{"https://pay.example.com/invoice?id=1", true}, Case{"http://127.0.0.1:8765/pay", true},
                          Case{"HTTPS://pay.example.com/", true}, Case{"file:///etc/passwd", false},
                          Case{"javascript:alert(1)", false}, Case{"zelmo://wallet", false},
                          Case{"smb://host/share", false}, Case{"https:///nohost", false}, Case{"", false}})
        EXPECT_EQ(isOpenablePaymentAddress(QUrl(QString::fromLatin1(c.address), QUrl::StrictMode)), c.opens)
            << c.address;
}

namespace {

// Supplies the wallet alone, with a fixed balance of 42, and counts how often it is asked. The
// screen's transactions and payments come from the callbacks set in open(), so the other two
// overrides just return empty values.
class RecordingWallets : public WalletRepository {
public:
    int walletCalls = 0;
    QCoro::Task<Wallet> getUserWallet() override
    {
        ++walletCalls;
        Wallet::Data d;
        d.balance = 42;
        co_return Wallet(d);
    }
    QCoro::Task<QList<WalletTransaction>> getTransactions(int, int) override { co_return {}; }
    QCoro::Task<QString> initRobokassaPayment(qint64) override { co_return QString(); }
};

// Holds the screen's surroundings and the answers its callbacks give. SetUp() stops short of
// creating the screen: a test first sets the clock, language or answers it needs and then calls
// open(), because opening already starts the first load.
class WalletScreenTest : public ::testing::Test {
protected:
    test::FakePlatform platform;
    std::unique_ptr<LocalDatabase> storeOwned = LocalDatabase::create();
    LocalDatabase& store = *storeOwned;
    std::shared_ptr<RecordingWallets> repo = std::make_shared<RecordingWallets>();
    std::shared_ptr<WalletBloc> wallet;
    QStringList calls;
    // Each load waits for its answer; an empty optional fails it.
    std::map<QString, std::shared_ptr<Completer<std::optional<QList<WalletTransaction>>>>> pending;
    // This field and the two below are read when a callback runs, not when the screen is built, so
    // a test may change them between purchases.
    QString paymentAddress = QStringLiteral("https://pay.example.com/i/1");
    // When set, the payment callback throws with this text and paymentAddress is not used.
    std::optional<QString> paymentFailure;
    bool launcherOpens = true;
    std::unique_ptr<QWidget> root;
    OverlayHost* overlay = nullptr;
    WalletScreen* screen = nullptr;

    void SetUp() override
    {
        // The language outlives a test, so each one starts again from English, even after a test
        // that switched to Russian.
        AppLocalizations::load(LocaleId(QStringLiteral("en")));
        awaitTask(store.init(platform.paths->databasesPath()));
        wallet = std::make_shared<WalletBloc>(std::make_shared<WalletUsecase>(repo), store);
    }
    void TearDown() override
    {
        // Loads still waiting fail, so no task is left suspended when the test ends.
        for (auto& [key, gate] : pending)
            gate->complete(std::nullopt);
        // The failed loads resume here, while the screen that holds their callbacks still exists.
        // Only then is the window deleted, and the bloc is closed last because the screen uses it.
        drainEvents();
        root.reset();
        wallet->close();
        drainEvents();
    }

    // Builds the window, the overlay and the screen, then lets the first load start. The root
    // widget owns the other two, so the raw pointers are valid only until it is reset.
    void open()
    {
        root = std::make_unique<QWidget>();
        root->resize(500, 900);
        overlay = new OverlayHost(root.get());
        WalletScreen::Dependencies d;
        d.wallet = wallet;
        d.transactions = [this](int year, int month) -> QCoro::Task<QList<WalletTransaction>> {
            // The month is not padded, so March 2026 becomes 2026-3; tests must use that form to
            // find a waiting load.
            const QString key = QStringLiteral("%1-%2").arg(year).arg(month);
            calls << QStringLiteral("transactions ") + key;
            auto gate = std::make_shared<Completer<std::optional<QList<WalletTransaction>>>>();
            // One gate is kept for each month, and asking for the same month again replaces it.
            // The local pointer keeps the completer alive while the task waits.
            pending[key] = gate;
            const std::optional<QList<WalletTransaction>> answer = co_await gate->future();
            if (!answer)
                throw AppException(QStringLiteral("server down"));
            co_return *answer;
        };
        d.initPayment = [this](qint64 vantles) -> QCoro::Task<QString> {
            // Noted before the failure check, so a refused purchase leaves its entry too; the
            // keyboard test counts on that.
            calls << QStringLiteral("init %1").arg(vantles);
            if (paymentFailure)
                throw AppException(*paymentFailure);
            co_return paymentAddress;
        };
        d.openUrl = [this](QUrl url) -> QCoro::Task<bool> {
            // The attempt is recorded even when the launcher then reports that nothing opened.
            calls << QStringLiteral("open ") + url.toString();
            co_return launcherOpens;
        };
        screen = new WalletScreen(PageContext{}, std::move(d), root.get());
        // The root has no layout, so the screen must be given its size by hand.
        screen->setGeometry(0, 0, 500, 900);
        root->show();
        drainEvents();
    }
};

}  // namespace

// The month and year start at today; a load asks the wallet again at its start and its end, and
// a later choice wins over an earlier answer that arrives after it.
TEST_F(WalletScreenTest, LoadsTheChosenMonthAndTheLatestChoiceWins)
{
    // Must stand before open(), since the screen takes its first month and year from the clock.
    ScopedFixedClock clock(DateTime::local(2026, 3, 15, 12, 0));
    open();
    EXPECT_EQ(screen->selectedYear(), 2026);
    EXPECT_EQ(screen->selectedMonth(), 3);
    EXPECT_EQ(screen->yearBox()->count(), 5);
    EXPECT_EQ(screen->monthBox()->currentText(), QStringLiteral("March"));
    EXPECT_EQ(calls, (QStringList{"transactions 2026-3"}));
    EXPECT_EQ(screen->transactionsMode(), QStringLiteral("loading"));
    // Kept as a base line because the exact number of wallet requests at opening is not fixed
    // here, only that there is at least one.
    const int walletLoadsAtOpen = repo->walletCalls;
    EXPECT_GE(walletLoadsAtOpen, 1);

    // March 2026 is still waiting at this point, so two loads are now open and can be answered in
    // the opposite order.
    screen->selectPeriod(2025, 11);
    drainEvents();
    pending[QStringLiteral("2025-11")]->complete(QList<WalletTransaction>{tx(30), tx(-10), tx(-5)});
    drainEvents();
    pending[QStringLiteral("2026-3")]->complete(QList<WalletTransaction>{});  // the stale answer arrives last
    drainEvents();
    EXPECT_EQ(screen->transactionsMode(), QStringLiteral("table"));
    // The summary shows the expense without its sign: income 30, expense 10 + 5 = 15, balance 30 -
    // 15 = 15. If the late empty answer for March had won, these sums would be gone.
    EXPECT_EQ(screen->table()->summaryTexts(), (QStringList{"30", "15", "15"}));
    EXPECT_EQ(screen->table()->rowTexts(0), (QStringList{"02.02.2026", "Purchase", amountText(30)}))
        << "23:30 UTC is the next day in Berlin";
    // More than one above the base line means at least two further requests.
    EXPECT_GT(repo->walletCalls, walletLoadsAtOpen + 1) << "reloaded at the load's start and end";
    EXPECT_EQ(screen->balanceText(), QStringLiteral("42"));

    screen->selectPeriod(2025, 10);
    drainEvents();
    // An empty optional makes the callback throw, and the text of that exception is what the
    // screen has to show.
    pending[QStringLiteral("2025-10")]->complete(std::nullopt);
    drainEvents();
    EXPECT_EQ(screen->transactionsMode(), QStringLiteral("error"));
    EXPECT_EQ(screen->transactionsMessage(), QStringLiteral("server down"));
}

TEST_F(WalletScreenTest, TopUpOpensOnlyWebAddressesAndExplainsFailures)
{
    // Has to come before open(), so that the screen is created in Russian.
    AppLocalizations::load(LocaleId(QStringLiteral("ru")));  // the texts below are the Russian ones
    open();
    screen->buyButton(1)->click();
    // A click returns no task to await, so the test polls until the address reaches the launcher;
    // the cases below call buy() and await it directly.
    ASSERT_TRUE(waitUntil([&] { return calls.contains(QStringLiteral("open https://pay.example.com/i/1")); }));
    EXPECT_TRUE(calls.contains(QStringLiteral("init 300")));
    EXPECT_TRUE(overlay->currentSnackBarText().isEmpty());

    struct Case {
        QString address;
        bool launcherOpens;
        std::optional<QString> failure;
        QString snack;
    };
    // In the first case the launcher is willing, so only the check of the address can stop the
    // file from opening. In the second the callback throws before any address is returned, and the
    // exception's text follows the error prefix.
    const Case cases[] = {
        {QStringLiteral("file:///etc/passwd"), true, std::nullopt,
         QStringLiteral("Не удалось открыть страницу оплаты")},
        {QString(), true, QStringLiteral("coins must be between 1 and 100000"),
         QStringLiteral("Ошибка: coins must be between 1 and 100000")},
    };
    for (const Case& c : cases) {
        // Calls and snack bars are cleared so that a result left by the previous case cannot pass
        // for this one's.
        calls.clear();
        overlay->clearSnackBars();
        paymentAddress = c.address;
        launcherOpens = c.launcherOpens;
        paymentFailure = c.failure;
        awaitTask(screen->buy(100));
        EXPECT_EQ(overlay->currentSnackBarText(), c.snack) << c.address.toStdString();
        EXPECT_EQ(overlay->currentSnackBarOptions()->background, QColor(0xF4, 0x43, 0x36));
        EXPECT_EQ(calls.filter(QStringLiteral("open file")).size(), 0) << "a local address never reaches the desktop";
    }

    overlay->clearSnackBars();
    // This one failure text is answered with a dialog; the failure in the table above ended in a
    // snack bar.
    paymentFailure = QStringLiteral("email_not_verified");
    awaitTask(screen->buy(100));
    EXPECT_EQ(overlay->modalCount(), 1) << "the unverified e-mail dialog";
    EXPECT_TRUE(overlay->currentSnackBarText().isEmpty());
}

// Without a browser the top-up shows the payment address, as it is, with a button that copies it.
TEST_F(WalletScreenTest, WithoutABrowserTheTopUpShowsTheAddressToCopy)
{
    launcherOpens = false;
    const QString address = QStringLiteral("https://pay.example.com/i/2");
    paymentAddress = address;  // the stand-in's answer moves out of the fixture
    open();
    awaitTask(screen->buy(100));
    EXPECT_TRUE(calls.contains(QStringLiteral("open ") + address));
    ASSERT_EQ(overlay->modalCount(), 1);
    auto* shown = root->findChild<QLineEdit*>(QStringLiteral("paymentAddress"));
    auto* copy = root->findChild<QPushButton*>(QStringLiteral("copyPaymentAddress"));
    // Both pointers are used below, so a missing widget has to end the test here.
    ASSERT_TRUE(shown && copy);
    EXPECT_EQ(shown->text(), address);
    EXPECT_TRUE(shown->isReadOnly());
    EXPECT_EQ(copy->text(), AppLocalizations::current().copyButton());
    // Emptied first, so that the address found afterwards can only come from the button.
    QGuiApplication::clipboard()->clear();
    copy->click();
    drainEvents();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), address);
    EXPECT_EQ(overlay->currentSnackBarText(), AppLocalizations::current().linkCopied());
    overlay->dismissTop();
    drainEvents();
    EXPECT_EQ(overlay->modalCount(), 0);
}

// A refused purchase leaves the keyboard on the offer that was chosen, whether it was pressed
// with Space or clicked: Escape closes the refusal and the next Space asks for the same offer.
TEST_F(WalletScreenTest, AfterARefusalTheNextKeyBuysTheSameOffer)
{
    paymentFailure = QStringLiteral("email_not_verified");
    open();
    // Qt reports a focus widget only while a window of the application is active, so the key
    // events below depend on this wait.
    QApplication::setActiveWindow(root.get());
    ASSERT_TRUE(waitUntil([&] { return QApplication::activeWindow() == root.get(); }));
    QPushButton* cheaper = screen->buyButton(0);
    // The first round presses Space on a focused button, the second clicks it with the mouse; both
    // must end with the focus on that button.
    for (const bool clicked : {false, true}) {
        calls.clear();
        if (clicked) {
            QTest::mouseClick(cheaper, Qt::LeftButton);
        } else {
            cheaper->setFocus(Qt::TabFocusReason);
            QTest::keyClick(cheaper, Qt::Key_Space);
        }
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; })) << "the unverified e-mail dialog";
        // Sent to whatever has the focus, as a real key press would be, so it closes the dialog
        // only if the dialog took the focus.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 0; }));
        EXPECT_EQ(QApplication::focusWidget(), cheaper) << (clicked ? "clicked" : "Space");
        // Goes to the focused widget and not to the button by name, so a second request shows that
        // the focus really came back.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
        ASSERT_TRUE(waitUntil([&] { return overlay->modalCount() == 1; }));
        // One entry from the first press or click and one from the Space after the refusal, both
        // for the offer of 100.
        EXPECT_EQ(calls.filter(QStringLiteral("init")), (QStringList{"init 100", "init 100"}))
            << (clicked ? "clicked" : "Space");
        // Closes the second refusal, so the next round starts with no dialog open and its wait for
        // exactly one is meaningful.
        overlay->dismissTop();
        drainEvents();
    }
}
