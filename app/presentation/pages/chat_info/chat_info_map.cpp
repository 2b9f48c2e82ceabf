/*
 * Shows a chat's squares in a small box, first as a live map and then as a stored picture of it. A
 * new chat or a switch between dark and light goes through restart, which puts up the live map and
 * lets initCache look for a picture; if none fits, captureAndCache takes one from the live map.
 * Both coroutines carry the generation they began with and drop their result once m_generation has
 * moved on. m_mode tells painting, resizing and clicks which of the states is on show.
 */
#include "presentation/pages/chat_info/chat_info_map.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/map_image_cache.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_info/chat_info_rules.h"
#include "presentation/widgets/map/map_snapshot.h"
#include "presentation/widgets/map/map_view.h"

#include <QCryptographicHash>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace zelmo {

namespace {

constexpr int kHeight = 200;
constexpr qreal kRadius = 8;

// Black at 54 % with round ends, under the "open" icon and text.
class OpenChip : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(Shades::scrim);
        p.drawRoundedRect(QRectF(rect()), 12, 12);
    }
};

// Whether a picture shows the box's shape: one taken at another width would be cropped or left
// with bare sides.
bool fitsBox(const QImage& image, QSize box)
{
    // A missing picture or a box without a size counts as fitting, so nothing is taken anew before
    // there is a shape to compare; initCache tests for a null image itself.
    if (image.isNull() || box.width() <= 0 || box.height() <= 0)
        return true;
    const double picture = double(image.width()) / image.height();
    const double shape = double(box.width()) / box.height();
    // The tolerance is 5 % of the box's shape: a 400 x 200 box has shape 2.0 and accepts pictures
    // from 1.9 to 2.1.
    return std::abs(picture - shape) <= 0.05 * shape;
}

}  // namespace

// A square with vertices adds its outline both to the drawing and to the points to fit. One
// without vertices adds only its own position, so the map frames it but draws nothing there.
// Vertices with fewer than two numbers are skipped.
InfoMapGeometry infoMapGeometry(const Chat& chat)
{
    InfoMapGeometry g;
    for (const ChatSquare& square : chat.squares()) {
        const auto& vertices = square.vertices();
        if (vertices && !vertices->isEmpty()) {
            QList<QPair<double, double>> outline;
            for (const QList<double>& v : *vertices) {
                if (v.size() >= 2)
                    outline.append({v[0], v[1]});
            }
            if (!outline.isEmpty()) {
                g.fitPoints.append(outline);
                g.outlines.append(outline);
            }
        } else {
            g.fitPoints.append({square.latitude(), square.longitude()});
        }
    }
    return g;
}

ChatInfoMapPreview::ChatInfoMapPreview(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("chatInfoMapPreview"));
    // With the height fixed, only a change of width alters the shape that fitsBox compares.
    setFixedHeight(kHeight);
    m_dark = schemeFor(this).dark;

    m_placeholder = new QLabel(this);
    m_placeholder->setObjectName(QStringLiteral("mapPlaceholderText"));
    m_placeholder->setAlignment(Qt::AlignCenter);
    m_placeholder->setWordWrap(true);
    m_placeholder->setAttribute(Qt::WA_TransparentForMouseEvents);

    m_chip = new OpenChip(this);
    m_chip->setObjectName(QStringLiteral("openMapChip"));
    // Clicks on the chip fall through to the preview, so the whole box opens the map through one
    // handler.
    m_chip->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* chipRow = new QHBoxLayout(m_chip);
    chipRow->setContentsMargins(Spacing::sm, Spacing::xs, Spacing::sm, Spacing::xs);
    chipRow->setSpacing(Spacing::xs);
    auto* chipIcon = new QLabel(m_chip);
    chipIcon->setPixmap(MaterialIcons::pixmap(MaterialIcons::openInNew, 12, Qt::white, false, devicePixelRatioF()));
    m_chipText = new QLabel(m_chip);
    Theme::setTextRole(m_chipText, Theme::TextRole::caption);
    Theme::setColorRole(m_chipText, Theme::ColorRole::onAccent);
    chipRow->addWidget(chipIcon);
    chipRow->addWidget(m_chipText);
    m_chip->hide();
    // Runs last because it sets texts on the placeholder and the chip and then places the chip, so
    // all of them must exist.
    retranslate();
}

ChatInfoMapPreview::~ChatInfoMapPreview() = default;

MapView* ChatInfoMapPreview::liveMap() const
{
    // showLive stores a MapView in m_map, which makes the cast valid; the result is null while the
    // placeholder or a picture is on show.
    return static_cast<MapView*>(m_map.data());
}

void ChatInfoMapPreview::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_placeholder->setText(l10n.locationMapPlaceholder());
    m_chipText->setText(l10n.openMap());
    m_chip->adjustSize();
    placeChip();
}

