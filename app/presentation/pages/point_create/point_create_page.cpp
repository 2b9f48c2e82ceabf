/*
 * Lets the user pick a place for a new point, has it checked, then takes the form and creates the
 * point. A click on the preview opens PointLocationPicker as a full-window dialog; its result goes
 * from openLocationPicker() through usePickedLocation() to checkPermissions(). m_picked,
 * m_checking, m_allowed and m_creating hold the progress, and refresh() draws the page from them,
 * so it has to run after a change to any of them. Coroutines that touch widgets after a wait first
 * check that the widget still exists, and generation counters drop answers that a newer request
 * has overtaken.
 */
#include "presentation/pages/point_create/point_create_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/navigation/back_navigation.h"
#include "core/platform/location_service.h"
#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/point_editing_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/point_edit/point_form_rules.h"
#include "presentation/pages/point_edit/point_tags_editor.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/map/device_position.h"
#include "presentation/widgets/map/map_view.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/look_editor_section.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/username_editing.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {
// Where the preview starts until the device's position moves it, and where the picker opens when
// the preview map is not ready yet.
constexpr double kDefaultLatitude = 40.7128;
constexpr double kDefaultLongitude = -74.006;
// The "pick a place" label over the preview map.
constexpr int kVeilLabelHeight = 48;

QList<QColor> offeredColors()
{
    return {AppColors::deepOrange, AppColors::seed,    AppColors::success, AppColors::warning,
            AppColors::purple,     AppColors::pink500, AppColors::cyan500, AppColors::blueGrey500};
}

// Builds the marker that both the picker and the preview show. The paint function owns copies of
// the emoji and the font, so it can run long after this call has returned.
MapMarker emojiMarker(double latitude, double longitude, const QString& emoji, const QFont& base)
{
    MapMarker marker;
    marker.position = {latitude, longitude};
    marker.size = QSizeF(40, 40);
    marker.tappable = false;
    marker.look = QStringLiteral("emoji:") + emoji;  // a new emoji is a new picture
    marker.paint = [emoji, base](QPainter& p, const QRectF& box) {
        p.setFont(emojiFont(base, 30));
        p.drawText(box, Qt::AlignCenter, emoji);
    };
    return marker;
}

// Turns every failure into "no position": it is logged and the caller gets an empty optional, so a
// missing position never stops the page. The shared pointer is taken by value because the
// coroutine can outlive the caller's own copy.
QCoro::Task<std::optional<Position>> devicePosition(std::shared_ptr<LocationService> location, bool checkService)
{
    try {
        // Called inside the try as well, so an exception thrown before the first wait is caught
        // too.
        auto located = permittedPosition(std::move(location), checkService);
        co_return co_await std::move(located);
    } catch (...) {
        qCWarning(lcMap).noquote() << "No position for the point creation map:" << currentExceptionText();
        co_return std::nullopt;
    }
}
}  // namespace

// ------------------------------------------------------------------------------------ picker

PointLocationPicker::PointLocationPicker(PageContext context, double latitude, double longitude, double zoom,
                                         QString emoji, std::shared_ptr<PointEditingRepository> points,
                                         std::shared_ptr<LocationService> location, QWidget* parent)
    : QWidget(parent), m_context(std::move(context)), m_points(std::move(points)), m_location(std::move(location)),
      m_scheduler(Scheduler::qtTimers()), m_emoji(std::move(emoji))
{
    // Captured from the member, not from the parameter of the same name, which has already been
    // moved from. loadSquares() asks only through this function, and since it holds the repository
    // itself it does not depend on the picker.
    m_squaresSource = [points = m_points](GeoPoint northEast, GeoPoint southWest) {
        return points->squaresInBounds(northEast, southWest);
    };
    setObjectName(QStringLiteral("pointLocationPicker"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::sm, Spacing::sm);
    auto* title = new QLabel(AppLocalizations::current().selectLocationFirst(), this);
    QFont titleFont = title->font();
    titleFont.setPixelSize(FontSize::titleLarge);
    title->setFont(titleFont);
    // Wrapping and a minimum width of zero let the title give way in a narrow window, so the two
    // buttons beside it keep their room.
    title->setWordWrap(true);
    title->setMinimumWidth(0);
    bar->addWidget(title, 1);
    auto* here = new QToolButton(this);
    here->setObjectName(QStringLiteral("pickerMyLocation"));
    here->setAutoRaise(true);
    here->setToolTip(AppLocalizations::current().myLocation());
    here->setIcon(MaterialIcons::icon(MaterialIcons::locationOn, 24, QPalette::WindowText));
    connect(here, &QToolButton::clicked, this,
            [this] { detached(centreOnCurrentLocation(), QStringLiteral("picker: location")); });
    bar->addWidget(here);
    auto* close = new QToolButton(this);
    close->setObjectName(QStringLiteral("pickerClose"));
    close->setToolTip(AppLocalizations::current().cancel());
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 24, QPalette::WindowText));
    // Closes without going through m_closer, so no place is handed back and the page keeps its
    // earlier pick.
    connect(close, &QToolButton::clicked, this, [this] { OverlayHost::close(this); });
    bar->addWidget(close);
    column->addLayout(bar);
    MapOptions options;
    options.initialCenter = {latitude, longitude};
    options.initialZoom = zoom;
    options.gestures = MapGesture::all & ~MapGesture::rotate;
    m_map = new MapView(options, this);
    m_map->setTileSource(buildMapTileLayer(schemeFor(this).dark));
    column->addWidget(m_map, 1);
    // The first load has to wait for this signal: the query is made from the map's visible bounds,
    // and loadSquares() does nothing while m_ready is false.
    connect(m_map, &MapView::ready, this, [this] {
        m_ready = true;
        detached(loadSquares(), QStringLiteral("picker squares"));
    });
    connect(m_map, &MapView::mapEvent, this, &PointLocationPicker::onMapEvent);
    connect(m_map, &MapView::mapTapped, this, &PointLocationPicker::onMapTap);
}

