/*
 * Decides which actions the viewer may take on a message and builds the sheet that offers them,
 * along with the dialog that asks for a report reason. The rights in ChatActions and the state of
 * the message settle the list of options, and the sheet turns that list into buttons in the same
 * order. The sheet stacks two pages: the reactions and options first, the full emoji grid second,
 * with showAllEmoji switching between them. A click on an option, a quick reaction or a grid emoji
 * ends in choose, which signals the choice and then closes with it. The dialog pairs its labels
 * with the reason codes by position and reports the code, not the label. A separate helper works
 * out the pinned list after a message is pinned or unpinned.
 */
#include "presentation/pages/chat/message_options.h"

#include "core/theme/emoji_font.h"
#include "core/theme/theme.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/utils/color_utils.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat/composer_rules.h"
#include "presentation/pages/chat/emoji_grid.h"
#include "presentation/pages/chat/message_rules.h"
#include "presentation/widgets/round_button.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/widgets/overlay_host.h"

#include <QApplication>
#include <QButtonGroup>
#include <QShowEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

const QColor kOptionOrange = AppColors::warning;
const QColor kReactionBlue = AppColors::seed;
constexpr int kAllEmojiHeight = 300;

struct OptionLook {
    uint icon;
    QColor color;  // invalid: the theme's text colour
};

// The switch has no default, so a compiler that checks enum switches can point out an option added
// without a look. The same holds for labelOf; both need a new case for each new option.
OptionLook lookOf(MessageOption option)
{
    switch (option) {
    case MessageOption::resend: return {MaterialIcons::refresh, kOptionOrange};
    case MessageOption::reply: return {MaterialIcons::reply, {}};
    case MessageOption::copy: return {MaterialIcons::contentCopy, {}};
    case MessageOption::pin: return {MaterialIcons::pushPinOutlined, {}};
    case MessageOption::unpin: return {MaterialIcons::pushPin, {}};
    case MessageOption::link: return {MaterialIcons::link, {}};
    case MessageOption::report: return {MaterialIcons::outlinedFlag, {}};
    case MessageOption::moderate: return {MaterialIcons::shield, kOptionOrange};
    case MessageOption::remove: return {MaterialIcons::deleteIcon, AppColors::failure};
    }
    return {0, {}};
}

QString labelOf(MessageOption option, const AppLocalizations& l10n)
{
    switch (option) {
    case MessageOption::resend: return l10n.resendMessage();
    case MessageOption::reply: return l10n.reply();
    case MessageOption::copy: return l10n.copy();
    case MessageOption::pin: return l10n.pinMessage();
    case MessageOption::unpin: return l10n.unpinMessage();
    case MessageOption::link: return l10n.messageLink();
    case MessageOption::report: return l10n.report();
    case MessageOption::moderate: return l10n.moderateUser();
    case MessageOption::remove: return l10n.delete_();
    }
    return {};
}

// Reactions carry the user id as text, so the viewer's number is turned into text before
// comparing. A viewer without an id has no reactions of their own.
bool hasOwnReaction(const Message& message, std::optional<qint64> userId, const QString& emoji)
{
    if (!userId)
        return false;
    const QString me = QString::number(*userId);
    for (const MessageReaction& r : message.reactions())
        if (r.userId() == me && r.emoji() == emoji)
            return true;
    return false;
}

}  // namespace