void ChatInfoMapPreview::setChat(const Chat& chat)
{
    // Compares just what the map draws, and does so before m_chat is overwritten. A chat that
    // differs only in its name, for example, is stored without rebuilding the map.
    const bool same =
        m_chat && m_chat->id() == chat.id() && m_chat->squares() == chat.squares() && m_chat->color() == chat.color();
    m_chat = chat;
    if (!same)
        restart();
}

void ChatInfoMapPreview::restart()
{
    // Raised before anything else, also on the way to the placeholder, so that a lookup or capture
    // still waiting for the former chat cannot put its picture here.
    ++m_generation;
    m_captured = false;
    m_cachedFile.clear();
    m_cachedImage = QImage();
    if (m_map) {
        // deleteLater acts only once control is back in the event loop, so the map is hidden now
        // and the pointer cleared to keep later code off it.
        m_map->hide();
        m_map->deleteLater();
        m_map = nullptr;
    }
    // Nothing to draw or fit without squares (a polygon alone gives no outline here).
    if (!m_chat || m_chat->squares().isEmpty()) {
        m_mode = Mode::placeholder;
        setCursor(Qt::ArrowCursor);
        m_placeholder->show();
        m_chip->hide();
        update();
        return;
    }
    m_placeholder->hide();
    setCursor(Qt::PointingHandCursor);
    m_mode = Mode::live;
    // The live map comes before the lookup: it fills the box meanwhile, and captureAndCache needs
    // it as its source.
    showLive();
    detached(initCache(m_generation), QStringLiteral("info map cache"));
}

QString ChatInfoMapPreview::cacheKey() const
{
    // The picture shows the chat's colour and squares: new ones need a new picture.
    QCryptographicHash squares(QCryptographicHash::Sha1);
    // Coordinates enter with four decimals, so 50.45012 and 50.45008 both count as "50.4501" and
    // keep the same picture. The order of the squares matters to the hash.
    for (const ChatSquare& square : m_chat->squares()) {
        squares.addData(QByteArray::number(square.latitude(), 'f', 4));
        squares.addData(QByteArray::number(square.longitude(), 'f', 4));
    }
    // Chat 7 with colour "#FF0000" gives "7_#FF0000_" and twelve hex digits. Dark or light is not
    // part of the key; it goes to the cache as a separate argument.
    return QString::number(m_chat->id()) + QLatin1Char('_') + m_chat->color() + QLatin1Char('_') +
           QString::fromLatin1(squares.result().toHex().left(12));
}

void ChatInfoMapPreview::showLive()
{
    MapOptions options;
    // Just a starting view; fitBounds below moves it to the squares.
    options.initialCenter = {50.5, 30.51};
    options.initialZoom = 13;
    options.interactive = false;
    options.gestures = MapGesture::none;
    options.background = AppColors::greyLight;
    auto* map = new MapView(options, this);
    map->setObjectName(QStringLiteral("infoLiveMap"));
    map->setTileSource(buildMapTileLayer(m_dark));
    const QColor color = infoMapColor(m_chat->color());
    QColor fill = color;
    fill.setAlphaF(0.3);
    const InfoMapGeometry geometry = infoMapGeometry(*m_chat);
    QVector<MapPolygon> polygons;
    for (const auto& outline : geometry.outlines) {
        MapPolygon polygon;
        for (const auto& [lat, lng] : outline)
            polygon.points.append(LatLng{lat, lng});
        polygon.fill = fill;
        polygon.border = color;
        polygon.borderWidth = 2;
        polygons.append(std::move(polygon));
    }
    map->setPolygons(std::move(polygons));
    std::vector<LatLng> points;
    for (const auto& [lat, lng] : geometry.fitPoints)
        points.push_back(LatLng{lat, lng});
    map->controller()->fitBounds(LatLngBounds::fromPoints(points), QMarginsF(32, 32, 32, 32));
    map->setGeometry(rect());
    map->show();
    m_map = map;
    // The map was created after the chip and so lies above it until the chip is raised.
    m_chip->raise();
    m_chip->show();
    placeChip();
}

void ChatInfoMapPreview::showCached(const QString& file, QImage image)
{
    m_cachedFile = file;
    m_cachedImage = std::move(image);
    m_mode = Mode::cached;
    // The picture is painted by this widget itself, and a child map would cover it.
    if (m_map) {
        m_map->hide();
        m_map->deleteLater();
        m_map = nullptr;
    }
    m_chip->raise();
    m_chip->show();
    update();
}

QCoro::Task<> ChatInfoMapPreview::initCache(quint64 generation)
{
    auto alive = guard(this);
    // Key and darkness are read before the first wait, since m_chat and m_dark may change during
    // it.
    const QString chatId = cacheKey();
    const bool dark = m_dark;
    const std::optional<QString> file = co_await MapImageCache::getCachedInfoFile(chatId, dark);
    // The widget may be gone or showing something else after the wait; alive is tested first
    // because reading m_generation needs a living object.
    if (!alive || generation != m_generation)
        co_return;
    if (file) {
        QImage image(*file);
        // The key holds no size, so a picture taken at another width can turn up here. It is
        // passed over, and the new capture is saved under the same key.
        if (!image.isNull() && fitsBox(image, size())) {
            showCached(*file, std::move(image));
            co_return;
        }
    }
    co_await captureAndCache(generation);
}

