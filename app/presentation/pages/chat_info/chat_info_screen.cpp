/*
 * Builds the chat info page and keeps it in step with its bloc. The constructor lays out the
 * widgets, subscribes, then asks for a load; each state that arrives runs showState, which picks
 * the loading, error, content or unknown face. For a loaded chat, applyLoaded combines the chat's
 * data with the page's own flags (leaving, clearing, the notification override), so a changed flag
 * shows up once showState runs again. Clicks start coroutines that call the server and end in a
 * snack bar, a reload or a navigation. The page can be closed while one waits, so each action
 * takes a guard first and tests it before touching the page again.
 */
#include "presentation/pages/chat_info/chat_info_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "data/local/chat_store.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat_info/chat_info_map.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/pages/chat_moderation/chat_ttl_settings_page.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/chat_flag_avatar.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/toggle_switch.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// These are references, so they bind to the palette's own objects and copy no colour values during
// static initialisation.
const QColor& kBlue = AppColors::seed;
const QColor& kRed = AppColors::failure;
const QColor& kGrey = AppColors::grey;

QLabel* textLabel(QWidget* parent, const char* name, bool wrap = true)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text is forced because names and descriptions come from outside: with Qt's automatic
    // format, a chat called "<b>x</b>" would be rendered as markup instead of being shown as
    // typed.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(wrap);
    return label;
}

// The level next to the chat's name: white semi-bold text on a blue pill.
class LevelBadge : public QLabel {
public:
    explicit LevelBadge(QWidget* parent) : QLabel(parent)
    {
        QFont f = font();
        f.setPixelSize(FontSize::small);
        f.setWeight(QFont::DemiBold);
        setFont(f);
    }
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(font());
        // The size follows the current text and font. With a font height of 14 pixels the badge is
        // 14 + 2 * 3 = 20 pixels high, and the corner radius of 10 then gives fully round ends.
        return {metrics.horizontalAdvance(text()) + 2 * kPaddingX, metrics.height() + 2 * kPaddingY};
    }
    // The minimum equals the hint, so a long chat name beside the badge makes the name wrap rather
    // than squeeze the level.
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(AppColors::seed);
        p.drawRoundedRect(QRectF(rect()), kRadius, kRadius);
        p.setPen(Qt::white);
        p.setFont(font());
        // Mirrored right to left, where a leading alignment would put the text against the far edge.
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        // AlignAbsolute stops Qt from mirroring the alignment a second time, since the side is
        // already chosen here. In a badge 40 pixels wide the text starts at x = 11 left to right,
        // and ends 11 pixels before the right edge right to left.
        p.drawText(rtl ? rect().adjusted(0, 0, -kTextLeft, 0) : rect().adjusted(kTextLeft, 0, 0, 0),
                   (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter, text());
    }

private:
    static constexpr int kPaddingX = Spacing::md;
    static constexpr int kTextLeft = 11;  // a pixel left of centre, where the text always sat
    static constexpr int kPaddingY = 3;
    static constexpr int kRadius = 10;
};

