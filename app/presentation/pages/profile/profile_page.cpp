/*
 * Shows the signed-in user's profile as a scrolling column with an identity block, menu rows and a
 * sign-out button, and keeps it in step with the profile container. Each container state goes
 * through render(), which picks the spinner, the error view, the content or the fallback label and
 * decides whether the banner stays up. Menu clicks go to open(), which asks profileMenuTarget()
 * for the kind of navigation and may schedule a reload for when the opened page closes. The wallet
 * row is fed from two sources, the wallet container and the user, and both meet in showBalance().
 * Widgets are built without their translated texts, so the constructor builds first, then calls
 * retranslate() and render().
 */
#include "presentation/pages/profile/profile_page.h"

#include "core/utils/text_direction.h"
#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/layout/breakpoints.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/routes.h"
#include "core/stream/broadcast.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/layout/create_bottom_sheet.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/wallet_balance_badge.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The avatar's fill when the user has no colour or the stored one yields none from
// parseHexColor().
const QColor& kNoAvatarColor = AppColors::greyLighter;

// The sign-out button stands a step taller than the page's other buttons. Its icon and label are
// one centred group in reading order: the styled button would put a right-to-left icon at the
// far edge, away from its label.
class TallButton : public QPushButton {
public:
    using QPushButton::QPushButton;
    // (QPushButton's minimum size hint is its size hint: it follows.)
    QSize sizeHint() const override { return QPushButton::sizeHint() + QSize(0, 2 * Spacing::xs); }

protected:
    // The style draws only the button's frame; icon and label are then placed by hand as one
    // group. With a button 300 wide, a 20 wide icon, a gap of 8 and a text of 72, the group is 100
    // wide and starts at x = 100: the icon takes 100 to 119 and the text starts at 128.
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton frame;
        initStyleOption(&frame);
        // With text or icon left in the option, CE_PushButton would paint its own label under the
        // one drawn below.
        frame.text.clear();
        frame.icon = QIcon();
        p.drawControl(QStyle::CE_PushButton, frame);

        const QSize iconBox = icon().isNull() ? QSize() : iconSize();
        const int gap = iconBox.isEmpty() ? 0 : Spacing::sm;
        const int textWidth = fontMetrics().horizontalAdvance(text());
        // A label too long for the button caps the group at the button's width, so it starts at 0
        // instead of a negative x, and the text gets what the icon and gap leave.
        const int groupWidth = std::min(width(), iconBox.width() + gap + textWidth);
        const QRect group(QPoint((width() - groupWidth) / 2, 0), QSize(groupWidth, height()));
        QRect iconRect(QPoint(group.left(), (height() - iconBox.height()) / 2), iconBox);
        QRect textRect(group.left() + iconBox.width() + gap, 0, group.width() - iconBox.width() - gap, height());
        // Swaps the two inside the same group. In the example above the icon moves to 180 to 199
        // and the text to 100 to 171, which keeps the gap of 8 between them.
        if (layoutDirection() == Qt::RightToLeft) {
            iconRect.moveRight(group.right());
            textRect.moveLeft(group.left());
        }
        if (!iconBox.isEmpty())
            icon().paint(&p, iconRect, Qt::AlignCenter, isEnabled() ? QIcon::Normal : QIcon::Disabled);
        p.setPen(palette().color(QPalette::ButtonText));
        p.drawText(textRect, Qt::AlignCenter | Qt::TextSingleLine, text());
    }
};

// The choice shared by the ordinary entries: the same destination goes on the pane in a wide
// window and on the router in a narrow one.
ProfileMenuTarget paneOrPush(bool wide, Destination to, bool reload = false)
{
    return {wide ? ProfileMenuTarget::Kind::panePush : ProfileMenuTarget::Kind::routerPush, std::move(to), reload};
}

}  // namespace

// A pure mapping, kept apart from the navigation itself. Only the editor asks for a reload, as the
// other entries leave the default false. The switch has no default branch, so a compiler with
// switch warnings on can point out an entry added to the enum but not here.
ProfileMenuTarget profileMenuTarget(ProfileMenuItem item, bool wide)
{
    switch (item) {
    case ProfileMenuItem::editProfile: return paneOrPush(wide, routes::profileEdit(), true);
    case ProfileMenuItem::privacy: return paneOrPush(wide, routes::privacySettings());
    case ProfileMenuItem::notifications: return paneOrPush(wide, routes::notificationSettings());
    case ProfileMenuItem::security: return paneOrPush(wide, routes::securitySettings());
    case ProfileMenuItem::accountSettings: return paneOrPush(wide, routes::accountSettings());
    case ProfileMenuItem::reputation: return paneOrPush(wide, routes::reputation());
    case ProfileMenuItem::blocked: return paneOrPush(wide, routes::blockedContacts());
    case ProfileMenuItem::wallet: break;
    }
    // The narrow wallet is a page of its own, not one over the profile.
    if (wide)
        return paneOrPush(true, routes::wallet());
    return {ProfileMenuTarget::Kind::go, routes::wallet()};
}