// Tells whether an event leaves the map resting on a new view. While the user drags, the single
// moves do not count, and the moveEnd that closes the drag does. A move made by the controller
// counts at once.
bool pickerReloadsSquaresOn(const MapEvent& event)
{
    switch (event.kind) {
    case MapEventKind::moveEnd:
    case MapEventKind::flingEnd:
    case MapEventKind::doubleClickZoomEnd:
    case MapEventKind::wheelZoom:
    case MapEventKind::rotateEnd: return true;
    case MapEventKind::move:
        // A jump made in one step (the my-location button, a fit, a resize) ends where it starts.
        return event.source == MapEventSource::controller || event.source == MapEventSource::fit ||
               event.source == MapEventSource::resize;
    default: return false;
    }
}

void PointLocationPicker::onMapEvent(const MapEvent& event)
{
    // The squares are asked for 400 ms after the event, not at once, and the newest timer's handle
    // replaces the one before it. If two loads still overlap, loadSquares() keeps only the newer
    // answer.
    if (pickerReloadsSquaresOn(event))
        m_pendingLoad = m_scheduler->singleShot(std::chrono::milliseconds(400),
                                                [this] { detached(loadSquares(), QStringLiteral("picker squares")); });
}

QCoro::Task<> PointLocationPicker::loadSquares()
{
    if (!m_ready)
        co_return;
    auto alive = guard(this);
    // Answers can come back out of order: only the newest load's squares are kept.
    const quint64 generation = ++m_squaresGeneration;
    // Read at the moment of the load, not of the event, so the query covers what the map shows
    // now.
    const LatLngBounds visible = m_map->controller()->visibleBounds();
    const SquareQueryBounds b = pointSquaresQueryBounds(visible.northEast.latitude, visible.southWest.latitude,
                                                        visible.northEast.longitude, visible.southWest.longitude);
    try {
        const GeoPoint northEast{b.north, b.east};
        const GeoPoint southWest{b.south, b.west};
        QList<PointSquareData> squares = co_await m_squaresSource(northEast, southWest);
        // `alive` is tested first, because the counter is a member and may not be read once the
        // picker is gone. With loads 1 and 2 under way the counter stands at 2, so the answer to
        // load 1 is dropped even if it comes in last.
        if (!alive || generation != m_squaresGeneration)
            co_return;
        // Kept for onMapTap(), which looks the tapped place up in this list. What is drawn and
        // what can be picked therefore come from the same answer.
        m_squares = std::move(squares);
        QVector<MapPolygon> polygons;
        for (const PointSquareData& s : std::as_const(m_squares)) {
            const double lat = pointCellCentre(s.latitude), lng = pointCellCentre(s.longitude);
            MapPolygon polygon;
            // The corners go round the cell, each half a side from its centre. For a centre at
            // latitude 40.715 the cell runs from 40.71 to 40.72, so a side is 0.01 degrees.
            polygon.points = {{lat - 0.005, lng - 0.005},
                              {lat - 0.005, lng + 0.005},
                              {lat + 0.005, lng + 0.005},
                              {lat + 0.005, lng - 0.005}};
            QColor c = pointColorOf(s.chatColor, AppColors::seed);
            // One colour at two strengths: a faint fill that lets the map show through, and a
            // stronger border that keeps neighbouring squares apart.
            c.setAlphaF(0.35);
            polygon.fill = c;
            c.setAlphaF(0.8);
            polygon.border = c;
            polygon.borderWidth = 1.5;
            polygons.append(polygon);
        }
        m_map->setPolygons(std::move(polygons));
    } catch (...) {
        // A failed load leaves the earlier squares and polygons in place, since both are replaced
        // only after an answer. Nothing here touches a member, so `alive` need not be checked.
        qCWarning(lcMap).noquote() << "_loadSquares error: " + currentExceptionText();
    }
}

