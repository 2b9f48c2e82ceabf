/*
 * Builds the widgets of the point details page. buildBody runs first and sets up the lasting
 * frame: error view, scroll area and map stack. buildContent then fills the scroll area from the
 * controller's current point, calling the other build methods in their order on screen, and
 * replaces the whole content when it runs again. Members such as m_favoritesLine, m_checkin,
 * m_events and m_renew point into that content, so each build sets them afresh. Clicks start a
 * task of the controller or of the screen through detached, and the widgets here do not wait for
 * its result.
 */
#include "presentation/pages/points/point_details_screen.h"

#include "core/async/detached.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/points/events_section.h"
#include "presentation/pages/points/point_details_parts.h"
#include "presentation/pages/points/point_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/chat_flag_avatar.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// A thin grey line between the point's details and its events; a plain line is drawn in the
// text colour.
QFrame* faintDivider(QWidget* parent)
{
    auto* divider = new QFrame(parent);
    divider->setFrameShape(QFrame::HLine);
    QPalette palette = divider->palette();
    palette.setColor(QPalette::WindowText, translucent(AppColors::neutralGrey, 77));
    divider->setPalette(palette);
    return divider;
}

// A pixelSize of 0 means the inherited size. With both defaults the font is not touched at all, so
// the label goes on following its parent's font.
QLabel* plainLabel(const QString& text, QWidget* parent, int pixelSize = 0, bool bold = false)
{
    auto* label = new QLabel(text, parent);
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    if (pixelSize || bold) {
        QFont f = label->font();
        if (pixelSize)
            f.setPixelSize(pixelSize);
        // Set even when false, so a label given just a size ends up with normal weight whatever it
        // inherited.
        f.setBold(bold);
        label->setFont(f);
    }
    return label;
}

// The grey comes from a theme role and not from a palette entry as in LinkLabel.
QLabel* greyLabel(const QString& text, QWidget* parent, int pixelSize)
{
    QLabel* l = plainLabel(text, parent, pixelSize);
    Theme::setColorRole(l, Theme::ColorRole::grey);
    return l;
}

QLabel* icon(uint code, int size, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    // The parent's layout direction and pixel ratio are read once, here; the label keeps this
    // picture until it is built again.
    label->setPixmap(MaterialIcons::pixmap(code, size, color, parent->layoutDirection() == Qt::RightToLeft,
                                           parent->devicePixelRatioF()));
    label->setFixedSize(size, size);
    return label;
}

// A clickable text in link blue, underlined.
class LinkLabel : public QLabel {
public:
    // The callback takes the place of a signal, so the class needs no Q_OBJECT. It is called
    // without a test, so it must not be empty.
    LinkLabel(const QString& text, int pixelSize, std::function<void()> onClick, QWidget* parent)
        : QLabel(text, parent), m_onClick(std::move(onClick))
    {
        setTextFormat(Qt::PlainText);
        setWordWrap(true);
        setCursor(Qt::PointingHandCursor);
        // Tab reaches the link, which makes the key handling below usable; a mouse click does not
        // move the focus to it.
        setFocusPolicy(Qt::TabFocus);
        QFont f = font();
        f.setPixelSize(pixelSize);
        f.setUnderline(true);
        setFont(f);
        QPalette p = palette();
        p.setColor(QPalette::WindowText, AppColors::blue600);
        setPalette(p);
    }

protected:
    void mouseReleaseEvent(QMouseEvent*) override { m_onClick(); }
    void keyPressEvent(QKeyEvent* e) override
    {
        // Return, Enter and Space act like a click. Other keys go to the base class, so that a
        // parent such as the scroll area can still use them.
        if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space)
            m_onClick();
        else
            QLabel::keyPressEvent(e);
    }

private:
    std::function<void()> m_onClick;
};

