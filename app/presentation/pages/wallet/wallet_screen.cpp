/*
 * Shows the wallet page: the balance, the top-up offers, the ad option and one month's
 * transactions. The constructor builds the widgets first, then listens to the wallet bloc and
 * starts the first load. Loads write their outcome into the loading, error and transaction
 * members, and render() alone turns those into the visible page of the stack. A changed balance
 * starts a quiet reload of the records. Loads and purchases are coroutines, so after each wait
 * they check that their result still counts before touching the page.
 */
#include "presentation/pages/wallet/wallet_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/wallet/transactions_table.h"
#include "presentation/pages/wallet/wallet_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/divider.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPointer>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// A card that runs its action on a click, and on Enter or Space when focused.
class TapCard : public QFrame {
public:
    TapCard(std::function<void()> onTap, QWidget* parent) : QFrame(parent), m_onTap(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
        // Lets the card take focus by Tab as well as by click; without focus the key handler below
        // is not reached.
        setFocusPolicy(Qt::StrongFocus);
        setAttribute(Qt::WA_StyledBackground);
    }

protected:
    // The action runs on release, and only when the pointer is still over the card, so a press can
    // be called off by sliding away.
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        QFrame::mouseReleaseEvent(event);
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onTap();
    }
    void keyPressEvent(QKeyEvent* event) override
    {
        // Key_Return is the main key and Key_Enter the one on the number pad. Returning early
        // leaves the event accepted, so the scroll area around the card does not act on Space as
        // well.
        if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter || event->key() == Qt::Key_Space) {
            m_onTap();
            return;
        }
        QFrame::keyPressEvent(event);
    }

private:
    std::function<void()> m_onTap;
};

// Plain text is set explicitly because some labels show failure messages: anything that looks like
// markup in them must appear as characters, not be rendered.
QLabel* textLabel(QWidget* parent, int pixelSize, int weight = 400)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Weight(weight));
    label->setFont(f);
    return label;
}

SnackBar failureBar(QString text)
{
    return SnackBar::failure(std::move(text));
}

}  // namespace

WalletScreen::WalletScreen(PageContext context, Dependencies deps, QWidget* parent)
    : ScrollFormPage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("walletScreen"));
    const DateTime today = DateTime::now();
    // The period starts at the current month. It has to be set before buildContent(), which fills
    // and selects the pickers from it.
    m_year = int(today.year());
    m_month = today.month();

    m_bar = topBar();
    // Opened by "go" there is nothing under the wallet: its back control leads to the chats.
    m_home = new QToolButton(m_bar);
    m_home->setObjectName(QStringLiteral("walletHomeButton"));
    m_home->setProperty(kBackFallbackProperty, true);
    m_home->setAutoRaise(true);
    m_home->setFixedSize(40, 40);
    m_home->setIconSize(QSize(24, 24));
    // Stays hidden until syncHomeButton() has found out whether the page can go back.
    m_home->hide();
    connect(m_home, &QToolButton::clicked, this, [this] {
        if (m_context.navigator)
            m_context.nav().goTo(routes::chats());
    });
    // Index 1 puts the button right after the bar's first item. If the bar's layout is not a
    // horizontal row, the button is not inserted.
    if (auto* row = qobject_cast<QHBoxLayout*>(m_bar->layout()))
        row->insertWidget(1, m_home);
    scrollArea()->setObjectName(QStringLiteral("walletScroll"));
    buildContent();

    // Only the loaded state carries a balance. Other states give no value, which followBalance()
    // ignores.
    const auto balanceOf = [](const WalletState& state) -> std::optional<qint64> {
        if (const auto* loaded = std::get_if<WalletLoaded>(&state))
            return loaded->wallet.balance();
        return std::nullopt;
    };
    // Needs the widgets from buildContent(), since renderBalance() writes into the balance label.
    m_walletSubscription = m_deps.wallet->listen([this, balanceOf](const WalletState& state) {
        renderBalance();
        followBalance(balanceOf(state));
    });
    // Remembers a balance the bloc already holds, so that a later different one is recognised as a
    // change.
    followBalance(balanceOf(m_deps.wallet->state()));
    // Fills in the texts and icons that the build functions left empty; before this the month list
    // has only blank entries.
    retranslate();
    render();
    renderBalance();
    reloadBalance();
    detached(loadTransactions(), QStringLiteral("wallet transactions"));
}