QCoro::Task<> PointLocationPicker::centreOnCurrentLocation()
{
    auto alive = guard(this);
    QCoro::Task<std::optional<Position>> lookup = devicePosition(m_location, false);
    const std::optional<Position> position = co_await std::move(lookup);
    // Without a position the map stays where it is. The move is made by the controller, so
    // onMapEvent() counts it as finished and the squares of the new view are loaded.
    if (alive && position)
        m_map->controller()->move({position->latitude, position->longitude}, 15);
}

void PointLocationPicker::onMapTap(const LatLng& position)
{
    // Only a tap inside one of the loaded squares counts, because the square supplies the chat
    // that the point will belong to. A tap elsewhere is explained in a snack bar and the picker
    // stays open for another try.
    const std::optional<PointSquareData> square = pointSquareAt(m_squares, position.latitude, position.longitude);
    if (!square) {
        if (OverlayHost* host = m_context.overlay(this)) {
            SnackBar bar;
            bar.text = AppLocalizations::current().pointOutsideSquare();
            bar.background = AppColors::red700;
            host->showSnackBar(std::move(bar));
        }
        return;
    }
    m_map->setMarkers({emojiMarker(position.latitude, position.longitude, m_emoji, font())});
    const PointLocationResult result{position.latitude, position.longitude, *square};
    // The signal goes out before the closer ends the dialog, while the picker is still open. Both
    // get the same local result.
    Q_EMIT picked(result);
    m_closer.close(result);
}

// -------------------------------------------------------------------------------------- page

struct PointCreateMapPage::Texts {
    // The titles beside the switches. addSwitchFields() fills these pointers and retranslate()
    // writes through them, so the form has to be built before the first retranslate().
    QLabel* phoneTitle;
    QLabel* websiteTitle;
    QLabel* autoRenewTitle;
};

PointCreateMapPage::PointCreateMapPage(PageContext context, Dependencies deps, QWidget* parent)
    : ScrollFormPage(parent), m_context(std::move(context)), m_points(std::move(deps.points)),
      m_location(std::move(deps.location)), m_texts(new Texts{})
{
    // Taken from m_points because deps.points has been moved into it. checkPermissions() asks only
    // through this function.
    m_permissionCheck = [points = m_points](QString chatId, double latitude, double longitude, qint64 tagCount) {
        return points->placementAt(std::move(chatId), latitude, longitude, tagCount);
    };
    setObjectName(QStringLiteral("pointCreateMapPage"));
    m_locationButton = new QToolButton(topBar());
    m_locationButton->setAutoRaise(true);
    m_locationButton->setIconSize(QSize(24, 24));
    connect(m_locationButton, &QToolButton::clicked, this,
            [this] { detached(centreOnCurrentLocation(false), QStringLiteral("point create: location")); });
    topBar()->addAction(m_locationButton);

    // The preview runs edge to edge; the stages below keep their own margins.
    QWidget* body = this->body();
    QVBoxLayout* bodyColumn = form();
    bodyColumn->setContentsMargins(0, 0, 0, 0);
    bodyColumn->addWidget(buildPreview(body));
    // Below the preview one stage at a time: nothing picked, the server checking, its refusal, the form.
    m_stage = new QStackedWidget(body);
    m_empty = new QWidget(m_stage);
    m_stage->addWidget(m_empty);
    // The three builders give their widgets m_stage as parent, so it must exist before they run.
    // Which view shows is decided by refresh(), by pointer and not by index, so their order here
    // carries no meaning.
    m_stage->addWidget(buildCheckingView());
    m_stage->addWidget(buildRefusalView());
    m_stage->addWidget(buildForm());
    bodyColumn->addWidget(m_stage);
    bodyColumn->addStretch();

    // Runs once every view is built, since it writes texts into all of them and ends with
    // refresh(), which chooses the first stage. The position is looked up afterwards and may
    // arrive much later.
    retranslate();
    detached(centreOnCurrentLocation(true), QStringLiteral("point create: location"));
}