// The order of the appends is the order on the sheet. For example, the viewer's own failed message
// that is still a local copy gives resend, reply, copy, remove when they may write. Another
// member's message on the server gives a viewer with no rights copy, link, report.
QList<MessageOption> visibleMessageOptions(const Message& message, const ChatActions& actions)
{
    const bool own = isOwnMessage(message, actions.userId());
    const bool mayDelete = own || actions.canDeleteMessages();
    // Any one of these rights is enough for the moderation entry, not just the right to delete.
    const bool mayModerate = actions.canDeleteMessages() || actions.canPinMessages() || actions.canBlockUsers() ||
                             actions.canRemoveUsers() || actions.canManageRoles() || actions.canManageBanned();
    // Pinning, linking and reporting name the message on the server, which has no local copy.
    const bool onServer = !isLocalCopy(message);
    QList<MessageOption> list;
    // Sending again and replying need the right to write: without it they would only fail.
    if (actions.canWrite() && own && message.status() == MessageStatus::failed)
        list << MessageOption::resend;
    if (actions.canWrite())
        list << MessageOption::reply;
    // Copying needs neither a right nor the server, so the list is never empty.
    list << MessageOption::copy;
    if (actions.canPinMessages() && onServer)
        list << (message.isPinned() ? MessageOption::unpin : MessageOption::pin);
    if (onServer)
        list << MessageOption::link << MessageOption::report;
    // The moderation page finds its member by username: without one the entry would do nothing.
    const bool named = message.sender() && message.sender()->username() && !message.sender()->username()->isEmpty();
    if (!own && mayModerate && named)
        list << MessageOption::moderate;
    if (mayDelete)
        list << MessageOption::remove;
    return list;
}

// Returns a new list and leaves the current one untouched. A pinned message goes to the front and
// the list is cut to three: pinning D onto A, B, C gives D, A, B. Pinning B again gives B, A, C,
// without a duplicate. Unpinning a message that is not in the list changes no entries.
PinnedList pinnedAfter(const PinnedList& current, const Message& message, bool pinned)
{
    PinnedList next{{}, current.index};
    if (pinned) {
        // The flag is set on a copy of the data, so the entry in the list says it is pinned even
        // if the message passed in does not yet.
        Message::Data d = message.data();
        d.isPinned = true;
        next.messages << Message(std::move(d));
    }
    for (const Message& m : current.messages)
        if (m.id() != message.id())
            next.messages << m;
    if (pinned) {
        // The oldest entries sit at the end, so those are the ones dropped. The index is kept as
        // it was.
        while (next.messages.size() > 3)
            next.messages.removeLast();
    } else if (next.index >= next.messages.size()) {
        // The index must stay inside the shorter list: with A, B, C and index 2, unpinning C
        // leaves two entries and 2 would point past them, so it goes back to 0. An emptied list
        // also ends at 0.
        next.index = 0;
    }
    return next;
}

// The position of a code is also its radio button's id in ReportReasonDialog, so the order here
// must match the labels there.
const QStringList& reportReasonCodes()
{
    static const QStringList codes{QStringLiteral("spam"),        QStringLiteral("hate_speech"),
                                   QStringLiteral("pornography"), QStringLiteral("drugs"),
                                   QStringLiteral("violence"),    QStringLiteral("scam"),
                                   QStringLiteral("terrorism")};
    return codes;
}

// The options are worked out once, from the message and rights as they are now; later changes to
// either do not alter an open sheet.
MessageOptionsSheet::MessageOptionsSheet(const Message& message, const ChatActions& actions, QWidget* parent)
    : QWidget(parent), m_options(visibleMessageOptions(message, actions))
{
    setObjectName(QStringLiteral("messageOptionsSheet"));
    const AppLocalizations l10n = AppLocalizations::current();
    const ColorScheme& scheme = schemeFor(parent ? parent : this);
    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    m_pages = new QStackedWidget(this);
    outer->addWidget(m_pages);

    auto* main = new QWidget(m_pages);
    auto* column = new QVBoxLayout(main);
    column->setContentsMargins(0, Spacing::md, 0, Spacing::sm);
    column->setSpacing(0);
    // A reaction names the message on the server, which has no local copy; a banned viewer's
    // would be refused.
    const bool reacts = !isLocalCopy(message) && mayReact(actions);
    // The row is built even when it stays hidden, so the sheet has the same structure for a local
    // copy or a viewer who may not react.
    QWidget* reactionRow = buildReactionRow(message, actions, l10n, main);
    reactionRow->setVisible(reacts);
    column->addWidget(reactionRow);
    auto* divider = new QFrame(main);
    divider->setVisible(reacts);
    divider->setFrameShape(QFrame::HLine);
    divider->setFixedHeight(1);
    column->addWidget(divider);
    for (MessageOption option : m_options) {
        QPushButton* button = buildOptionButton(option, scheme, l10n, main);
        // Kept with its option so that the button can be found again, restyled after a palette
        // change and focused when the sheet opens.
        m_buttons.append({option, button});
        column->addWidget(button);
    }
    // The order of these two calls fixes the page numbers: showAllEmoji and showsAllEmoji count on
    // 0 for this page and 1 for the emoji.
    m_pages->addWidget(main);
    m_pages->addWidget(buildAllEmojiPage(l10n));
    // Must come after both pages are added, since it reaches for page 1 by its index.
    showAllEmoji(false);
}