WalletScreen::~WalletScreen()
{
    // The listener captures this page, so it must not be called once the page is gone.
    m_walletSubscription.cancel();
}

// Balance, offers, the ad option and the transactions, in the page's scrolled column.
void WalletScreen::buildContent()
{
    QWidget* content = body();
    content->setObjectName(QStringLiteral("walletContent"));
    QVBoxLayout* column = form();
    column->addWidget(buildBalanceCard(content));

    column->addSpacing(Spacing::lg);
    m_buyHeading = textLabel(content, FontSize::titleLarge, 700);
    column->addWidget(m_buyHeading);
    column->addSpacing(Spacing::lg);
    // The order of these calls sets the indexes used by buyButton(): 0 is the offer of 100 and 1
    // the offer of 300.
    column->addWidget(buildOffer(100, QStringLiteral("1 000 ₽")));
    column->addSpacing(Spacing::md);
    column->addWidget(buildOffer(300, QStringLiteral("2 500 ₽")));

    column->addSpacing(Spacing::xxl);
    column->addWidget(new Divider(Qt::Horizontal, content));
    column->addSpacing(Spacing::lg);
    m_earnHeading = textLabel(content, FontSize::titleLarge, 700);
    column->addWidget(m_earnHeading);
    column->addSpacing(Spacing::lg);
    column->addWidget(buildAdOption(content));

    column->addSpacing(Spacing::xxl);
    column->addWidget(new Divider(Qt::Horizontal, content));
    column->addSpacing(Spacing::lg);
    m_transactionsHeading = textLabel(content, FontSize::titleLarge, 700);
    column->addWidget(m_transactionsHeading);
    column->addSpacing(Spacing::md);
    column->addLayout(buildPeriodPickers(content));
    column->addSpacing(Spacing::md);
    column->addWidget(buildTransactions(content));
    column->addStretch(1);
}

// The balance on the blue card.
QWidget* WalletScreen::buildBalanceCard(QWidget* parent)
{
    auto* card = new QFrame(parent);
    card->setObjectName(QStringLiteral("walletBalanceCard"));
    Theme::setSurface(card, Theme::Surface::accentCard);
    auto* cardRow = new QHBoxLayout(card);
    cardRow->setContentsMargins(Spacing::xl, Spacing::lg, Spacing::xl, Spacing::lg);
    cardRow->setSpacing(Spacing::md);
    auto* coin = textLabel(card, 32);
    // Replaces the font that textLabel() set, so the size has to be given again.
    coin->setFont(emojiFont(coin->font(), 32));
    coin->setText(QStringLiteral("🌕"));
    coin->setWordWrap(false);
    cardRow->addWidget(coin);
    auto* balanceColumn = new QVBoxLayout;
    balanceColumn->setSpacing(Spacing::xxs);
    m_balanceCaption = textLabel(card, FontSize::compact);
    // White at 70 %, on the blue card in both themes.
    QPalette captionPalette = m_balanceCaption->palette();
    // 179 of 255 is an opacity of about 0.70.
    captionPalette.setColor(QPalette::WindowText, translucent(Qt::white, 179));
    m_balanceCaption->setPalette(captionPalette);
    m_balance = textLabel(card, 28, 700);
    m_balance->setObjectName(QStringLiteral("walletBalanceValue"));
    Theme::setColorRole(m_balance, Theme::ColorRole::onAccent);
    balanceColumn->addWidget(m_balanceCaption);
    balanceColumn->addWidget(m_balance);
    cardRow->addLayout(balanceColumn, 1);
    return card;
}

