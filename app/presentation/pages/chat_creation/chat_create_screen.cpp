/*
 * Runs the page on which a chat is created: the user picks a square on a map, gives a name, emoji
 * and colour, and sends them off. A tap, or the device's position, leads to
 * checkSquareAvailability, whose answer lands in m_squares; reCreateRect draws from it and
 * refreshCreateButton derives the button and hint from it. createChat validates the input and
 * hands an event to the bloc, and onStateChanged reacts to the outcome by navigating or showing
 * the error. m_isChecking and m_isCreating keep a new pick from starting while a check or a
 * request runs. The coroutines hold a guard and test it after waiting, because the page may be
 * gone by then.
 */
#include "presentation/pages/chat_creation/chat_create_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/constants/avatar_constants.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/routes.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/back_navigation.h"
#include "core/platform/location_service.h"
#include "core/theme/emoji_font.h"
#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "domain/repositories/chat_placement_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/chats_navigator.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QDateTime>
#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Where the map starts, and where goToDefaultLocation takes it when the device's position cannot
// be used.
constexpr double kDefaultLatitude = 40.7128;
constexpr double kDefaultLongitude = -74.006;
constexpr std::chrono::milliseconds kNearbyDebounce{400};
// Below this zoom a square is a few pixels; the map shows a picked square at kSquareZoom.
constexpr double kSquareVisibleZoom = 12;
constexpr double kSquareZoom = 15;
const QColor& kOccupiedRed = AppColors::failure;
const QColor& kFreeGreen = AppColors::success;

QString squareOccupiedLabel()
{
    return AppLocalizations::current().squareOccupied();
}

// The squares of the chats around, in each chat's colour.
QVector<MapPolygon> nearbyChatPolygons(const QList<Chat>& chats)
{
    QVector<MapPolygon> polygons;
    for (const Chat& chat : chats) {
        // A chat whose colour text cannot be parsed is drawn in the default colour and not left
        // out.
        const QColor color = parseHexColor(chat.color()).value_or(AppColors::defaultChat);
        for (const ChatSquare& square : chat.squares()) {
            if (!square.vertices() || square.vertices()->isEmpty())
                continue;
            MapPolygon polygon;
            for (const QList<double>& v : *square.vertices()) {
                // A vertex lists its latitude first and its longitude second. One with fewer than
                // two numbers is skipped, so the polygon can have fewer points than the square has
                // vertices.
                if (v.size() >= 2)
                    polygon.points.append({v.at(0), v.at(1)});
            }
            polygon.fill = withAlpha(color, 0.35);
            polygon.border = color;
            polygon.borderWidth = 2;
            polygons.append(polygon);
        }
    }
    return polygons;
}

// A checked square: the central one filled in the chosen colour, its neighbours dotted.
MapPolygon proposedSquarePolygon(const SquareInfo& square, const QColor& selected)
{
    MapPolygon polygon;
    for (const GeoPoint& v : square.vertices)
        polygon.points.append({v.latitude, v.longitude});
    // Only the central square is filled, at 0.3 opacity when free and 0.5 when occupied, with a
    // red border in the second case. A neighbour gets an outline alone, green or red, so the
    // square on offer stands out.
    if (square.isCentral) {
        polygon.fill = withAlpha(selected, square.occupied ? 0.5 : 0.3);
        polygon.border = square.occupied ? kOccupiedRed : selected;
        polygon.borderWidth = 2;
    } else {
        polygon.border = square.occupied ? kOccupiedRed : kFreeGreen;
        polygon.borderWidth = 3;
        polygon.dotted = true;
        polygon.dotSpacing = 2.5;
    }
    return polygon;
}

// The red "occupied" pill over a taken square's centre.
MapMarker occupiedLabel(const SquareInfo& square, const QString& text, const QFont& base)
{
    MapMarker label;
    // chatPointOf throws unless the square has exactly four corners, so the caller has to check
    // that first, as reCreateRect does.
    const GeoPoint c = chatPointOf(square);
    label.position = {c.latitude, c.longitude};
    label.size = QSizeF(80, 30);
    label.tappable = false;
    label.look = QStringLiteral("occupied:") + text;
    // The text and the font are captured by value, since the painter function lives on in the
    // marker after this call has returned.
    label.paint = [text, base](QPainter& p, const QRectF& box) {
        QFont f = base;
        f.setPixelSize(10);
        const QFontMetricsF fm(f);
        // The pill follows the text, with 6 pixels of room at each side and 2 above and below: a
        // text of 50 by 12 gives a pill of 62 by 16, centred in the box.
        const QSizeF content(fm.horizontalAdvance(text) + 12, fm.height() + 4);
        const QRectF pill(box.center() - QPointF(content.width() / 2, content.height() / 2), content);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(withAlpha(kOccupiedRed, 0.9));
        p.drawRoundedRect(pill, 4, 4);
        p.setFont(f);
        p.setPen(Qt::white);
        p.drawText(pill, Qt::AlignCenter, text);
    };
    return label;
}