QLabel* iconLabel(QWidget* parent, uint codePoint, int size, const QColor& color)
{
    auto* label = new QLabel(parent);
    // The colour and the pixel ratio are baked into the pixmap. An icon drawn in a palette colour
    // therefore has to be rendered again when the theme changes, as retranslate and applyLoaded do
    // for theirs.
    label->setPixmap(MaterialIcons::pixmap(codePoint, size, color, false, parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    // The icon lets the mouse through, so a press on it counts as a press on the button it lies
    // on.
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return label;
}

// How a full-width button is drawn: a filled box with white text, or an outline.
struct WideLook {
    BoxLook box;
    Theme::ColorRole text;
};

WideLook filledLook(const QColor& fill)
{
    return {{fill, QColor(), Radius::md}, Theme::ColorRole::onAccent};
}

WideLook outlinedLook(const QColor& border, Theme::ColorRole text)
{
    constexpr int kPillRadius = 24;  // half the button's 48 pixels
    return {{Qt::NoBrush, border, kPillRadius}, text};
}

// A full-width button: its icon and label centred as one group (also right to left).
QPushButton* wideButton(QWidget* parent, const char* name, uint icon, const QColor& iconColor, const WideLook& look)
{
    auto* button = new PaintedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumHeight(48);
    button->setCursor(Qt::PointingHandCursor);
    button->setLook(look.box);
    // The button's own text stays empty: a layout with a stretch at each end holds the icon and
    // the label instead. The label is empty too until setWideButtonText fills it, which
    // retranslate does for each of these buttons.
    auto* row = new QHBoxLayout(button);
    row->setContentsMargins(Spacing::lg, 0, Spacing::lg, 0);
    row->setSpacing(Spacing::sm);
    row->addStretch();
    auto* glyph = new QLabel(button);
    glyph->setPixmap(MaterialIcons::pixmap(icon, 18, iconColor, false, parent->devicePixelRatioF()));
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(glyph);
    auto* label = new QLabel(button);
    // setWideButtonText finds the label by this name, so the two strings have to change together.
    label->setObjectName(QStringLiteral("buttonText"));
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    QFont bold = label->font();
    bold.setWeight(QFont::DemiBold);
    label->setFont(bold);
    Theme::setColorRole(label, look.text);
    row->addWidget(label);
    row->addStretch();
    return button;
}

void setWideButtonText(QPushButton* button, const QString& text)
{
    if (auto* label = button->findChild<QLabel*>(QStringLiteral("buttonText")))
        label->setText(text);
    // The button has no text of its own, so without an accessible name a screen reader would have
    // nothing to announce for it.
    button->setAccessibleName(text);
}

// A centred busy ring in a box the height of the button it stands in for.
QWidget* busyBox(QWidget* parent)
{
    auto* box = new QWidget(parent);
    // The height matches the 48-pixel minimum of wideButton, so swapping the button for the ring
    // does not move the rows below. The box starts hidden, and applyLoaded decides which of the
    // two is visible.
    box->setFixedHeight(48);
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->addStretch();
    row->addWidget(new BusySpinner(32, box));
    row->addStretch();
    box->hide();
    return box;
}

// A flat row: its children are its face; it greys under the mouse.
QPushButton* rowButton(QWidget* parent, const char* name, QHBoxLayout** row)
{
    auto* button = new PaintedButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    button->setLook({}, translucent(AppColors::neutralGrey, 30));
    // A button's height is fixed to its one-line hint: a row whose texts wrap (a longer language,
    // a narrow window) takes the height its texts need instead.
    button->setSizePolicy(button->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
    *row = new QHBoxLayout(button);
    return button;
}

// Texts on a row take the body colour, not the button's.
void rowText(QLabel* label)
{
    Theme::setColorRole(label, Theme::ColorRole::onSurface);
}

}  // namespace

// The order of the steps matters. All widgets exist before retranslate and showState run, because
// both write to them without null checks. The subscription comes before the load event, so no
// state that the event leads to can be missed. The explicit showState covers the state the bloc is
// already in. m_nav is read out of m_context, so m_context has to be initialised before it.
ChatInfoScreen::ChatInfoScreen(PageContext context, Dependencies deps, QString chatId, QWidget* parent)
    : LoadStatePage(parent), m_chatId(std::move(chatId)), m_deps(std::move(deps)), m_context(std::move(context)),
      m_nav(m_context.navigator)
{
    setObjectName(QStringLiteral("chatInfoScreen"));

    buildTopBar();
    const ScrollColumn content = makeScrollColumn(body(), QMargins(0, 0, 0, Spacing::lg));
    m_contentPage = content.scroll;
    m_contentPage->setObjectName(QStringLiteral("chatInfoContent"));
    content.body->setObjectName(QStringLiteral("chatInfoColumn"));
    fillContent(content.body, content.column);
    buildErrorPage();
    // A state the page does not know takes the empty face.
    m_unknownText = textLabel(body(), "unknownStateText");
    m_unknownText->setAlignment(Qt::AlignCenter);
    setContent(m_contentPage, m_unknownText);
    // Retry sends the same event as the first load, with the reference the page was opened with,
    // so it also works when no chat was ever loaded.
    connect(this, &LoadStatePage::retryRequested, this, [this] { m_deps.bloc->add(LoadChatInfoEvent(m_chatId)); });

    m_blocSubscription = m_deps.bloc->listen([this](const ChatInfoState&) { showState(); });
    retranslate();
    showState();
    m_deps.bloc->add(LoadChatInfoEvent(m_chatId));
}

PageTopBar* ChatInfoScreen::buildTopBar()
{
    PageTopBar* bar = topBar();
    m_editButton = new QToolButton(bar);
    m_editButton->setObjectName(QStringLiteral("editChatButton"));
    m_editButton->setAutoRaise(true);
    m_editButton->setIconSize(QSize(24, 24));
    m_editButton->setCursor(Qt::PointingHandCursor);
    // Hidden until showState finds a loaded chat whose viewer owns it; while loading or after a
    // failure the viewer's role is unknown.
    m_editButton->hide();
    connect(m_editButton, &QToolButton::clicked, this, [this] { openEdit(); });
    bar->addAction(m_editButton);
    return bar;
}

// The failure (or "not found") under a red error sign, with Retry.
QWidget* ChatInfoScreen::buildErrorPage()
{
    m_errorView = new LoadErrorView(MaterialIcons::error, 64, Spacing::lg);
    m_errorView->layout()->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    m_errorView->textLabel()->setObjectName(QStringLiteral("chatInfoErrorText"));
    body()->useErrorView(m_errorView);
    return m_errorView;
}

ChatInfoScreen::~ChatInfoScreen()
{
    // The listener captures this page, so it is cancelled before the bloc closes: a state emitted
    // while closing would otherwise reach a page that is being destroyed. The page closes the bloc
    // itself, so a bloc must not be shared between pages.
    m_blocSubscription.cancel();
    m_deps.bloc->close();
}

// Header, territory preview, management and the message lifetime, top to bottom.
void ChatInfoScreen::fillContent(QWidget* content, QVBoxLayout* column)
{
    column->addWidget(buildHeader(content));

    // Territory preview.
    auto* mapBox = new QWidget(content);
    auto* mapColumn = new QVBoxLayout(mapBox);
    mapColumn->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, 0);
    m_map = new ChatInfoMapPreview(mapBox);
    m_map->setOnOpen([this] { openTerritory(); });
    mapColumn->addWidget(m_map);
    column->addWidget(mapBox);

    column->addWidget(buildManagement(content));
    column->addWidget(buildLifetimeTile(content));
    // The last stretch takes the spare height, so a chat with few visible sections stays at the
    // top instead of being spread over the page.
    column->addStretch();
}

// Avatar, name with level and members, username link, description, invitation, notifications
// and leaving.
QWidget* ChatInfoScreen::buildHeader(QWidget* content)
{
    auto* header = new QWidget(content);
    auto* h = new QVBoxLayout(header);
    h->setContentsMargins(Spacing::lg, Spacing::xxl, Spacing::lg, 0);
    h->setSpacing(0);
    // The avatar starts without a colour or icon; applyLoaded gives it the real ones through
    // setSpec once the chat is known.
    m_avatar = new ChatFlagAvatar(std::nullopt, std::nullopt, 100, false, header);
    h->addWidget(m_avatar, 0, Qt::AlignHCenter);
    h->addSpacing(Spacing::lg);
    h->addLayout(buildTitleRow(header));
    h->addSpacing(10);
    h->addWidget(buildUsernameLink(header), 0, Qt::AlignHCenter);

    m_description = textLabel(header, "chatDescription");
    m_description->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_description, Theme::TextRole::bodyLarge);
    Theme::setColorRole(m_description, Theme::ColorRole::grey);
    h->addSpacing(Spacing::md);
    h->addWidget(m_description);
    h->addSpacing(Spacing::lg);

    m_invite =
        wideButton(header, "inviteButton", MaterialIcons::personAddAlt1, Qt::white, filledLook(AppColors::blue700));
    connect(m_invite, &QPushButton::clicked, this, [this] { openInvite(); });
    h->addWidget(m_invite);
    h->addSpacing(Spacing::md);
    h->addWidget(buildNotificationsRow(header));
    h->addWidget(buildLeaveBox(header));
    h->addSpacing(Spacing::sm);
    return header;
}