// Watching an ad for coins.
QWidget* WalletScreen::buildAdOption(QWidget* parent)
{
    auto* ad = new TapCard([this] { showAdDialog(); }, parent);
    ad->setObjectName(QStringLiteral("walletCard"));
    Theme::setSurface(ad, Theme::Surface::borderedCard);
    m_adOption = ad;
    auto* adRow = new QHBoxLayout(ad);
    adRow->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::md);
    adRow->setSpacing(Spacing::lg);
    auto* adIcon = new QLabel(ad);
    adIcon->setPixmap(MaterialIcons::pixmap(MaterialIcons::playCircleOutline, 36, AppColors::seed));
    adRow->addWidget(adIcon);
    auto* adText = new QVBoxLayout;
    adText->setSpacing(Spacing::xxs);
    m_adTitle = textLabel(ad, FontSize::title);
    m_adSubtitle = textLabel(ad, FontSize::body);
    m_adSubtitle->setObjectName(QStringLiteral("walletSecondaryText"));
    Theme::setColorRole(m_adSubtitle, Theme::ColorRole::onSurfaceVariant);
    adText->addWidget(m_adTitle);
    adText->addWidget(m_adSubtitle);
    adRow->addLayout(adText, 1);
    auto* arrow = new QLabel(ad);
    // retranslate() finds the label by this name and gives it its picture, which depends on the
    // theme and the text direction. Renaming it here alone would leave the arrow empty.
    arrow->setObjectName(QStringLiteral("walletAdArrow"));
    adRow->addWidget(arrow);
    return ad;
}

// Month and year of the transactions shown.
QLayout* WalletScreen::buildPeriodPickers(QWidget* parent)
{
    auto* pickers = new QHBoxLayout;
    pickers->setSpacing(Spacing::md);
    // Takes the member pointers by reference and fills them in, so m_monthBox and m_yearBox are
    // valid only after the two calls below.
    const auto picker = [&](QLabel*& caption, QComboBox*& box, const char* name) {
        auto* field = new QVBoxLayout;
        field->setSpacing(Spacing::xs);
        caption = textLabel(parent, FontSize::small);
        caption->setObjectName(QStringLiteral("walletSecondaryText"));
        Theme::setColorRole(caption, Theme::ColorRole::onSurfaceVariant);
        box = new QComboBox(parent);
        box->setObjectName(QString::fromLatin1(name));
        box->setMinimumHeight(40);
        field->addWidget(caption);
        field->addWidget(box);
        pickers->addLayout(field, 1);
    };
    picker(m_monthCaption, m_monthBox, "walletMonth");
    picker(m_yearCaption, m_yearBox, "walletYear");
    // The names are left blank for retranslate() to fill. The item data holds the month number, so
    // index 0 carries 1 for January.
    for (int m = 1; m <= 12; ++m)
        m_monthBox->addItem(QString(), m);
    for (int y : walletYearChoices(m_year))
        m_yearBox->addItem(QString::number(y), y);
    m_monthBox->setCurrentIndex(m_month - 1);
    m_yearBox->setCurrentIndex(0);
    // activated is sent for a choice by the user and not for setCurrentIndex(), so selectPeriod()
    // can set the boxes without starting a second load.
    connect(m_monthBox, &QComboBox::activated, this,
            [this](int index) { selectPeriod(m_year, m_monthBox->itemData(index).toInt()); });
    connect(m_yearBox, &QComboBox::activated, this,
            [this](int index) { selectPeriod(m_yearBox->itemData(index).toInt(), m_month); });
    return pickers;
}

// Loading, a message (none, failure) or the table, one at a time.
QWidget* WalletScreen::buildTransactions(QWidget* parent)
{
    // The pages are told apart by their pointers, and render() chooses among them.
    m_block = new QStackedWidget(parent);
    m_block->setObjectName(QStringLiteral("transactionsBlock"));
    auto* spinnerBox = new QWidget(m_block);
    auto* spinnerRow = new QVBoxLayout(spinnerBox);
    spinnerRow->setContentsMargins(0, Spacing::xxl, 0, Spacing::xxl);
    spinnerRow->addWidget(new BusySpinner(36, SpinnerLook{.stroke = 4, .inset = 4}, spinnerBox), 0, Qt::AlignCenter);
    m_loadingPage = spinnerBox;
    m_block->addWidget(m_loadingPage);
    // Serves both the failure and the empty month; m_hasError tells which of the two is meant.
    m_message = textLabel(m_block, FontSize::body);
    m_message->setObjectName(QStringLiteral("transactionsMessage"));
    m_message->setAlignment(Qt::AlignCenter);
    m_message->setContentsMargins(0, Spacing::xxxl, 0, Spacing::xxxl);
    m_block->addWidget(m_message);
    m_table = new TransactionsTable(m_block);
    m_block->addWidget(m_table);
    return m_block;
}

