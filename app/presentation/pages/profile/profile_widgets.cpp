/*
 * Implements the building blocks of the profile pages: a round avatar, a card-like menu button and
 * a list of rows drawn in one widget. The avatar's setters store state and ask for a repaint;
 * paintEvent then chooses what to draw, while a picture arrives later from the network. The menu
 * button keeps its text in the base class and shows it through child labels. The row list caches
 * its row heights for the current width, and hit testing, rowRect and painting walk that cache, so
 * it must be rebuilt whenever the rows or the width change.
 */
#include "presentation/pages/profile/profile_widgets.h"

#include "core/theme/app_theme.h"
#include "core/theme/color_scheme.h"
#include "core/theme/emoji_font.h"
#include "core/theme/material_icons.h"
#include "core/theme/text_format.h"
#include "core/theme/theme.h"
#include "core/utils/text_direction.h"
#include "data/datasources/http_client.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace zelmo {

namespace {
}  // namespace

ProfileAvatarView::ProfileAvatarView(Look look, QWidget* parent) : QWidget(parent), m_look(look)
{
    setObjectName(QStringLiteral("profileAvatar"));
    // The size comes from the radius given at construction, which has no setter: a radius of 50
    // gives a fixed 100 by 100 widget.
    setFixedSize(sizeHint());
}

QSize ProfileAvatarView::sizeHint() const
{
    return {m_look.radius * 2, m_look.radius * 2};
}

void ProfileAvatarView::setFill(const QColor& color)
{
    m_fill = color;
    update();
}

void ProfileAvatarView::setEmoji(const std::optional<QString>& emoji)
{
    m_emoji = emoji;
    update();
}

// Forgets the old picture at once and starts an asynchronous load, so the person icon (or the
// emoji) shows until the new image has arrived and been decoded.
void ProfileAvatarView::setPictureUrl(const std::optional<QString>& url)
{
    const QString wanted = url.value_or(QString());
    // Setting the same address again neither flickers nor starts another request, even when the
    // earlier load failed.
    if (wanted == m_pictureUrl)
        return;
    // Must be set before the abort below: abort() emits finished, and the old reply's handler
    // compares its own address with this one.
    m_pictureUrl = wanted;
    m_picture = QImage();
    if (m_reply)
        m_reply->abort();
    const QUrl address(wanted);
    // No address gives an empty scheme and ends here as well, with the old picture already cleared
    // and its request stopped.
    if (address.scheme() != QLatin1String("http") && address.scheme() != QLatin1String("https")) {
        update();
        return;
    }
    QNetworkReply* reply = HttpClient::networkManager()->get(QNetworkRequest(address));
    // Parenting also ties the reply's lifetime to the widget when finished is never reached.
    reply->setParent(this);  // aborted with the widget
    m_reply = reply;
    connect(reply, &QNetworkReply::finished, this, [this, reply, wanted] {
        reply->deleteLater();
        // An aborted reply reports an error, and a reply for an earlier address no longer matches,
        // so neither can replace the current picture.
        if (reply->error() != QNetworkReply::NoError || wanted != m_pictureUrl)
            return;
        QImage image;
        // Data that can't be decoded leaves m_picture null, and painting falls back to the icon.
        if (image.loadFromData(reply->readAll()))
            m_picture = image;
        update();
    });
    update();
}

