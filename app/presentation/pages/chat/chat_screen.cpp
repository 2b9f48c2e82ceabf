/*
 * Builds the chat page's widgets and joins them to a ChatScreenController, which holds the state:
 * widgets pass the user's actions to the controller's parts, and signals bring back what to show.
 * Two nested ListLoadViews choose what is visible: m_pages follows the controller's phase, and
 * m_area inside it follows the chat bloc's message state. The pages must be built before
 * followController connects the signals and start runs, since the handlers use their widgets
 * without checking. Show and hide events tell the reading position whether messages are being
 * seen.
 */
#include "presentation/pages/chat/chat_screen.h"

#include "core/theme/theme.h"
#include "core/async/guard.h"
#include "core/async/detached.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/route_arguments.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/failure_text.h"
#include "presentation/pages/chat/chat_background.h"
#include "presentation/pages/chat/chat_input_bar.h"
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/message_options.h"
#include "presentation/pages/chat/pinned_banner.h"
#include "presentation/pages/chat/reaction_burst.h"
#include "core/config/app_config.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/message_rules.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/widgets/chat_flag_avatar.h"
#include "presentation/widgets/elided_label.h"
#include "presentation/widgets/help_dialog.h"
#include "presentation/widgets/load_state_page.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QApplication>
#include <QClipboard>
#include <QEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextEdit>

#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// A label that reports clicks (the app bar's title opens the chat's information).
class ClickableArea : public QWidget {
public:
    explicit ClickableArea(std::function<void()> onClick, QWidget* parent = nullptr)
        : QWidget(parent), m_onClick(std::move(onClick))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // Only a left button released inside the area counts, so dragging off it before letting go
        // cancels the click.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            m_onClick();
    }

private:
    std::function<void()> m_onClick;
};

}  // namespace

ChatScreenArgs ChatScreen::argsFromRoute(const RouteState& state)
{
    const ChatScreenArguments a = chatScreenArguments(state);
    ChatScreenArgs args;
    args.chatId = a.chatId;
    args.title = a.title;
    args.messageId = a.messageId;
    // Opened from a profile: the route says it is a direct conversation and with whom.
    if (a.direct) {
        args.mode = ChatMode::direct;
        args.peerUserId = a.peerUserId;
        args.peerUsername = a.peerUsername;
    }
    // "dm-" and a user id: a direct conversation with that user, started when it does not exist.
    if (a.chatId.startsWith(QLatin1String("dm-"))) {
        // The id "dm-42" gives a direct chat with peer 42, and this peer id replaces one the route
        // gave. "dm-x", "dm-0" and "dm--5" fail the test below and leave the arguments as the
        // route set them.
        bool ok = false;
        const qint64 peer = a.chatId.mid(3).toLongLong(&ok, 10);
        if (ok && peer > 0) {
            args.mode = ChatMode::direct;
            args.peerUserId = peer;
        }
    }
    return args;
}

ChatScreen::ChatScreen(PageContext context, ChatScreenDeps deps, ChatScreenArgs args, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatScreen"));
    // Made before any widget, because the builders below connect to its parts.
    m_controller = new ChatScreenController(std::move(context), std::move(deps), std::move(args), this);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildTopBar());
    m_pages = new ListLoadView(this);
    column->addWidget(m_pages, 1);
    m_pages->setLoadingFace(centredProgress());
    m_pages->useErrorView(buildErrorView());
    m_chatPage = buildChatPage();
    m_directPage = buildDirectEmptyState();
    // A direct chat without messages yet shows its invitation in place of the empty chat.
    m_pages->setContent(m_chatPage, m_directPage);

    followController();
    // The builders leave the icons and several texts unset; this first call fills them in, and
    // changeEvent repeats it later.
    retranslate();
    updateInfo();
    updatePhase();
    m_controller->start();
}

ChatScreen::~ChatScreen()
{
    // Cancelled first, so that a chat state given while the controller stops does not reach
    // onChatState and its widgets.
    m_stateSubscription.cancel();
    m_controller->stop();
}

// The chat could not be opened: not found (nothing to retry), or its details failed with
// nothing stored to show meanwhile.
LoadErrorView* ChatScreen::buildErrorView()
{
    LoadErrorLook look;
    // This is only the starting look: updatePhase picks the icon again and hides the retry button
    // when the chat was not found.
    look.icon = MaterialIcons::error;
    look.iconColor = schemeFor(this).onSurfaceVariant;
    look.gap = Spacing::lg;
    look.retry = LoadErrorLook::Retry::plain;
    m_errorView = new LoadErrorView(look, this);
    connect(m_errorView, &LoadErrorView::retryRequested, m_controller, &ChatScreenController::retry);
    return m_errorView;
}