// Builds one offer, where a tap on the card and a click on its button start the same purchase. The
// card is first a child of the page and moves into the scrolled content when buildContent() adds
// it to the column.
QWidget* WalletScreen::buildOffer(qint64 vantles, const QString& price)
{
    auto* card = new TapCard([this, vantles] { detached(buy(vantles), QStringLiteral("top-up")); }, this);
    card->setObjectName(QStringLiteral("walletCard"));
    Theme::setSurface(card, Theme::Surface::borderedCard);
    auto* row = new QHBoxLayout(card);
    row->setContentsMargins(Spacing::xl, Spacing::xl, Spacing::xl, Spacing::xl);
    row->setSpacing(Spacing::lg);
    auto* icon = new QLabel(card);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::monetizationOn, 36, AppColors::amber500));
    row->addWidget(icon);
    auto* text = new QVBoxLayout;
    text->setSpacing(Spacing::xxs);
    auto* title = textLabel(card, FontSize::title, 700);
    auto* priceLabel = textLabel(card, FontSize::body);
    priceLabel->setText(price);
    QPalette pricePalette = priceLabel->palette();
    pricePalette.setColor(QPalette::WindowText, AppColors::greyDark);
    priceLabel->setPalette(pricePalette);
    text->addWidget(title);
    text->addWidget(priceLabel);
    row->addLayout(text, 1);
    auto* button = new QPushButton(card);
    button->setObjectName(QStringLiteral("buyButton%1").arg(vantles));
    Theme::setVariant(button, Theme::ButtonVariant::filled);
    button->setMinimumHeight(36);
    connect(button, &QPushButton::clicked, this, [this, vantles] { detached(buy(vantles), QStringLiteral("top-up")); });
    row->addWidget(button);
    // Recorded so that retranslate() can fill in the title and button text, and buy() can switch
    // all the buttons off and on together.
    m_offers.push_back(Offer{vantles, title, button});
    return card;
}

// Stores the period, brings both boxes in line with it and loads that month. It may be called
// while an earlier load is still running, since loadTransactions() drops the older answer.
void WalletScreen::selectPeriod(int year, int month)
{
    m_year = year;
    m_month = month;
    // findData gives -1 for a year that is not in the list; the box then keeps its entry.
    const int yearIndex = m_yearBox->findData(year);
    if (yearIndex >= 0)
        m_yearBox->setCurrentIndex(yearIndex);
    m_monthBox->setCurrentIndex(month - 1);
    detached(loadTransactions(), QStringLiteral("wallet transactions"));
}

void WalletScreen::reloadBalance()
{
    m_deps.wallet->add(LoadWalletEvent{});
}

// Reloads the records when the balance differs from the last one heard. Hearing 500, 500 and then
// 600 starts one load, at 600. States without a balance leave the remembered value alone, so a
// loading state between 500 and 600 does not hide the change.
void WalletScreen::followBalance(std::optional<qint64> balance)
{
    if (!balance)
        return;
    const bool changed = m_heardBalance && *m_heardBalance != *balance;
    m_heardBalance = balance;
    // A quiet load does not request the balance again, so a change cannot set off an endless chain
    // of loads.
    if (changed)
        detached(loadTransactions(true), QStringLiteral("wallet transactions after a balance change"));
}