// The chosen emoji in an outlined square, painted with the theme's outline colour.
class EmojiBox : public QToolButton {
public:
    using QToolButton::QToolButton;

protected:
    // QToolButton's own painting is not called, so the button shows no frame and no hover or
    // pressed look, just the outline and the emoji held in text().
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(schemeFor(this).outlineVariant, 1));
        p.setBrush(Qt::NoBrush);
        // A one pixel pen straddles its path, so the path runs half a pixel inside the widget: for
        // a box 52 wide, from 0.5 to 51.5. The stroke then fills whole pixels at the edge, and the
        // smaller radius makes its outer corner exactly Radius::sm.
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), Radius::sm - 0.5, Radius::sm - 0.5);
        // The colour face alone draws it: a keycap ("2️⃣") would otherwise fall apart.
        p.setFont(emojiFontFor(font(), kEmojiPixels, text()));
        p.setPen(Theme::colorOf(this, Theme::ColorRole::onSurfaceVariant));
        p.drawText(rect(), Qt::AlignCenter, text());
    }

private:
    static constexpr int kEmojiPixels = 26;
};

// The create button: white text on the app's blue, grey on light grey while it cannot be pressed.
class CreateChatButton : public BusyButton {
public:
    using BusyButton::BusyButton;
    // Has to agree with paintEvent, which leaves Spacing::lg free at the left and the right: the
    // same margin is added twice here. The height is that of the content or the minimum height,
    // whichever is larger.
    QSize sizeHint() const override
    {
        const QFontMetrics metrics(labelFont());
        QSize content = metrics.size(Qt::TextShowMnemonic, text());
        if (!icon().isNull()) {
            // The gap of 4 counts only between an icon and a text: a 20 pixel icon beside a text
            // of 100 takes 124, and without a text just 20.
            content.rwidth() += iconSize().width() + (text().isEmpty() ? 0 : 4);
            content.setHeight(std::max(content.height(), iconSize().height()));
        }
        return {content.width() + 2 * Spacing::lg, std::max(content.height(), minimumHeight())};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        paintBox(this, {isEnabled() ? AppColors::seed : AppColors::greyLight, QColor(), Radius::sm});
        QPainter p(this);
        paintButtonFace(this, p, rect().adjusted(Spacing::lg, 0, -Spacing::lg, 0), labelFont(),
                        isEnabled() ? QColor(Qt::white) : AppColors::grey);
    }

private:
    // Used for measuring and for painting alike; with two different fonts the label could outgrow
    // the width that sizeHint asked for.
    QFont labelFont() const
    {
        QFont f = font();
        f.setPixelSize(FontSize::title);
        return f;
    }
};

// The band between the map and the form, in the theme's shade.
class FormStrip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // The scheme is read at each paint, so a change of theme needs a repaint and nothing else.
        QPainter p(this);
        p.fillRect(rect(), schemeFor(this).dark ? AppColors::darkFill : AppColors::greyLighter);
    }
};

// The dimming layer over the map while a square is checked: a card with a ring and a text.
class CheckingOverlay : public QWidget {
public:
    explicit CheckingOverlay(QWidget* parent) : QWidget(parent)
    {
        auto* outer = new QVBoxLayout(this);
        outer->setAlignment(Qt::AlignCenter);
        m_card = new QWidget(this);
        m_card->setObjectName(QStringLiteral("checkingCard"));
        Theme::setSurface(m_card, Theme::Surface::card);
        auto* row = new QVBoxLayout(m_card);
        row->setContentsMargins(Spacing::xxl, Spacing::xl, Spacing::xxl, Spacing::xl);
        row->setSpacing(Spacing::md);
        row->addWidget(new BusySpinner(36, SpinnerLook{.stroke = 3.6}, m_card), 0, Qt::AlignHCenter);
        // Left empty here: the screen keeps a pointer to this label and retranslate fills it, so
        // the text follows the language.
        text = new QLabel(m_card);
        text->setAlignment(Qt::AlignCenter);
        row->addWidget(text);
        outer->addWidget(m_card);
    }
    QLabel* text = nullptr;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), Shades::veil);
    }

private:
    QWidget* m_card;
};

}  // namespace

// The chats of the last load that succeeded. reCreateRect draws their squares each time it runs,
// so they stay on the map while a picked square comes and goes, and a failed load leaves them as
// they were.
struct ChatCreateScreen::Nearby {
    QList<Chat> chats;
};