// What the controller and its parts tell the screen.
void ChatScreen::followController()
{
    connect(m_controller, &ChatScreenController::phaseChanged, this, &ChatScreen::updatePhase);
    connect(m_controller, &ChatScreenController::infoChanged, this, &ChatScreen::updateInfo);
    connect(m_controller, &ChatScreenController::chatBlocReady, this, &ChatScreen::onChatBlocReady);
    // The viewer's card is merged into the messages in onChatState, so a changed card is shown by
    // passing the current state through it again. Before there is a bloc there are no messages to
    // redraw.
    connect(m_controller, &ChatScreenController::ownCardChanged, this, [this] {
        if (const std::shared_ptr<ChatBloc>& bloc = m_controller->chatBloc())
            onChatState(bloc->state());
    });
    connect(&m_controller->draft(), &ChatDraft::restored, this,
            [this](const QString& text) { m_bottomBar->composer()->field()->setTextSilently(text); });
    // Both fields are emptied, whichever page is on screen, since the draft may have been written
    // in either.
    connect(&m_controller->draft(), &ChatDraft::cleared, this, [this] {
        m_bottomBar->composer()->field()->setTextSilently(QString());
        // With its signals blocked, the direct field does not report this clearing as an edit.
        const QSignalBlocker blockDirect(m_directField);
        m_directField->clear();
    });
    // The kind chooses the answer: "email" and "funds" open their dialogs and ignore the text,
    // while any other kind shows the text, or a general sentence when it is empty.
    connect(&m_controller->outbox(), &ChatOutbox::sendFailed, this, [this](const QString& kind, const QString& text) {
        if (kind == QLatin1String("email"))
            showEmailNotVerifiedDialog(m_controller->context().overlay(this));
        else if (kind == QLatin1String("funds"))
            showInsufficientFundsDialog(m_controller->context().overlay(this), m_controller->context().navigator);
        else
            showFailureSnack(text.isEmpty() ? AppLocalizations::current().failedToSendMessage() : text);
    });
    connect(m_controller, &ChatScreenController::jumpToMessage, this, &ChatScreen::onJumpToMessage);
    connect(m_controller, &ChatScreenController::chatDeleted, this, &ChatScreen::closeDeletedChat);
    connect(m_controller, &ChatScreenController::storeProblem, this,
            [this](const QString& text) { showFailureSnack(text); });
    // When the list cannot animate to the pin, the queued jump takes over, which also highlights
    // the message.
    connect(&m_controller->pins(), &ChatPins::scrollTo, this, [this](const QString& id) {
        if (!m_list->animateToMessage(id))
            onJumpToMessage(id);
    });
    // A reader who has scrolled up to older messages is left in place, and at offset 0 there is
    // nothing to move. Only a small offset still within the newest end is closed by the animation.
    connect(m_controller, &ChatScreenController::followNewest, this, [this] {
        if (m_list->isAtNewestEnd() && m_list->offset() > 0)
            m_list->animateToNewest();
    });
    connect(&m_controller->outbox(), &ChatOutbox::firstMessageFailed, this,
            [this](const QString& text) { showFailureSnack(text); });
    connect(&m_controller->outbox(), &ChatOutbox::directChatStarted, this,
            [this](const QString& chatId) { openDirectChat(chatId, m_controller->title()); });
    connect(&m_controller->reactions(), &ChatReactions::burst, this,
            [this](const QString& emoji) { ReactionBurst::play(window(), emoji); });
    connect(&m_controller->membership(), &ChatMembership::peerBlocked, this, [this](const QString& name) {
        if (auto* host = m_controller->context().overlay(this))
            host->showSnackBar(SnackBar{AppLocalizations::current().userBlocked(name)});
    });
}

// Gives a new widget at each call, because the outer and the inner view each need a loading face
// of their own.
QWidget* ChatScreen::centredProgress()
{
    auto* page = new QWidget(this);
    auto* layout = new QVBoxLayout(page);
    auto* bar = new QProgressBar(page);
    // An equal minimum and maximum makes Qt show a busy bar without a percentage, since the length
    // of the load is not known.
    bar->setRange(0, 0);
    bar->setTextVisible(false);
    bar->setFixedSize(120, 4);
    layout->addStretch();
    layout->addWidget(bar, 0, Qt::AlignCenter);
    layout->addStretch();
    return page;
}

// Gives a button without its final icon: retranslate draws that, so the same code can redraw it in
// a new colour when the palette changes.
QToolButton* ChatScreen::actionButton(uint, const QString& objectName)
{
    auto* button = new QToolButton(this);
    button->setObjectName(objectName);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(24, 24));
    button->setCursor(Qt::PointingHandCursor);
    return button;
}