void ProfileAvatarView::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform | QPainter::TextAntialiasing);
    const QRectF disc(0, 0, m_look.radius * 2, m_look.radius * 2);
    p.setPen(Qt::NoPen);
    p.setBrush(m_fill);
    p.drawEllipse(disc);
    if (m_emoji) {
        p.setFont(emojiFontFor(font(), m_look.emojiPixelSize, *m_emoji));
        p.setPen(palette().color(QPalette::WindowText));
        // Emoji overflow the disc like the large glyph of a circle avatar does.
        const QRectF box = disc.adjusted(-m_look.radius, -m_look.radius, m_look.radius, m_look.radius);
        p.drawText(box, Qt::AlignCenter, *m_emoji);
        return;
    }
    if (!m_picture.isNull()) {
        QPainterPath clip;
        clip.addEllipse(disc);
        p.setClipPath(clip);
        // Scaling is done in device pixels to stay sharp on dense screens. The image covers the
        // whole disc and its longer side is cropped evenly: at radius 50 and ratio 2, a 400 by 300
        // picture becomes about 267 by 200, and the middle 200 by 200 is drawn.
        const QImage scaled = m_picture.scaled(disc.size().toSize() * devicePixelRatioF(),
                                               Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
        QRectF source(QPointF(0, 0), disc.size() * devicePixelRatioF());
        source.moveCenter(QRectF(scaled.rect()).center());
        p.drawImage(disc, scaled, source);
        return;
    }
    // The default colour is read from the palette on each paint, so it follows a theme change
    // without being stored.
    const QColor iconColor = m_look.iconColor.value_or(palette().color(QPalette::PlaceholderText));
    const QPixmap icon =
        MaterialIcons::pixmap(MaterialIcons::person, m_look.iconSize, iconColor, false, devicePixelRatioF());
    // The pixmap's size is in device pixels, while drawing uses logical ones. A 100-pixel pixmap
    // at ratio 2 counts as 50, so in a disc of radius 50 it starts at x = 25.
    const QSizeF iconSize = QSizeF(icon.size()) / icon.devicePixelRatio();
    p.drawPixmap(QPointF(disc.center().x() - iconSize.width() / 2, disc.center().y() - iconSize.height() / 2), icon);
}

// ---------------------------------------------------------------------------------------------

MenuCardRow::MenuCardRow(uint icon, QWidget* parent) : QAbstractButton(parent), m_icon(icon)
{
    setObjectName(QStringLiteral("menuCardRow"));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::sm);
    row->setSpacing(Spacing::lg);
    m_lead = new QLabel(this);
    m_lead->setFixedSize(24, 24);
    m_title = new QLabel(this);
    m_title->setTextFormat(Qt::PlainText);
    m_title->setWordWrap(true);
    QFont f = m_title->font();
    f.setPixelSize(FontSize::title);
    m_title->setFont(f);
    m_chevron = new QLabel(this);
    m_chevron->setFixedSize(16, 16);
    // The labels cover most of the row; making them transparent to the mouse leaves the button
    // itself as the target of presses and releases.
    for (QLabel* label : {m_lead, m_title, m_chevron})
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(m_lead);
    row->addWidget(m_title, 1);
    row->addWidget(m_chevron);
    restyle();
}

// The base class's text is the stored title, and the label gets a display copy that may carry a
// direction mark. That is why title() reads text() and not the label.
void MenuCardRow::setTitle(const QString& title)
{
    setText(title);
    showTitle();
    setAccessibleName(title);
    updateGeometry();
}

QString MenuCardRow::title() const
{
    return text();
}

// A title reads in the interface's direction even when it starts with a Latin word (the Persian
// "Vantleها: {0}" would otherwise be laid out left to right, its parts out of order).
void MenuCardRow::showTitle()
{
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    // U+200F is the invisible right-to-left mark. As the first strong character it makes the
    // paragraph right-to-left; an empty title gets none, so its label stays truly empty.
    m_title->setText(rtl && !text().isEmpty() ? QChar(0x200F) + text() : text());
}

QSize MenuCardRow::sizeHint() const
{
    QSize s = layout()->sizeHint();
    // The title wraps, so the height depends on the width. The floor of 200 keeps a row that
    // hasn't been laid out yet from reporting a very tall hint, and 56 is the least height of a
    // row.
    s.setHeight(qMax(56, layout()->heightForWidth(qMax(width(), 200))));
    return s;
}

QSize MenuCardRow::minimumSizeHint() const
{
    return {120, 56};
}

// Colour and mirroring are baked into the icon pixmaps, so they have to be rendered again when the
// palette or the layout direction changes. The constructor calls this last, once the three labels
// exist.
void MenuCardRow::restyle()
{
    const ColorScheme& s = schemeFor(this);
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    m_lead->setPixmap(MaterialIcons::pixmap(m_icon, 24, s.onSurfaceVariant, rtl, devicePixelRatioF()));
    m_chevron->setPixmap(
        MaterialIcons::pixmap(MaterialIcons::arrowForwardIos, 16, s.onSurfaceVariant, rtl, devicePixelRatioF()));
    alignToStart(m_title);
    showTitle();
    Theme::setColorRole(m_title, Theme::ColorRole::onSurface);
}