ChatCreateScreen::ChatCreateScreen(PageContext context, Dependencies deps, QWidget* parent)
    : QWidget(parent), m_bloc(std::move(deps.bloc)), m_placement(std::move(deps.placement)),
      m_location(std::move(deps.location)), m_context(std::move(context)), m_nearby(new Nearby)
{
    setObjectName(QStringLiteral("chatCreateScreen"));
    m_scheduler = m_context.timers();
    const QStringList& emojis = avatarEmojis();
    // The clock picks the first emoji, so it varies from visit to visit: with 50 emojis, a time
    // ending in 123 milliseconds gives index 23. The list must not be empty, since its size is the
    // divisor.
    m_selectedEmoji = emojis.at(int(QDateTime::currentMSecsSinceEpoch() % emojis.size()));

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    column->addWidget(buildTopBar());
    column->addWidget(buildMapArea(), 1);

    auto* strip = new FormStrip(this);
    strip->setObjectName(QStringLiteral("formStrip"));
    strip->setFixedHeight(4);
    column->addWidget(strip);
    column->addWidget(buildForm());

    // The callback holds a guard and not a bare pointer, so a state that arrives once the screen
    // is gone is dropped.
    m_stateSubscription = m_bloc->listen([alive = guard(this)](const ChatCreationState&) {
        if (alive)
            alive.get()->onStateChanged();
    });

    // Has to come after the build functions: it writes into the labels, buttons and map they
    // create, most of which have no text until now. refreshCreateButton likewise reads the name
    // field and sets the button and the hint.
    retranslate();
    refreshCreateButton();
    // Comes last because a QCoro task runs at once up to its first real wait: without a location
    // service it moves the map before this constructor returns, so the map must exist.
    detached(requestLocationPermission(), QStringLiteral("chat create: location"));
}

QWidget* ChatCreateScreen::buildTopBar()
{
    auto* topBar = new PageTopBar(QString(), this);
    m_topBar = topBar;
    m_locationButton = new QToolButton(topBar);
    m_locationButton->setObjectName(QStringLiteral("locationButton"));
    m_locationButton->setAutoRaise(true);
    m_locationButton->setIconSize(QSize(24, 24));
    m_locationButton->setCursor(Qt::PointingHandCursor);
    // The permission is looked up at the press and not when the button is made, because
    // requestLocationPermission settles it later. The tooltip set in retranslate depends on the
    // same flag, so the two agree.
    connect(m_locationButton, &QToolButton::clicked, this, [this] {
        if (m_hasLocationPermission)
            detached(centreOnCurrentLocation(), QStringLiteral("chat create: current location"));
        else
            goToDefaultLocation();
    });
    topBar->addAction(m_locationButton);
    return topBar;
}

// The map with the checking overlay over it.
QWidget* ChatCreateScreen::buildMapArea()
{
    auto* mapArea = new QWidget(this);
    auto* mapStack = new QGridLayout(mapArea);
    mapStack->setContentsMargins(0, 0, 0, 0);
    MapOptions options;
    // The map opens at its smallest zoom and stays there until requestLocationPermission has
    // settled on the device's place or the default one.
    options.initialCenter = {kDefaultLatitude, kDefaultLongitude};
    options.initialZoom = 3;
    options.minZoom = 3;
    options.maxZoom = 19;
    options.background = AppColors::greyLight;
    m_map = new MapView(options, mapArea);
    mapStack->addWidget(m_map, 0, 0);
    auto* overlay = new CheckingOverlay(mapArea);
    m_checkingOverlay = overlay;
    m_checkingText = overlay->text;
    overlay->hide();
    // Map and overlay share one grid cell, so the overlay covers the map exactly at any size. It
    // is hidden until checkSquareAvailability shows it.
    mapStack->addWidget(overlay, 0, 0);
    connect(m_map, &MapView::ready, this, &ChatCreateScreen::onMapReady);
    connect(m_map, &MapView::mapEvent, this, &ChatCreateScreen::onMapEvent);
    connect(m_map, &MapView::mapTapped, this, &ChatCreateScreen::onMapTap);
    return mapArea;
}