// The chat's flag, name and member count; a tap opens the chat's information (a direct chat's
// peer's profile).
QWidget* ChatScreen::buildTitleArea(QWidget* bar)
{
    // The kind of chat is asked at the click and not when the bar is built, so the tap follows the
    // controller's current answer.
    auto* titleArea = new ClickableArea(
        [this] {
            if (m_controller->isDirect())
                m_controller->routes().openPeerProfile();
            else
                m_controller->routes().openChatInfo();
        },
        bar);
    titleArea->setObjectName(QStringLiteral("chatTitleArea"));
    auto* titleRow = new QHBoxLayout(titleArea);
    titleRow->setContentsMargins(Spacing::xs, 0, Spacing::xs, 0);
    titleRow->setSpacing(Spacing::sm);
    m_avatar = new ChatFlagAvatar(std::nullopt, std::nullopt, 28, false, titleArea);
    titleRow->addWidget(m_avatar, 0, Qt::AlignVCenter);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(0);
    m_title = new ElidedLabel(QString(), titleArea);
    m_title->setObjectName(QStringLiteral("chatTitle"));
    QFont titleFont = m_title->font();
    titleFont.setPixelSize(FontSize::titleLarge);
    titleFont.setWeight(QFont::DemiBold);
    m_title->setFont(titleFont);
    m_subtitle = new QLabel(titleArea);
    m_subtitle->setObjectName(QStringLiteral("chatMembers"));
    m_subtitle->setTextFormat(Qt::PlainText);
    Theme::setTextRole(m_subtitle, Theme::TextRole::secondary);
    QFont small = m_subtitle->font();
    small.setPixelSize(FontSize::small);
    m_subtitle->setFont(small);
    texts->addStretch();
    texts->addWidget(m_title);
    texts->addWidget(m_subtitle);
    texts->addStretch();
    titleRow->addLayout(texts, 1);
    return titleArea;
}

QWidget* ChatScreen::buildTopBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(QStringLiteral("chatTopBar"));
    // Lets a style sheet rule paint the background of this plain widget.
    bar->setAttribute(Qt::WA_StyledBackground);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(Spacing::xs, 0, Spacing::sm, 0);
    row->setSpacing(Spacing::xs);

    m_back = actionButton(MaterialIcons::arrowBack, QStringLiteral("backButton"));
    // A chat opened by "go" (a message link) has no page under it: the back keys take the arrow.
    m_back->setProperty(kBackFallbackProperty, true);
    connect(m_back, &QToolButton::clicked, this, &ChatScreen::goBack);
    row->addWidget(m_back);

    row->addWidget(buildTitleArea(bar), 1);

    m_help = actionButton(0, QStringLiteral("helpAction"));
    connect(m_help, &QToolButton::clicked, this, [this] { showChatHelpDialog(m_controller->context().overlay(this)); });
    m_leaderboard = actionButton(0, QStringLiteral("leaderboardAction"));
    connect(m_leaderboard, &QToolButton::clicked, &m_controller->routes(), &ChatRoutes::openLeaderboard);
    m_moderation = actionButton(MaterialIcons::shield, QStringLiteral("moderationAction"));
    // The lambda drops the signal's checked flag and leaves the username at its empty default, so
    // the page opens without a target member.
    connect(m_moderation, &QToolButton::clicked, this, [this] { m_controller->routes().openModeration(); });
    m_info = actionButton(0, QStringLiteral("infoAction"));
    connect(m_info, &QToolButton::clicked, &m_controller->routes(), &ChatRoutes::openChatInfo);
    m_block = actionButton(MaterialIcons::block, QStringLiteral("blockAction"));
    // Blocking is a coroutine, so it runs detached and the click handler returns at once.
    connect(m_block, &QToolButton::clicked, this, [this] { detached(blockPeer(), QStringLiteral("block peer")); });
    // The loop fixes only the order in the row; updateInfo decides which of these buttons show for
    // the chat's kind and phase.
    for (QToolButton* b : {m_help, m_leaderboard, m_moderation, m_info, m_block})
        row->addWidget(b);
    return bar;
}

QWidget* ChatScreen::buildChatPage()
{
    // Made first because the builders below use it as the parent of their widgets.
    m_background = new ChatBackground(this);
    m_background->setAttribute(Qt::WA_TransparentForMouseEvents, false);
    auto* column = new QVBoxLayout(m_background);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildPinnedBanner());
    m_area = new ListLoadView(m_background);
    m_area->setLoadingFace(centredProgress());
    m_area->useErrorView(buildMessagesError());
    m_area->setContent(buildMessageList());
    connect(m_area, &ListLoadView::retryRequested, m_controller, &ChatScreenController::retry);
    column->addWidget(m_area, 1);
    column->addWidget(buildDetailsBar());
    column->addWidget(buildBottomBar());
    return m_background;
}