// The container must be set, as it is used without a check, while navigator, wallet and
// connections may be absent. No load is requested here: this page adds LoadProfileEvent only on a
// retry, on a reconnection after a failure, or when the editor closes.
ProfilePage::ProfilePage(PageContext context, Dependencies deps, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("profilePage"));
    if (m_context.navigator) {
        topBar()->addAction(new DesktopCreateButton(m_context.navigator, topBar()));
        topBar()->addAction(new DesktopMapButton(m_context.navigator, topBar()));
        if (m_deps.wallet)
            topBar()->addAction(new WalletBalanceBadge(m_deps.wallet, m_context.navigator, topBar()));
    }
    // The banner sits between the top bar and the body.
    buildErrorBanner();
    // The cast is unchecked, so this relies on the base page's layout being a QVBoxLayout with the
    // top bar at index 0.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, m_banner);

    m_error = new LoadErrorView(MaterialIcons::error, 64, 16);
    body()->useErrorView(m_error);
    connect(this, &LoadStatePage::retryRequested, this, [this] { m_deps.bloc->add(LoadProfileEvent{}); });
    m_content = buildContent();
    // A state this page has no face for shows in the empty slot.
    m_unknown = new QLabel;
    m_unknown->setAlignment(Qt::AlignCenter);
    setContent(m_content, m_unknown);

    m_subscription = m_deps.bloc->listen([this](const ProfileState&) { render(); });
    // The wallet row shows what the balance badge shows: a spend reaches both at once.
    if (m_deps.wallet)
        m_walletSubscription = m_deps.wallet->listen([this](const WalletState&) { showBalance(); });
    // A load that failed is tried again when the connection to the server is back.
    if (m_deps.connections) {
        // The event's number is ignored. Only an error state triggers a load, including one that
        // still carries a user under the banner; a loaded profile is not fetched again on each
        // reconnection.
        m_connectionSubscription = m_deps.connections->listen([this](const quint64&) {
            if (std::holds_alternative<ProfileError>(m_deps.bloc->state()))
                m_deps.bloc->add(LoadProfileEvent{});
        });
    }
    // Needs all the widgets above to exist. render() then shows the state the container already
    // holds, without waiting for its next change.
    retranslate();
    render();
}

// The subscriptions go first, so that closing the container cannot call render() on a page being
// destroyed. The wallet container is only unsubscribed from, not closed, because it is not the
// page's own.
ProfilePage::~ProfilePage()
{
    m_subscription.cancel();
    m_walletSubscription.cancel();
    m_connectionSubscription.cancel();
    m_deps.bloc->close();
}