// Emoji and name, colour, and the create button.
QWidget* ChatCreateScreen::buildForm()
{
    auto* form = new QWidget(this);
    auto* formColumn = new QVBoxLayout(form);
    formColumn->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg);
    formColumn->setSpacing(0);

    formColumn->addLayout(buildNameRow(form));
    formColumn->addSpacing(Spacing::md);

    auto* colorRow = new QHBoxLayout;
    colorRow->setSpacing(Spacing::md);
    m_colorLabel = new QLabel(form);
    Theme::setTextRole(m_colorLabel, Theme::TextRole::body);
    QFont bold = m_colorLabel->font();
    bold.setBold(true);
    m_colorLabel->setFont(bold);
    colorRow->addWidget(m_colorLabel, 0, Qt::AlignTop);
    // The picker reports a choice through the callback; onColorChanged stores it and hands it back
    // with setSelected, so m_selectedColor is the value the rest of the screen reads.
    m_colors = new ColorPickerWidget(
        chatCreationColors(), m_selectedColor, [this](const QString& color) { onColorChanged(color); }, form);
    colorRow->addWidget(m_colors, 1);
    formColumn->addLayout(colorRow);
    formColumn->addSpacing(Spacing::lg);

    m_squareHint = new QLabel(form);
    m_squareHint->setObjectName(QStringLiteral("chatSquareHint"));
    m_squareHint->setWordWrap(true);
    Theme::setTextRole(m_squareHint, Theme::TextRole::bodySmall);
    formColumn->addWidget(m_squareHint);
    m_create =
        new CreateChatButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2, .color = QColor(Qt::white)}}, form);
    m_create->setObjectName(QStringLiteral("createChatButton"));
    m_create->setMinimumHeight(48);
    m_create->setCursor(Qt::PointingHandCursor);
    m_create->setLabelIcon(QIcon(MaterialIcons::pixmap(MaterialIcons::add, 20, Qt::white)));
    connect(m_create, &QPushButton::clicked, this, &ChatCreateScreen::createChat);
    formColumn->addWidget(m_create);
    return form;
}

QHBoxLayout* ChatCreateScreen::buildNameRow(QWidget* form)
{
    auto* nameRow = new QHBoxLayout;
    nameRow->setSpacing(Spacing::md);
    m_emojiButton = new EmojiBox(form);
    m_emojiButton->setObjectName(QStringLiteral("emojiBox"));
    m_emojiButton->setFixedSize(52, 52);
    m_emojiButton->setCursor(Qt::PointingHandCursor);
    connect(m_emojiButton, &QToolButton::clicked, this,
            [this] { detached(showEmojiPicker(), QStringLiteral("chat create: emoji")); });
    nameRow->addWidget(m_emojiButton, 0, Qt::AlignTop);
    auto* nameColumn = new QVBoxLayout;
    nameColumn->setSpacing(Spacing::xs);
    m_name = new QLineEdit(form);
    m_name->setObjectName(QStringLiteral("chatNameField"));
    connect(m_name, &QLineEdit::textChanged, this, &ChatCreateScreen::onNameChanged);
    // Enter does what the button does, and only while the button is enabled. The test is needed
    // here because createChat itself does not look at whether a request is already running.
    connect(m_name, &QLineEdit::returnPressed, this, [this] {
        if (m_create->isEnabled())
            createChat();
    });
    nameColumn->addWidget(m_name);
    m_nameError = new QLabel(form);
    m_nameError->setObjectName(QStringLiteral("chatNameError"));
    Theme::setTextRole(m_nameError, Theme::TextRole::bodySmall);
    Theme::setColorRole(m_nameError, Theme::ColorRole::failure);
    m_nameError->setWordWrap(true);
    // Hidden from the start, so an untouched form shows no error. createChat brings the label up
    // and onNameChanged takes it away.
    m_nameError->hide();
    nameColumn->addWidget(m_nameError);
    nameRow->addLayout(nameColumn, 1);
    return nameRow;
}

ChatCreateScreen::~ChatCreateScreen()
{
    // The subscription ends before the bloc is closed, so nothing emitted during the closing calls
    // into a screen that is being destroyed.
    m_stateSubscription.cancel();
    m_bloc->close();  // the screen owns its container
}

// Sets everything that depends on the language, the theme or the location permission. It runs on
// construction, on a language or palette change and once the permission is known, so it must be
// harmless to repeat.
void ChatCreateScreen::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    static_cast<PageTopBar*>(m_topBar)->setTitle(l10n.createChatTitle());
    m_locationButton->setToolTip(m_hasLocationPermission ? l10n.goToCurrentLocation() : l10n.goToDefaultLocation());
    m_locationButton->setIcon(MaterialIcons::icon(MaterialIcons::locationOn, 24, QPalette::WindowText));
    m_checkingText->setText(l10n.checkingAvailability());
    m_squareHint->setText(l10n.selectLocationFirst());
    m_name->setPlaceholderText(l10n.chatName());
    m_colorLabel->setText(l10n.colorLabel());
    m_create->setLabel(l10n.createChatForOneVantle());
    const ColorScheme& s = schemeFor(this);
    // The property remembers which tiles the map has, so a change of language alone does not
    // replace them. On the first call it is unset and reads as false, which a light theme would
    // take for a match; the isValid test makes sure the tiles are set then too.
    if (s.dark != m_map->property("darkTiles").toBool() || !m_map->property("darkTiles").isValid()) {
        m_map->setProperty("darkTiles", s.dark);
        m_map->setTileSource(buildMapTileLayer(s.dark));
    }
    m_emojiButton->setText(m_selectedEmoji);
    m_emojiButton->update();
}