// The stored messages are shown but the chat's details failed: why, and a retry.
QWidget* ChatScreen::buildDetailsBar()
{
    m_detailsBar = new QWidget(m_background);
    m_detailsBar->setObjectName(QStringLiteral("detailsFailedBar"));
    Theme::setSurface(m_detailsBar, Theme::Surface::card);
    auto* row = new QHBoxLayout(m_detailsBar);
    row->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::sm, Spacing::sm);
    row->setSpacing(Spacing::sm);
    m_detailsText = new QLabel(m_detailsBar);
    m_detailsText->setObjectName(QStringLiteral("detailsFailedText"));
    // Plain text keeps characters such as "<" in a failure's text from being read as markup.
    m_detailsText->setTextFormat(Qt::PlainText);
    m_detailsText->setWordWrap(true);
    Theme::setTextRole(m_detailsText, Theme::TextRole::error);
    m_detailsRetry = new QPushButton(m_detailsBar);
    m_detailsRetry->setObjectName(QStringLiteral("detailsRetry"));
    Theme::setVariant(m_detailsRetry, Theme::ButtonVariant::text);
    m_detailsRetry->setCursor(Qt::PointingHandCursor);
    row->addWidget(m_detailsText, 1);
    row->addWidget(m_detailsRetry, 0, Qt::AlignVCenter);
    connect(m_detailsRetry, &QPushButton::clicked, m_controller, &ChatScreenController::retry);
    // Stays hidden until updateInfo finds that the details failed.
    m_detailsBar->hide();
    return m_detailsBar;
}

// The pinned banner: the shown pin's text; a tap goes to it, the next control shows the next.
QWidget* ChatScreen::buildPinnedBanner()
{
    m_pinnedBanner = new PinnedBanner(m_background);
    m_pinnedBanner->hide();
    connect(m_pinnedBanner, &PinnedBanner::activated, this, [this] {
        const QList<Message>& pins = m_controller->pins().messages();
        if (pins.isEmpty())
            return;
        // The clamp keeps the index inside the list: index 3 with two pins gives the last one, at
        // 1. The check for an empty list must come first, as the upper bound would otherwise be
        // -1, below the lower one.
        const QString id = pins.at(std::clamp(m_controller->pins().index(), 0, int(pins.size()) - 1)).id();
        // A row of 0 or more means the message is already in the model; the pins are told this so
        // they can choose how to reach it.
        m_controller->pins().openShown(m_model->rowOf(id) >= 0);
    });
    connect(m_pinnedBanner, &PinnedBanner::nextRequested, &m_controller->pins(), &ChatPins::showNext);
    connect(&m_controller->pins(), &ChatPins::changed, this, &ChatScreen::updatePinnedBanner);
    connect(m_controller, &ChatScreenController::infoChanged, this, &ChatScreen::updatePinnedBanner);
    return m_pinnedBanner;
}

QWidget* ChatScreen::buildMessageList()
{
    m_model = new MessageListModel(this);
    m_list = new MessageListView(m_model, m_background);
    m_list->setBackdrop(m_background);
    // Thin page-loading bars lie over the list's edges: taking room from the list would move
    // every message under the reader.
    const auto makeBar = [this](const char* name) {
        // The bar is a child of the list but belongs to no layout, so nothing places it until
        // eventFilter does.
        auto* bar = new QProgressBar(m_list);
        bar->setObjectName(QString::fromLatin1(name));
        bar->setRange(0, 0);
        bar->setTextVisible(false);
        bar->hide();
        return bar;
    };
    m_olderBar = makeBar("olderPageProgress");
    m_newerBar = makeBar("newerPageProgress");
    // The filter sees the list's resizes, which are the moments when the two loading bars need a
    // new position and width.
    m_list->installEventFilter(this);
    // Both distances are read at the time of the signal. The reading position decides from them
    // what counts as read and whether to load another page.
    connect(m_list, &MessageListView::scrolled, this,
            [this] { m_controller->readingPosition().onScroll(m_list->offset(), m_list->distanceToOldest()); });
    connect(m_list, &MessageListView::senderActivated, &m_controller->routes(), &ChatRoutes::openProfile);
    connect(m_list, &MessageListView::reactionChipActivated, this,
            [this](const Message& message, const QString& emoji) { toggleReaction(message, emoji); });
    // The list gets the whole set of ids again at each change, so ids that are no longer being
    // deleted drop out without separate handling.
    connect(&m_controller->messageActions(), &ChatMessageActions::deletingChanged, this,
            [this] { m_list->setDeletingIds(m_controller->messageActions().deletingIds()); });
    connect(m_list, &MessageListView::mapPreviewActivated, &m_controller->routes(), &ChatRoutes::openEventMap);
    connect(m_list, &MessageListView::openPointActivated, &m_controller->routes(),
            [this](const Message&, qint64 pointId) { m_controller->routes().openPoint(pointId); });
    connect(m_list, &MessageListView::contextMenuRequested, this, [this](const Message& message, QPoint) {
        detached(showMessageOptions(message), QStringLiteral("message options"));
    });
    return m_list;
}