// The quick reactions (the viewer's own tinted) and the way to all emoji.
QWidget* MessageOptionsSheet::buildReactionRow(const Message& message, const ChatActions& actions,
                                               const AppLocalizations& l10n, QWidget* parent)
{
    auto* reactionRow = new QWidget(parent);
    auto* reactions = new QHBoxLayout(reactionRow);
    reactions->setContentsMargins(0, 0, 0, Spacing::md);
    reactions->addStretch();
    for (const QString& emoji : quickReactions()) {
        auto* button = new RoundButton(reactionRow);
        button->setObjectName(QStringLiteral("quickReaction"));
        button->setText(emoji);
        button->setFont(emojiFont(button->font(), 28));
        button->setCursor(Qt::PointingHandCursor);
        button->setFixedSize(48, 48);
        QColor fill = kReactionBlue;
        fill.setAlphaF(0.15f);
        // The viewer's own reactions are tinted.
        button->setLook({hasOwnReaction(message, actions.userId(), emoji) ? fill : QColor(), fill, {}, kReactionBlue});
        // The emoji is captured by value because the loop's reference does not outlive the loop. A
        // reaction is a choice with no option set; an option button sends the reverse, an option
        // with an empty emoji.
        connect(button, &QToolButton::clicked, this, [this, emoji] { choose({std::nullopt, emoji}); });
        reactions->addWidget(button);
        reactions->addStretch();
    }
    auto* more = new QToolButton(reactionRow);
    more->setObjectName(QStringLiteral("moreReactions"));
    more->setAutoRaise(true);
    more->setIcon(MaterialIcons::icon(MaterialIcons::addReaction, 28, QPalette::PlaceholderText));
    more->setIconSize(QSize(28, 28));
    more->setFixedSize(48, 48);
    more->setToolTip(l10n.moreReactions());
    connect(more, &QToolButton::clicked, this, [this] { showAllEmoji(true); });
    reactions->addWidget(more);
    reactions->addStretch();
    return reactionRow;
}

QPushButton* MessageOptionsSheet::buildOptionButton(MessageOption option, const ColorScheme& scheme,
                                                    const AppLocalizations& l10n, QWidget* parent)
{
    const OptionLook look = lookOf(option);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    auto* button = new QPushButton(labelOf(option, l10n), parent);
    button->setObjectName(QStringLiteral("messageOption"));
    button->setFlat(true);
    button->setCursor(Qt::PointingHandCursor);
    // An option without a colour of its own takes its icon colour from a palette role, while the
    // coloured ones keep theirs in any theme.
    button->setIcon(look.color.isValid() ? MaterialIcons::icon(look.icon, 24, look.color, rtl)
                                         : MaterialIcons::icon(look.icon, 24, QPalette::PlaceholderText, rtl));
    button->setIconSize(QSize(24, 24));
    button->setMinimumHeight(48);
    styleOptionButton(button, option, scheme);
    connect(button, &QPushButton::clicked, this, [this, option] { choose({option, {}}); });
    return button;
}

// The entry's text, hover and ring colours, in the theme of the moment.
void MessageOptionsSheet::styleOptionButton(QPushButton* button, MessageOption option, const ColorScheme& scheme)
{
    const OptionLook look = lookOf(option);
    const QColor color = look.color.isValid() ? look.color : scheme.onSurface;
    // The focus ring's 2 px border is taken out of the side padding (2 + 14 = 16), so the label
    // does not shift sideways when the ring appears. The hover colour is written with its alpha,
    // as a plain colour name would drop it and give a solid fill.
    button->setStyleSheet(
        QStringLiteral("QPushButton { text-align: left; padding: 0 16px; border: none; color: %1; }"
                       "QPushButton:hover { background: %2; }"
                       "QPushButton[keyboardFocus=\"true\"] { border: 2px solid %3;"
                       " padding: 0 14px; }")
            .arg(color.name(), withAlpha(scheme.onSurface, 20.0 / 255).name(QColor::HexArgb), scheme.primary.name()));
}