void ChatCreateScreen::changeEvent(QEvent* event)
{
    // The texts, the icon and the choice of tiles are set by hand, so neither change would reach
    // them without this call.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange)
        retranslate();
    QWidget::changeEvent(event);
}

// A null background leaves the snack bar's own colour. The colour is copied before the function
// returns, so the address of a local variable may be passed. Without an overlay host the message
// is dropped.
void ChatCreateScreen::showSnack(const QString& text, const QColor* background, int ms)
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        return;
    SnackBar bar;
    bar.text = text;
    if (background)
        bar.background = *background;
    bar.duration = std::chrono::milliseconds(ms);
    host->showSnackBar(std::move(bar));
}

// ---------------------------------------------------------------------------------- location

QCoro::Task<> ChatCreateScreen::requestLocationPermission()
{
    // Each wait below gives control back to the event loop, and the user may leave the page
    // meanwhile. The guard is therefore tested after each one, before a member is touched.
    auto alive = guard(this);
    // A local copy of the pointer keeps the service alive through the waits, even if the screen
    // and its own pointer go first.
    const std::shared_ptr<LocationService> location = m_location;
    // Without the device's place the map opens where the denied place does: close enough to see a square.
    if (!location) {
        m_hasLocationPermission = false;
        goToDefaultLocation();
        co_return;
    }
    const bool enabled = co_await location->isServiceEnabled();
    if (!alive)
        co_return;
    // The service is not asked a second time after the settings were opened: the page carries on
    // as if permission were denied, with the default place on the map and behind the location
    // button.
    if (!enabled) {
        co_await location->openLocationSettings();
        if (!alive)
            co_return;
        m_hasLocationPermission = false;
        retranslate();
        goToDefaultLocation();
        co_return;
    }
    LocationPermission permission = co_await location->checkPermission();
    if (!alive)
        co_return;
    // A plain denial can still be turned into a grant, so the user is asked once. deniedForever
    // skips the question and ends in the branch below, as does a second refusal.
    if (permission == LocationPermission::denied) {
        permission = co_await location->requestPermission();
        if (!alive)
            co_return;
    }
    if (permission == LocationPermission::denied || permission == LocationPermission::deniedForever) {
        m_hasLocationPermission = false;
        retranslate();
        goToDefaultLocation();
        co_return;
    }
    // Flag and tooltip are set before the position is awaited, so the location button is already
    // right while the device is still working out where it is.
    m_hasLocationPermission = true;
    retranslate();
    co_await centreOnCurrentLocation();
}

void ChatCreateScreen::goToDefaultLocation()
{
    // Only moves the map. Unlike centreOnCurrentLocation it checks no square, since the default
    // place says nothing about where the user wants the chat.
    m_map->controller()->move({kDefaultLatitude, kDefaultLongitude}, 15);
}

QCoro::Task<> ChatCreateScreen::centreOnCurrentLocation()
{
    auto alive = guard(this);
    const std::shared_ptr<LocationService> location = m_location;
    // A missing service is thrown as an exception so that it takes the same way out as a position
    // that cannot be read: a log entry, then the default place.
    try {
        if (!location)
            throw AppException(QStringLiteral("No location service"));
        const Position position = co_await location->currentPosition();
        if (!alive)
            co_return;
        // The position can arrive late, when the user has already tapped. The map moves all the
        // same, but the condition below leaves a running check, a running creation or a picked
        // square alone.
        m_map->controller()->move({position.latitude, position.longitude}, 15);
        // The device's square is the likely pick: offered without a tap.
        if (!m_isChecking && !m_isCreating && m_squares.isEmpty())
            co_await checkSquareAvailability(position.latitude, position.longitude);
    } catch (...) {
        qCWarning(lcChats).noquote() << "No position for the chat creation map, showing the default place:"
                                     << currentExceptionText();
        // The failure is logged either way, but the map may be moved only if the screen still
        // exists.
        if (alive)
            goToDefaultLocation();
    }
}

// ------------------------------------------------------------------------------ nearby chats

void ChatCreateScreen::onMapReady()
{
    // loadNearbyChats does nothing until this is set, because it reads the visible bounds from the
    // map. The first load therefore starts here and later ones from onMapEvent.
    m_mapReady = true;
    detached(loadNearbyChats(), QStringLiteral("chat create: nearby chats"));
}