// The messages could not be loaded: the reason and a retry.
LoadErrorView* ChatScreen::buildMessagesError()
{
    LoadErrorLook look;
    look.icon = MaterialIcons::errorOutline;
    look.gap = Spacing::lg;
    look.retryGap = 0;
    look.retry = LoadErrorLook::Retry::plain;
    auto* view = new LoadErrorView(look, m_background);
    // Kept so that retranslate can set the button's label.
    m_retry = view->retryButton();
    return view;
}

// The composer, or the join button, or why the viewer cannot write.
QWidget* ChatScreen::buildBottomBar()
{
    m_bottomBar = new ChatBottomBar(m_background);
    OverlayHost::keepClearOfSnackBars(m_bottomBar);
    ChatComposer* composer = m_bottomBar->composer();
    // Typed edits and texts set by code reach the draft through separate methods, so the draft can
    // tell one from the other. Joining both to the same slot would lose that.
    connect(composer, &ChatComposer::edited, &m_controller->draft(), &ChatDraft::edit);
    connect(composer, &ChatComposer::textSetSilently, &m_controller->draft(), &ChatDraft::setTextSilently);
    connect(composer, &ChatComposer::sendRequested, this,
            [this](const QString& text) { m_controller->outbox().send(text); });
    // The outbox holds the reply: closing it in the composer only asks for clearReply, and the
    // composer changes when replyChanged comes back.
    connect(composer, &ChatComposer::replyClosed, &m_controller->outbox(), &ChatOutbox::clearReply);
    connect(&m_controller->outbox(), &ChatOutbox::replyChanged, this,
            [this] { m_bottomBar->composer()->setReply(m_controller->outbox().replyTo()); });
    connect(m_bottomBar, &ChatBottomBar::joinRequested, this,
            [this] { detached(m_controller->membership().join(), QStringLiteral("join chat")); });
    // Only the joining state has changed here, but setActions takes it together with the rights,
    // so both are passed again.
    connect(&m_controller->membership(), &ChatMembership::joiningChanged, this,
            [this] { m_bottomBar->setActions(m_controller->actions(), m_controller->membership().isJoining()); });
    connect(&m_controller->membership(), &ChatMembership::joinFailed, this,
            [this](const QString& error) { showFailureSnack(AppLocalizations::current().failedToJoinChat(error)); });
    return m_bottomBar;
}

QWidget* ChatScreen::buildDirectEmptyState()
{
    auto* page = new QWidget(this);
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(Spacing::xxxl, Spacing::xxxl, Spacing::xxxl, Spacing::sm);
    column->addStretch();
    auto* icon = new QLabel(page);
    icon->setObjectName(QStringLiteral("directEmptyIcon"));
    icon->setAlignment(Qt::AlignCenter);
    column->addWidget(icon);
    column->addSpacing(Spacing::xxl);
    m_directText = new QLabel(page);
    // The text holds the peer's name or the chat's title, so plain format shows characters such as
    // "<" as they are and not as markup.
    m_directText->setTextFormat(Qt::PlainText);
    m_directText->setAlignment(Qt::AlignCenter);
    m_directText->setWordWrap(true);
    column->addWidget(m_directText);
    column->addSpacing(Spacing::sm);
    auto* hint = new QLabel(AppLocalizations::current().firstDirectMessageHint(), page);
    hint->setAlignment(Qt::AlignCenter);
    hint->setWordWrap(true);
    Theme::setTextRole(hint, Theme::TextRole::secondary);
    column->addWidget(hint);
    column->addStretch();
    auto* input = new ChatInputBar(page);
    m_directField = input->field();
    m_directField->setObjectName(QStringLiteral("direct_empty_input"));
    // updateSendEnabled governs only the bottom bar's composer, so sending from this field is
    // switched on here.
    input->setSendEnabled(true);
    connect(input, &ChatInputBar::sendRequested, this, [this](const QString& text) {
        detached(m_controller->outbox().sendFirstDirectMessage(text), QStringLiteral("first direct message"));
    });
    // The input is locked while the first message is being sent, so a second press cannot send it
    // again; it opens when the sending ends, whether or not it succeeded.
    connect(&m_controller->outbox(), &ChatOutbox::firstMessageSendingChanged, input,
            [input](bool running) { input->setEnabled(!running); });
    column->addWidget(input);
    const ColorScheme& scheme = schemeFor(this);
    QColor iconColor = scheme.onSurface;
    iconColor.setAlphaF(0.4f);
    icon->setPixmap(MaterialIcons::pixmap(MaterialIcons::chatBubbleOutline, 80, iconColor));
    return page;
}