QCoro::Task<> ChatInfoMapPreview::captureAndCache(quint64 generation)
{
    auto alive = guard(this);
    // Stops a second capture within one generation, and one without a live map to take it from.
    if (m_captured || !m_map)
        co_return;
    const QString chatId = cacheKey();
    const bool dark = m_dark;
    // Taken only once every visible tile arrived; a picture with a failed tile is not kept.
    const std::optional<QByteArray> png = co_await captureMapSnapshot(liveMap(), 15000, 2.0);
    // Without a picture the live map simply stays, and m_captured remains false.
    if (!alive || generation != m_generation || !png)
        co_return;
    // Set before the waits on the cache below; restart and retake clear it again.
    m_captured = true;
    co_await MapImageCache::saveInfoImage(chatId, dark, *png);
    const std::optional<QString> file = co_await MapImageCache::getCachedInfoFile(chatId, dark);
    if (!alive || generation != m_generation || !file)
        co_return;
    QImage image(*file);
    if (!image.isNull())
        showCached(*file, std::move(image));
}

void ChatInfoMapPreview::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::PaletteChange) {
        const bool dark = schemeFor(this).dark;
        // Palette changes that keep the same darkness leave the map alone. A real switch needs
        // other tiles and another stored picture, hence the full restart.
        if (dark != m_dark) {
            m_dark = dark;
            if (m_chat)
                restart();
        }
    }
}

// Like restart, but goes straight to a capture, since the stored picture has the wrong shape. It
// expects cached mode, where showCached has already removed the former map; otherwise showLive
// would add a second one.
void ChatInfoMapPreview::retake()
{
    ++m_generation;
    m_captured = false;
    m_cachedFile.clear();
    m_cachedImage = QImage();
    m_mode = Mode::live;
    showLive();
    detached(captureAndCache(m_generation), QStringLiteral("info map picture"));
}

void ChatInfoMapPreview::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // The stored picture was taken at another width: the live map shows this one until a picture
    // of it is taken.
    if (m_mode == Mode::cached && !fitsBox(m_cachedImage, size()))
        retake();
    // Comes after retake so that a map created just above is sized and fitted too.
    if (m_map) {
        m_map->setGeometry(rect());
        // Fitted again at the width it now has: a fit made before the layout crops the squares.
        if (m_chat) {
            std::vector<LatLng> points;
            for (const auto& [lat, lng] : infoMapGeometry(*m_chat).fitPoints)
                points.push_back(LatLng{lat, lng});
            liveMap()->controller()->fitBounds(LatLngBounds::fromPoints(points), QMarginsF(32, 32, 32, 32));
        }
    }
    m_placeholder->setGeometry(rect().adjusted(12, 0, -12, 0));
    placeChip();
}

void ChatInfoMapPreview::placeChip()
{
    // The position depends on the chip's own size, so that is settled first. In a 320 x 200 box a
    // 90 x 24 chip lands at 222, 168, or at 8, 168 when the layout runs right to left.
    m_chip->adjustSize();
    const int x = layoutDirection() == Qt::RightToLeft ? 8 : width() - m_chip->width() - 8;
    m_chip->move(x, height() - m_chip->height() - 8);
}

void ChatInfoMapPreview::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // A pen one pixel wide is centred on its path; the half-pixel inset keeps the whole border
    // inside the widget.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    if (m_mode == Mode::placeholder) {
        p.setPen(QPen(AppColors::grey, 1));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(box, kRadius, kRadius);
        return;
    }
    QPainterPath clip;
    clip.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    p.setClipPath(clip);
    // Shows in the strips a picture leaves free, and in the whole box when there is neither
    // picture nor map.
    p.fillRect(rect(), m_dark ? Qt::black : Qt::white);
    if (m_mode == Mode::cached && !m_cachedImage.isNull()) {
        // Taken at this box's shape (another is taken anew); inside the box, centred.
        const QSizeF target = QSizeF(m_cachedImage.size()).scaled(QSizeF(size()), Qt::KeepAspectRatio);
        // An 800 x 400 picture in a 410 x 200 box is scaled to 400 x 200 and starts at x = 5,
        // leaving 5 pixels of background on each side.
        const QRectF dest(QPointF((width() - target.width()) / 2, (height() - target.height()) / 2), target);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(dest, m_cachedImage);
    }
}

void ChatInfoMapPreview::mouseReleaseEvent(QMouseEvent* event)
{
    // The release must happen inside the box, so dragging off before letting go cancels the click.
    // The placeholder has no map to open, and the callback may be unset.
    if (event->button() == Qt::LeftButton && m_mode != Mode::placeholder && rect().contains(event->pos()) && m_onOpen)
        m_onOpen();
}

}  // namespace zelmo