QPushButton* variantButton(const QString& text, Theme::ButtonVariant variant, QWidget* parent)
{
    auto* b = new QPushButton(text, parent);
    Theme::setVariant(b, variant);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

// Returns the widget and hands its layout back through out, which must not be null. Callers create
// the children with the returned widget as parent and add them to the layout.
QWidget* hbox(QWidget* parent, int spacing, QHBoxLayout** out)
{
    auto* w = new QWidget(parent);
    auto* h = new QHBoxLayout(w);
    h->setContentsMargins(0, 0, 0, 0);
    h->setSpacing(spacing);
    *out = h;
    return w;
}

// The red warning over an expired point: the days left before it is deleted.
QWidget* expiryBanner(qint64 daysLeft, QWidget* parent)
{
    auto* banner = new QWidget(parent);
    banner->setObjectName(QStringLiteral("expiredBanner"));
    // A plain QWidget leaves its background unpainted unless told otherwise; without this the
    // Window colour set below would not show.
    banner->setAutoFillBackground(true);
    QPalette bp = banner->palette();
    bp.setColor(QPalette::Window, AppColors::red700);
    bp.setColor(QPalette::WindowText, Qt::white);
    banner->setPalette(bp);
    auto* h = new QHBoxLayout(banner);
    h->setContentsMargins(Spacing::lg, 10, Spacing::lg, 10);
    h->setSpacing(Spacing::sm);
    // Kept at the top, so the icon stays beside the first line when the warning wraps.
    h->addWidget(icon(MaterialIcons::warning, 20, Qt::white, banner), 0, Qt::AlignTop);
    QLabel* text = plainLabel(AppLocalizations::current().pointExpiredWarning(daysLeft), banner);
    // The theme's label colour would win over the palette: white on the red in both themes.
    Theme::setTextColor(text, Qt::white);
    h->addWidget(text, 1);
    return banner;
}

// When the point was placed and, when set, until when it is paid.
QWidget* datesRow(const Point& point, QWidget* parent)
{
    const AppLocalizations l10n = AppLocalizations::current();
    QHBoxLayout* row = nullptr;
    QWidget* dates = hbox(parent, 16, &row);
    // Adds one label over its value to the row. It captures the locals by reference, which holds
    // because it is called only inside this function.
    auto dateColumn = [&](const QString& label, const QString& value) {
        auto* v = new QVBoxLayout;
        v->setSpacing(Spacing::xxs);
        v->addWidget(greyLabel(label, dates, FontSize::caption));
        v->addWidget(plainLabel(value, dates, FontSize::compact));
        row->addLayout(v);
    };
    dateColumn(l10n.pointCreatedAt(), formatPointDateTime(point.placedAt()));
    // A point without an expiry shows just the date it was placed.
    if (point.expiresAt())
        dateColumn(l10n.pointPaidUntil(), formatPointDateTime(*point.expiresAt()));
    row->addStretch(1);
    return dates;
}

}  // namespace

// Loading, the failure (what the server said, with Retry) and the scrolled point, one at a time,
// under the map stack that can lay the point's full map over them.
void PointDetailsScreen::buildBody()
{
    m_errorView = new LoadErrorView(MaterialIcons::errorOutline, 64, Spacing::lg);
    m_errorView->layout()->setContentsMargins(Spacing::xxxl, Spacing::lg, Spacing::xxxl, Spacing::lg);
    body()->useErrorView(m_errorView);
    // Retry loads the point again through the controller; the text names the task for detached.
    connect(this, &LoadStatePage::retryRequested, this,
            [this] { detached(m_controller->loadPoint(), QStringLiteral("point retry")); });

    m_scroll = new QScrollArea;
    // The content follows the width of the viewport, so long texts wrap; with the horizontal bar
    // off they could not be scrolled sideways.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setContent(m_scroll);

    // The map stack takes the body's place in the page's column.
    auto* column = qobject_cast<QBoxLayout*>(layout());
    // removeWidget takes the body out of the layout but leaves it alive as a child of the page,
    // ready to be handed to the map stack.
    column->removeWidget(body());
    m_mapStack = new PointMapStack(body(), this);
    // The full map gets the height of the top bar as well, and the bar returns when the map
    // closes.
    connect(m_mapStack, &PointMapStack::fullMapShown, this, [this](bool shown) { topBar()->setVisible(!shown); });
    column->addWidget(m_mapStack, 1);
}