// Loads the records of the chosen month. A normal load shows the spinner, clears the old error and
// asks for the balance before and after. A quiet one leaves the visible page as it is until the
// answer arrives, and usually only logs a failure.
QCoro::Task<> WalletScreen::loadTransactions(bool quiet)
{
    // Taken before the wait, so that a load started later makes this turn invalid.
    const LoadTurn turn = m_loads.begin(this);
    if (!quiet) {
        m_loading = true;
        m_hasError = false;
        m_error.clear();
        render();
        reloadBalance();
    }
    // The outcome is kept in local variables until the turn has been checked, so an outdated
    // answer changes nothing on the page.
    QList<WalletTransaction> list;
    QString error;
    bool failed = false;
    try {
        list = co_await m_deps.transactions(m_year, m_month);
    } catch (...) {
        failed = true;
        // Has to be read inside the handler, while the exception is still the current one.
        error = currentFailureText();
    }
    // A later choice of month or year wins over an answer that arrives after it.
    if (!turn)
        co_return;
    // A quiet failure is hidden only while no spinner is showing. If this load overtook a normal
    // one, that one ends at the turn check without clearing m_loading, so this load must go on,
    // stop the spinner and show the error.
    if (quiet && failed && !m_loading) {
        qCWarning(lcAccount) << "the month's records after a balance change:" << error;
        co_return;
    }
    m_loading = false;
    if (failed) {
        m_hasError = true;
        // The earlier list stays in m_transactions but is not shown, because render() checks the
        // error first.
        m_error = error;
    } else {
        m_hasError = false;
        m_transactions = std::move(list);
    }
    render();
    if (!quiet)
        reloadBalance();
}

// Asks for a payment address for the chosen amount and opens it in the browser. Whatever goes
// wrong ends in a message, and the buttons are enabled again before that message is shown.
QCoro::Task<> WalletScreen::buy(qint64 vantles)
{
    // Disabling the buttons is not enough, as a tap on an offer's card also leads here. One
    // purchase at a time is allowed, whichever offer it is for.
    if (m_purchasesRunning > 0)
        co_return;
    // Tells after each wait whether the page still exists; no member may be used before it has
    // been checked.
    auto alive = guard(this);
    ++m_purchasesRunning;
    for (const Offer& o : std::as_const(m_offers))
        o.button->setEnabled(false);
    QString failure;
    bool failed = false;
    bool opened = true;
    QString address;
    bool webPage = false;
    try {
        address = co_await m_deps.initPayment(vantles);
        // The next steps use m_deps, which goes away with the page. Leaving without lowering the
        // counter is harmless, since the counter is gone too.
        if (!alive)
            co_return;
        // Strict parsing makes a malformed address invalid, which the check below refuses;
        // tolerant parsing would try to repair it and might open something else.
        const QUrl url(address, QUrl::StrictMode);
        // Only a web page is handed to the system: any other scheme could start a local program.
        webPage = isOpenablePaymentAddress(url);
        if (webPage)
            opened = co_await m_deps.openUrl(url);
        else
            opened = false;
    } catch (...) {
        failed = true;
        failure = currentFailureText();
    }
    // Checked again, because the page may have been closed while the browser was being opened or
    // before a failure came back.
    if (!alive)
        co_return;
    --m_purchasesRunning;
    for (const Offer& o : std::as_const(m_offers))
        o.button->setEnabled(true);
    // Looked up after the waits instead of being held across them, and may be null.
    OverlayHost* host = m_context.overlay(this);
    if (failed) {
        // The condition itself tries to open a dialog for the failure; the snack bar is used only
        // when that reports false and there is a host to show it.
        if (!openFailureDialog(m_context.overlay(this), m_context.navigator, failure) && host)
            host->showSnackBar(failureBar(AppLocalizations::current().errorWithMessage(failure)));
    } else if (!opened && webPage) {
        // No browser here: the address can still be opened in one elsewhere.
        showPaymentAddress(host, address);
    } else if (!opened && host) {
        // Reached when the address was refused as no web page. The address is not offered for
        // copying in this case.
        host->showSnackBar(failureBar(AppLocalizations::current().paymentPageFailed()));
    }
}

