/*
 * Blocks a chat member for some hours or for good, or deletes all their messages, with the member
 * given by username. The viewer's rights decide which tiles are visible. A tile opens a
 * confirmation dialog; after a yes, resolveUserId turns the name into a numeric id, and act sends
 * the request while a spinner replaces the form. Blocking ends in a snack bar with the form back
 * in place, deleting closes the page. The page can vanish during any of these waits, so the
 * coroutines check a guard before they use it again.
 */
#include "presentation/pages/chat_moderation/chat_moderation_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/navigation/app_navigator.h"
#include "core/errors/app_exception.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/chat_moderation_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_moderation/moderation_dialog.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/icon_badge.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/username_editing.h"

#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {

const QColor& kOrange = AppColors::warning;
const QColor& kDeepOrange = AppColors::deepOrange;
const QColor& kRed = AppColors::failure;

// A button whose face is a row of children, as large as its row, on an outlined card that greys
// under the mouse. Painted: the theme's card surface on a button keeps its fill inside the border,
// which shows the page through a darker outline.
class TileButton : public PaintedButton {
public:
    // The look is set here because the first palette change may come late or not at all.
    explicit TileButton(QWidget* parent) : PaintedButton(parent) { restyle(); }

protected:
    void changeEvent(QEvent* event) override
    {
        PaintedButton::changeEvent(event);
        // The look holds plain colours taken from the scheme at that moment, so they have to be
        // read again when the palette changes.
        if (event->type() == QEvent::PaletteChange)
            restyle();
    }

private:
    void restyle()
    {
        setLook({schemeFor(this).surface, translucent(AppColors::neutralGrey, 60), Radius::md},
                translucent(AppColors::neutralGrey, 30));
    }
};

// A tile's one-line title in the action's own colour, which no colour role carries (and the
// tile's sheet colour would reach a plain label's palette): painted.
class TileTitle : public QLabel {
public:
    TileTitle(const QColor& color, QWidget* parent) : QLabel(parent), m_color(color) {}

protected:
    // Replaces QLabel's own drawing, so word wrap and rich text have no effect here, while text,
    // font and alignment set in the usual way still count.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setPen(m_color);
        p.setFont(font());
        p.drawText(contentsRect(), int(alignment()), text());
    }

private:
    QColor m_color;
};

// Builds a tile without its texts, which setTileTexts fills in. The tile's object name is what
// tile() looks up, and the names of the two labels are what setTileTexts looks up, so they have to
// change together.
QPushButton* actionTile(QWidget* parent, const char* name, const QColor& color, uint icon)
{
    auto* tile = new TileButton(parent);
    tile->setObjectName(QString::fromLatin1(name));
    tile->setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(Spacing::lg, 10, Spacing::lg, 10);
    row->setSpacing(Spacing::lg);
    QColor fill = color;
    // The badge is filled with the action's colour at 38 of 255, about 15 percent.
    fill.setAlpha(38);
    auto* avatar = new IconBadge(icon, 22, color, fill, 40, tile);
    row->addWidget(avatar);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxs);
    auto* title = new TileTitle(color, tile);
    title->setObjectName(QStringLiteral("tileTitle"));
    QFont titleFont = title->font();
    titleFont.setPixelSize(FontSize::bodyLarge);
    titleFont.setWeight(QFont::DemiBold);
    title->setFont(titleFont);
    auto* subtitle = new QLabel(tile);
    subtitle->setObjectName(QStringLiteral("tileSubtitle"));
    subtitle->setWordWrap(true);
    Theme::setTextRole(subtitle, Theme::TextRole::bodyCompact);
    // Body text, not the button's primary colour the labels would take from it.
    Theme::setColorRole(subtitle, Theme::ColorRole::onSurface);
    texts->addWidget(title);
    texts->addWidget(subtitle);
    row->addLayout(texts, 1);
    // The children let the mouse through, so hover and clicks reach the button beneath them.
    for (QWidget* l : std::initializer_list<QWidget*>{avatar, title, subtitle})
        l->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