// The preview: no gestures; a click anywhere opens the picker.
QWidget* PointCreateMapPage::buildPreview(QWidget* parent)
{
    auto* previewArea = new QWidget(parent);
    previewArea->setFixedHeight(220);
    previewArea->setCursor(Qt::PointingHandCursor);
    // Clicks on the preview are handled in eventFilter(). The veil, its label and the chip let the
    // mouse through so that they do not catch the clicks themselves.
    previewArea->installEventFilter(this);
    // The map, the veil and the chip share one cell and so lie on top of each other. Later
    // siblings are drawn over earlier ones, so the map has to be made first.
    auto* stack = new QGridLayout(previewArea);
    stack->setContentsMargins(0, 0, 0, 0);
    MapOptions options;
    options.initialCenter = {kDefaultLatitude, kDefaultLongitude};
    options.initialZoom = 15;
    options.interactive = false;
    m_preview = new MapView(options, previewArea);
    m_preview->setTileSource(buildMapTileLayer(schemeFor(this).dark));
    stack->addWidget(m_preview, 0, 0);
    // Until a place is picked: a light veil over the map and, centred on it, a dark rounded label
    // that reads on any map.
    m_veil = new RoundedBox(BoxLook{Shades::veil, QColor(), 0}, previewArea);
    m_veil->setObjectName(QStringLiteral("previewVeil"));
    m_veil->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* veilColumn = new QVBoxLayout(m_veil);
    // The radius of 24 is half the label's minimum height of 48, which makes its ends half
    // circles. Both come from the same constant and have to change together.
    auto* veilLabel = new RoundedBox(BoxLook{Shades::scrim, QColor(), kVeilLabelHeight / 2}, m_veil);
    veilLabel->setObjectName(QStringLiteral("previewVeilLabel"));
    veilLabel->setAttribute(Qt::WA_TransparentForMouseEvents);  // a click anywhere opens the picker
    auto* veilRow = new QHBoxLayout(veilLabel);
    veilRow->setContentsMargins(Spacing::lg, Spacing::md, Spacing::xl, Spacing::md);
    veilLabel->setMinimumHeight(kVeilLabelHeight);  // round ends
    veilRow->setSpacing(Spacing::sm);
    auto* veilIcon = new QLabel(veilLabel);
    veilIcon->setPixmap(MaterialIcons::pixmap(MaterialIcons::place, 20, Qt::white, false, devicePixelRatioF()));
    veilRow->addWidget(veilIcon);
    m_veilText = new QLabel(veilLabel);
    m_veilText->setObjectName(QStringLiteral("previewVeilText"));
    QPalette veilPalette = m_veilText->palette();
    veilPalette.setColor(QPalette::WindowText, Qt::white);
    m_veilText->setPalette(veilPalette);
    veilRow->addWidget(m_veilText, 1);
    veilColumn->addWidget(veilLabel, 0, Qt::AlignCenter);
    stack->addWidget(m_veil, 0, 0);
    auto* chip =
        new PillLabel(translucent(Qt::black, 140), Radius::lg, QMargins(Spacing::md, 6, Spacing::md, 6), previewArea);
    chip->setInset(Spacing::sm);
    chip->setTextColor(Qt::white);
    chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_changeChip = chip;
    stack->addWidget(m_changeChip, 0, 0, Qt::AlignBottom | Qt::AlignRight);
    stack->setContentsMargins(0, 0, 0, 0);
    return previewArea;
}

QWidget* PointCreateMapPage::buildCheckingView()
{
    m_checkingView = new QWidget(m_stage);
    auto* checking = new QVBoxLayout(m_checkingView);
    checking->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    checking->addWidget(new BusySpinner(36, SpinnerLook{.stroke = 3.6}, m_checkingView), 0,
                        Qt::AlignHCenter | Qt::AlignTop);
    return m_checkingView;
}

// Why the server refused the place, and the way back to the picker.
QWidget* PointCreateMapPage::buildRefusalView()
{
    m_refusal = new QWidget(m_stage);
    auto* refusal = new QVBoxLayout(m_refusal);
    refusal->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::xxl);
    refusal->setSpacing(Spacing::md);
    auto* warn = new QLabel(m_refusal);
    warn->setPixmap(MaterialIcons::pixmap(MaterialIcons::errorOutline, 48, AppColors::orange400));
    refusal->addWidget(warn, 0, Qt::AlignHCenter);
    m_refusalText = new QLabel(m_refusal);
    m_refusalText->setObjectName(QStringLiteral("refusalText"));
    // The reason comes from the server or from an error, so it is shown as written: by default a
    // QLabel would render text that looks like markup.
    m_refusalText->setTextFormat(Qt::PlainText);
    m_refusalText->setWordWrap(true);
    m_refusalText->setAlignment(Qt::AlignCenter);
    refusal->addWidget(m_refusalText);
    m_refusalButton = new QPushButton(m_refusal);
    Theme::setVariant(m_refusalButton, Theme::ButtonVariant::outlined);
    // Leads to the same picker as a click on the preview, so a refused place is simply replaced by
    // the next pick.
    connect(m_refusalButton, &QPushButton::clicked, this,
            [this] { detached(openLocationPicker(), QStringLiteral("point create: picker")); });
    refusal->addWidget(m_refusalButton, 0, Qt::AlignHCenter);
    refusal->addStretch();
    return m_refusal;
}