// The name, its level badge and the member count on one centred line; a name too long for it
// takes more lines.
QHBoxLayout* ChatInfoScreen::buildTitleRow(QWidget* header)
{
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(Spacing::sm);
    // Equal stretches at both ends centre the group. The name, badge and member count have a
    // stretch of 0, so spare width goes to the ends and the three stay together.
    nameRow->addStretch(1);
    // A long name without spaces breaks inside its word rather than widen the page.
    m_name = new BreakingLabel(header);
    m_name->setObjectName(QStringLiteral("chatName"));
    m_name->setAlignment(Qt::AlignCenter);
    Theme::setTextRole(m_name, Theme::TextRole::headline);
    nameRow->addWidget(m_name, 0);
    m_level = new LevelBadge(header);
    m_level->setObjectName(QStringLiteral("levelBadge"));
    nameRow->addWidget(m_level, 0, Qt::AlignVCenter);
    // The icon and the count share one widget, so a single setVisible hides both when the member
    // count is 0 and leaves no lone icon behind.
    m_members = new QWidget(header);
    auto* membersRow = new QHBoxLayout(m_members);
    membersRow->setContentsMargins(0, 0, 0, 0);
    membersRow->setSpacing(Spacing::xs);
    membersRow->addWidget(iconLabel(m_members, MaterialIcons::people, 16, kGrey));
    m_membersText = textLabel(m_members, "membersText", false);
    Theme::setTextRole(m_membersText, Theme::TextRole::bodyCompact);
    Theme::setColorRole(m_membersText, Theme::ColorRole::grey);
    membersRow->addWidget(m_membersText);
    nameRow->addWidget(m_members, 0, Qt::AlignVCenter);
    nameRow->addStretch(1);
    return nameRow;
}