// Needs a loaded point: the controller's optional is dereferenced without a test, so callers check
// first.
void PointDetailsScreen::buildContent()
{
    // One copy serves the whole build, so the sections agree with each other. m_shownPoint and
    // m_shownOwner record what is now on screen.
    const Point point = *m_controller->point();
    m_shownPoint = point;
    m_shownOwner = m_controller->isOwner();

    // The old section goes away with the old content, so the pointer is cleared before that.
    m_events = nullptr;
    // takeWidget gives up the scroll area's ownership. deleteLater keeps the old widgets alive
    // until control is back in the event loop, so a rebuild started from one of their own click
    // handlers does not destroy the sender in the middle of its call.
    QWidget* old = m_scroll->takeWidget();
    if (old)
        old->deleteLater();
    // Created without a parent; setWidget at the end takes ownership once the layout is filled.
    m_content = new QWidget;
    m_content->setObjectName(QStringLiteral("pointDetailsContent"));
    auto* page = new QVBoxLayout(m_content);
    page->setContentsMargins(0, 0, 0, 0);
    page->setSpacing(0);

    auto* preview = new PointMapPreview(point, m_content);
    connect(preview, &PointMapPreview::expandRequested, this, [this] {
        // The point is read again at the click, so the map opens with the controller's current
        // data and not with what was known at build time.
        if (m_controller->point())
            m_mapStack->openFullMap(*m_controller->point());
    });
    page->addWidget(preview);
    // The banner needs both the expired status and a known number of days. The test is for the
    // presence of the number, so 0 days left still shows it.
    if (point.status() == QLatin1String("expired") && point.daysUntilDeletion())
        page->addWidget(expiryBanner(*point.daysUntilDeletion(), m_content));

    auto* body = new QWidget(m_content);
    auto* col = new QVBoxLayout(body);
    col->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::xxl);
    col->setSpacing(Spacing::md);
    col->addWidget(buildHeader(point, body));
    col->addWidget(buildStats(point, body));
    // An id of 0 or less means the point has no chat, and the row is left out.
    if (point.chatId() > 0)
        col->addWidget(buildChatRow(point, body));
    addInfoRows(point, col, body);
    col->addWidget(buildActions(point, body));
    col->addWidget(datesRow(point, body));

    col->addWidget(faintDivider(body));

    // The events sit in a layout of their own, which holds their place between the divider and the
    // renew button.
    m_eventsHost = new QVBoxLayout;
    m_eventsHost->setSpacing(Spacing::sm);
    m_eventsHost->addWidget(buildEvents(body));
    col->addLayout(m_eventsHost);

    // Stays null for a viewer who is not the owner, so code using it has to test it. The price on
    // the button is worked out here, at build time.
    m_renew = nullptr;
    if (m_shownOwner) {
        m_renew = variantButton(AppLocalizations::current().pointRenewCost(pointRenewalPrice(point)),
                                Theme::ButtonVariant::filled, body);
        m_renew->setObjectName(QStringLiteral("renewButton"));
        connect(m_renew, &QPushButton::clicked, this, [this] { detached(openRenew(), QStringLiteral("point renew")); });
        col->addWidget(m_renew);
    }
    // Takes up the spare height in a tall window, so the sections stay together at the top.
    col->addStretch(1);
    page->addWidget(body, 1);
    m_scroll->setWidget(m_content);
}

// Emoji, name and the username (a click copies the point's link).
QWidget* PointDetailsScreen::buildHeader(const Point& point, QWidget* parent)
{
    QHBoxLayout* headerRow = nullptr;
    QWidget* header = hbox(parent, 12, &headerRow);
    QLabel* emoji = plainLabel(point.emoji(), header);
    emoji->setObjectName(QStringLiteral("pointEmoji"));
    // In the colour emoji face: the text face would draw a keycap's digit and box the keycap mark.
    emoji->setFont(emojiFontFor(emoji->font(), 40, point.emoji()));
    emoji->setWordWrap(false);
    headerRow->addWidget(emoji, 0, Qt::AlignTop);
    auto* names = new QVBoxLayout;
    names->setSpacing(Spacing::xxs);
    QLabel* name = plainLabel(point.name(), header, FontSize::headline, true);
    name->setObjectName(QStringLiteral("pointName"));
    alignWithInterface(name);
    names->addWidget(name);
    // An absent and an empty username are treated alike, here and for the share button: neither is
    // shown.
    if (point.username() && !point.username()->isEmpty()) {
        auto* username = new LinkLabel(
            usernameHandle(*point.username()), 14, [this] { m_controller->copyLink(); }, header);
        username->setObjectName(QStringLiteral("pointUsername"));
        alignWithInterface(username);
        username->setToolTip(AppLocalizations::current().share());
        names->addWidget(username);
    }
    headerRow->addLayout(names, 1);
    return header;
}