// What the point costs a month, and how the sum is made.
QWidget* PointCreateMapPage::buildCostCard(QWidget* parent)
{
    auto* costCard = new QWidget(parent);
    costCard->setObjectName(QStringLiteral("costCard"));
    Theme::setSurface(costCard, Theme::Surface::tonalCard);
    auto* costColumn = new QVBoxLayout(costCard);
    costColumn->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    // Both labels stay empty until refresh() writes the sum and its parts into them.
    m_cost = new QLabel(costCard);
    Theme::setTextRole(m_cost, Theme::TextRole::titleMedium);
    QFont costFont = m_cost->font();
    costFont.setWeight(QFont::DemiBold);
    m_cost->setFont(costFont);
    m_breakdown = formHint(costCard);
    costColumn->addWidget(m_cost);
    costColumn->addWidget(m_breakdown);
    return costCard;
}

// The form once the place is allowed: cost, look, texts, tags, the optional fields and Create.
QWidget* PointCreateMapPage::buildForm()
{
    m_form = new QWidget(m_stage);
    auto* form = new QVBoxLayout(m_form);
    form->setContentsMargins(Spacing::lg, Spacing::md, Spacing::lg, Spacing::xxl);
    form->setSpacing(Spacing::sm);
    form->addWidget(buildCostCard(m_form));
    addLookFields(form);
    m_name = new QLineEdit(m_form);
    m_name->setObjectName(QStringLiteral("pointNameField"));
    m_name->setMaxLength(50);
    // Enter in the name field does the same as the Create button. createPoint() turns down a
    // second call while the first is still running.
    connect(m_name, &QLineEdit::returnPressed, this, &PointCreateMapPage::createPoint);
    form->addWidget(m_name);
    m_nameError = formFieldError(m_form);
    form->addWidget(m_nameError);
    m_description = new QPlainTextEdit(m_form);
    m_description->setTabChangesFocus(true);
    // Room for three lines plus 30 pixels for the frame and margins: with a line spacing of 16
    // pixels the field is 16 * 3 + 30 = 78 high.
    m_description->setFixedHeight(QFontMetrics(m_description->font()).lineSpacing() * 3 + 30);
    // QPlainTextEdit has no length limit of its own, unlike the QLineEdit above, so the helper
    // sets one.
    limitPlainText(m_description, 500);
    form->addWidget(m_description);
    m_hours = new QLineEdit(m_form);
    form->addWidget(m_hours);
    m_tags = new PointTagsEditor({}, m_form);
    // The number of tags is part of the price, so the cost has to be worked out again with each
    // change.
    connect(m_tags, &PointTagsEditor::tagsChanged, this, [this] { refresh(); });
    form->addWidget(m_tags);
    addSwitchFields(form);
    m_create = new BusyButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2, .color = QColor(Qt::white)}}, m_form);
    m_create->setObjectName(QStringLiteral("createPointButton"));
    Theme::setVariant(m_create, Theme::ButtonVariant::filled);
    m_create->setFixedHeight(48);
    connect(m_create, &QPushButton::clicked, this, &PointCreateMapPage::createPoint);
    form->addWidget(m_create);
    return m_form;
}

// Emoji and colour; the preview shows the point as it will look.
void PointCreateMapPage::addLookFields(QVBoxLayout* form)
{
    m_look = new LookEditorSection(m_form);
    m_look->setSectionGap(0);  // the pickers follow each other at the form's spacing
    m_look->emojiPicker()->setEmojis(pointEmojis());
    m_look->emojiPicker()->setCollapsible(false);
    m_look->colorPicker()->setColors(offeredColors());
    // The starting values are set before the signals are connected, so they do not come back as if
    // the user had picked them.
    m_look->setEmoji(m_selectedEmoji);
    m_look->setColor(m_color);
    connect(m_look, &LookEditorSection::emojiPicked, this, [this](const QString& e) {
        m_selectedEmoji = e;
        showPickedMarker();  // the preview shows the point as it will look
    });
    // Only remembered for createNow(). The preview marker shows the emoji alone, so a new colour
    // needs no redraw.
    connect(m_look, &LookEditorSection::colorPicked, this, [this](const QColor& c) { m_color = c; });
    form->addWidget(m_look);
}