QPushButton* ChatInfoScreen::buildUsernameLink(QWidget* header)
{
    QHBoxLayout* usernameRow = nullptr;
    m_username = rowButton(header, "chatUsernameLink", &usernameRow);
    usernameRow->setContentsMargins(6, Spacing::xs, 6, Spacing::xs);
    usernameRow->setSpacing(Spacing::xs);
    // applyLoaded looks this label up by its object name to set the handle, because no member
    // points to it.
    auto* usernameText = textLabel(m_username, "chatUsernameText", false);
    Theme::setTextRole(usernameText, Theme::TextRole::bodyLarge);
    Theme::setColorRole(usernameText, Theme::ColorRole::link);
    usernameText->setAttribute(Qt::WA_TransparentForMouseEvents);
    usernameRow->addWidget(usernameText);
    usernameRow->addWidget(iconLabel(m_username, MaterialIcons::contentCopy, 14, kBlue));
    connect(m_username, &QPushButton::clicked, this, [this] { copyChatLink(); });
    return m_username;
}

QWidget* ChatInfoScreen::buildNotificationsRow(QWidget* header)
{
    QHBoxLayout* notifyRow = nullptr;
    auto* notifyButton = rowButton(header, "notificationsRow", &notifyRow);
    m_notificationsRow = notifyButton;
    notifyRow->setContentsMargins(0, 6, 0, 6);
    notifyRow->setSpacing(Spacing::lg);
    m_notificationsIcon =
        iconLabel(notifyButton, MaterialIcons::notificationsNone, 24, palette().color(QPalette::WindowText));
    notifyRow->addWidget(m_notificationsIcon);
    auto* notifyTexts = new QVBoxLayout;
    notifyTexts->setSpacing(Spacing::xxs);
    m_notificationsTitle = textLabel(notifyButton, "notificationsTitle");
    m_notificationsTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    Theme::setTextRole(m_notificationsTitle, Theme::TextRole::titleMedium);
    rowText(m_notificationsTitle);
    m_notificationsHint = textLabel(notifyButton, "notificationsHint");
    m_notificationsHint->setAttribute(Qt::WA_TransparentForMouseEvents);
    rowText(m_notificationsHint);
    notifyTexts->addWidget(m_notificationsTitle);
    notifyTexts->addWidget(m_notificationsHint);
    notifyRow->addLayout(notifyTexts, 1);
    m_notifications = new ToggleSwitch(notifyButton);
    m_notifications->setObjectName(QStringLiteral("notificationsSwitch"));
    notifyRow->addWidget(m_notifications);
    // A click anywhere on the row is passed on as a click of the switch, so both ways take one
    // path: the switch flips, then emits clicked with its new value.
    connect(notifyButton, &QPushButton::clicked, m_notifications, &QAbstractButton::click);
    // The clicked signal comes from user clicks and click(), not from setChecked. That lets
    // applyLoaded set the switch on each redraw without sending another request to the server; the
    // toggled signal would loop here.
    connect(m_notifications, &QAbstractButton::clicked, this,
            [this](bool checked) { detached(toggleNotifications(checked), QStringLiteral("chat notifications")); });
    return m_notificationsRow;
}

QWidget* ChatInfoScreen::buildLeaveBox(QWidget* header)
{
    // The button and its ring share this box: the role decides whether the box is visible at all,
    // while m_leaving decides which of its two children is.
    m_leaveBox = new QWidget(header);
    auto* leaveColumn = new QVBoxLayout(m_leaveBox);
    leaveColumn->setContentsMargins(0, Spacing::sm, 0, 0);
    m_leave = wideButton(m_leaveBox, "leaveChatButton", MaterialIcons::exitToApp, kRed,
                         outlinedLook(kRed, Theme::ColorRole::failure));
    connect(m_leave, &QPushButton::clicked, this, [this] { detached(leaveChat(), QStringLiteral("leave chat")); });
    m_leaveBusy = busyBox(m_leaveBox);
    leaveColumn->addWidget(m_leave);
    leaveColumn->addWidget(m_leaveBusy);
    return m_leaveBox;
}

