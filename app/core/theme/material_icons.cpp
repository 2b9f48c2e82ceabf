/*
 * Turns the code points the screens use for icons into glyphs of the Material Icons font, and
 * draws them as text, pixmaps, icons or label pictures. A request goes through the sorted table to
 * a glyph, then to a pixmap drawn with a font whose file is loaded on first use. Icons given a
 * fixed colour are rendered up front, while icons given a palette role are rendered again whenever
 * they are asked for, so they follow the theme. The loaded family, the load result and the set of
 * reported code points are static and unlocked, so calls belong on the GUI thread.
 */
#include "core/theme/material_icons.h"

#include <QFile>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QIconEngine>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QDebug>

#include <algorithm>
#include <array>
#include <set>

namespace zelmo::MaterialIcons {

namespace {

// Sorted by code point (looked up by binary search). Icons the font has but the screens' code
// point set does not are keyed by their glyph.
const Entry kTable[] = {
    {0xE03A, "access_time", 0xE192, false},
    {0xE040, "account_balance", 0xE84F, false},
    {0xE041, "account_balance_wallet", 0xE850, false},
    {0xE047, "add", 0xE145, false},
    {0xE07E, "all_inclusive", 0xEB3D, false},
    {0xE092, "arrow_back", 0xE5C4, true},
    {0xE097, "arrow_downward", 0xE5DB, false},
    {0xE09C, "arrow_forward_ios", 0xE5E1, true},
    {0xE0A0, "arrow_upward", 0xE5D8, false},
    {0xE0CC, "calendar_today", 0xE935, false},
    {0xE0E1, "block", 0xE14B, false},
    {0xE0F1, "bookmark", 0xE866, false},
    {0xE0F4, "bookmark_border", 0xE867, false},
    {0xE116, "build", 0xE869, false},
    {0xE153, "chat", 0xE0B7, false},
    {0xE154, "chat_bubble", 0xE0CA, false},
    {0xE155, "chat_bubble_outline", 0xE0CB, false},
    {0xE15A, "check_circle", 0xE86C, false},
    {0xE15F, "chevron_right", 0xE5CC, true},
    {0xE16A, "close", 0xE5CD, false},
    {0xE190, "content_copy", 0xE14D, false},
    {0xE191, "content_cut", 0xE14E, false},
    {0xE1B1, "devices", 0xE1B1, false},  // keyed by its glyph
    {0xE1BB, "delete", 0xE872, false},
    {0xE1BC, "delete_forever", 0xE92B, false},
    {0xE1D1, "directions", 0xE52E, false},
    {0xE1F6, "done", 0xE876, false},
    {0xE1F7, "done_all", 0xE877, false},
    {0xE21A, "edit", 0xE3C9, false},
    {0xE22A, "email", 0xE0BE, false},
    {0xE237, "error", 0xE000, false},
    {0xE238, "error_outline", 0xE001, false},
    {0xE23E, "event", 0xE878, false},
    {0xE243, "exit_to_app", 0xE879, true},
    {0xE246, "expand_more", 0xE5CF, false},
    {0xE28D, "fitness_center", 0xEB43, false},
    {0xE28E, "flag", 0xE153, false},
    {0xE2C3, "forum", 0xE0BF, false},
    {0xE2CB, "fullscreen", 0xE5D0, false},
    {0xE2EC, "group", 0xE7EF, false},
    {0xE30B, "help_outline", 0xE8FD, false},
    {0xE320, "laptop_mac", 0xE320, false},      // keyed by its glyph
    {0xE321, "laptop_windows", 0xE321, false},  // keyed by its glyph
    {0xE322, "hotel", 0xE53A, false},
    {0xE325, "phone_iphone", 0xE325, false},  // keyed by its glyph
    {0xE351, "insert_emoticon", 0xE24E, false},
    {0xE356, "keyboard_arrow_right", 0xE315, true},
    {0xE366, "language", 0xE894, false},
    {0xE37F, "link", 0xE157, false},
    {0xE380, "link", 0xE157, false},
    {0xE38D, "local_cafe", 0xE541, false},
    {0xE394, "local_gas_station", 0xE546, false},
    {0xE395, "local_grocery_store", 0xE547, false},
    {0xE396, "local_hospital", 0xE548, false},
    {0xE399, "local_library", 0xE54B, false},
    {0xE39E, "local_pharmacy", 0xE550, false},
    {0xE3A3, "local_post_office", 0xE554, false},
    {0xE3AB, "location_on", 0xE0C8, false},
    {0xE3AE, "lock", 0xE897, false},
    {0xE3B1, "lock_outline", 0xE899, false},
    {0xE3B2, "login", 0xEA77, false},
    {0xE3C6, "manage_accounts", 0xF02E, false},
    {0xE3C8, "map", 0xE55B, false},
    {0xE3F7, "monetization_on", 0xE263, false},
    {0xE40D, "movie", 0xE02C, false},
    {0xE414, "museum", 0xEA36, false},
    {0xE44F, "notifications", 0xE7F4, false},
    {0xE451, "notifications_none", 0xE7F5, false},
    {0xE45B, "open_in_new", 0xE89E, false},
    {0xE478, "park", 0xEA63, false},
    {0xE47F, "pause_circle_outline", 0xE036, false},
    {0xE486, "people", 0xE7FB, false},
    {0xE491, "person", 0xE7FD, false},
    {0xE494, "person_add_alt_1", 0xEF65, false},
    {0xE495, "person_add_disabled", 0xE9CB, false},
    {0xE497, "person_outline", 0xE7FF, false},
    {0xE4A2, "phone", 0xE0CD, false},
    {0xE4C9, "place", 0xE55F, false},
    {0xE4CB, "play_arrow", 0xE037, false},
    {0xE4CE, "play_circle_outline", 0xE039, false},
    {0xE4F4, "push_pin", 0xF10D, false},
    {0xE4F5, "qr_code", 0xEF6B, false},
    {0xE4F7, "qr_code_scanner", 0xF206, false},
    {0xE514, "refresh", 0xE5D5, false},
    {0xE528, "reply", 0xE15E, true},
    {0xE556, "timer", 0xE425, false},
    {0xE559, "school", 0xE80C, false},
    {0xE567, "search", 0xE8B6, false},
    {0xE571, "send", 0xE163, false},
    {0xE593, "share", 0xE80D, false},
    {0xE596, "shield", 0xE9E0, false},
    {0xE59C, "shopping_basket", 0xE8CB, false},
    {0xE5FD, "star", 0xE838, false},
    {0xE606, "stop", 0xE047, false},
    {0xE60A, "store", 0xE8D1, false},
    {0xE60C, "storefront", 0xEA12, false},
    {0xE655, "theater_comedy", 0xEA66, false},
    {0xE67D, "trending_down", 0xE8E3, true},
    {0xE67F, "trending_up", 0xE8E5, true},
    {0xE6CB, "warning", 0xE002, false},
    {0xE859, "android", 0xE859, false},       // keyed by its glyph
    {0xE88F, "info_outline", 0xE88F, false},  // keyed by its glyph
    {0xE9BA, "logout", 0xE9BA, false},        // keyed by its glyph
    {0xEA23, "emoji_events", 0xEA23, false},  // keyed by its glyph
    {0xEE49, "add_reaction", 0xE1D3, false},
    {0xEFAB, "delete_sweep", 0xE16C, false},
    {0xF019, "keyboard", 0xE312, false},
    {0xF07B, "outlined_flag", 0xE16E, false},
    {0xF193, "add_location_outlined", 0xE55F, false},
    {0xF1AE, "map", 0xE55B, false},
    {0xF1C6, "chat_outlined", 0xE0B7, false},
    {0xF1DD, "monetization_on", 0xE263, false},
    {0xF237, "notifications_none", 0xE7F5, false},
    {0xF266, "payments", 0xEF63, false},
    {0xF2AC, "place", 0xE55F, false},
    {0xF2D7, "push_pin_outlined", 0xF10D, false},  // drawn as the glyph's outline
    {0xF30F, "report", 0xE160, false},
    {0xF379, "shield", 0xE9E0, false},
    {0xF3A8, "shield_outlined", 0xE9E0, false},
    {0xF44A, "timer", 0xE425, false},
    {0xF47C, "verified", 0xEF76, false},
    {0xF02A0, "gps_fixed", 0xE1B3, false},  // territory attack: the crosshair
};

// Tried in order; the first file that yields a font family ends the search.
const char* const kFontFiles[] = {
    "/usr/share/fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf",
};

// Outlined icons the installed font has only filled.
bool drawnAsOutline(uint codePoint)
{
    // The test is on the code point and not the glyph, because 0xE4F4 and 0xF2D7 share the glyph
    // 0xF10D and only the second is to be drawn hollow.
    return codePoint == 0xF2D7;
}

// Empty until ensureLoaded has succeeded, which writes through the returned reference.
QString& loadedFamily()
{
    static QString family;
    return family;
}

}  // namespace

bool ensureLoaded()
{
    // The outcome of the first attempt is kept for the life of the process, failure included, so
    // the warning appears once and a font installed later is not noticed until a restart.
    static bool tried = false;
    static bool ok = false;
    if (tried)
        return ok;
    tried = true;
    for (const char* path : kFontFiles) {
        if (!QFile::exists(QString::fromLatin1(path)))
            continue;
        const int id = QFontDatabase::addApplicationFont(QString::fromLatin1(path));
        // A file that cannot be loaded gets the id -1, for which the family list is empty, so the
        // one check below covers both failures.
        const QStringList families = QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty()) {
            loadedFamily() = families.first();
            ok = true;
            break;
        }
    }
    if (!ok)
        qWarning() << "MaterialIcons: icon font not found; install fonts-material-design-icons-iconfont";
    return ok;
}