void ChatScreen::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const ColorScheme& scheme = schemeFor(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_back->setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, 24, scheme.onSurface, rtl));
    m_back->setToolTip(rtl ? QStringLiteral("رجوع") : QString());
    m_help->setIcon(MaterialIcons::icon(MaterialIcons::helpOutline, 24, scheme.onSurface));
    m_help->setToolTip(l10n.helpTooltip());
    m_leaderboard->setIcon(MaterialIcons::icon(MaterialIcons::emojiEvents, 24, scheme.onSurface));
    m_leaderboard->setToolTip(l10n.leaderboard());
    m_moderation->setIcon(MaterialIcons::icon(MaterialIcons::shield, 24, scheme.onSurface));
    m_moderation->setToolTip(l10n.moderation());
    m_info->setIcon(MaterialIcons::icon(MaterialIcons::infoOutline, 24, scheme.onSurface));
    m_block->setIcon(MaterialIcons::icon(MaterialIcons::block, 24, scheme.onSurface));
    m_block->setToolTip(l10n.block());
    m_retry->setText(l10n.retry());
    m_detailsRetry->setText(l10n.retry());
    m_directField->setPlaceholderText(l10n.typeMessage());
    updateSendEnabled();
    // AlignAbsolute stops Qt from mirroring the alignment in a right-to-left layout. Without it
    // the side chosen here would be turned round a second time.
    const Qt::Alignment leading = (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter;
    m_title->setAlignment(leading);
    m_subtitle->setAlignment(leading);
    // The member count, the details failure and the direct chat's introduction are translated
    // texts set in updateInfo, so a language change must go through it too.
    updateInfo();
}

void ChatScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    // A palette change needs the same work as a language change because the icons are drawn in a
    // colour taken from the scheme. A direction change turns the back arrow and the title's
    // alignment.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LayoutDirectionChange)
        retranslate();
}

bool ChatScreen::eventFilter(QObject* watched, QEvent* event)
{
    // Both bars are 2 high and as wide as the list; in a list 600 high the newer one lies at 598.
    // The event is passed on afterwards, so the list still handles its own resize.
    if (watched == m_list && event->type() == QEvent::Resize) {
        m_olderBar->setGeometry(0, 0, m_list->width(), 2);
        m_newerBar->setGeometry(0, m_list->height() - 2, m_list->width(), 2);
    }
    return QWidget::eventFilter(watched, event);
}

void ChatScreen::hideEvent(QHideEvent* event)
{
    // The base class runs first, and only then is the chat counted as off screen, which also drops
    // a pending server read.
    QWidget::hideEvent(event);
    // Covered by another page (chat information, its sub-pages): what comes now is not seen.
    m_controller->readingPosition().setOnScreen(false);
}

void ChatScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    m_controller->readingPosition().setOnScreen(true);
    updatePinnedBanner();
    // In the right pane the chat is the pane's page: there is nowhere to go back to from it.
    m_inPane = isInPane();
    bool paneCanGoBack = false;
    if (m_inPane) {
        QWidget* page = nullptr;
        if (BackStack* stack = BackStack::of(this, &page))
            paneCanGoBack = stack->canGoBackFrom(page);
    }
    // Outside the pane the arrow shows at all times. Inside it, the arrow shows only when the
    // pane's stack has something to go back to from this page.
    m_back->setVisible(!m_inPane || paneCanGoBack);
    // The connection is made again only when the overlay host differs from the last one, so
    // repeated shows do not add up connections. A snack bar already on screen is measured at once,
    // because the signal for its placing has already passed.
    if (OverlayHost* host = m_controller->context().overlay(this); host && host != m_snackHost) {
        disconnect(m_snackConnection);
        m_snackHost = host;
        m_snackConnection = connect(host, &OverlayHost::snackBarPlaced, this, &ChatScreen::makeRoomForSnackBar);
        makeRoomForSnackBar(host->currentSnackBar() ? host->currentSnackBar()->geometry() : QRect());
    }
    focusComposerOnOpen();
}