// Territory, roles and bans, and clearing the history.
QWidget* ChatInfoScreen::buildManagement(QWidget* content)
{
    m_management = new QWidget(content);
    auto* m = new QVBoxLayout(m_management);
    m->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    m->setSpacing(Spacing::sm);
    m_territory = wideButton(m_management, "territoryButton", MaterialIcons::map, Qt::white, filledLook(kBlue));
    // The route function itself is handed over, not a finished route, so the chat key is worked
    // out at the moment of the click, when the chat is loaded and the window's width is current.
    connect(m_territory, &QPushButton::clicked, this, [this] { openManagement(&routes::chatMap); });
    m_roles = wideButton(m_management, "rolesButton", MaterialIcons::manageAccounts, kBlue,
                         outlinedLook(kGrey, Theme::ColorRole::onSurface));
    connect(m_roles, &QPushButton::clicked, this, [this] { openManagement(&routes::chatRoles); });
    m_bans = wideButton(m_management, "bansButton", MaterialIcons::block, kBlue,
                        outlinedLook(kGrey, Theme::ColorRole::onSurface));
    connect(m_bans, &QPushButton::clicked, this, [this] { openManagement(&routes::chatBans); });
    m->addWidget(m_territory);
    m->addWidget(m_roles);
    m->addWidget(m_bans);
    // The divider belongs to the same box as the button, so for a viewer who may not clear the
    // history both disappear together and no stray line remains under the other buttons.
    m_clearBox = new QWidget(m_management);
    auto* clearColumn = new QVBoxLayout(m_clearBox);
    clearColumn->setContentsMargins(0, Spacing::sm, 0, 0);
    clearColumn->setSpacing(Spacing::sm);
    clearColumn->addWidget(dividerLine(m_clearBox, translucent(AppColors::neutralGrey, 80)));
    m_clear = wideButton(m_clearBox, "clearHistoryButton", MaterialIcons::deleteForever, kRed,
                         outlinedLook(kRed, Theme::ColorRole::failure));
    connect(m_clear, &QPushButton::clicked, this,
            [this] { detached(clearChatHistory(), QStringLiteral("clear chat history")); });
    m_clearBusy = busyBox(m_clearBox);
    clearColumn->addWidget(m_clear);
    clearColumn->addWidget(m_clearBusy);
    m->addWidget(m_clearBox);
    return m_management;
}

QPushButton* ChatInfoScreen::buildLifetimeTile(QWidget* content)
{
    QHBoxLayout* lifetimeRow = nullptr;
    m_lifetime = rowButton(content, "messageLifetimeTile", &lifetimeRow);
    lifetimeRow->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    lifetimeRow->setSpacing(Spacing::lg);
    // The icon has a fixed size but no picture yet: which one it gets depends on the chat's
    // lifetime setting, so applyLoaded draws it. The fixed 24 pixels keep the texts in place until
    // then.
    m_lifetimeIcon = new QLabel(m_lifetime);
    m_lifetimeIcon->setFixedSize(24, 24);
    m_lifetimeIcon->setAttribute(Qt::WA_TransparentForMouseEvents);
    lifetimeRow->addWidget(m_lifetimeIcon);
    auto* lifetimeTexts = new QVBoxLayout;
    lifetimeTexts->setSpacing(Spacing::xxs);
    m_lifetimeTitle = textLabel(m_lifetime, "messageLifetimeTitle");
    Theme::setTextRole(m_lifetimeTitle, Theme::TextRole::titleMedium);
    rowText(m_lifetimeTitle);
    alignWithInterface(m_lifetimeTitle);  // an untranslated title must not jump to the far edge
    m_lifetimeTitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_lifetimeSubtitle = textLabel(m_lifetime, "messageLifetimeSubtitle");
    rowText(m_lifetimeSubtitle);
    alignWithInterface(m_lifetimeSubtitle);
    m_lifetimeSubtitle->setAttribute(Qt::WA_TransparentForMouseEvents);
    lifetimeTexts->addWidget(m_lifetimeTitle);
    lifetimeTexts->addWidget(m_lifetimeSubtitle);
    lifetimeRow->addLayout(lifetimeTexts, 1);
    lifetimeRow->addWidget(iconLabel(m_lifetime, MaterialIcons::chevronRight, 24, kGrey));
    connect(m_lifetime, &QPushButton::clicked, this,
            [this] { detached(pickMessageLifetime(), QStringLiteral("message lifetime")); });
    return m_lifetime;
}

QString ChatInfoScreen::bodyMode() const
{
    // The checks go from the most to the least specific: loading and error are asked of the page
    // and its body first, and only then is the current widget compared. Whatever is left,
    // including the empty face, counts as "unknown".
    if (isLoading())
        return QStringLiteral("loading");
    if (body()->isShowingError())
        return QStringLiteral("error");
    if (body()->currentWidget() == m_contentPage)
        return QStringLiteral("content");
    return QStringLiteral("unknown");
}

QString ChatInfoScreen::loadedChatKey() const
{
    const ChatInfoLoaded* loaded = m_deps.bloc->loaded();
    // The page may have been opened by username. Opened as "city" for a chat with id 42, this
    // gives "city" until the chat has loaded and "42" from then on; callers that need the numeric
    // id must allow for the first case.
    return loaded ? QString::number(loaded->chat.id()) : m_chatId;
}