void MenuCardRow::paintEvent(QPaintEvent*)
{
    const ColorScheme& s = schemeFor(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor fill = s.dark ? s.surfaceVariant : s.surface;
    if (s.dark)
        fill.setAlphaF(0.45f);
    QColor border = s.outlineVariant;
    border.setAlphaF(s.dark ? 0.5f : 0.9f);
    p.setPen(QPen(border, 1));
    p.setBrush(fill);
    // Half a pixel of inset puts the 1-pixel border on pixel centres, which keeps it crisp and
    // inside the widget.
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    p.drawRoundedRect(card, 12, 12);
    if (m_hover || isDown() || hasFocus()) {
        QColor overlay = s.onSurface;
        overlay.setAlphaF(isDown() ? 0.12f : 0.06f);
        p.setPen(hasFocus() ? QPen(s.primary, 2) : Qt::NoPen);
        p.setBrush(overlay);
        // The overlay is inset by 1 pixel in total, so the 2-pixel focus border covers pixels 0 to
        // 2 from the edge and isn't clipped.
        p.drawRoundedRect(card.adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
    }
}

void MenuCardRow::keyPressEvent(QKeyEvent* event)
{
    // The base class handles Space; Return and Enter are added here. click() emits the same
    // signals as a mouse click.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        click();
        return;
    }
    QAbstractButton::keyPressEvent(event);
}

void MenuCardRow::changeEvent(QEvent* event)
{
    QAbstractButton::changeEvent(event);
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::LayoutDirectionChange)
        restyle();
}

void MenuCardRow::enterEvent(QEnterEvent* event)
{
    m_hover = true;
    update();
    QAbstractButton::enterEvent(event);
}

void MenuCardRow::leaveEvent(QEvent* event)
{
    m_hover = false;
    update();
    QAbstractButton::leaveEvent(event);
}

// ---------------------------------------------------------------------------------------------

QLabel* profileHeading(QWidget* parent, int pixelSize)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("profileHeading"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont f = label->font();
    f.setPixelSize(pixelSize);
    f.setWeight(QFont::Bold);
    label->setFont(f);
    return label;
}

void alignToStart(QLabel* label)
{
    const bool rtl = label->layoutDirection() == Qt::RightToLeft;
    // AlignAbsolute stops Qt from swapping left and right by text direction. The side is therefore
    // worked out here once, and callers must call this again after a change of layout direction.
    label->setAlignment(Qt::AlignAbsolute | Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft));
}

// ---------------------------------------------------------------------------------------------

namespace {
constexpr int kRowPad = 16;
constexpr int kRowLead = 36;

// Measuring in heightsFor and painting share these formats. A font changed in only one of the two
// would make texts overflow or leave gaps in their rows.
constexpr TextFormat kRowTitleFormat{TypeRole::title, QFont::DemiBold};
constexpr TextFormat kRowSubtitleFormat{TypeRole::body};
constexpr TextFormat kRowTrailingFormat{TypeRole::compact, QFont::Normal, Theme::ColorRole::greyDark};
}  // namespace

ProfileRowList::ProfileRowList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("profileRowList"));
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The flag tells the parent layout to ask heightForWidth, since wrapped titles make the list
    // taller as it gets narrower.
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

// Replaces the rows and moves the keyboard focus to the first one. The heights are computed before
// the repaint is requested, because painting and hit testing read them.
void ProfileRowList::setRows(std::vector<Row> rows)
{
    m_rows = std::move(rows);
    m_heights = heightsFor(width());
    m_focus = 0;
    updateGeometry();
    update();
}