QWidget* ProfilePage::buildContent()
{
    const ScrollColumn sc = makeScrollColumn(this, QMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg));
    QScrollArea* scroll = sc.scroll;
    scroll->setObjectName(QStringLiteral("profileContent"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget* body = sc.body;
    QVBoxLayout* col = sc.column;

    addIdentity(body, col);
    addMenu(body, col);
    col->addSpacing(Spacing::xxxl);
    m_logout = new TallButton(body);
    m_logout->setObjectName(QStringLiteral("logoutButton"));
    m_logout->setCursor(Qt::PointingHandCursor);
    m_logout->setIcon(MaterialIcons::icon(MaterialIcons::exitToApp, 20, AppColors::failure));
    Theme::setVariant(m_logout, Theme::ButtonVariant::destructiveOutlined);
    // A click handler cannot await the task, so it is handed to detached() to run on its own.
    connect(m_logout, &QPushButton::clicked, this, [this] { detached(confirmLogout(), QStringLiteral("logout")); });
    col->addWidget(m_logout);
    col->addSpacing(Spacing::lg);
    col->addWidget(new VersionFooter(body));
    col->addSpacing(Spacing::lg);
    col->addStretch();
    return scroll;
}

// The avatar, name, username and bio.
void ProfilePage::addIdentity(QWidget* body, QVBoxLayout* col)
{
    m_avatar = new ProfileAvatarView({50, 50, 50, std::nullopt}, body);
    col->addWidget(m_avatar, 0, Qt::AlignHCenter);
    col->addSpacing(Spacing::md);
    m_name = new QLabel(body);
    m_name->setObjectName(QStringLiteral("profileName"));
    // QLabel guesses the format by default, so a name containing tags could be rendered as rich
    // text. Plain text shows what the user typed; the username and bio below follow the same rule.
    m_name->setTextFormat(Qt::PlainText);
    m_name->setAlignment(Qt::AlignCenter);
    m_name->setWordWrap(true);
    Theme::setTextRole(m_name, Theme::TextRole::headline);
    col->addWidget(m_name);
    m_username = new QLabel(body);
    m_username->setObjectName(QStringLiteral("profileUsername"));
    m_username->setTextFormat(Qt::PlainText);
    m_username->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_username, Theme::TextRole::secondary);
    col->addWidget(m_username);
    // A widget rather than layout spacing, so that showUser() can hide it together with an absent
    // bio.
    m_bioGap = new QWidget(body);
    m_bioGap->setFixedHeight(8);
    col->addWidget(m_bioGap);
    m_bio = new QLabel(body);
    m_bio->setObjectName(QStringLiteral("profileBio"));
    m_bio->setTextFormat(Qt::PlainText);
    m_bio->setAlignment(Qt::AlignCenter);
    m_bio->setWordWrap(true);
    col->addWidget(m_bio);
}

// The menu's sections, each a heading over its rows.
void ProfilePage::addMenu(QWidget* body, QVBoxLayout* col)
{
    // One slot for each ProfileMenuItem, indexed by its value from 0 (editProfile) to 7 (blocked).
    // A new entry needs a larger size here, since addRow writes with an unchecked index, and a row
    // of its own below.
    m_rows.resize(8);
    auto addRow = [&](ProfileMenuItem item, uint icon) {
        auto* row = new MenuCardRow(icon, body);
        row->setObjectName(QStringLiteral("profileMenuRow%1").arg(int(item)));
        // The item is captured by value because the handler outlives this function; the outer
        // lambda may capture by reference since it runs only here.
        connect(row, &QAbstractButton::clicked, this, [this, item] { open(item); });
        m_rows[size_t(item)] = row;
        col->addWidget(row);
        col->addSpacing(Spacing::xs);
    };
    // Takes the member pointer by reference in order to fill it. The heading's text comes later
    // from retranslate().
    auto addHeading = [&](QLabel*& heading) {
        col->addSpacing(Spacing::xxxl);
        heading = profileHeading(body);
        col->addWidget(heading);
        col->addSpacing(Spacing::lg);
    };
    addHeading(m_accountHeading);
    addRow(ProfileMenuItem::editProfile, MaterialIcons::edit);
    addRow(ProfileMenuItem::privacy, MaterialIcons::lock);
    addRow(ProfileMenuItem::notifications, MaterialIcons::notifications);
    addRow(ProfileMenuItem::security, MaterialIcons::shield);
    addRow(ProfileMenuItem::accountSettings, MaterialIcons::manageAccounts);
    addHeading(m_reputationHeading);
    addRow(ProfileMenuItem::reputation, MaterialIcons::star);
    addHeading(m_walletHeading);
    addRow(ProfileMenuItem::wallet, MaterialIcons::accountBalanceWallet);
    addHeading(m_privateHeading);
    addRow(ProfileMenuItem::blocked, MaterialIcons::block);
}

// Must run before the constructor inserts m_banner into the layout. The banner starts hidden,
// which render() relies on: its visibility also records that a failure is still being reported.
void ProfilePage::buildErrorBanner()
{
    m_banner = new QWidget(this);
    m_banner->setObjectName(QStringLiteral("profileErrorBanner"));
    auto* row = new QHBoxLayout(m_banner);
    row->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    m_bannerText = new QLabel(m_banner);
    m_bannerText->setTextFormat(Qt::PlainText);
    m_bannerText->setWordWrap(true);
    Theme::setTextRole(m_bannerText, Theme::TextRole::error);
    row->addWidget(m_bannerText, 1);
    m_bannerRetry = new QPushButton(m_banner);
    m_bannerRetry->setFlat(true);
    m_bannerRetry->setCursor(Qt::PointingHandCursor);
    connect(m_bannerRetry, &QPushButton::clicked, this, [this] { m_deps.bloc->add(LoadProfileEvent{}); });
    row->addWidget(m_bannerRetry);
    m_banner->hide();
}