void ChatScreen::makeRoomForSnackBar(const QRect& snackBar)
{
    int inset = 0;
    // An empty rectangle, as passed when no snack bar is up, leaves the inset at 0 and so takes
    // back the room given earlier.
    if (!snackBar.isNull() && m_snackHost && m_snackHost->root() && m_list->isVisible()) {
        QWidget* viewport = m_list->viewport();
        // The viewport is mapped to the overlay's root to compare it with the snack bar.
        // QRect::bottom is one less than top plus height, hence the + 1 below: a list from 56 with
        // height 600 has its bottom at 655, and a snack bar at 600 gives an inset of 56 plus the
        // small step.
        const QRect list(viewport->mapTo(m_snackHost->root(), QPoint(0, 0)), viewport->size());
        // A snack bar over the list's lower half: the rows end a step above it.
        if (list.intersects(snackBar) && snackBar.top() > list.center().y())
            inset = list.bottom() + 1 - snackBar.top() + Spacing::sm;
    }
    m_list->setBottomInset(inset);
}

void ChatScreen::focusComposerOnOpen()
{
    // Called from both showEvent and updateInfo, because the screen may be shown before the input
    // is ready or the other way round. The first call that finds the input usable goes on.
    if (m_composerFocused || !isVisible() || !m_bottomBar->isVisibleTo(this) ||
        m_bottomBar->kind() != BottomBarKind::input)
        return;
    // Set before the look at other fields, so a turn given up because of typing elsewhere is not
    // taken later, when it would interrupt the user.
    m_composerFocused = true;
    // Typing begun meanwhile in another field of the window stays there.
    QWidget* focused = QApplication::focusWidget();
    const bool typing = qobject_cast<QLineEdit*>(focused) || qobject_cast<QPlainTextEdit*>(focused) ||
                        qobject_cast<QTextEdit*>(focused);
    // Only a text field outside this screen but in the same window holds the focus back; one in
    // another window, or inside this screen, does not.
    if (typing && !isAncestorOf(focused) && focused->window() == window())
        return;
    m_bottomBar->composer()->field()->setFocus(Qt::OtherFocusReason);
}

bool ChatScreen::isInPane() const
{
    // The pane may be several levels up, so the search climbs through the parents until it meets a
    // RightPane or runs out.
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (qobject_cast<RightPane*>(w))
            return true;
    }
    return false;
}

void ChatScreen::closeDeletedChat()
{
    // Shown before the navigation, because closing the chat may take this screen away, and the
    // overlay is looked up from it.
    if (auto* host = m_controller->context().overlay(this))
        host->showSnackBar(SnackBar{AppLocalizations::current().chatNoLongerExists()});
    m_controller->routes().closeDeletedChat(isInPane());
}

void ChatScreen::goBack()
{
    QWidget* page = nullptr;
    BackStack* stack = BackStack::of(this, &page);
    // In the pane its own stack decides, and with nothing to go back to the press does nothing.
    // The router is asked only when the chat is outside the pane, so a pane's chat never makes it
    // leave the page.
    if (m_inPane) {
        if (stack && stack->canGoBackFrom(page))
            stack->goBack();
        return;
    }
    m_controller->routes().leave();
}

void ChatScreen::updatePhase()
{
    using Phase = ChatScreenController::Phase;
    switch (m_controller->phase()) {
    case Phase::starting:
    case Phase::loading: m_pages->showLoading(); break;
    case Phase::error: {
        const AppLocalizations l10n = AppLocalizations::current();
        // One answer drives the icon, the retry button and the message, so the three always agree.
        const bool notFound = m_controller->errorIsNotFound();
        m_errorView->setIcon(notFound ? MaterialIcons::errorOutline : MaterialIcons::error,
                             schemeFor(this).onSurfaceVariant);
        m_errorView->retryButton()->setVisible(!notFound);
        m_pages->showError(notFound ? l10n.chatNotFound() : l10n.errorLoadingChat(m_controller->errorText()));
        if (auto* host = m_controller->context().overlay(this))
            host->showSnackBar(SnackBar::failure(l10n.errorLoadingChat(m_controller->errorText())));
        break;
    }
    // The flag says that the list is empty, which makes the view show m_directPage, the second
    // page given to setContent, in place of m_chatPage.
    case Phase::directEmpty: m_pages->showList(true); break;
    case Phase::loaded: m_pages->showList(false); break;
    }
    // The visibility of the action buttons and the bottom bar depends on the phase, so it is
    // worked out again after each change.
    updateInfo();
}