std::vector<int> ProfileRowList::heightsFor(int width) const
{
    const QFontMetrics title(kRowTitleFormat.font(font()));
    const QFontMetrics sub(kRowSubtitleFormat.font(font()));
    const QFontMetrics trailing(kRowTrailingFormat.font(font()));
    std::vector<int> heights;
    for (const Row& row : m_rows) {
        // Three pads and the lead picture are taken off, plus the trailing text and a fourth pad
        // if there is one. At width 360 that leaves 276 without a trailing text and 240 with one
        // 20 wide. The floor of 40 keeps wrapping possible in a very narrow list.
        const int textWidth = qMax(40, width - 3 * kRowPad - kRowLead - trailing.horizontalAdvance(row.trailing) -
                                           (row.trailing.isEmpty() ? 0 : kRowPad));
        int h = title.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, row.title).height();
        if (!row.subtitle.isEmpty())
            h += qMin(sub.boundingRect(QRect(0, 0, textWidth, 10000), Qt::TextWordWrap, row.subtitle).height(),
                      2 * sub.lineSpacing());
        // A title 20 high with two subtitle lines of 18 gives 56 of text and a row of 72; a lone
        // title of 20 gets the minimum of 56.
        heights.push_back(qMax(56, h + 16));
    }
    return heights;
}

int ProfileRowList::heightForWidth(int width) const
{
    int total = 0;
    // Measured afresh instead of read from m_heights, because a layout may ask about a width the
    // widget doesn't have yet.
    for (int h : heightsFor(width))
        total += h;
    return total;
}

QSize ProfileRowList::sizeHint() const
{
    return {360, heightForWidth(qMax(width(), 360))};
}

QRect ProfileRowList::rowRect(int index) const
{
    int top = 0;
    for (int i = 0; i < int(m_heights.size()); ++i) {
        if (i == index)
            return QRect(0, top, width(), m_heights[size_t(i)]);
        top += m_heights[size_t(i)];
    }
    // An index outside the list gives a null rectangle.
    return {};
}

int ProfileRowList::rowAt(int y) const
{
    int top = 0;
    for (int i = 0; i < int(m_heights.size()); ++i) {
        // The lower edge belongs to the next row: with heights 56 and 72, y = 56 is row 1 and y =
        // 128 is past the end, giving -1.
        if (y >= top && y < top + m_heights[size_t(i)])
            return i;
        top += m_heights[size_t(i)];
    }
    return -1;
}

void ProfileRowList::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can change how titles wrap, so the cached heights would otherwise no longer
    // match what is painted.
    m_heights = heightsFor(width());
}

QRectF ProfileRowList::visual(const QRectF& r) const
{
    // At width 360 the lead box from 16 to 52 moves to 308 to 344, keeping its 16-pixel margin on
    // the other side.
    return layoutDirection() == Qt::RightToLeft ? QRectF(width() - r.right(), r.top(), r.width(), r.height()) : r;
}

void ProfileRowList::paintEvent(QPaintEvent* event)
{
    QPainter p(this);
    p.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    int top = 0;
    for (size_t i = 0; i < m_rows.size() && i < m_heights.size(); ++i) {
        const QRect rowBox(0, top, width(), m_heights[i]);
        top += m_heights[i];
        // Only rows touching the damaged area are drawn; top has already moved on, so skipping one
        // doesn't shift the rows below.
        if (!rowBox.intersects(event->rect()))
            continue;
        if (int(i) == m_hover || (hasFocus() && int(i) == m_focus)) {
            QColor overlay = palette().color(QPalette::WindowText);
            overlay.setAlphaF(0.06f);
            p.fillRect(rowBox, overlay);
        }
        paintRow(p, m_rows[i], rowBox);
    }
}

// The lead picture, the trailing count and the texts between them.
void ProfileRowList::paintRow(QPainter& p, const Row& row, const QRect& box) const
{
    if (row.paintLead)
        row.paintLead(p, visual(QRectF(kRowPad, box.top() + (box.height() - kRowLead) / 2.0, kRowLead, kRowLead)));
    // The trailing text is painted first because its width decides how much room the texts have.
    paintTexts(p, row, box, paintTrailing(p, row, box));
}