void ChatCreateScreen::onMapEvent(const MapEvent& event)
{
    // Only these three kinds start a load; other map events, such as the steps in the middle of a
    // move, are ignored. With wheel steps at 0, 200 and 300 ms, a single load starts at 700 ms.
    if (event.kind != MapEventKind::moveEnd && event.kind != MapEventKind::wheelZoom &&
        event.kind != MapEventKind::flingEnd)
        return;
    // A new move replaces the pending wait.
    m_nearbyDebounce = m_scheduler->singleShot(kNearbyDebounce, [this] {
        m_nearbyDebounce.reset();
        detached(loadNearbyChats(), QStringLiteral("chat create: nearby chats"));
    });
}

QCoro::Task<> ChatCreateScreen::loadNearbyChats()
{
    if (!m_mapReady)
        co_return;
    auto alive = guard(this);
    const LatLngBounds visible = m_map->controller()->visibleBounds();
    const LatLng center = m_map->camera().center;
    // The arguments run north, south, east, west and are all plain doubles, so the compiler would
    // not notice two of them swapped.
    const auto [northEast, southWest] =
        nearbyChatsQueryBounds(visible.northEast.latitude, visible.southWest.latitude, visible.northEast.longitude,
                               visible.southWest.longitude, GeoPoint{center.latitude, center.longitude});
    try {
        QList<Chat> chats = co_await m_placement->getChatsInBounds(northEast, southWest);
        if (!alive)
            co_return;
        // Stored before the redraw, which reads the chats from there. Squares picked by the user
        // are drawn again from m_squares and are not lost.
        m_nearby->chats = std::move(chats);
        reCreateRect();
    } catch (...) {
        // Nothing is shown to the user: the nearby squares are only an aid, and a chat can be
        // created without them.
        qCWarning(lcChats).noquote() << "_loadNearbyChats error: " + currentExceptionText();
    }
}

// ----------------------------------------------------------------------------- square check

void ChatCreateScreen::onMapTap(const LatLng& position)
{
    // A second check would clear m_squares while the first is still to fill it, and a running
    // creation has already sent off its square, so the tap is ignored.
    if (m_isChecking || m_isCreating)
        return;
    // A tap on the world's copy beyond the date line asks for the square it shows.
    const double longitude = wrappedLongitude(position.longitude);
    if (!tappedSquareIsOnTheWorld(position.latitude, longitude)) {
        // Refused before checkSquareAvailability gets to clear m_squares, so a square picked
        // earlier remains chosen.
        showSnack(AppLocalizations::current().squareBeyondWorldEdge(), &AppColors::orange700, 3000);
        return;
    }
    // The square is drawn on the world itself, and big enough to see: the map goes there when the
    // tap was on a copy of the world or from too far out.
    const double zoom = m_map->camera().zoom;
    // A tap on the world itself at zoom 13 leaves the map where it is; at zoom 10 the map goes to
    // 15. A tap on a copy always moves it, keeping a closer zoom: 13 becomes 15, but 17 stays 17.
    if (longitude != position.longitude || zoom < kSquareVisibleZoom)
        m_map->controller()->move({position.latitude, longitude}, std::max(zoom, kSquareZoom));
    detached(checkSquareAvailability(position.latitude, longitude), QStringLiteral("chat create: square check"));
}

// Replaces the picked squares with the answer for one position. It does not test for a check
// already under way; both callers look at m_isChecking first.
QCoro::Task<> ChatCreateScreen::checkSquareAvailability(double latitude, double longitude)
{
    auto alive = guard(this);
    // Set before the first wait, and so before any other event can be handled: the next tap
    // already finds it true. Clearing the squares also switches the create button off for the
    // length of the check.
    m_isChecking = true;
    m_squares.clear();
    m_checkingOverlay->show();
    m_checkingOverlay->raise();
    reCreateRect();
    refreshCreateButton();
    try {
        // The answer goes into a local variable first, because m_squares may no longer exist when
        // the wait ends. Squares beyond the world's edge are dropped, so the list can be empty
        // even after a successful check.
        QList<SquareInfo> squares =
            squaresOnTheWorld(co_await m_placement->checkSquareAvailability(latitude, longitude));
        if (!alive)
            co_return;
        m_squares = std::move(squares);
        // Must be reset here and in the handler below alike; if it stayed true, onMapTap would
        // ignore every later tap.
        m_isChecking = false;
        m_checkingOverlay->hide();
        const std::optional<SquareInfo> proposed = proposedSquare(m_squares);
        // When the offered square is taken, its neighbours are dropped with it: the map shows no
        // pick, the hint returns and the button stays off. An empty answer ends the same way, but
        // without a message.
        if (proposed && proposed->occupied) {
            showOccupiedSnackbar();
            m_squares.clear();
        } else if (proposed) {
            // With a free square found, the name is the next thing needed, so typing can begin at
            // once.
            m_name->setFocus(Qt::OtherFocusReason);
        }
        reCreateRect();
        refreshCreateButton();
    } catch (...) {
        // Read first, while the exception is still being handled; the text is used only if the
        // screen is still there.
        const QString error = currentFailureText();
        if (!alive)
            co_return;
        m_isChecking = false;
        m_squares.clear();
        m_checkingOverlay->hide();
        reCreateRect();
        refreshCreateButton();
        showSnack(AppLocalizations::current().errorCheckingAvailability(error), nullptr, 4000);
    }
}

