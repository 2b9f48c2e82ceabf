/*
 * Draws a point's event list and turns clicks into the callbacks it was given; it changes no event
 * itself. setEvents is the way in for data: it stores its three inputs, then discards the header
 * and the body and builds both anew, with a card per event. card fills its column from top to
 * bottom through cardTitleRow, addCardFacts and addParticipation, while the functions of
 * event_rules decide the status style, whether delete is offered and which participation control
 * appears. The status is read from the event as handed in, so a caller that wants it to follow the
 * clock passes updated events.
 */
#include "presentation/pages/points/events_section.h"

#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/points/event_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/painted_boxes.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <optional>

namespace zelmo {

namespace {

QLabel* label(const QString& text, QWidget* parent)
{
    auto* l = new QLabel(text, parent);
    // Event titles and descriptions pass through here. Qt's automatic format detection would
    // render text that looks like HTML as formatting, so plain text is forced.
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    return l;
}

// Without a colour role the label keeps the colour it has; the QColor overload relies on that and
// sets its own afterwards.
QLabel* label(const QString& text, QWidget* parent, Theme::TextRole size, std::optional<Theme::ColorRole> colour = {})
{
    QLabel* l = label(text, parent);
    Theme::setTextRole(l, size);
    if (colour)
        Theme::setColorRole(l, *colour);
    return l;
}

// A fixed colour without a role of its own.
QLabel* label(const QString& text, QWidget* parent, Theme::TextRole size, const QColor& colour)
{
    QLabel* l = label(text, parent, size);
    // A widget hands out its palette as const, so a copy is changed and set back; the other
    // colours stay as they were.
    QPalette palette = l->palette();
    palette.setColor(QPalette::WindowText, colour);
    l->setPalette(palette);
    return l;
}

// Starts from the font the label has at this moment, so it belongs after the text role is set.
// Returning the same label lets a call wrap the one that creates it.
QLabel* semiBold(QLabel* l)
{
    QFont f = l->font();
    f.setWeight(QFont::DemiBold);
    l->setFont(f);
    return l;
}

QLabel* iconLabel(uint code, int size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    // The parent's pixel ratio goes into the drawing, while the label below is sized in logical
    // pixels: a 16 icon takes 16 in the layout on a ratio of 1 and of 2 alike.
    l->setPixmap(MaterialIcons::pixmap(code, size, color, false, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

QString statusText(const AppLocalizations& l10n, const QString& status)
{
    // The rules name the message by key and this picks its translation. Keys are compared by
    // content, and one that is neither active nor upcoming reads as completed.
    const QString message = QString::fromLatin1(eventStatusStyle(status).message);
    if (message == QLatin1String("eventStatusActive"))
        return l10n.eventStatusActive();
    if (message == QLatin1String("eventStatusUpcoming"))
        return l10n.eventStatusUpcoming();
    return l10n.eventStatusCompleted();
}

}  // namespace

EventsSection::EventsSection(Actions actions, QWidget* parent) : QWidget(parent), m_actions(std::move(actions))
{
    setObjectName(QStringLiteral("eventsSection"));
    m_column = new QVBoxLayout(this);
    m_column->setContentsMargins(0, 0, 0, 0);
    m_column->setSpacing(0);
    m_header = new QWidget(this);
    m_column->addWidget(m_header);
}

void EventsSection::setEvents(const QList<Event>& events, bool loading, bool viewerIsOwner)
{
    // m_shown makes the first call count: an empty list, not loading, for a visitor equals the
    // members' initial values and would otherwise return here with neither title nor empty notice.
    // Later calls with equal input leave the widgets alone.
    if (m_shown && events == m_events && loading == m_loading && viewerIsOwner == m_owner)
        return;
    m_shown = true;
    m_events = events;
    m_loading = loading;
    m_owner = viewerIsOwner;
    const AppLocalizations l10n = AppLocalizations::current();

    // Deleting a widget also takes it out of its layout, so the column needs no removeWidget.
    delete m_header;
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, Spacing::sm, 0, Spacing::sm);
    QLabel* title = label(l10n.eventSectionTitle(), m_header);
    QFont tf = title->font();
    tf.setPixelSize(FontSize::titleLarge);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    if (viewerIsOwner) {
        auto* create = new QPushButton(l10n.createEvent(), m_header);
        create->setObjectName(QStringLiteral("createEventButton"));
        create->setIcon(MaterialIcons::icon(MaterialIcons::add, 16, QPalette::Highlight));
        // An action left unset is an empty std::function, and calling one throws; every button
        // here tests its action first.
        connect(create, &QPushButton::clicked, this, [this] {
            if (m_actions.create)
                m_actions.create();
        });
        header->addWidget(create);
    }
    // The body of the previous call is still in the column at this point, so the header goes in at
    // index 0, above it.
    m_column->insertWidget(0, m_header);

    // Null on the first call, which delete accepts.
    delete m_body;
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    // Loading wins over the list: a reload with events at hand shows the spinner in place of their
    // cards.
    if (loading) {
        body->addWidget(new BusySpinner(28, m_body), 0, Qt::AlignHCenter);
    } else if (events.isEmpty()) {
        QLabel* none = label(l10n.eventNoEvents(), m_body, Theme::TextRole::bodyCompact, Theme::ColorRole::grey);
        none->setObjectName(QStringLiteral("noEvents"));
        none->setContentsMargins(0, Spacing::md, 0, Spacing::md);
        body->addWidget(none);
    } else {
        // card makes its widgets children of m_body, so the new body has to exist before this
        // loop.
        for (const Event& e : events)
            body->addWidget(card(e, viewerIsOwner));
    }
    m_column->addWidget(m_body);
}

QWidget* EventsSection::card(const Event& event, bool owner)
{
    // Lightness runs from 0 to 255, so a window colour in the darker half gets the translucent
    // fill and a lighter one gets solid white.
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    auto* card = new RoundedBox(BoxLook{dark ? translucent(Qt::white, 10) : QColor(Qt::white),
                                        translucent(AppColors::neutralGrey, 77), Radius::md},
                                m_body);
    card->setObjectName(QStringLiteral("eventCard"));
    card->setProperty("eventId", event.id());
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    column->setSpacing(6);
    column->addLayout(cardTitleRow(event, owner, card));
    // An empty description adds no label, since even a blank one would take a line and another gap
    // of 6.
    if (!event.description().isEmpty()) {
        QLabel* description = label(event.description(), card, Theme::TextRole::bodyCompact, AppColors::greyDark);
        alignWithInterface(description);
        column->addWidget(description);
    }
    addCardFacts(event, card, column);
    addParticipation(event, owner, card, column);
    return card;
}

// Title, status badge and, when allowed, the delete button.
QHBoxLayout* EventsSection::cardTitleRow(const Event& event, bool owner, QWidget* card)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* top = new QHBoxLayout;
    top->setSpacing(Spacing::sm);
    QLabel* title = label(event.title(), card);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    alignWithInterface(title);
    // The stretch gives the title the spare width and pushes the badge and the delete button to
    // the end; those two stay at the top when a long title wraps.
    top->addWidget(title, 1);
    const EventStatusStyle style = eventStatusStyle(event.status());
    QColor tint = style.color;
    // At 0.15 opacity the status colour becomes a pale background for text in the same colour at
    // full strength.
    tint.setAlphaF(0.15);
    auto* badge = new PillLabel(tint, Radius::md, QMargins(Spacing::sm, Spacing::xxs, Spacing::sm, Spacing::xxs), card);
    badge->setText(statusText(l10n, event.status()));
    badge->setObjectName(QStringLiteral("eventStatus"));
    badge->setTextColor(style.color);
    Theme::setTextRole(badge, Theme::TextRole::caption);
    semiBold(badge);
    top->addWidget(badge, 0, Qt::AlignTop);
    if (canDeleteEvent(event, owner)) {
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("deleteEventButton"));
        remove->setIcon(MaterialIcons::icon(MaterialIcons::deleteIcon, 18, AppColors::red300));
        remove->setToolTip(l10n.deletePoint());
        remove->setAutoRaise(true);
        // The event is captured by value: the parameter is a reference into the caller's list,
        // which may be gone by the time of the click.
        connect(remove, &QToolButton::clicked, this, [this, event] {
            if (m_actions.remove)
                m_actions.remove(event);
        });
        top->addWidget(remove, 0, Qt::AlignTop);
    }
    // The layout has no parent yet; addLayout in card takes it over, while its widgets already
    // belong to the card.
    return top;
}

// When it runs, how many take part and the reward.
void EventsSection::addCardFacts(const Event& event, QWidget* card, QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* times = new QHBoxLayout;
    times->setSpacing(Spacing::xs);
    times->addWidget(iconLabel(MaterialIcons::accessTime, 14, AppColors::grey, card));
    QLabel* when = label(formatEventTime(event.startsAt()) + QStringLiteral(" — ") + formatEventTime(event.endsAt()),
                         card, Theme::TextRole::hint);
    alignWithInterface(when);  // digits read left to right: the range stays beside its clock
    times->addWidget(when, 1);
    column->addLayout(times);

    auto* people = new QHBoxLayout;
    people->setSpacing(Spacing::xs);
    people->addWidget(iconLabel(MaterialIcons::people, 14, palette().color(QPalette::WindowText), card));
    QLabel* count = semiBold(label(l10n.eventParticipants(event.participantsCount(), event.maxParticipants()), card,
                                   Theme::TextRole::bodySmall));
    // The stretch at the end of this row would let a wrapping label shrink and break over lines,
    // so the count and the reward stay on one line each.
    count->setWordWrap(false);
    people->addWidget(count);
    // A reward of 0 shows no badge.
    if (event.rewardPerParticipant() > 0) {
        people->addSpacing(Spacing::md);
        QLabel* reward = semiBold(label(QString(), card, Theme::TextRole::bodySmall));
        // The label helper set plain text, so the format changes before the markup arrives. The
        // font handed to emojiRichText is already the final one, with size and weight applied.
        reward->setTextFormat(Qt::RichText);
        reward->setText(emojiRichText(l10n.eventRewardBadge(event.rewardPerParticipant()), reward->font()));
        reward->setWordWrap(false);
        people->addWidget(reward);
    }
    people->addStretch(1);
    column->addLayout(people);
}

// What the viewer can do about the event: nothing, join the chat first, or get the QR code.
void EventsSection::addParticipation(const Event& event, bool owner, QWidget* card, QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::current();
    // The rules pick exactly one case, so the controls exclude each other. There is no default
    // branch, which lets a compiler warn when a new value is not handled.
    switch (eventParticipation(event, owner)) {
    case EventParticipation::none: break;
    case EventParticipation::alreadyParticipated: {
        column->addSpacing(Spacing::xs);
        auto* row = new QHBoxLayout;
        row->addWidget(iconLabel(MaterialIcons::checkCircle, 16, AppColors::success, card));
        row->addWidget(
            label(l10n.eventAlreadyParticipated(), card, Theme::TextRole::bodyCompact, Theme::ColorRole::success), 1);
        column->addLayout(row);
        break;
    }
    case EventParticipation::full:
        column->addSpacing(Spacing::xs);
        column->addWidget(label(l10n.eventFull(), card, Theme::TextRole::bodyCompact, Theme::ColorRole::grey));
        break;
    case EventParticipation::joinChatFirst: {
        column->addSpacing(Spacing::xs);
        column->addWidget(label(l10n.eventJoinChatFirst(), card, Theme::TextRole::bodySmall, AppColors::orange700));
        auto* join = new QPushButton(l10n.eventJoinChat(), card);
        join->setObjectName(QStringLiteral("joinChatButton"));
        Theme::setVariant(join, Theme::ButtonVariant::outlined);
        join->setIcon(MaterialIcons::icon(MaterialIcons::group, 16, QPalette::Highlight));
        // Joining concerns the point's chat and not a single event, so this action takes no
        // argument.
        connect(join, &QPushButton::clicked, this, [this] {
            if (m_actions.joinChat)
                m_actions.joinChat();
        });
        column->addWidget(join);
        break;
    }
    case EventParticipation::getQr: {
        column->addSpacing(Spacing::xs);
        auto* qr = new QPushButton(l10n.eventGetQR(), card);
        qr->setObjectName(QStringLiteral("getQrButton"));
        qr->setIcon(MaterialIcons::icon(MaterialIcons::qrCode, 18, Qt::white));
        Theme::setVariant(qr, Theme::ButtonVariant::success);
        // Holds its own copy of the event, for the same reason as the delete button.
        connect(qr, &QPushButton::clicked, this, [this, event] {
            if (m_actions.showQr)
                m_actions.showQr(event);
        });
        column->addWidget(qr);
        break;
    }
    }
}

}  // namespace zelmo