void ChatInfoScreen::showState()
{
    // The state is read from the bloc again on each call, not passed in, so the same method serves
    // bloc events, changes of the page's own flags and language or theme changes. The loaded
    // pointer looks into that state and is used just within this call.
    const ChatInfoState& state = m_deps.bloc->state();
    const ChatInfoLoaded* loaded = std::get_if<ChatInfoLoaded>(&state);
    // The edit button sits in the top bar, outside the faces switched below, so it needs its own
    // update for each state; without a loaded chat it is hidden.
    m_editButton->setVisible(loaded && visibleSections(loaded->chat, loaded->actions).editAction);
    if (std::holds_alternative<ChatInfoInitial>(state) || std::holds_alternative<ChatInfoLoading>(state)) {
        showLoading();
    } else if (loaded) {
        applyLoaded(loaded->chat, loaded->actions);
        showContent(false);
    } else if (const auto* error = std::get_if<ChatInfoError>(&state)) {
        // The server's own "not found" is English whatever the interface language.
        showFailure(error->isNotFound ? AppLocalizations::current().chatNotFound() : error->message);
    } else {
        // True selects the second widget handed to setContent in the constructor, the one with the
        // unknown-state text; false above selects the scrolling content.
        showContent(true);
    }
}

void ChatInfoScreen::applyLoaded(const Chat& chat, const ChatActions& actions)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Everything below is set anew on each call, both ways: a section that was hidden is shown
    // again when rights change, and the reverse. Calling it twice with the same data leaves the
    // page as it was, which showState relies on when it redraws for one small change.
    const ChatInfoSections sections = visibleSections(chat, actions);
    m_avatar->setSpec(ChatAvatarSpec{chat.color(), chat.icon(), chat.isDirect()});
    m_name->setText(chat.name());
    m_level->setText(l10n.levelShort(chat.level()));
    m_members->setVisible(chat.memberCount() > 0);
    m_membersText->setText(l10n.membersCount(chat.memberCount()));
    const bool hasUsername = chat.username().has_value();
    m_username->setVisible(hasUsername);
    if (auto* text = m_username->findChild<QLabel*>(QStringLiteral("chatUsernameText")))
        text->setText(usernameHandle(chat.username().value_or(QString())));
    m_description->setVisible(chat.description().has_value());
    m_description->setText(chat.description().value_or(QString()));

    m_notificationsRow->setVisible(sections.notificationsSwitch);
    // The user's latest choice wins over the loaded chat. After switching off, a redraw from a
    // chat that still says "on" keeps the switch off instead of letting it jump back while the
    // request is under way.
    m_notifications->setChecked(m_notificationsOverride.value_or(chat.notificationsEnabled()));
    m_leaveBox->setVisible(sections.leaveButton);
    m_leave->setVisible(!m_leaving);
    m_leaveBusy->setVisible(m_leaving);

    // Passing the chat on each redraw is cheap in effect: the preview starts over just when the id
    // or the squares differ, so a flipped switch does not restart the map.
    m_map->setChat(chat);

    m_management->setVisible(sections.management);
    m_territory->setVisible(sections.territory);
    m_roles->setVisible(sections.roles);
    m_bans->setVisible(sections.bans);
    m_clearBox->setVisible(sections.clearHistory);
    m_clear->setVisible(!m_clearing);
    m_clearBusy->setVisible(m_clearing);

    m_lifetime->setVisible(sections.messageLifetime);
    // Zero days means that messages are kept without limit: it gives the endless sign and the
    // "infinite" text, while 7 gives the timer and a text with the number 7. The icon and the
    // subtitle test the same value so that they cannot disagree.
    const qint64 days = chat.messageTtlDays();
    m_lifetimeIcon->setPixmap(MaterialIcons::pixmap(days == 0 ? MaterialIcons::allInclusive : MaterialIcons::timer, 24,
                                                    palette().color(QPalette::WindowText), false, devicePixelRatioF()));
    m_lifetimeSubtitle->setText(days == 0 ? l10n.messageLifetimeInfinite() : l10n.messageLifetimeDays(days));
}

void ChatInfoScreen::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.chatInfoTitle());
    m_editButton->setToolTip(l10n.edit());
    m_editButton->setIcon(MaterialIcons::icon(MaterialIcons::edit, 24, QPalette::WindowText));
    // This runs on theme changes too, since the pixmap holds the old text colour and would stay
    // dark on a dark background until drawn again.
    m_notificationsIcon->setPixmap(MaterialIcons::pixmap(
        MaterialIcons::notificationsNone, 24, palette().color(QPalette::WindowText), false, devicePixelRatioF()));
    m_errorView->setRetryText(l10n.retry());
    m_unknownText->setText(l10n.unknownState());
    setWideButtonText(m_invite, l10n.inviteFriendTitle());
    m_notificationsTitle->setText(l10n.notificationsLabel());
    m_notificationsHint->setText(l10n.notificationsHint());
    setWideButtonText(m_leave, l10n.leaveChat());
    setWideButtonText(m_territory, l10n.manageTerritory());
    setWideButtonText(m_roles, l10n.manageRoles());
    setWideButtonText(m_bans, l10n.bannedUsers());
    setWideButtonText(m_clear, l10n.clearChatHistory());
    m_lifetimeTitle->setText(l10n.messageLifetime());
    // The level, member count and lifetime texts are also translated but depend on the chat, so
    // applyLoaded writes them. Without this call they would stay in the old language until the
    // next state.
    showState();
}