// Rating and check-ins, then the favourites count (kept current by updateDynamic).
QWidget* PointDetailsScreen::buildStats(const Point& point, QWidget* parent)
{
    // Sets m_favoritesRow and m_favoritesLine for later updates. The count starts as an empty text
    // and shows nothing until it is filled in.
    QHBoxLayout* statsRow = nullptr;
    QWidget* stats = hbox(parent, 4, &statsRow);
    statsRow->addWidget(icon(MaterialIcons::star, 18, AppColors::amber600, stats));
    QLabel* statsText = plainLabel(formatRating(point.rating()) + QStringLiteral(" · ") +
                                       AppLocalizations::current().pointCheckins(point.checkinCount()),
                                   stats);
    statsText->setObjectName(QStringLiteral("pointStats"));
    // Rating and check-ins stay on one line; the favourites beside them take the remaining width.
    statsText->setWordWrap(false);
    statsRow->addWidget(statsText);
    statsRow->addSpacing(Spacing::md);
    QHBoxLayout* favRow = nullptr;
    m_favoritesRow = hbox(stats, 4, &favRow);
    // The bookmark uses the theme's highlight at 0.8 opacity, fixed into the picture when it is
    // drawn.
    QColor favColor = palette().color(QPalette::Highlight);
    favColor.setAlphaF(0.8);
    favRow->addWidget(icon(MaterialIcons::bookmark, 15, favColor, m_favoritesRow));
    m_favoritesLine = plainLabel(QString(), m_favoritesRow);
    m_favoritesLine->setObjectName(QStringLiteral("favoritesCount"));
    favRow->addWidget(m_favoritesLine, 1);
    statsRow->addWidget(m_favoritesRow, 1);
    return stats;
}

// The point's chat: its flag and a link that opens it.
QWidget* PointDetailsScreen::buildChatRow(const Point& point, QWidget* parent)
{
    QHBoxLayout* chatRow = nullptr;
    QWidget* chat = hbox(parent, 8, &chatRow);
    chat->setObjectName(QStringLiteral("pointChatRow"));
    // A chat without a colour or an icon of its own gets the default colour and the "chat" icon.
    ChatAvatarSpec spec{point.chatColor().value_or(QString(ChatColors::defaultText)),
                        point.chatIcon().value_or(QStringLiteral("chat")), false};
    chatRow->addWidget(new ChatFlagAvatar(spec.color, spec.icon, 24, false, chat));
    const QString reference = pointChatReference(point);
    const QString chatName = point.chatName().value_or(QString());
    // A chat without a name is shown by its reference. Both strings are captured by value because
    // they are locals, and openChat receives the name even when it is empty.
    auto* link = new LinkLabel(
        chatName.isEmpty() ? reference : chatName, 14, [this, reference, chatName] { openChat(reference, chatName); },
        chat);
    link->setObjectName(QStringLiteral("pointChatLink"));
    chatRow->addWidget(link);
    QWidget* arrow = icon(MaterialIcons::chevronRight, 16, AppColors::blue600, chat);
    arrow->setObjectName(QStringLiteral("pointChatArrow"));
    chatRow->addWidget(arrow);
    // The arrow follows the name at any width.
    chatRow->addStretch(1);
    return chat;
}