// Phone and website, each shown when its switch is on, and the auto-renewal switch.
void PointCreateMapPage::addSwitchFields(QVBoxLayout* form)
{
    Texts& t = *m_texts;
    // Both pointers are taken by reference, so the lambda fills the page's own switch member and
    // the matching title in Texts.
    auto addSwitch = [&](ToggleSwitch*& toggle, QLabel*& title) {
        auto* row = new QHBoxLayout;
        title = new QLabel(m_form);
        toggle = new ToggleSwitch(m_form);
        row->addWidget(title, 1);
        row->addWidget(toggle);
        form->addLayout(row);
    };
    addSwitch(m_phoneSwitch, t.phoneTitle);
    m_phoneSwitch->setObjectName(QStringLiteral("phoneSwitch"));
    m_phone = new QLineEdit(m_form);
    m_phone->setObjectName(QStringLiteral("phoneField"));
    m_phone->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    // Placed straight below its switch; refresh() hides it while the switch is off, but the typed
    // text is kept.
    form->addWidget(m_phone);
    addSwitch(m_websiteSwitch, t.websiteTitle);
    m_website = new QLineEdit(m_form);
    m_website->setObjectName(QStringLiteral("websiteField"));
    m_website->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    form->addWidget(m_website);
    m_websiteError = formFieldError(m_form);
    m_websiteError->setObjectName(QStringLiteral("websiteError"));
    form->addWidget(m_websiteError);
    addSwitch(m_autoRenew, t.autoRenewTitle);
    // The switches change both the price and which fields are seen. The texts are followed too,
    // because the cost functions are given the typed phone and website and the website error is
    // shown during typing.
    connect(m_phoneSwitch, &QAbstractButton::toggled, this, [this] { refresh(); });
    connect(m_websiteSwitch, &QAbstractButton::toggled, this, [this] { refresh(); });
    connect(m_phone, &QLineEdit::textChanged, this, [this] { refresh(); });
    connect(m_website, &QLineEdit::textChanged, this, [this] { refresh(); });
}

PointCreateMapPage::~PointCreateMapPage() = default;

EmojiPicker* PointCreateMapPage::emojiPicker() const
{
    return m_look->emojiPicker();
}

void PointCreateMapPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    Texts& t = *m_texts;
    topBar()->setTitle(l10n.createPoint());
    m_locationButton->setToolTip(l10n.myLocation());
    m_locationButton->setIcon(MaterialIcons::icon(MaterialIcons::locationOn, 24, QPalette::WindowText));
    m_veilText->setText(l10n.selectLocationFirst());
    m_changeChip->setText(l10n.changeLocation());
    m_refusalButton->setText(l10n.changeLocation());
    m_look->setHeaders(l10n.pointEmoji(), l10n.pointColor());
    m_name->setPlaceholderText(l10n.pointName());
    m_description->setPlaceholderText(l10n.pointDescription());
    m_hours->setPlaceholderText(l10n.pointWorkingHours());
    t.phoneTitle->setText(l10n.pointPhone());
    m_phone->setPlaceholderText(l10n.phoneNumber());
    t.websiteTitle->setText(l10n.pointWebsite());
    m_website->setPlaceholderText(l10n.websiteUrl());
    t.autoRenewTitle->setText(l10n.pointAutoRenew());
    m_create->setLabel(l10n.createPointButton());
    // The refusal, the website error and the two cost texts are written in refresh(), so it has to
    // run for them to change language as well.
    refresh();
}

void PointCreateMapPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