// Valid once addMenu() has filled the rows; at() throws for an index outside them.
MenuCardRow* ProfilePage::menuRow(ProfileMenuItem item) const
{
    return m_rows.at(size_t(item));
}

// The loading check comes first, so the spinner is reported whichever widget is current beneath
// it.
QString ProfilePage::mode() const
{
    QWidget* current = body()->currentWidget();
    if (isLoading())
        return QStringLiteral("spinner");
    if (current == m_error)
        return QStringLiteral("error");
    if (current == m_content)
        return QStringLiteral("content");
    return QStringLiteral("unknown");
}

// A known user takes precedence over the spinner and the error view: loading or failing with a
// user keeps the content. Without one, an initial or loading state gives the spinner and an error
// gives the error view. A state that fits none of these and has no loaded user falls through to
// the unknown label.
void ProfilePage::render()
{
    const ProfileState& state = m_deps.bloc->state();
    const User* shown = ProfileBloc::shownUser(state);
    const bool offline = std::holds_alternative<ProfileError>(state) && shown;
    const bool loading = std::holds_alternative<ProfileLoading>(state);
    // The failure stays said while a retry runs.
    m_banner->setVisible(offline || (loading && m_banner->isVisibleTo(this)));
    if (offline)
        m_bannerText->setText(std::get<ProfileError>(state).message);
    // Tested before the spinner branch, which would otherwise catch every loading state and
    // replace the known profile.
    if ((loading || offline) && shown) {
        showUser(*shown);
        showContent();
    } else if (std::holds_alternative<ProfileInitial>(state) || loading) {
        showLoading();
    } else if (const auto* error = std::get_if<ProfileError>(&state)) {
        showFailure(error->message);
    } else if (const User* user = ProfileBloc::loadedUser(state)) {
        showUser(*user);
        showContent();
    } else {
        showContent(true);
    }
}

void ProfilePage::showUser(const User& user)
{
    const AppLocalizations l10n = AppLocalizations::current();
    std::optional<QColor> fill;
    if (user.avatarColor())
        fill = parseHexColor(*user.avatarColor());
    m_avatar->setFill(fill.value_or(kNoAvatarColor));
    m_avatar->setEmoji(user.avatarEmoji());
    // An emoji wins over a picture: the address is passed on only when there is no emoji.
    m_avatar->setPictureUrl(user.avatarEmoji() ? std::nullopt : user.avatarUrl());
    m_name->setText(user.name().value_or(l10n.anonymousUser()));
    m_username->setVisible(user.username().has_value());
    m_username->setText(usernameHandle(user.username().value_or(QString())));
    // A missing bio and an empty one are treated alike, and the gap above goes with the label.
    const bool hasBio = user.bio() && !user.bio()->isEmpty();
    m_bio->setVisible(hasBio);
    m_bioGap->setVisible(hasBio);
    m_bio->setText(user.bio().value_or(QString()));
    menuRow(ProfileMenuItem::reputation)
        ->setTitle(AppLocalizations::current().reputationScoreOutOf200(user.reputationScore()));
    showBalance();
}

// Called from showUser() and from the wallet subscription, so it has to cope with either source
// missing. With neither, the row keeps its present title.
void ProfilePage::showBalance()
{
    const User* user = ProfileBloc::shownUser(m_deps.bloc->state());
    const auto* wallet = m_deps.wallet ? std::get_if<WalletLoaded>(&m_deps.wallet->state()) : nullptr;
    if (!user && !wallet)
        return;
    // A loaded wallet wins over the figure in the profile: if the profile says 100 and the wallet
    // 80, the row shows 80. Until the wallet is loaded the profile's 100 stands in. The check
    // above guarantees a user when there is no wallet.
    const qint64 balance = wallet ? wallet->wallet.balance() : user->balance();
    menuRow(ProfileMenuItem::wallet)->setTitle(AppLocalizations::current().vantlesBalanceProfile(balance));
}

// Width is read at the time of the click, so a resized window gets the navigation that fits it
// now.
void ProfilePage::open(ProfileMenuItem item)
{
    AppNavigator& nav = m_context.nav();
    ProfileMenuTarget target = profileMenuTarget(item, nav.isWide());
    // Taken before target.to is moved into the push below, after which its pageId can no longer be
    // relied on.
    const QString what = QStringLiteral("open ") + target.to.pageId;
    if (target.kind == ProfileMenuTarget::Kind::go) {
        nav.goTo(target.to);
        return;
    }
    // The pane starts anew under a page of the profile: closing it (the editor closes itself on a
    // save) leaves the profile beside an empty pane, not the chat the pane held before the tab.
    if (target.kind == ProfileMenuTarget::Kind::panePush)
        nav.clear();
    QCoro::Task<> opened = target.kind == ProfileMenuTarget::Kind::panePush ? nav.pushOnPane(std::move(target.to))
                                                                            : nav.pushTo(std::move(target.to));
    if (target.reloadAfterPop)
        detached(reloadAfter(std::move(opened)), what);
    else
        detached(std::move(opened), what);
}