// Offers the address in a read-only field with a copy button. Without a host nothing is shown.
void WalletScreen::showPaymentAddress(OverlayHost* host, const QString& address)
{
    if (!host)
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.paymentPageFailed(), l10n.paymentAddressHint());
    auto* field = new QLineEdit(address, dialog);
    field->setObjectName(QStringLiteral("paymentAddress"));
    field->setReadOnly(true);
    field->setLayoutDirection(Qt::LeftToRight);  // an address reads left to right in every language
    // Shows the beginning of a long address; otherwise the field would be scrolled to its end.
    field->setCursorPosition(0);
    dialog->addContent(field);
    // The copy button's action runs later, when the host may be gone, so it holds a pointer that
    // turns null instead of a plain one.
    QPointer<OverlayHost> overlay(host);
    QPushButton* copy = dialog->addAction(l10n.copyButton(), false, [address, overlay] {
        QGuiApplication::clipboard()->setText(address);
        if (overlay)
            overlay->showSnackBar(SnackBar{AppLocalizations::current().linkCopied()});
    });
    copy->setObjectName(QStringLiteral("copyPaymentAddress"));
    dialog->addAction(l10n.closeButton(), true, [dialog] { OverlayHost::close(dialog); });
    detached(host->showDialog(dialog), QStringLiteral("payment address dialog"));
}

void WalletScreen::showAdDialog()
{
    OverlayHost* host = m_context.overlay(this);
    // Checked before the dialog is created: it has no parent, so without a host nothing would
    // delete it.
    if (!host)
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new QWidget;
    dialog->setObjectName(QStringLiteral("adDialog"));
    dialog->setMinimumWidth(280);
    auto* column = new QVBoxLayout(dialog);
    column->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::sm, Spacing::xxl);
    column->setSpacing(Spacing::md);
    auto* close = new QToolButton(dialog);
    close->setObjectName(QStringLiteral("adDialogClose"));
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 24, QPalette::WindowText));
    connect(close, &QToolButton::clicked, dialog, [dialog] { OverlayHost::close(dialog); });
    column->addWidget(close, 0, Qt::AlignRight);
    auto* title = textLabel(dialog, FontSize::headlineSmall, 700);
    title->setText(l10n.adDialogTitle());
    title->setAlignment(Qt::AlignCenter);
    column->addWidget(title);
    auto* text = textLabel(dialog, FontSize::body);
    text->setText(l10n.adDialogContent());
    text->setAlignment(Qt::AlignCenter);
    Theme::setColorRole(text, Theme::ColorRole::grey);
    column->addWidget(text);
    auto* icon = new QLabel(dialog);
    icon->setAlignment(Qt::AlignCenter);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::playCircleOutline, 64, AppColors::grey));
    column->addWidget(icon);
    detached(host->showDialog(dialog), QStringLiteral("ad dialog"));
}

// Chooses the page in a fixed order: loading, then error, then empty, then the table. Older errors
// or records may still be stored while a load runs, so loading has to come first.
void WalletScreen::render()
{
    if (m_loading) {
        m_block->setCurrentWidget(m_loadingPage);
    } else if (m_hasError) {
        m_message->setText(m_error);
        m_block->setCurrentWidget(m_message);
    } else if (m_transactions.isEmpty()) {
        m_message->setText(AppLocalizations::current().noTransactionsForPeriod());
        m_block->setCurrentWidget(m_message);
    } else {
        // The rows are set before the page is switched, so the height taken below belongs to the
        // new list.
        m_table->setTransactions(m_transactions);
        m_block->setCurrentWidget(m_table);
    }
    // The stack takes the height of the page it shows.
    for (int i = 0; i < m_block->count(); ++i)
        m_block->widget(i)->setSizePolicy(QSizePolicy::Preferred, m_block->widget(i) == m_block->currentWidget()
                                                                      ? QSizePolicy::Preferred
                                                                      : QSizePolicy::Ignored);
    // A page with an Ignored policy does not count towards the stack's size. This therefore has to
    // follow both the switch of page and the policies set above; otherwise a short message would
    // keep the height of a long table.
    m_block->adjustSize();
    m_block->updateGeometry();
}

void WalletScreen::renderBalance()
{
    m_balance->setText(WalletBloc::balanceText(m_deps.wallet->state()));
}