void ChatCreateScreen::showOccupiedSnackbar()
{
    showSnack(AppLocalizations::current().locationOccupiedMessage(), &AppColors::red700, 3000);
}

// ------------------------------------------------------------------------------ map layers

void ChatCreateScreen::reCreateRect()
{
    // Both layers are rebuilt in full from the nearby chats, m_squares and the chosen colour.
    // Callers change those fields first and then call this; nothing is patched in place.
    QVector<MapPolygon> polygons = nearbyChatPolygons(m_nearby->chats);
    const QColor selected = parseHexColor(m_selectedColor).value_or(QColor(QString(ChatColors::swatches[0])));
    QVector<MapMarker> markers;
    for (const SquareInfo& square : std::as_const(m_squares)) {
        polygons.append(proposedSquarePolygon(square, selected));
        // A square that came back without four corners is still drawn from the points it has, but
        // gets no label: occupiedLabel needs a centre and would throw.
        if (square.occupied && square.vertices.size() == 4)
            markers.append(occupiedLabel(square, squareOccupiedLabel(), font()));
    }
    m_map->setPolygons(std::move(polygons));
    m_map->setMarkers(std::move(markers));
}

// --------------------------------------------------------------------------------- the form

QCoro::Task<> ChatCreateScreen::showEmojiPicker()
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    auto* content = new QWidget;
    content->setObjectName(QStringLiteral("emojiDialog"));
    content->setFixedSize(300, 320);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    column->setSpacing(Spacing::sm);
    auto* title = new QLabel(AppLocalizations::current().selectEmoji(), content);
    Theme::setTextRole(title, Theme::TextRole::headlineSmall);
    column->addWidget(title);
    auto* scroll = new QScrollArea(content);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* grid = new EmojiPicker;
    grid->setObjectName(QStringLiteral("emojiDialogGrid"));
    grid->setCollapsible(false);
    grid->setCellMetrics(40, 4);
    grid->setEmojiPixelSize(24);
    grid->setSelectedEmoji(m_selectedEmoji);
    scroll->setWidget(grid);
    column->addWidget(scroll, 1);
    const OverlayCloser<QString> closer(content);
    // The picked emoji becomes the dialog's result, which the wait below receives. The dialog's
    // content is the connection's context, so the connection goes when the content does.
    connect(grid, &EmojiPicker::emojiPicked, content, [closer](const QString& emoji) { closer.close(emoji); });
    grid->setFocus();
    QCoro::Task<std::optional<QString>> shown = host->showDialog(closer);
    const std::optional<QString> emoji = co_await std::move(shown);
    if (!alive)
        co_return;
    // Empty when the dialog was closed without a pick, in which case the current emoji stays. A
    // new one is stored as well as shown, since createChat and retranslate read the member.
    if (emoji) {
        m_selectedEmoji = *emoji;
        m_emojiButton->setText(m_selectedEmoji);
    }
}

void ChatCreateScreen::onNameChanged()
{
    // Typing can only take the error away, never bring it up, so nobody is told that a name is
    // missing before trying to create the chat.
    if (m_nameError->isVisible() && chatCreationNameProblem(m_name->text()) == ChatNameProblem::none) {
        m_nameError->hide();
        Theme::setFieldError(m_name, false);
    }
    refreshCreateButton();
}

void ChatCreateScreen::onColorChanged(const QString& color)
{
    // Stored before the redraw, which reads the colour from this field. Only picked squares wear
    // the chosen colour, so without any the map is left alone.
    m_selectedColor = color;
    m_colors->setSelected(color);
    if (!m_squares.isEmpty())
        reCreateRect();
}