void ChatScreen::updateInfo()
{
    const ChatScreenController& c = *m_controller;
    m_title->setText(c.title());
    m_title->setToolTip(c.title());
    const bool direct = c.isDirect();
    m_avatar->setSpec({c.color(), c.icon(), direct});
    // A count of 0 hides the line instead of announcing a chat without members.
    const bool showMembers = !direct && c.memberCount() > 0;
    m_subtitle->setVisible(showMembers);
    if (showMembers)
        m_subtitle->setText(AppLocalizations::current().membersCount(c.memberCount()));
    const bool loaded = c.phase() == ChatScreenController::Phase::loaded;
    m_leaderboard->setVisible(loaded && !direct);
    m_moderation->setVisible(loaded && !direct && c.canModerate());
    m_info->setVisible(loaded && !direct);
    // Unlike the other actions this one does not wait for the loaded phase: a direct chat that is
    // loading, failed or still empty offers it too.
    m_block->setVisible(direct && c.phase() != ChatScreenController::Phase::starting);
    m_help->setVisible(true);
    m_background->setChat(c.color(), c.background());
    // What the viewer may do here waits for the details; the stored messages do not.
    m_bottomBar->setVisible(c.hasDetails() || c.phase() == ChatScreenController::Phase::directEmpty);
    m_detailsBar->setVisible(c.detailsFailed());
    if (c.detailsFailed())
        m_detailsText->setText(AppLocalizations::current().errorLoadingChat(c.errorText()));
    m_bottomBar->setActions(c.actions(), c.membership().isJoining());
    updateSendEnabled();
    // Comes after setVisible and setActions, because the focus test reads the bar's visibility and
    // its kind.
    focusComposerOnOpen();
    if (m_directText) {
        // The username comes first: "sam" gives "@sam" even when there is a title. Without one the
        // title is used, and without either a general word for the peer.
        const QString who = c.args().peerUsername
                                ? QStringLiteral("@") + *c.args().peerUsername
                                : c.args().title.value_or(AppLocalizations::current().directChatPeerFallback());
        m_directText->setText(AppLocalizations::current().directChatIntro(who));
    }
}

void ChatScreen::onChatBlocReady()
{
    const std::shared_ptr<ChatBloc>& bloc = m_controller->chatBloc();
    m_list->setCurrentUserId(m_controller->ownerOfOwnMessages());
    m_stateSubscription = bloc->listen([this](const ChatState& state) { onChatState(state); });
    // The listener is for later states; the current one is applied by hand, so the list does not
    // have to wait for the next change.
    onChatState(bloc->state());
}

void ChatScreen::onChatState(const ChatState& state)
{
    // Asked again with each state and before the messages are set, so the rows are matched against
    // the current owner.
    m_list->setCurrentUserId(m_controller->ownerOfOwnMessages());
    if (const auto* loaded = std::get_if<ChatLoaded>(&state)) {
        m_model->setMessages(withOwnCard(loaded->messages, m_controller->session().ownCard));
        m_area->showList(false);
        m_olderBar->setVisible(loaded->isLoadingMore);
        m_newerBar->setVisible(loaded->isLoadingNewer);
    } else if (const auto* error = std::get_if<ChatError>(&state)) {
        m_area->showError(error->message);
    } else {
        // Any state other than loaded or error counts as loading, including a kind of state added
        // later.
        m_area->showLoading();
    }
    updateSendEnabled();
}

// Sending needs both the viewer's right to write and an outbox that is ready. Either can change
// alone, so this runs after new information as well as after each chat state.
void ChatScreen::updateSendEnabled()
{
    // Until the chat has loaded the text stays in the field and cannot be sent.
    m_bottomBar->composer()->setSendEnabled(m_controller->actions().canWrite() && m_controller->outbox().canSend());
}

void ChatScreen::updatePinnedBanner()
{
    const QList<Message>& pins = m_controller->pins().messages();
    // With no pins the banner is hidden, yet the empty list is still passed on below, so the texts
    // of removed pins do not stay in it.
    m_pinnedBanner->setVisible(!pins.isEmpty());
    QStringList texts;
    for (const Message& pin : pins)
        texts << getMessageBody(pin.content());
    m_pinnedBanner->setPins(texts, m_controller->pins().index());
}

ChatComposer* ChatScreen::composer() const
{
    return m_bottomBar->composer();
}

void ChatScreen::onJumpToMessage(const QString& id)
{
    // After the list took the new window.
    QMetaObject::invokeMethod(
        this,
        [this, id] {
            // A message that is not in the list by then gets no highlight. With this screen as the
            // call's context, Qt drops the queued call if the screen is destroyed first.
            if (m_list->scrollToMessage(id))
                m_list->highlightMessage(id);
        },
        Qt::QueuedConnection);
}

void ChatScreen::openDirectChat(const QString& chatId, const QString& title)
{
    // m_inPane was found at the last show, so the new chat opens in the place where this screen
    // was last seen.
    m_controller->routes().openDirectChat(chatId, title, m_inPane);
}

}  // namespace zelmo