void ChatInfoScreen::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
}

void ChatInfoScreen::snack(const QString& text, int ms, bool failure)
{
    // Without an overlay host the message is dropped silently, so no caller may depend on the user
    // having seen it.
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        return;
    SnackBar bar = failure ? SnackBar::failure(text) : SnackBar{text};
    bar.duration = std::chrono::milliseconds(ms);
    host->showSnackBar(std::move(bar));
}

void ChatInfoScreen::copyChatLink()
{
    const ChatInfoLoaded* loaded = m_deps.bloc->loaded();
    // The username can be missing even in a loaded chat, and then there is no link to copy: the
    // clipboard stays as it was and no message appears.
    if (!loaded || !loaded->chat.username())
        return;
    QApplication::clipboard()->setText(chatLink(*loaded->chat.username()));
    snack(AppLocalizations::current().linkCopied(), 2000, false);
}

void ChatInfoScreen::openInvite()
{
    const ChatInfoLoaded* loaded = m_deps.bloc->loaded();
    if (!loaded)
        return;
    // The pane keeps the page's own reference; the router's location names the chat by id.
    const QString key = m_nav->isWide() ? m_chatId : loadedChatKey();
    // The click handler cannot wait, so the navigation task is run detached and its result is not
    // used; the string names the operation.
    detached(m_nav->openOver(routes::invite(key, loaded->chat.name())), QStringLiteral("invite page"));
}

void ChatInfoScreen::openManagement(Destination (*route)(const QString& chatId))
{
    // For a page opened as "city" with a loaded id of 42, a wide window opens the route for "city"
    // and a narrow one the route for "42", the same choice as in openInvite.
    const QString key = m_nav->isWide() ? m_chatId : loadedChatKey();
    detached(m_nav->openOver(route(key)), QStringLiteral("chat management"));
}

void ChatInfoScreen::openTerritory()
{
    // The preview always names the chat by its id.
    detached(m_nav->openOver(routes::chatMap(loadedChatKey())), QStringLiteral("territory page"));
}

void ChatInfoScreen::openEdit()
{
    detached(editChat(), QStringLiteral("edit chat"));
}

QCoro::Task<> ChatInfoScreen::editChat()
{
    const ChatInfoLoaded* loaded = m_deps.bloc->loaded();
    if (!loaded)
        co_return;
    // The guard, the bloc and the id are taken before the wait. The loaded pointer is not used
    // after it, because the bloc may have replaced its state while the edit page was open.
    auto alive = guard(this);
    auto bloc = m_deps.bloc;
    const QString chatId = m_chatId;
    auto edited = m_nav->openOver(routes::chatEdit(chatId, loaded->chat));
    const std::optional<bool> saved = co_await std::move(edited);
    // An edit page closed without an answer gives an empty value, which counts as "not saved", so
    // the chat is loaded again just after a reported save.
    if (alive && saved.value_or(false))
        bloc->add(LoadChatInfoEvent(chatId));
}

QCoro::Task<> ChatInfoScreen::toggleNotifications(bool value)
{
    auto alive = guard(this);
    // The switch moves at once and the server is asked afterwards. The number marks this change as
    // the newest one: if change 1 fails while change 2 is under way, 1 no longer equals the
    // counter and the handler leaves the switch to change 2. If change 2 fails after 1 was
    // accepted, the switch goes back to the value of 1.
    const quint64 request = ++m_notificationsRequest;
    m_notificationsOverride = value;
    showState();
    auto actions = m_deps.actions;
    try {
        co_await actions->setChatNotifications(m_chatId, value);
        if (alive)
            m_notificationsConfirmed = value;
    } catch (...) {
        // The switch goes back without a message, to what the server last accepted; a failure
        // overtaken by a newer change leaves that change alone.
        if (alive && request == m_notificationsRequest) {
            m_notificationsOverride = m_notificationsConfirmed;
            showState();
        }
    }
}