// Tags, description, hours, phone, website and contacts: each only when the point has it.
void PointDetailsScreen::addInfoRows(const Point& point, QVBoxLayout* col, QWidget* body)
{
    if (!point.tags().isEmpty())
        col->addWidget(new TagChips(
            point.tags(), [this](const QString& tag) { showTag(tag); }, body));
    if (!point.description().isEmpty()) {
        QLabel* description = plainLabel(point.description(), body);
        description->setObjectName(QStringLiteral("pointDescription"));
        alignWithInterface(description);
        // Lets a visitor select and copy part of the description with the mouse.
        description->setTextInteractionFlags(Qt::TextSelectableByMouse);
        col->addWidget(description);
    }
    if (point.workingHours() && !point.workingHours()->isEmpty())
        col->addWidget(makeInfoRow(MaterialIcons::accessTime, AppLocalizations::current().workingHoursLabel(),
                                   *point.workingHours(), body));
    // The action is a template parameter, so each lambda reaches connect with its own type. The
    // text doubles as tooltip, which helps when it is longer than the button is wide.
    auto linkButton = [&](uint code, const QString& text, const char* objectName, auto action) {
        QPushButton* b = variantButton(text, Theme::ButtonVariant::outlined, body);
        b->setObjectName(QString::fromLatin1(objectName));
        b->setIcon(MaterialIcons::icon(code, 18, QPalette::Highlight));
        b->setToolTip(text);
        connect(b, &QPushButton::clicked, this, action);
        col->addWidget(b);
    };
    // The number is used for the button's text alone; on a click the controller opens the phone of
    // the point it holds. The website button works the same way.
    if (point.phone() && !point.phone()->isEmpty())
        linkButton(MaterialIcons::phone, isolatedText(*point.phone()), "phoneButton",
                   [this] { detached(m_controller->openPhone(), QStringLiteral("point phone")); });
    if (point.website() && !point.website()->isEmpty())
        linkButton(MaterialIcons::language, isolatedText(*point.website()), "websiteButton",
                   [this] { detached(m_controller->openWebsite(), QStringLiteral("point website")); });
    for (const PointContact& contact : point.contacts())
        col->addWidget(makeContactRow(contact, body));
}

// Route, check-in and (with a username) share, in one row of equal buttons.
QWidget* PointDetailsScreen::buildActions(const Point& point, QWidget* parent)
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* actions = new EqualButtonRow(parent);
    QPushButton* route = variantButton(l10n.buildRoute(), Theme::ButtonVariant::outlined, actions);
    route->setObjectName(QStringLiteral("routeButton"));
    connect(route, &QPushButton::clicked, this,
            [this] { detached(m_controller->buildRoute(), QStringLiteral("point route")); });
    actions->addButton(route);
    m_checkin = variantButton(l10n.checkinAtPoint(), Theme::ButtonVariant::filled, actions);
    m_checkin->setObjectName(QStringLiteral("checkinButton"));
    // A child of the button, so it is drawn over it and goes away with it. It starts hidden, as no
    // check-in is running when the row is built.
    m_checkinBusy = new BusySpinner(16, m_checkin);
    m_checkinBusy->hide();
    connect(m_checkin, &QPushButton::clicked, this,
            [this] { detached(m_controller->checkin(), QStringLiteral("point check-in")); });
    actions->addButton(m_checkin);
    // Without a username the row has two buttons in place of three.
    if (point.username() && !point.username()->isEmpty()) {
        QPushButton* share = variantButton(l10n.share(), Theme::ButtonVariant::outlined, actions);
        share->setObjectName(QStringLiteral("shareButton"));
        connect(share, &QPushButton::clicked, this,
                [this] { detached(m_controller->share(), QStringLiteral("point share")); });
        actions->addButton(share);
    }
    return actions;
}

// Connects the section's callbacks to the screen and the controller, and keeps the section in
// m_events. It passes no events: the section has no title or cards until setEvents is called on
// it.
EventsSection* PointDetailsScreen::buildEvents(QWidget* parent)
{
    EventsSection::Actions eventActions;
    eventActions.create = [this] { detached(openCreateEvent(), QStringLiteral("event create")); };
    eventActions.showQr = [this](const Event& e) { detached(openQrSheet(e), QStringLiteral("event QR")); };
    eventActions.joinChat = [this] { detached(m_controller->joinChat(), QStringLiteral("event join chat")); };
    eventActions.remove = [this](const Event& e) { detached(confirmDeleteEvent(e), QStringLiteral("event delete")); };
    m_events = new EventsSection(std::move(eventActions), parent);
    return m_events;
}

}  // namespace zelmo