// Runs until the opened page's task ends, then reloads whether or not anything was saved there.
// The task is taken by value so that it lives in this coroutine's frame. If it throws, the reload
// is skipped.
QCoro::Task<> ProfilePage::reloadAfter(QCoro::Task<> opened)
{
    // The page may be destroyed during the wait. The guard tells whether it still exists, and the
    // copied pointer keeps the container valid without reading a member of a page that may be
    // gone.
    auto alive = guard(this);
    std::shared_ptr<ProfileBloc> bloc = m_deps.bloc;
    co_await std::move(opened);
    if (alive)
        bloc->add(LoadProfileEvent{});
}

// Counts the unsent messages, asks, and signs out only on a clear yes. Without an overlay host
// there is nowhere to ask, so nothing happens. The page can go away at each co_await, which is why
// the guard is checked after both before any member is used again.
QCoro::Task<> ProfilePage::confirmLogout()
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    qint64 unsent = 0;
    if (m_deps.unsentMessages) {
        try {
            unsent = co_await m_deps.unsentMessages();
        } catch (...) {
            // A failed count does not block signing out: unsent stays 0 and the dialog appears
            // without the extra line.
            qCWarning(lcAccount).noquote() << "Counting the unsent messages failed:" << currentExceptionText();
        }
        if (!alive)
            co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.logoutConfirmTitle(), l10n.logoutConfirmMessage());
    dialog->setObjectName(QStringLiteral("logoutDialog"));
    // Sign-out empties the store: what it still holds unsent is gone with it.
    if (unsent > 0) {
        auto* lost = new QLabel(l10n.logoutUnsentLost(unsent), dialog);
        lost->setObjectName(QStringLiteral("logoutUnsentLost"));
        lost->setWordWrap(true);
        Theme::setColorRole(lost, Theme::ColorRole::failure);
        dialog->addContent(lost);
    }
    dialog->addAnswer(l10n.cancel(), false, false);
    QPushButton* yes = dialog->addAnswer(l10n.logoutConfirmButton(), false, true);
    Theme::setColorRole(yes, Theme::ColorRole::failure);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> confirmed = co_await std::move(shown);
    // A dialog that ends without an answer gives an empty optional, which counts as a refusal.
    if (!alive || !confirmed.value_or(false))
        co_return;
    if (m_deps.logout)
        m_deps.logout();
}

// Also serves as the first fill of the texts. The reputation and wallet rows are not listed,
// because their titles carry numbers and are set through showUser().
void ProfilePage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.profileTitle());
    m_bannerRetry->setText(l10n.retry());
    m_unknown->setText(l10n.unknownState());
    m_accountHeading->setText(l10n.accountManagement());
    m_reputationHeading->setText(l10n.reputationTitle());
    m_walletHeading->setText(l10n.walletCurrency());
    m_privateHeading->setText(l10n.privateChatsHeading());
    menuRow(ProfileMenuItem::editProfile)->setTitle(l10n.editProfile());
    menuRow(ProfileMenuItem::privacy)->setTitle(l10n.privacySettings());
    menuRow(ProfileMenuItem::notifications)->setTitle(l10n.notificationsLabel());
    menuRow(ProfileMenuItem::security)->setTitle(l10n.securitySettings());
    menuRow(ProfileMenuItem::accountSettings)->setTitle(l10n.accountSettings());
    menuRow(ProfileMenuItem::blocked)->setTitle(l10n.blockedUsersTitle());
    m_logout->setText(l10n.logout());
    // Repeated here because a language change can also flip the reading direction.
    for (QLabel* heading : {m_accountHeading, m_reputationHeading, m_walletHeading, m_privateHeading})
        alignToStart(heading);
    if (const User* user = ProfileBloc::shownUser(m_deps.bloc->state()))
        showUser(*user);
}

// A direction change alone also needs retranslate(), for the alignment of the headings.
void ProfilePage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::LayoutDirectionChange)
        retranslate();
}

}  // namespace zelmo