bool PointCreateMapPage::eventFilter(QObject* watched, QEvent* event)
{
    // Acts on the release of the left button and swallows that event; everything else goes on as
    // usual. The watched object is not checked, as the filter is installed on the preview area
    // alone.
    if (event->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        detached(openLocationPicker(), QStringLiteral("point create: picker"));
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

bool PointCreateMapPage::websiteRefused() const
{
    // With the switch off the text is ignored, so a bad address left in the hidden field cannot
    // block creation.
    return m_websiteSwitch->isChecked() && !websiteAddress(m_website->text());
}

qint64 PointCreateMapPage::totalCost() const
{
    // The base price and the chat's fee are those of the last allowed place; the rest is read from
    // the form as it stands now, so the sum can be worked out without asking the server again.
    return pointMonthlyCost(m_baseCost, m_chatCommission, m_phoneSwitch->isChecked(), m_phone->text(),
                            m_websiteSwitch->isChecked(), m_website->text(), m_tags->tags().size());
}

void PointCreateMapPage::refresh()
{
    // Sets everything from the members and the fields and keeps nothing of its own, so it can be
    // called after any change and as often as needed.
    const AppLocalizations l10n = AppLocalizations::current();
    const bool picked = m_picked.has_value();
    m_veil->setVisible(!picked);
    m_changeChip->setVisible(picked);
    // The order matters: a running check wins over whatever m_allowed held before. m_allowed has
    // three values, and when empty it equals neither true nor false, so a place without a verdict
    // falls through to the blank view.
    if (m_checking)
        m_stage->setCurrentWidget(m_checkingView);
    else if (m_allowed == true)
        m_stage->setCurrentWidget(m_form);
    else if (m_allowed == false && picked)
        m_stage->setCurrentWidget(m_refusal);
    else
        m_stage->setCurrentWidget(m_empty);
    // An empty reason gets a general text, so the refusal view is never shown without words.
    m_refusalText->setText(m_reason.isEmpty() ? l10n.pointNotAllowedInChat() : m_reason);
    m_phone->setVisible(m_phoneSwitch->isChecked());
    m_website->setVisible(m_websiteSwitch->isChecked());
    // Told as it is typed; what is not an address costs nothing and is not sent.
    showFieldError(m_website, m_websiteError,
                   websiteRefused() ? std::optional<QString>(l10n.websiteInvalid()) : std::nullopt);
    m_cost->setText(l10n.pointMonthlyCost(int(totalCost())));
    // The parts add up to the total: the square's price, the chat's fee and every extra (tags too).
    m_breakdown->setText(l10n.pointCostBreakdown(
        int(m_baseCost), int(m_chatCommission),
        int(pointExtraCost(m_phoneSwitch->isChecked(), m_phone->text(), m_websiteSwitch->isChecked(), m_website->text(),
                           m_tags->tags().size()))));
    m_create->setBusy(m_creating);
}

const QStringList& PointCreateMapPage::tags() const
{
    return m_tags->tags();
}

QLineEdit* PointCreateMapPage::tagField() const
{
    return m_tags->field();
}

QCoro::Task<> PointCreateMapPage::centreOnCurrentLocation(bool checkService)
{
    auto alive = guard(this);
    QCoro::Task<std::optional<Position>> lookup = devicePosition(m_location, checkService);
    const std::optional<Position> position = co_await std::move(lookup);
    // Without a position the preview stays where it is. Otherwise it is centred there at zoom 15,
    // the zoom it also starts with.
    if (!alive || !position)
        co_return;
    m_preview->controller()->move({position->latitude, position->longitude}, 15);
}

QCoro::Task<> PointCreateMapPage::openLocationPicker()
{
    OverlayHost* host = m_context.overlay(this);
    // No picker while the point is being created: its place has already been sent, and a new pick
    // would make the page show a different one.
    if (!host || m_creating)
        co_return;
    auto alive = guard(this);
    const MapCamera camera = m_preview->camera();
    // The camera is used only once the map is ready, so that the picker opens on the same view as
    // the preview; before that the default place and zoom 15 stand in.
    const bool ready = m_preview->isReady();
    auto* picker = new PointLocationPicker(m_context, ready ? camera.center.latitude : kDefaultLatitude,
                                           ready ? camera.center.longitude : kDefaultLongitude,
                                           ready ? camera.zoom : 15, m_selectedEmoji, m_points, m_location);
    OverlayHost::DialogOptions options;
    options.fillWindow = true;  // a full-size page, whatever the window's width
    QCoro::Task<std::optional<PointLocationResult>> shown = host->showDialog(picker->closer(), options);
    const std::optional<PointLocationResult> result = co_await std::move(shown);
    // The wait lasts as long as the picker is open, and the page may be gone by its end.
    if (!alive)
        co_return;
    // No result means the picker was closed without a pick; the earlier place, its verdict and the
    // filled form then stay as they were.
    if (result)
        co_await usePickedLocation(*result);
}

void PointCreateMapPage::showPickedMarker()
{
    // Called after a pick and after a change of emoji. Before the first pick there is no place to
    // mark, so nothing happens.
    if (m_picked)
        m_preview->setMarkers({emojiMarker(m_picked->latitude, m_picked->longitude, m_selectedEmoji, font())});
}

QCoro::Task<> PointCreateMapPage::usePickedLocation(PointLocationResult result)
{
    m_picked = result;
    // The old verdict and reason go before refresh() runs, so that the refusal or the form of the
    // former place is not shown for the new one.
    m_allowed.reset();
    m_reason.clear();
    // Only the centre changes; the zoom stays as the preview had it.
    if (m_preview->isReady())
        m_preview->controller()->move({result.latitude, result.longitude}, m_preview->camera().zoom);
    showPickedMarker();
    refresh();
    co_await checkPermissions();
}

QCoro::Task<> PointCreateMapPage::checkPermissions()
{
    if (!m_picked)
        co_return;
    auto alive = guard(this);
    // A newer pick supersedes this check: its answer must not set the refusal or the cost.
    const quint64 generation = ++m_checkGeneration;
    m_checking = true;
    refresh();
    // What the request needs is copied before the wait, since a newer pick can replace m_picked
    // meanwhile. Tags added later are priced by totalCost() without another check.
    const QString chatId = QString::number(m_picked->square.chatId);
    const double latitude = m_picked->latitude, longitude = m_picked->longitude;
    const qint64 tagCount = m_tags->tags().size();
    try {
        const PointPlacement placement = co_await m_permissionCheck(chatId, latitude, longitude, tagCount);
        // An overtaken answer returns without clearing m_checking, because the spinner now belongs
        // to the newer check. For instance, after a second pick the counter is 2, and the answer
        // that carries 1 stops here.
        if (!alive || generation != m_checkGeneration)
            co_return;
        m_allowed = placement.allowed;
        m_reason = placement.reason;
        // A refusal brings no prices over. The earlier ones stay in the members but are not seen,
        // as the form is hidden.
        if (placement.allowed) {
            m_baseCost = placement.baseCost;
            m_chatCommission = placement.chatCommission;
        }
        m_checking = false;
        refresh();
        // m_allowed was set just above, so it holds a value here. The refusal view is already
        // showing, and the snack bar comes on top of it.
        if (!*m_allowed) {
            if (OverlayHost* host = m_context.overlay(this)) {
                SnackBar bar;
                bar.text = pointRefusalText(m_reason);
                bar.background = AppColors::orange700;
                host->showSnackBar(std::move(bar));
            }
        }
    } catch (...) {
        // Read while the exception is still being handled. A failed check is then treated as a
        // refusal with this text as its reason, so the user gets the button back to the picker
        // instead of an endless spinner.
        const QString error = currentFailureText();
        if (!alive || generation != m_checkGeneration)
            co_return;
        m_checking = false;
        m_allowed = false;
        m_reason = error;
        refresh();
    }
}

void PointCreateMapPage::createPoint()
{
    // A name made only of spaces counts as missing, because createNow() sends it trimmed. The name
    // error is set or cleared on every attempt.
    const bool nameOk = !m_name->text().trimmed().isEmpty();
    showFieldError(m_name, m_nameError,
                   nameOk ? std::nullopt : std::optional<QString>(AppLocalizations::current().pointNameRequired()));
    // The message itself is already shown by refresh(); here the field only gets the focus. Both
    // fields are dealt with before the return below, so one attempt points out both problems.
    if (websiteRefused())
        m_website->setFocus(Qt::OtherFocusReason);
    if (!nameOk || websiteRefused() || !m_picked || m_creating)
        return;
    // Set before the coroutine starts, so a second Enter or click is turned away at once, and
    // refresh() shows the button as busy.
    m_creating = true;
    refresh();
    detached(createNow(), QStringLiteral("point create: create"));
}

QCoro::Task<> PointCreateMapPage::createNow()
{
    auto alive = guard(this);
    // The whole form is read before the first wait, so later typing does not change what is sent.
    // m_picked is used unchecked here because createPoint() has made sure that it is set.
    NewPoint point;
    point.name = m_name->text().trimmed();
    point.description = m_description->toPlainText().trimmed();
    point.emoji = m_selectedEmoji;
    point.color = pointColorToHex(m_color);
    const QString phone = m_phone->text().trimmed();
    const QString website = websiteAddress(m_website->text()).value_or(QString());
    // Both optional fields need the switch on and some text. A number typed and then switched off
    // is left out, and so is a switch turned on over an empty field.
    if (m_phoneSwitch->isChecked() && !phone.isEmpty())
        point.phone = phone;
    if (m_websiteSwitch->isChecked() && !website.isEmpty())
        point.website = website;
    point.workingHours = m_hours->text().trimmed();
    point.latitude = m_picked->latitude;
    point.longitude = m_picked->longitude;
    point.chatId = QString::number(m_picked->square.chatId);
    point.autoRenew = m_autoRenew->isChecked();
    point.tags = m_tags->tags();
    try {
        const Point created = co_await m_points->createPoint(point);
        if (!alive)
            co_return;
        // The page may stay open beside the new point, so the form is made usable again before
        // anything else.
        m_creating = false;
        refresh();
        ChatsListPage::triggerPointsRefresh();
        const QString id = QString::number(created.id());
        // The new point opens in the pane (selected in the list) on a wide window, else on its route.
        AppNavigator& nav = m_context.nav();
        if (nav.isWide())
            nav.replacePane(routes::pointDetails(id), std::nullopt, id);
        else
            nav.goTo(routes::pointDetails(id));
    } catch (...) {
        // The text is taken first, while the exception is current, and the page is checked next,
        // before any member is touched.
        const QString error = currentFailureText();
        if (!alive)
            co_return;
        // Creation can be tried again at once: the button is freed and the form keeps all that was
        // typed.
        m_creating = false;
        refresh();
        // True means that the dialog has told the user, so no snack bar follows; other failures
        // are shown as one.
        if (openFailureDialog(m_context.overlay(this), m_context.navigator, error))
            co_return;
        if (OverlayHost* host = m_context.overlay(this))
            host->showSnackBar(SnackBar::failure(error));
    }
}

}  // namespace zelmo