// Works only on tiles made by actionTile: the labels are found by name and used without a null
// check. The button has no text of its own, so the title becomes its accessible name.
void setTileTexts(QPushButton* tile, const QString& title, const QString& subtitle)
{
    tile->findChild<QLabel*>(QStringLiteral("tileTitle"))->setText(title);
    tile->findChild<QLabel*>(QStringLiteral("tileSubtitle"))->setText(subtitle);
    tile->setAccessibleName(title);
}

}  // namespace

// Strips every leading "@" and no other: "@@ann" gives "ann", "a@b" stays as it is, and "@" alone
// gives an empty text.
QString moderationFieldText(const QString& username)
{
    qsizetype at = 0;
    while (at < username.size() && username.at(at) == QLatin1Char('@'))
        ++at;
    return username.mid(at);
}

// The two kinds of block hang on different rights: the temporary one on blocking users, the
// permanent one on removing them. The values are positional, so their order has to match the
// struct's fields.
ModerationTiles moderationTiles(const ChatActions& actions)
{
    return {actions.canBlockUsers(), actions.canDeleteMessages(), actions.canRemoveUsers()};
}

// m_closer takes the navigator from m_context, since the context parameter has been moved from by
// then.
ChatModerationPage::ChatModerationPage(PageContext context, Dependencies deps, QString chatId,
                                       ChatModerationArguments arguments, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_closer(m_context.navigator, this), m_deps(std::move(deps)),
      m_chatId(std::move(chatId)), m_args(std::move(arguments))
{
    setObjectName(QStringLiteral("chatModerationPage"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    m_bar = new PageTopBar(QString(), this);
    column->addWidget(m_bar);
    // The order of the stack's pages matters: setBusy relies on the form being index 0 and the
    // spinner index 1.
    m_body = new QStackedWidget(this);
    auto* content = new QWidget(m_body);
    auto* c = new QVBoxLayout(content);
    c->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    c->setSpacing(0);
    c->addWidget(buildUserCard(content));
    c->addSpacing(Spacing::lg);
    m_actionsTitle = new QLabel(content);
    Theme::setTextRole(m_actionsTitle, Theme::TextRole::titleMedium);
    QFont bold = m_actionsTitle->font();
    bold.setBold(true);
    m_actionsTitle->setFont(bold);
    c->addWidget(m_actionsTitle);
    c->addSpacing(Spacing::sm);
    addActionTiles(content, c);
    c->addStretch();
    m_body->addWidget(content);
    auto* busy = new QWidget(m_body);
    auto* b = new QVBoxLayout(busy);
    b->addStretch();
    b->addWidget(new BusySpinner(36, busy), 0, Qt::AlignCenter);
    b->addStretch();
    m_body->addWidget(busy);
    column->addWidget(m_body, 1);
    // Comes last because it sets texts on the top bar, the card and all three tiles.
    retranslate();
}

// The card with the username the actions apply to.
QFrame* ChatModerationPage::buildUserCard(QWidget* content)
{
    auto* card = new QFrame(content);
    card->setObjectName(QStringLiteral("userCard"));
    Theme::setSurface(card, Theme::Surface::outlinedCard);
    auto* cardColumn = new QVBoxLayout(card);
    cardColumn->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    cardColumn->setSpacing(Spacing::sm);
    m_userTitle = new QLabel(card);
    Theme::setTextRole(m_userTitle, Theme::TextRole::titleMedium);
    QFont bold = m_userTitle->font();
    bold.setBold(true);
    m_userTitle->setFont(bold);
    cardColumn->addWidget(m_userTitle);
    m_field = new QLineEdit(card);
    m_field->setObjectName(QStringLiteral("moderationUsername"));
    m_field->setPlaceholderText(QStringLiteral("username"));
    m_field->setMinimumHeight(44);
    // The fixed "@" in front of the name, on the line of the name: in the field's face, centred as
    // the field centres its text.
    addAtPrefix(m_field);
    // The label is found under the name addAtPrefix gave it and then renamed, so a later lookup
    // needs the new name.
    if (auto* at = m_field->findChild<QLabel*>(QStringLiteral("atPrefix"))) {
        at->setObjectName(QStringLiteral("moderationUsernamePrefix"));
        at->setFont(m_field->font());
        // Starts the typed name just past the prefix: a label 12 pixels wide gives a left margin
        // of 14.
        m_field->setTextMargins(at->sizeHint().width() + 2, 0, 0, 0);
    }
    // The prefix already shows an "@", so a name passed in as "@ann" is entered as "ann".
    if (m_args.targetUsername)
        m_field->setText(moderationFieldText(*m_args.targetUsername));
    // Removes a typed or pasted leading "@". Calling setText here does not run the handler again,
    // because textEdited fires only for the user's edits; it does move the cursor, which is then
    // put at the end.
    connect(m_field, &QLineEdit::textEdited, this, [this](const QString& text) {
        const QString bare = moderationFieldText(text);
        if (bare != text) {
            m_field->setText(bare);
            m_field->setCursorPosition(int(bare.size()));
        }
    });
    cardColumn->addWidget(m_field);
    return card;
}

// The actions the viewer's rights allow, each a tile.
void ChatModerationPage::addActionTiles(QWidget* content, QVBoxLayout* c)
{
    // All three tiles are created whatever the rights are, because retranslate and the connections
    // below use them without checking. Rights only decide visibility.
    const ModerationTiles tiles = moderationTiles(m_args.actions);
    m_temp = actionTile(content, "tempBlockTile", kOrange, MaterialIcons::pauseCircleOutline);
    m_delete = actionTile(content, "deleteMessagesTile", kDeepOrange, MaterialIcons::deleteSweep);
    m_permanent = actionTile(content, "permanentBlockTile", kRed, MaterialIcons::block);
    for (auto [tile, shown] : {std::pair{m_temp, tiles.temporaryBlock}, std::pair{m_delete, tiles.deleteMessages},
                               std::pair{m_permanent, tiles.permanentBlock}}) {
        tile->setVisible(shown);
        c->addWidget(tile);
        // A hidden tile adds no spacing, so the visible ones stay evenly apart.
        c->addSpacing(shown ? Spacing::sm : 0);
    }
    // A slot cannot await, so each click starts its coroutine detached.
    connect(m_temp, &QPushButton::clicked, this,
            [this] { detached(showBlockDialog(false), QStringLiteral("temporary block")); });
    connect(m_delete, &QPushButton::clicked, this,
            [this] { detached(confirmDeleteMessages(), QStringLiteral("delete messages")); });
    connect(m_permanent, &QPushButton::clicked, this,
            [this] { detached(showBlockDialog(true), QStringLiteral("permanent block")); });
}

// Gives null when no button has that name; a tile hidden for lack of rights is still found.
QPushButton* ChatModerationPage::tile(const char* name) const
{
    return findChild<QPushButton*>(QString::fromLatin1(name));
}

QString ChatModerationPage::usernameInput() const
{
    // Brings the input to exactly one "@": " @ann " and "ann" both give "@ann". Blank input or a
    // lone "@" gives an empty string, which callers treat as no name entered.
    const QString name = moderationFieldText(m_field->text().trimmed());
    return name.isEmpty() ? QString() : QLatin1Char('@') + name;
}

// Swapping the form for the spinner also takes the tiles out of reach, so no second action can be
// started while one runs.
void ChatModerationPage::setBusy(bool busy)
{
    m_busy = busy;
    m_body->setCurrentIndex(busy ? 1 : 0);
}

void ChatModerationPage::snack(const QString& text, bool failure)
{
    // Without an overlay the message is dropped silently.
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(failure ? SnackBar::failure(text) : SnackBar{text});
}

// The one place where the fixed texts are set, both at construction and after a language change.
// An open dialog keeps the language it was built in.
void ChatModerationPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_bar->setTitle(l10n.moderation());
    m_userTitle->setText(l10n.userSectionTitle());
    m_actionsTitle->setText(l10n.actionsSectionTitle());
    setTileTexts(m_temp, l10n.tempBanTitle(), l10n.tempBanSubtitle());
    setTileTexts(m_delete, l10n.deleteAllMessages(), l10n.deleteMessagesSubtitle());
    setTileTexts(m_permanent, l10n.permanentBanTitle(), l10n.permanentBanSubtitle());
}

void ChatModerationPage::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// Gives the numeric id for the name in the field. When it gives nothing it has already told the
// user why, so callers simply stop.
QCoro::Task<std::optional<qint64>> ChatModerationPage::resolveUserId()
{
    const QString input = usernameInput();
    if (input.isEmpty()) {
        snack(AppLocalizations::current().enterUsername(), false);
        co_return std::nullopt;
    }
    auto alive = guard(this);
    // Copied into the frame so that the repository outlives the page if it closes during the
    // lookup.
    auto moderation = m_deps.moderation;
    try {
        // The client drops one leading "@" and percent-encodes the rest into the path.
        const qint64 id = co_await moderation->getUserIdByUsername(input);
        co_return id;
    } catch (...) {
        if (alive)
            snack(AppLocalizations::current().userNotFound(), true);
    }
    co_return std::nullopt;
}

// Runs one request behind the spinner and reports how it ended. With popOnSuccess the page closes
// with true, the spinner stays up while it leaves, and successText goes unused; otherwise the text
// is shown and the form returns. A failure brings the form back in both cases, with the username
// still filled in. The action is taken by value, so it stays alive in this frame until its task
// ends.
QCoro::Task<> ChatModerationPage::act(std::function<QCoro::Task<>()> action, QString successText, bool popOnSuccess)
{
    auto alive = guard(this);
    setBusy(true);
    try {
        co_await action();
        if (!alive)
            co_return;
        if (popOnSuccess) {
            m_closer.close(true);
            co_return;
        }
        snack(successText, false);
        setBusy(false);
    } catch (...) {
        // Fetched before the guard check, while the exception is still being handled.
        const QString text = currentFailureText();
        if (alive) {
            snack(AppLocalizations::current().errorWithMessage(text), true);
            setBusy(false);
        }
    }
}

// Asks for the details of a block and carries it out. Cancelling the dialog, or a name that cannot
// be resolved, ends it without a request to block.
QCoro::Task<> ChatModerationPage::showBlockDialog(bool permanent)
{
    // With nowhere to show the dialog nothing happens at all: no block goes out unconfirmed.
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    DialogParts d = permanent ? makeDialog(l10n.permanentBanTitle(), l10n.block(), kRed, l10n.cancel())
                              : makeDialog(l10n.tempBanTitle(), l10n.block(), kOrange, l10n.cancel());
    auto* text = new QLabel(permanent ? l10n.permanentBanDescription() : l10n.tempBanDescription(), d.content);
    text->setWordWrap(true);
    d.body->addWidget(text);
    // The dialog's widgets go with it: their values are kept here as they change.
    auto hours = std::make_shared<std::optional<qint64>>();
    // A permanent block leaves the hours empty. A temporary one starts them at 1, because
    // valueChanged reports only later moves; confirming with the slider untouched therefore sends
    // 1.
    if (!permanent) {
        const HoursField field = hoursField(d.content, 72, 1);
        d.body->addWidget(field.box);
        *hours = 1;
        // The lambda shares ownership of the value, so the value outlives the slider, and the
        // connection ends with the box.
        QObject::connect(field.slider, &QSlider::valueChanged, field.box, [hours](int h) { *hours = h; });
    }
    QLineEdit* reason = reasonField(d.content, l10n.reasonOptional());
    d.body->addWidget(reason);
    // Stays empty unless the user edits the reason.
    auto reasonText = std::make_shared<std::optional<QString>>();
    QObject::connect(reason, &QLineEdit::textChanged, reason, [reason, reasonText] { *reasonText = reasonOf(reason); });
    QCoro::Task<std::optional<bool>> shown = host->showDialog(d.closer);
    const std::optional<bool> answer = co_await std::move(shown);
    // No answer counts the same as a no; only an explicit true goes on.
    if (!alive || !answer.value_or(false))
        co_return;
    // The name is resolved only after the confirmation, so a cancelled dialog costs no lookup. It
    // is read from the field at this point, not when the dialog opened.
    const std::optional<qint64> userId = co_await resolveUserId();
    if (!alive || !userId)
        co_return;
    auto moderation = m_deps.moderation;
    const QString chatId = m_chatId;
    // Read once the dialog is answered, so these are the final values; the action below carries
    // its own copies.
    const std::optional<qint64> length = *hours;
    const std::optional<QString> why = *reasonText;
    // Named first: temporaries inside a co_await expression are not safe with this compiler.
    std::function<QCoro::Task<>()> action = [moderation, chatId, id = *userId, permanent, why, length] {
        return moderation->banChatMember(chatId, id, permanent, why, length);
    };
    // A temporary block has its hours set since the dialog was built, so the fallback of 1 only
    // satisfies the optional.
    const QString done = permanent ? AppLocalizations::current().bannedPermanently()
                                   : AppLocalizations::current().bannedForHours(length.value_or(1));
    // The page stays open after a block, so another action can follow for the same name.
    co_await act(std::move(action), done, false);
}

// Unlike a block, this checks for a name before the dialog opens, because the question itself
// names the user.
QCoro::Task<> ChatModerationPage::confirmDeleteMessages()
{
    const AppLocalizations l10n = AppLocalizations::current();
    if (usernameInput().isEmpty()) {
        snack(l10n.enterUsername(), false);
        co_return;
    }
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    DialogParts d = makeDialog(l10n.deleteAllMessages(), l10n.delete_(), kRed, l10n.cancel());
    auto* text = new QLabel(l10n.deleteAllMessagesConfirm(usernameInput()), d.content);
    // The question contains the typed name, which is shown literally and not read as markup.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    d.body->addWidget(text);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(d.closer);
    const std::optional<bool> answer = co_await std::move(shown);
    if (!alive || !answer.value_or(false))
        co_return;
    const std::optional<qint64> userId = co_await resolveUserId();
    if (!alive || !userId)
        co_return;
    auto moderation = m_deps.moderation;
    const QString chatId = m_chatId;
    // The captures are copies, so the request does not reach back into the page.
    std::function<QCoro::Task<>()> action = [moderation, chatId, id = *userId] {
        return moderation->deleteUserMessages(chatId, id);
    };
    // Goes unused, since act closes the page on success before any snack bar and builds its own
    // text for a failure.
    const QString noText;
    co_await act(std::move(action), noText, true);
}

// Accepts either the full arguments or just the viewer's rights as the route's extra. With
// neither, the rights keep their defaults.
ChatModerationArguments chatModerationArguments(const RouteState& state)
{
    ChatModerationArguments args;
    if (const auto* given = state.extraAs<ChatModerationArguments>())
        args = *given;
    else if (const auto* actions = state.extraAs<ChatActions>())
        args.actions = *actions;
    // The query only fills a gap: if the extra names "ann" and the route says username=bob, "ann"
    // stays.
    if (!args.targetUsername)
        args.targetUsername = state.query(QStringLiteral("username"));
    return args;
}

}  // namespace zelmo
