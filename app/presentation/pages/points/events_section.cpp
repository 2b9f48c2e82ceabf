#include "presentation/pages/points/events_section.h"

#include "core/theme/material_icons.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/pages/points/event_rules.h"
#include "presentation/widgets/busy_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

constexpr uint kIconAdd = 0xE047;
constexpr uint kIconDelete = 0xE1BB;
constexpr uint kIconTime = 0xE03A;
constexpr uint kIconPeople = 0xE486;
constexpr uint kIconDone = 0xE15A;
constexpr uint kIconGroup = 0xE2EC;
constexpr uint kIconQr = 0xE4F5;
const QColor kGreen(0x4C, 0xAF, 0x50);

QLabel* label(const QString& text, QWidget* parent, const QString& style = {})
{
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setWordWrap(true);
    if (!style.isEmpty())
        l->setStyleSheet(style);
    return l;
}

QLabel* iconLabel(uint code, int size, const QColor& color, QWidget* parent)
{
    auto* l = new QLabel(parent);
    l->setPixmap(MaterialIcons::pixmap(code, size, color, false, parent->devicePixelRatioF()));
    l->setFixedSize(size, size);
    return l;
}

QString statusText(const AppLocalizations& l10n, const QString& status)
{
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
    if (m_shown && events == m_events && loading == m_loading && viewerIsOwner == m_owner)
        return;
    m_shown = true;
    m_events = events;
    m_loading = loading;
    m_owner = viewerIsOwner;
    const AppLocalizations l10n = AppLocalizations::of(this);

    delete m_header;
    m_header = new QWidget(this);
    auto* header = new QHBoxLayout(m_header);
    header->setContentsMargins(0, 8, 0, 8);
    QLabel* title = label(l10n.eventSectionTitle(), m_header);
    QFont tf = title->font();
    tf.setPixelSize(18);
    tf.setBold(true);
    title->setFont(tf);
    header->addWidget(title, 1);
    if (viewerIsOwner) {
        auto* create = new QPushButton(l10n.createEvent(), m_header);
        create->setObjectName(QStringLiteral("createEventButton"));
        create->setIcon(MaterialIcons::icon(kIconAdd, 16, palette().color(QPalette::Highlight)));
        connect(create, &QPushButton::clicked, this, [this] {
            if (m_actions.create)
                m_actions.create();
        });
        header->addWidget(create);
    }
    m_column->insertWidget(0, m_header);

    delete m_body;
    m_body = new QWidget(this);
    auto* body = new QVBoxLayout(m_body);
    body->setContentsMargins(0, 0, 0, 0);
    body->setSpacing(10);
    if (loading) {
        body->addWidget(new BusySpinner(28, m_body), 0, Qt::AlignHCenter);
    } else if (events.isEmpty()) {
        QLabel* none = label(l10n.eventNoEvents(), m_body, QStringLiteral("color: #9E9E9E; font-size: 13px;"));
        none->setObjectName(QStringLiteral("noEvents"));
        none->setContentsMargins(0, 12, 0, 12);
        body->addWidget(none);
    } else {
        for (const Event& e : events)
            body->addWidget(card(e, viewerIsOwner));
    }
    m_column->addWidget(m_body);
}

QWidget* EventsSection::card(const Event& event, bool owner)
{
    const bool dark = palette().color(QPalette::Window).lightness() < 128;
    auto* card = new QFrame(m_body);
    card->setObjectName(QStringLiteral("eventCard"));
    card->setProperty("eventId", event.id());
    card->setStyleSheet(QStringLiteral("QFrame#eventCard { border: 1px solid rgba(128,128,128,0.3); border-radius: 12px;"
                                       " background: %1; }")
                            .arg(dark ? QStringLiteral("rgba(255,255,255,0.04)") : QStringLiteral("white")));
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(12, 12, 12, 12);
    column->setSpacing(6);
    column->addLayout(cardTitleRow(event, owner, card));
    if (!event.description().isEmpty())
        column->addWidget(label(event.description(), card, QStringLiteral("color: #757575; font-size: 13px;")));
    addCardFacts(event, card, column);
    addParticipation(event, owner, card, column);
    return card;
}