// The style sheets hold colours written out as text, which do not follow the palette, so each
// button's sheet is written anew when the palette changes.
void MessageOptionsSheet::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() != QEvent::PaletteChange)
        return;
    const ColorScheme& scheme = schemeFor(this);
    for (const auto& [option, button] : std::as_const(m_buttons))
        styleOptionButton(button, option, scheme);
}

// The second page: every emoji, under a header with the way back.
QWidget* MessageOptionsSheet::buildAllEmojiPage(const AppLocalizations& l10n)
{
    // Its height is set while it shows (showAllEmoji): a hidden page's fixed height would hold the
    // sheet that tall under a few options.
    auto* all = new QWidget(m_pages);
    auto* allColumn = new QVBoxLayout(all);
    allColumn->setContentsMargins(0, 0, 0, 0);
    auto* header = new QHBoxLayout;
    header->setContentsMargins(Spacing::sm, Spacing::xs, Spacing::sm, Spacing::xs);
    auto* back = new QToolButton(all);
    back->setObjectName(QStringLiteral("emojiBack"));
    back->setAutoRaise(true);
    back->setIcon(
        MaterialIcons::icon(MaterialIcons::arrowBack, 24, QPalette::WindowText, layoutDirection() == Qt::RightToLeft));
    connect(back, &QToolButton::clicked, this, [this] { showAllEmoji(false); });
    auto* title = new QLabel(l10n.selectReaction(), all);
    QFont bold = title->font();
    bold.setWeight(QFont::Bold);
    title->setFont(bold);
    header->addWidget(back);
    header->addWidget(title, 1);
    allColumn->addLayout(header);
    // Fills in m_grid, which the lines below and showAllEmoji use. The panel's own height limits
    // are then lifted, so that the page's height alone decides how much room the grid gets under
    // the header.
    QScrollArea* panel = makeEmojiPanel(&m_grid, 250, all);
    panel->setMinimumHeight(0);
    panel->setMaximumHeight(QWIDGETSIZE_MAX);
    // The keyboard works the grid itself, not the area round it.
    m_grid->setFocusPolicy(Qt::StrongFocus);
    panel->setFocusProxy(m_grid);
    allColumn->addWidget(panel, 1);
    connect(m_grid, &EmojiGrid::emojiChosen, this, [this](const QString& emoji) { choose({std::nullopt, emoji}); });
    return all;
}

// Null when the option is not offered for this message, so callers must check.
QPushButton* MessageOptionsSheet::optionButton(MessageOption option) const
{
    for (const auto& [o, button] : m_buttons)
        if (o == option)
            return button;
    return nullptr;
}

bool MessageOptionsSheet::showsAllEmoji() const
{
    return m_pages->currentIndex() == 1;
}

// Also run by the constructor to set the first state; no focus is inside the sheet then, so the
// focus part is skipped.
void MessageOptionsSheet::showAllEmoji(bool shown)
{
    // Only the shown page takes room.
    m_pages->widget(1)->setFixedHeight(shown ? kAllEmojiHeight : 0);
    // A stacked widget sizes itself for its largest page, but leaves out the height of a page
    // whose vertical policy is Ignored. With shown false, page 0 gets Preferred and page 1
    // Ignored; with shown true it is the other way round. The width still allows for both pages.
    for (int i = 0; i < m_pages->count(); ++i)
        m_pages->widget(i)->setSizePolicy(QSizePolicy::Preferred,
                                          (i == 1) == shown ? QSizePolicy::Preferred : QSizePolicy::Ignored);
    // The keyboard follows the page it was on: into the grid, and back to "more".
    QWidget* focus = QApplication::focusWidget();
    // Read before the page changes, because hiding the page that holds the focus makes Qt move it
    // elsewhere.
    const bool hadFocus = isAncestorOf(focus);
    const bool keyboard = hadFocus && AppTheme::hasKeyboardFocus(focus);
    m_pages->setCurrentIndex(shown ? 1 : 0);
    m_pages->adjustSize();
    adjustSize();
    // Focus outside the sheet is left alone: switching pages must not pull it in.
    if (!hadFocus)
        return;
    QWidget* target = shown ? static_cast<QWidget*>(m_grid) : findChild<QToolButton*>(QStringLiteral("moreReactions"));
    if (!target)
        return;
    target->setFocus(Qt::OtherFocusReason);
    // The ring is shown again only if the widget left behind had keyboard focus, so a mouse user
    // does not get one.
    if (keyboard)
        AppTheme::showFocusRing(target);
}