QString family()
{
    ensureLoaded();
    // Without a loaded file the usual family name is returned, which still finds the font if the
    // system knows it under that name.
    return loadedFamily().isEmpty() ? QStringLiteral("Material Icons") : loadedFamily();
}

QFont font(int pixelSize)
{
    QFont f(family());
    // Qt refuses pixel sizes of zero or less, so they are raised to 1.
    f.setPixelSize(std::max(1, pixelSize));
    // Keeps Qt from filling in a missing glyph from another face, which would show an unrelated
    // symbol.
    f.setStyleStrategy(QFont::NoFontMerging);
    return f;
}

std::optional<Entry> lookup(uint codePoint)
{
    const auto* end = std::end(kTable);
    const auto* it =
        std::lower_bound(std::begin(kTable), end, codePoint, [](const Entry& e, uint cp) { return e.codePoint < cp; });
    // The search stops at the first entry not below the code point, which need not be a match:
    // 0xE042 lands on 0xE047 and is rejected here. An entry added to the table out of order could
    // make lookups miss.
    if (it == end || it->codePoint != codePoint)
        return std::nullopt;
    return *it;
}

// An unknown code point gives an empty string without the warning that glyph prints.
QString name(uint codePoint)
{
    auto e = lookup(codePoint);
    return e ? QString::fromLatin1(e->name) : QString();
}