// Title, status badge and, when allowed, the delete button.
QHBoxLayout* EventsSection::cardTitleRow(const Event& event, bool owner, QWidget* card)
{
    const AppLocalizations l10n = AppLocalizations::of(this);
    auto* top = new QHBoxLayout;
    top->setSpacing(8);
    QLabel* title = label(event.title(), card);
    QFont tf = title->font();
    tf.setBold(true);
    title->setFont(tf);
    top->addWidget(title, 1);
    const EventStatusStyle style = eventStatusStyle(event.status());
    QLabel* badge = label(statusText(l10n, event.status()), card,
                          QStringLiteral("color: %1; background: rgba(%2,%3,%4,0.15); border-radius: 12px;"
                                         " padding: 2px 8px; font-size: 11px; font-weight: 600;")
                              .arg(style.color.name())
                              .arg(style.color.red())
                              .arg(style.color.green())
                              .arg(style.color.blue()));
    badge->setObjectName(QStringLiteral("eventStatus"));
    badge->setWordWrap(false);
    top->addWidget(badge, 0, Qt::AlignTop);
    if (canDeleteEvent(event, owner)) {
        auto* remove = new QToolButton(card);
        remove->setObjectName(QStringLiteral("deleteEventButton"));
        remove->setIcon(MaterialIcons::icon(kIconDelete, 18, QColor(0xE5, 0x73, 0x73)));
        remove->setToolTip(l10n.deletePoint());
        remove->setAutoRaise(true);
        connect(remove, &QToolButton::clicked, this, [this, event] {
            if (m_actions.remove)
                m_actions.remove(event);
        });
        top->addWidget(remove, 0, Qt::AlignTop);
    }
    return top;
}

// When it runs, how many take part and the reward.
void EventsSection::addCardFacts(const Event& event, QWidget* card, QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::of(this);
    auto* times = new QHBoxLayout;
    times->setSpacing(4);
    times->addWidget(iconLabel(kIconTime, 14, QColor(0x9E, 0x9E, 0x9E), card));
    QLabel* when = label(formatEventTime(event.startsAt()) + QStringLiteral(" — ") + formatEventTime(event.endsAt()), card,
                         QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    times->addWidget(when, 1);
    column->addLayout(times);

    auto* people = new QHBoxLayout;
    people->setSpacing(4);
    people->addWidget(iconLabel(kIconPeople, 14, palette().color(QPalette::WindowText), card));
    QLabel* count = label(l10n.eventParticipants(event.participantsCount(), event.maxParticipants()), card,
                          QStringLiteral("font-size: 12px; font-weight: 600;"));
    count->setWordWrap(false);
    people->addWidget(count);
    if (event.rewardPerParticipant() > 0) {
        people->addSpacing(12);
        QLabel* reward = label(l10n.eventRewardBadge(event.rewardPerParticipant()), card,
                               QStringLiteral("font-size: 12px; font-weight: 600;"));
        reward->setWordWrap(false);
        people->addWidget(reward);
    }
    people->addStretch(1);
    column->addLayout(people);

}

// What the viewer can do about the event: nothing, join the chat first, or get the QR code.
void EventsSection::addParticipation(const Event& event, bool owner, QWidget* card, QVBoxLayout* column)
{
    const AppLocalizations l10n = AppLocalizations::of(this);
    switch (eventParticipation(event, owner)) {
    case EventParticipation::None:
        break;
    case EventParticipation::AlreadyParticipated: {
        column->addSpacing(4);
        auto* row = new QHBoxLayout;
        row->addWidget(iconLabel(kIconDone, 16, kGreen, card));
        row->addWidget(label(l10n.eventAlreadyParticipated(), card, QStringLiteral("color: #4CAF50; font-size: 13px;")), 1);
        column->addLayout(row);
        break;
    }
    case EventParticipation::Full:
        column->addSpacing(4);
        column->addWidget(label(l10n.eventFull(), card, QStringLiteral("color: #9E9E9E; font-size: 13px;")));
        break;
    case EventParticipation::JoinChatFirst: {
        column->addSpacing(4);
        column->addWidget(label(l10n.eventJoinChatFirst(), card, QStringLiteral("color: #F57C00; font-size: 12px;")));
        auto* join = new QPushButton(l10n.eventJoinChat(), card);
        join->setObjectName(QStringLiteral("joinChatButton"));
        join->setProperty("variant", QStringLiteral("outlined"));
        join->setIcon(MaterialIcons::icon(kIconGroup, 16, palette().color(QPalette::Highlight)));
        connect(join, &QPushButton::clicked, this, [this] {
            if (m_actions.joinChat)
                m_actions.joinChat();
        });
        column->addWidget(join);
        break;
    }
    case EventParticipation::GetQr: {
        column->addSpacing(4);
        auto* qr = new QPushButton(l10n.eventGetQR(), card);
        qr->setObjectName(QStringLiteral("getQrButton"));
        qr->setIcon(MaterialIcons::icon(kIconQr, 18, Qt::white));
        qr->setStyleSheet(QStringLiteral("QPushButton { background: #4CAF50; color: white; }"));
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