void ChatCreateScreen::refreshCreateButton()
{
    // Derives the button and the hint afresh from the name, the squares and the bloc's state.
    // Whatever changes one of these has to call it afterwards.
    const bool loading = std::holds_alternative<ChatCreationLoading>(m_bloc->state());
    m_create->setBusy(loading);
    // A name that is too long leaves the button available, as canCreateChat asks only that there
    // is one. createChat then refuses it and says why, which a disabled button could not.
    m_create->setAvailable(canCreateChat(m_name->text(), m_squares, loading));
    // During a check the list is empty too, but the overlay already tells what is going on, so the
    // hint waits until the check is over.
    m_squareHint->setVisible(m_squares.isEmpty() && !m_isChecking);
}

// Tests the name first, then the square, and sends the event only when both hold. Each early
// return comes before m_isCreating is set, so a refused attempt leaves nothing to undo.
void ChatCreateScreen::createChat()
{
    const AppLocalizations l10n = AppLocalizations::current();
    const ChatNameProblem problem = chatCreationNameProblem(m_name->text());
    m_nameError->setVisible(problem != ChatNameProblem::none);
    Theme::setFieldError(m_name, problem != ChatNameProblem::none);
    if (problem == ChatNameProblem::required) {
        m_nameError->setText(l10n.chatNameRequired());
        return;
    }
    if (problem == ChatNameProblem::tooLong) {
        m_nameError->setText(l10n.chatNameTooLong());
        return;
    }
    if (m_squares.isEmpty())
        return;
    // The optional may be dereferenced without a test, because proposedSquare answers nothing only
    // for an empty list, which was ruled out just above.
    const SquareInfo proposed = *proposedSquare(m_squares);
    if (proposed.occupied) {
        showSnack(l10n.locationOccupied(), &kOccupiedRed, 4000);
        return;
    }
    GeoPoint location;
    try {
        // squaresOnTheWorld lets a square without four corners through, so this is where one is
        // caught: the user sees the error and no request is sent.
        location = chatPointOf(proposed);
    } catch (...) {
        showSnack(l10n.errorCreatingChat(currentFailureText()), &kOccupiedRed, 4000);
        return;
    }
    // From here until onStateChanged sees a success or an error, taps are ignored and the map does
    // not respond. Both of those outcomes must undo the two settings, or the page would stay
    // locked.
    m_isCreating = true;
    m_map->setInteractive(false);
    CreateChatEvent event;
    event.location = location;
    // The name goes out exactly as typed and as checked above, with spaces at its ends included.
    event.name = m_name->text();
    event.color = m_selectedColor;
    event.type = 0;
    event.icon = m_selectedEmoji;
    m_bloc->add(std::move(event));
}

void ChatCreateScreen::onStateChanged()
{
    // A copy, not a reference: the chat and the error below point into it and stay valid even if
    // the navigation destroys this screen and closes its bloc.
    const ChatCreationState state = m_bloc->state();
    // Runs for each state, so the loading state, which has no branch below, still gives the button
    // its busy look.
    refreshCreateButton();
    if (const auto* success = std::get_if<ChatCreationSuccess>(&state)) {
        m_isCreating = false;
        m_map->setInteractive(true);
        const Chat& chat = success->chat;
        // A chat the server made without a username or address opens by its id.
        const QString reference = chatNavigationKey(chat);
        const bool openable = isOpenableChatKey(reference);
        // The list is told to refresh before the page is left, so it can pick up the new chat
        // whichever of the three ways below is taken.
        ChatsListBloc::triggerRefresh();
        const QColor green = kFreeGreen;
        // The snack bar goes to the window's host first: this page may be replaced below.
        showSnack(AppLocalizations::current().chatCreatedSuccessfully(), &green, 4000);
        // A wide window swaps this pane for the chat, and a narrow one goes to the chat's page. A
        // chat without a usable key cannot be opened, so the list is shown instead. No member is
        // touched after the navigation, as the screen may be gone.
        if (m_context.navigator->isWide() && openable) {
            m_context.navigator->replacePane(routes::chat(reference, chat.name()), reference);
        } else if (openable) {
            m_context.navigator->goTo(routes::chat(reference, chat.name()));
        } else {
            m_context.navigator->goTo(routes::chats());
        }
    } else if (const auto* error = std::get_if<ChatCreationError>(&state)) {
        // Name, colour and picked squares are left as they are, so the user can try again without
        // filling in the form anew.
        m_isCreating = false;
        m_map->setInteractive(true);
        // The kind of error is told from its message. Unverified email and missing funds get a
        // dialog of their own; any other message is shown as it came.
        if (isEmailNotVerifiedError(error->message))
            showEmailNotVerifiedDialog(m_context.overlay(this));
        else if (isInsufficientFundsError(error->message))
            showInsufficientFundsDialog(m_context.overlay(this), m_context.navigator);
        else
            showSnack(error->message, &kOccupiedRed, 4000);
    }
}

}  // namespace zelmo