QString glyph(uint codePoint)
{
    auto e = lookup(codePoint);
    if (!e) {
        // Icons are drawn over and over, so each unknown code point is reported only the first
        // time. The empty result tells pixmap to draw nothing.
        static std::set<uint> warned;
        if (warned.insert(codePoint).second)
            qWarning() << "MaterialIcons: no icon for code point" << Qt::hex << codePoint;
        return {};
    }
    const char32_t c = e->glyph;
    return QString::fromUcs4(&c, 1);
}

QPixmap pixmap(uint codePoint, int size, const QColor& color, bool rightToLeft, qreal devicePixelRatio)
{
    // The size is in logical pixels and the buffer in device pixels: 24 at a ratio of 2 makes a 48
    // by 48 buffer. With the ratio set before the painter opens, the drawing below still works in
    // coordinates from 0 to 24.
    QPixmap pm(QSize(size, size) * devicePixelRatio);
    pm.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined contents, so it is cleared before drawing and before the early
    // return.
    pm.fill(Qt::transparent);
    const QString text = glyph(codePoint);
    // An unknown icon still takes up its full size, as a transparent square, so a layout around it
    // does not shift.
    if (text.isEmpty())
        return pm;
    QPainter painter(&pm);
    painter.setRenderHint(QPainter::TextAntialiasing);
    // The lookup can be dereferenced unchecked, since a glyph that is not empty proves the entry
    // exists.
    if (rightToLeft && lookup(codePoint)->matchTextDirection) {
        // Together the two steps map x to size - x. Mirroring alone would put the drawing left of
        // the pixmap, at negative x.
        painter.translate(size, 0);
        painter.scale(-1, 1);
    }
    if (drawnAsOutline(codePoint)) {
        // The filled glyph's edge, stroked inside the glyph only.
        QPainterPath glyphPath;
        glyphPath.addText(0, 0, font(size), text);
        // addText places the glyph on a baseline at the origin, so its outline is moved to the
        // middle of the square by its bounding box.
        glyphPath.translate(QRectF(0, 0, size, size).center() - glyphPath.boundingRect().center());
        painter.setRenderHint(QPainter::Antialiasing);
        // A stroke lies half on each side of the path, and the clip cuts away the outer half. At
        // size 24 the pen is 4 wide and 2 remain visible; up to size 12 the pen stays at 2.
        painter.setClipPath(glyphPath);
        painter.setPen(QPen(color, std::max(2.0, size / 6.0)));
        painter.setBrush(Qt::NoBrush);
        painter.drawPath(glyphPath);
        return pm;
    }
    painter.setFont(font(size));
    painter.setPen(color);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
    return pm;
}