qreal ProfileRowList::paintTrailing(QPainter& p, const Row& row, const QRect& box) const
{
    if (row.trailing.isEmpty())
        return 0;
    const QFont trailingFont = kRowTrailingFormat.font(font());
    // One spare pixel guards against rounding that would clip the last glyph.
    const qreal trailingWidth = QFontMetricsF(trailingFont).horizontalAdvance(row.trailing) + 1;
    p.setFont(trailingFont);
    p.setPen(kRowTrailingFormat.color(this));
    p.drawText(visual(QRectF(width() - kRowPad - trailingWidth, box.top(), trailingWidth, box.height())),
               Qt::AlignCenter, row.trailing);
    return trailingWidth;
}

// The title, then at most two lines of the subtitle, centred in the row as one block.
void ProfileRowList::paintTexts(QPainter& p, const Row& row, const QRect& box, qreal trailingWidth) const
{
    const QFont titleFont = kRowTitleFormat.font(font());
    const QFont subFont = kRowSubtitleFormat.font(font());
    const qreal textLeft = 2 * kRowPad + kRowLead;
    const qreal textWidth =
        qMax<qreal>(40, width() - textLeft - kRowPad - trailingWidth - (trailingWidth > 0 ? kRowPad : 0));
    const QFontMetricsF titleMetrics(titleFont);
    const QFontMetricsF subMetrics(subFont);
    const qreal titleHeight =
        titleMetrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, row.title).height();
    qreal subHeight = 0;
    if (!row.subtitle.isEmpty()) {
        subHeight =
            qMin(subMetrics.boundingRect(QRectF(0, 0, textWidth, 10000), Qt::TextWordWrap, row.subtitle).height(),
                 2 * subMetrics.lineSpacing());
    }
    // In a 72-high row with a title of 20 and a subtitle of 36, the block starts 8 below the row's
    // top.
    qreal y = box.top() + (box.height() - titleHeight - subHeight) / 2;
    p.setFont(titleFont);
    p.setPen(palette().color(QPalette::WindowText));
    drawContentText(p, visual(QRectF(textLeft, y, textWidth, titleHeight)), Qt::AlignLeft | Qt::TextWordWrap, row.title,
                    layoutDirection());
    y += titleHeight;
    if (row.subtitle.isEmpty())
        return;
    p.setFont(subFont);
    p.setPen(AppColors::greyDark);
    // At most two lines; a longer description ends in an ellipsis.
    const QString second =
        subMetrics.elidedText(row.subtitle, Qt::ElideRight, textWidth * 2 - subMetrics.averageCharWidth() * 2);
    drawContentText(p, visual(QRectF(textLeft, y, textWidth, subHeight)), Qt::AlignLeft | Qt::TextWordWrap, second,
                    layoutDirection());
}

void ProfileRowList::mouseMoveEvent(QMouseEvent* event)
{
    const int row = rowAt(int(event->position().y()));
    // Mouse tracking sends moves without a pressed button, so the cursor and the repaint are
    // touched only when the row under the pointer changes.
    if (row != m_hover) {
        m_hover = row;
        setCursor(row >= 0 ? Qt::PointingHandCursor : Qt::ArrowCursor);
        update();
    }
}

void ProfileRowList::leaveEvent(QEvent* event)
{
    m_hover = -1;
    update();
    QWidget::leaveEvent(event);
}

void ProfileRowList::mouseReleaseEvent(QMouseEvent* event)
{
    const int row = rowAt(int(event->position().y()));
    if (event->button() == Qt::LeftButton && row >= 0) {
        // The focus moves before the signal, so the arrow keys continue from the clicked row.
        m_focus = row;
        Q_EMIT rowActivated(row);
    }
}

void ProfileRowList::keyPressEvent(QKeyEvent* event)
{
    const int n = count();
    switch (event->key()) {
    case Qt::Key_Down:
        // Both arrows stop at the ends instead of wrapping round. In an empty list Down sets the
        // focus to -1, which the range check before the signal below rejects.
        m_focus = qMin(n - 1, m_focus + 1);
        update();
        return;
    case Qt::Key_Up:
        m_focus = qMax(0, m_focus - 1);
        update();
        return;
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
        if (m_focus >= 0 && m_focus < n)
            Q_EMIT rowActivated(m_focus);
        return;
    default: QWidget::keyPressEvent(event);
    }
}

}  // namespace zelmo