// The strings are taken by value because a coroutine keeps its parameters in its own frame;
// references could point at strings that are gone by the time it resumes.
QCoro::Task<bool> ChatInfoScreen::confirm(QString title, QString text, QString confirmLabel)
{
    OverlayHost* host = m_context.overlay(this);
    // With nowhere to show the question the answer is "no", so leaving or clearing never goes
    // ahead unasked.
    if (!host)
        co_return false;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(title, text);
    dialog->addAnswer(l10n.cancel(), false, false);
    QPushButton* yes = dialog->addAnswer(confirmLabel, false, true);
    yes->setObjectName(QStringLiteral("confirmButton"));
    Theme::setColorRole(yes, Theme::ColorRole::failure);
    // The confirming answer has the focus from the start, so the keyboard acts on it without
    // tabbing first.
    yes->setFocus();
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> answer = co_await std::move(shown);
    // A dialog dismissed without an answer gives an empty value and counts as a refusal.
    co_return answer.value_or(false);
}

QCoro::Task<> ChatInfoScreen::leaveChat()
{
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    QString title = l10n.leaveChatConfirmTitle(), text = l10n.leaveChatConfirmMessage(), action = l10n.leaveChat();
    const bool yes = co_await confirm(std::move(title), std::move(text), std::move(action));
    // The page can close while the question is open, so a "yes" alone is not enough: without a
    // living page nothing is sent.
    if (!yes || !alive)
        co_return;
    // Setting the flag before the request swaps the button for the ring, so a second click cannot
    // start another request. It is reset on failure only; after success the page is navigated away
    // from.
    m_leaving = true;
    showState();
    auto actions = m_deps.actions;
    // What the later steps need is copied out before the wait, because the request goes on even if
    // the page is closed and its members are then gone. The id is read here too, since
    // loadedChatKey goes through the page's bloc.
    ChatStore* store = m_deps.store;
    const QString chatId = m_chatId;
    const std::shared_ptr<AppNavigator> nav = m_nav;
    // A chat opened by username is stored under the id the page loaded.
    const std::optional<qint64> storedId = parseChatInteger(loadedChatKey());
    // The generation is taken before the request, so removeChat is given the store's generation
    // from when the user left, not the one found after the wait.
    const StoreGeneration generation = store ? store->generation() : StoreGeneration{};
    try {
        co_await actions->leaveChat(chatId);
        // The local removal comes before the check of the guard on purpose of order: a chat that
        // was left on the server is removed from the store even when the page closed meanwhile.
        // Only the navigation below needs the page. A key that is not a number gives no id, and
        // this step is skipped.
        if (storedId && store)
            co_await store->removeChat(*storedId, generation);
        if (!alive)
            co_return;
        // A wide window clears its pane; a narrow one has the page in place of the list, so it
        // goes to the chat list.
        if (nav->isWide())
            nav->clear();
        else
            nav->goTo(routes::chats());
    } catch (...) {
        // The text is fetched first, inside the handler, where the exception in flight can still
        // be read.
        const QString text = currentFailureText();
        if (alive) {
            m_leaving = false;
            showState();
            snack(AppLocalizations::current().leaveChatError(text), 4000, true);
        }
    }
}

QCoro::Task<> ChatInfoScreen::clearChatHistory()
{
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    QString title = l10n.clearChatHistory(), text = l10n.clearChatHistoryConfirm(), action = l10n.clearHistoryButton();
    const bool yes = co_await confirm(std::move(title), std::move(text), std::move(action));
    if (!yes || !alive)
        co_return;
    // The ring replaces the button while the request runs, which also blocks a second one.
    m_clearing = true;
    showState();
    auto actions = m_deps.actions;
    try {
        co_await actions->clearChatMessages(m_chatId);
        if (alive)
            snack(AppLocalizations::current().chatHistoryCleared(), 4000, false);
    } catch (...) {
        const QString text = currentFailureText();
        if (alive)
            snack(AppLocalizations::current().errorWithMessage(text), 4000, true);
    }
    // This stands after the handler, so the button returns after success and failure alike: the
    // page stays open here, unlike after leaving, and the history can be cleared again.
    if (alive) {
        m_clearing = false;
        showState();
    }
}

QCoro::Task<> ChatInfoScreen::pickMessageLifetime()
{
    const ChatInfoLoaded* loaded = m_deps.bloc->loaded();
    // The picker is an optional dependency; without one, or before the chat has loaded, a click
    // does nothing.
    if (!loaded || !m_deps.ttlPicker)
        co_return;
    auto alive = guard(this);
    auto bloc = m_deps.bloc;
    const QString chatId = m_chatId;
    const std::optional<qint64> days =
        co_await m_deps.ttlPicker(this, loaded->chat.id(), loaded->chat.messageTtlDays());
    // The chosen number is not written to the page. It just signals that something was picked, and
    // the reload brings the lifetime to show; a dismissed picker gives no value and causes no
    // reload.
    if (days && alive)
        bloc->add(LoadChatInfoEvent(chatId));
}

}  // namespace zelmo