// The colour is fixed when the icon is made, so a theme change needs a new icon; the overload
// taking a palette role avoids that. Two renderings are stored, for normal and for double density
// screens.
QIcon icon(uint codePoint, int size, const QColor& color, bool rightToLeft)
{
    QIcon result;
    result.addPixmap(pixmap(codePoint, size, color, rightToLeft, 1.0));
    result.addPixmap(pixmap(codePoint, size, color, rightToLeft, 2.0));
    return result;
}

namespace {

// Draws the glyph in the palette role's colour of the moment.
class PaletteIconEngine : public QIconEngine {
public:
    PaletteIconEngine(uint codePoint, int size, QPalette::ColorRole role, bool rightToLeft)
        : m_codePoint(codePoint), m_size(size), m_role(role), m_rightToLeft(rightToLeft)
    {
    }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        // The rectangle is in logical pixels while scaledPixmap expects device pixels, so a 24 by
        // 24 rectangle at a ratio of 2 asks for 48 by 48.
        const qreal ratio = painter->device() ? painter->device()->devicePixelRatioF() : 1.0;
        painter->drawPixmap(rect, scaledPixmap(rect.size() * ratio, mode, state, ratio));
    }
    // Never offers more than the size the icon was made for: a request for 40 by 40 on a 24 icon
    // is answered with 24 by 24, while smaller requests are met as asked.
    QSize actualSize(const QSize& size, QIcon::Mode, QIcon::State) override
    {
        return size.boundedTo(QSize(m_size, m_size));
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return scaledPixmap(size, mode, state, 1.0);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State, qreal scale) override
    {
        // Read again on each request and cached nowhere, which is what makes the icon follow a
        // theme change at its next paint. It is the application's palette, so one set on a single
        // widget has no effect here.
        const QPalette palette = QGuiApplication::palette();
        // Only the disabled mode gets its own colour; normal, active and selected icons look
        // alike.
        const QColor color = palette.color(mode == QIcon::Disabled ? QPalette::Disabled : QPalette::Active, m_role);
        // `size` is in device pixels.
        const qreal ratio = std::max(1.0, scale);
        // Goes back to logical pixels and takes the shorter side, capped at the icon's own size:
        // 48 by 48 at a ratio of 2 gives 24. The lower bound of 1 avoids an empty pixmap.
        const int side = std::max(1, std::min({int(size.width() / ratio), int(size.height() / ratio), m_size}));
        return MaterialIcons::pixmap(m_codePoint, side, color, m_rightToLeft, ratio);
    }
    // QIcon clones the engine when a shared icon has to detach. The members are plain values, so
    // the copy constructor is enough.
    QIconEngine* clone() const override { return new PaletteIconEngine(*this); }
    QString key() const override { return QStringLiteral("zelmo.paletteIcon"); }

private:
    uint m_codePoint;
    int m_size;
    QPalette::ColorRole m_role;
    bool m_rightToLeft;
};

}  // namespace

QIcon icon(uint codePoint, int size, QPalette::ColorRole role, bool rightToLeft)
{
    // The QIcon takes ownership of the engine and deletes it.
    return QIcon(new PaletteIconEngine(codePoint, size, role, rightToLeft));
}

namespace {

// Draws a label's icon again when it hears of a palette change.
class LabelIcon : public QObject {
public:
    // The label is the parent, so this object is deleted along with it. The object name is the
    // handle by which showOn finds it again, so the two strings must stay the same.
    LabelIcon(QLabel* label, QIcon icon, int size) : QObject(label), m_icon(std::move(icon)), m_size(size)
    {
        setObjectName(QStringLiteral("zelmoLabelIcon"));
        label->installEventFilter(this);
        draw(label);
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The cast holds because the filter is installed on the label alone. Setting a pixmap
        // raises no palette change, so drawing here does not call itself.
        if (event->type() == QEvent::PaletteChange)
            draw(static_cast<QLabel*>(watched));
        // The event is passed on, so the label still handles its own palette change.
        return false;
    }

private:
    void draw(QLabel* label) { label->setPixmap(m_icon.pixmap(QSize(m_size, m_size), label->devicePixelRatioF())); }

    QIcon m_icon;
    int m_size;
};

}  // namespace

void showOn(QLabel* label, uint codePoint, int size, QPalette::ColorRole role, bool rightToLeft)
{
    // Removes the icon of an earlier call, if there is one; deleting null does nothing. Qt runs
    // the newest event filter first, so an old one left in place would draw last and bring back
    // the previous icon at the next palette change.
    delete label->findChild<QObject*>(QStringLiteral("zelmoLabelIcon"), Qt::FindDirectChildrenOnly);
    // Not stored anywhere: the constructor draws the icon at once and hands ownership to the
    // label.
    new LabelIcon(label, icon(codePoint, size, role, rightToLeft), size);
}

}  // namespace zelmo::MaterialIcons