QString WalletScreen::balanceText() const
{
    return m_balance->text();
}

// Reads the mode back from the visible page. The message page stands for two cases, which
// m_hasError separates.
QString WalletScreen::transactionsMode() const
{
    if (m_block->currentWidget() == m_loadingPage)
        return QStringLiteral("loading");
    if (m_block->currentWidget() == m_table)
        return QStringLiteral("table");
    return m_hasError ? QStringLiteral("error") : QStringLiteral("empty");
}

QString WalletScreen::transactionsMessage() const
{
    return m_message->text();
}

// An index outside the offers gives null.
QPushButton* WalletScreen::buyButton(int offer) const
{
    return offer >= 0 && offer < m_offers.size() ? m_offers[offer].button : nullptr;
}

// Sets every text and picture that depends on language, theme or direction. It can run at any time
// after buildContent(), and does so again on each such change.
void WalletScreen::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const ColorScheme& scheme = schemeFor(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_bar->setTitle(l10n.walletTitle());
    m_home->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, 24, scheme.onSurface, rtl));
    // The button stands in for the bar's own back button, so it borrows that button's tooltip,
    // also as its name for screen readers.
    m_home->setToolTip(m_bar->backButton()->toolTip());
    m_home->setAccessibleName(m_bar->backButton()->toolTip());
    m_balanceCaption->setText(l10n.vantlesBalance());
    m_buyHeading->setText(l10n.buyVantlesSection());
    m_earnHeading->setText(l10n.earnVantlesSection());
    m_transactionsHeading->setText(l10n.transactions());
    for (const Offer& o : std::as_const(m_offers)) {
        o.title->setText(l10n.coinsCount(o.vantles));
        o.button->setText(l10n.buyButton());
    }
    m_adTitle->setText(l10n.watchAdOption());
    m_adSubtitle->setText(l10n.watchAdReward());
    if (auto* arrow = findChild<QLabel*>(QStringLiteral("walletAdArrow")))
        arrow->setPixmap(MaterialIcons::pixmap(MaterialIcons::arrowForwardIos, 16, scheme.onSurfaceVariant, rtl));
    m_monthCaption->setText(l10n.monthLabel());
    m_yearCaption->setText(l10n.yearLabel());
    // The order has to match the items made in buildPeriodPickers(): index 0 is January, whose
    // data is 1.
    const QString months[] = {l10n.monthJanuary(),   l10n.monthFebruary(), l10n.monthMarch(),    l10n.monthApril(),
                              l10n.monthMay(),       l10n.monthJune(),     l10n.monthJuly(),     l10n.monthAugust(),
                              l10n.monthSeptember(), l10n.monthOctober(),  l10n.monthNovember(), l10n.monthDecember()};
    // Only the visible text changes; the item data and the selected month stay.
    for (int i = 0; i < 12; ++i)
        m_monthBox->setItemText(i, months[i]);
    // The message for an empty month is translated in render(). A failure text was made when the
    // load failed and is shown again as it was.
    render();
}

// Shows the home button only when there is no way back and a navigator exists to lead to the
// chats. If no back stack is found, that counts as no way back.
void WalletScreen::syncHomeButton()
{
    QWidget* page = nullptr;
    BackStack* stack = BackStack::of(this, &page);
    const bool canGoBack = stack && page && stack->canGoBackFrom(page);
    m_home->setVisible(!canGoBack && m_context.navigator);
}

// Decided anew each time the page is shown, as its place in the stack may have changed since. The
// call is bound to this page, so it is dropped if the page is destroyed first.
void WalletScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The stack has placed the page by the next turn.
    QMetaObject::invokeMethod(this, &WalletScreen::syncHomeButton, Qt::QueuedConnection);
}

void WalletScreen::changeEvent(QEvent* event)
{
    // The palette and the direction matter as well as the language: the icons are drawn in the
    // scheme's colours, and the arrows are told which way the text runs.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LayoutDirectionChange)
        retranslate();
    QWidget::changeEvent(event);
}

}  // namespace zelmo