// A spontaneous show comes from the window system, such as a restored window, and must not move
// the focus back to the first entry. Focus already inside the sheet is also kept.
void MessageOptionsSheet::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // A menu of actions starts on its first entry; the reactions are one step up.
    if (!event->spontaneous() && !m_buttons.isEmpty() && !isAncestorOf(QApplication::focusWidget()))
        m_buttons.first().second->setFocus(Qt::OtherFocusReason);
}

// The signal goes out first because the choice is moved into the closer afterwards and must not be
// read after that.
void MessageOptionsSheet::choose(MessageOptionChoice choice)
{
    Q_EMIT chosen(choice);
    m_closer.close(std::move(choice));
}

// No reason is selected at first and the report button stays disabled until one is picked, so a
// report cannot be sent without a code.
ReportReasonDialog::ReportReasonDialog(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("reportReasonDialog"));
    const AppLocalizations l10n = AppLocalizations::current();
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::xl, Spacing::xxl, Spacing::md);
    auto* title = new QLabel(l10n.report(), this);
    QFont f = title->font();
    f.setPixelSize(FontSize::headlineSmall);
    title->setFont(f);
    column->addWidget(title);
    column->addSpacing(Spacing::md);
    // Must list the reasons in the order of reportReasonCodes and be no longer than it: label i is
    // shown for code i, and a swapped pair would report the wrong reason.
    const QStringList labels{l10n.reportReasonSpam(),     l10n.reportReasonHate(),     l10n.reportReasonPornography(),
                             l10n.reportReasonDrugs(),    l10n.reportReasonViolence(), l10n.reportReasonScam(),
                             l10n.reportReasonTerrorism()};
    auto* group = new QButtonGroup(this);
    for (int i = 0; i < labels.size(); ++i) {
        auto* radio = new QRadioButton(labels.at(i), this);
        radio->setObjectName(QStringLiteral("reportReason_") + reportReasonCodes().at(i));
        // The id is the position in both lists, which lets the click handler look up the code. The
        // group is exclusive by default, so picking one reason clears the other.
        group->addButton(radio, i);
        m_reasons << radio;
        column->addWidget(radio);
    }
    auto* actions = new QHBoxLayout;
    actions->addStretch();
    m_cancel = new QPushButton(l10n.cancel(), this);
    m_cancel->setFlat(true);
    m_report = new QPushButton(l10n.report(), this);
    m_report->setObjectName(QStringLiteral("reportButton"));
    m_report->setFlat(true);
    m_report->setEnabled(false);
    Theme::setColorRole(m_report, Theme::ColorRole::failure);  // the theme greys it while disabled
    actions->addWidget(m_cancel);
    actions->addWidget(m_report);
    column->addSpacing(Spacing::sm);
    column->addLayout(actions);
    connect(group, &QButtonGroup::idClicked, this, [this](int id) {
        m_selected = reportReasonCodes().at(id);
        m_report->setEnabled(true);
    });
    // Closes without a code and without emitting reasonChosen, unlike the report button.
    connect(m_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    connect(m_report, &QPushButton::clicked, this, [this] {
        if (!m_selected)
            return;
        const QString code = *m_selected;
        // The same order as in the options sheet: listeners get the code first, then the dialog
        // closes with it as its result.
        Q_EMIT reasonChosen(code);
        m_closer.close(code);
    });
}

}  // namespace zelmo
