#include "presentation/pages/chats/chat_list_view.h"

#include "core/errors/log_categories.h"
#include "core/theme/app_theme.h"
#include "core/theme/text_format.h"
#include "core/time/clock.h"
#include "core/utils/text_direction.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_paint.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/widgets/chat_flag_avatar.h"

#include <QKeyEvent>
#include <QPainter>
#include <QSet>
#include <QTextLayout>

namespace zelmo {

namespace {

constexpr int kPadH = 16;
constexpr int kPadV = 10;
constexpr qreal kAvatar = 36;
constexpr int kGap = 14;
constexpr int kBadge = 24;

constexpr TextFormat kTitleFormat{TypeRole::title, QFont::Bold};
constexpr TextFormat kSubtitleFormat{TypeRole::body};
constexpr TextFormat kTimeFormat{TypeRole::caption};
constexpr TextFormat kBadgeFormat{TypeRole::small, QFont::DemiBold};

int trailingWidth(const QFont& base, const QString& time, const QString& badge)
{
    const QFontMetrics tm(kTimeFormat.font(base));
    const QFontMetrics bm(kBadgeFormat.font(base));
    return std::max({tm.horizontalAdvance(time), kBadge, bm.horizontalAdvance(badge) + 12, tm.horizontalAdvance(QStringLiteral("00.00"))});
}

}  // namespace

ChatRowDelegate::ChatRowDelegate(const ChatListModel& model, std::function<QString()> selectedKey, QObject* parent)
    : QStyledItemDelegate(parent), m_model(model), m_selectedKey(std::move(selectedKey))
{
}

int ChatRowDelegate::rowHeight(const QFont& base)
{
    const int titleH = QFontMetrics(kTitleFormat.font(base)).height();
    const int lineH = QFontMetrics(kSubtitleFormat.font(base)).lineSpacing();
    return std::max(72, kPadV * 2 + titleH + 2 + 2 * lineH);
}

ChatRowDelegate::Layout ChatRowDelegate::layoutFor(const Chat& chat, int width, const QFont& base) const
{
    Layout l;
    const QString time = chatTimeLabel(chat.lastActivityAt(), DateTime::now());
    const UnreadBadge badge = unreadBadge(chat);
    const int tw = trailingWidth(base, time, badge.text);
    const QSizeF avatar = chatFlagAvatarSize(kAvatar);
    const qreal textLeft = kPadH + avatar.width() + kGap;
    const qreal textWidth = std::max<qreal>(40, width - textLeft - kGap - tw - kPadH);

    const QFont titleFont = kTitleFormat.font(base);
    const QFont subFont = kSubtitleFormat.font(base);
    const int titleH = QFontMetrics(titleFont).height();
    const int lineH = QFontMetrics(subFont).lineSpacing();

    const ChatSubtitle sub = chatSubtitle(chat, QString());
    const QString fullText = (sub.isDraft ? draftPrefix() : QString()) + sub.text;
    const QString cacheKey = fullText + QLatin1Char('\x1f') + QString::number(int(textWidth));
    auto it = m_lineCache.constFind(cacheKey);
    if (it == m_lineCache.constEnd()) {
        if (m_lineCache.size() > 4000)
            m_lineCache.clear();
        it = m_lineCache.insert(cacheKey, subtitleLineCount(fullText, subFont, textWidth));
    }
    l.subtitleLines = *it;

    const int textH = titleH + 2 + l.subtitleLines * lineH;
    // Every row has room for two subtitle lines: one height for all rows lets the view skip
    // measuring a thousand rows before it paints the first screen.
    l.height = std::max(72, kPadV * 2 + titleH + 2 + 2 * lineH);
    const qreal top = (l.height - textH) / 2.0;
    l.avatar = QRectF(QPointF(kPadH, (l.height - kAvatar) / 2.0), avatar);
    l.title = QRectF(textLeft, top, textWidth, titleH);
    l.subtitle = QRectF(textLeft, top + titleH + 2, textWidth, l.subtitleLines * lineH);
    const int timeH = QFontMetrics(kTimeFormat.font(base)).height();
    const qreal trailTop = (l.height - (timeH + 4 + kBadge)) / 2.0;
    const qreal trailRight = width - kPadH;
    l.time = QRectF(trailRight - tw, trailTop, tw, timeH);
    const qreal badgeW = badge.visible
                             ? std::max(kBadge, QFontMetrics(kBadgeFormat.font(base)).horizontalAdvance(badge.text) + 12)
                             : kBadge;
    l.badge = QRectF(trailRight - badgeW, trailTop + timeH + 4, badgeW, kBadge);
    return l;
}

QSize ChatRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.chats().size())
        return {};
    const int width = option.rect.width() > 0 ? option.rect.width()
                                              : (option.widget ? option.widget->width() : 400);
    return {width, rowHeight(option.font)};
}

const ChatRowDelegate::RowText& ChatRowDelegate::rowText(const Chat& chat, int width, const QFont& font,
                                                        bool rightToLeft) const
{
    const QDate today = QDate::currentDate();
    const AppLocalizations l10n = AppLocalizations::current();
    // Before the first sync has finished, a chat's line may still be on its way: no text then.
    const QString noMessages = m_model.isSynced() ? l10n.noMessages() : QString();
    const QString draft = draftPrefix();
    const quint64 use = ++m_uses;
    auto it = m_rowTexts.find(chat.id());
    if (it != m_rowTexts.end() && it->chat.sharesData(chat) && it->width == width && it->rightToLeft == rightToLeft &&
        it->today == today && it->noMessages == noMessages && it->draft == draft && it->font == font) {
        it->used = use;
        return *it;
    }
    if (it == m_rowTexts.end()) {
        if (quint64(m_rowTexts.size()) >= 2 * kKeptRows) {
            // The last kKeptRows uses name at most kKeptRows rows: the rest go.
            m_rowTexts.removeIf([use](const auto& row) { return row.value().used + kKeptRows < use; });
        }
        it = m_rowTexts.insert(chat.id(), RowText{});
    }
    RowText& t = *it;
    t = RowText{chat, width, font, rightToLeft, today, noMessages, draft};
    t.used = use;
    t.layout = layoutFor(chat, width, font);
    Layout& l = t.layout;
    for (QRectF* rect : {&l.avatar, &l.title, &l.subtitle, &l.time, &l.badge})
        *rect = mirroredIn(*rect, width, rightToLeft);
    const Qt::LayoutDirection interface = rightToLeft ? Qt::RightToLeft : Qt::LeftToRight;

    const QFont titleFont = kTitleFormat.font(font);
    const QString title = QFontMetrics(titleFont).elidedText(chatDisplayTitle(chat), Qt::ElideRight, int(l.title.width()));
    t.title = ShapedLine(title, titleFont, contentTextOption(title, Qt::AlignLeft, interface), l.title.width());

    const ChatSubtitle sub = chatSubtitle(chat, noMessages);
    t.subtitle = ShapedSubtitle(sub.isDraft ? draft : QString(), sub.text, kSubtitleFormat.font(font), kDraftColor,
                                l.subtitle.width(), 2, rightToLeft);

    // Absolute: a painter on a right-to-left widget would mirror it once more.
    QTextOption end((rightToLeft ? Qt::AlignLeft : Qt::AlignRight) | Qt::AlignAbsolute);
    t.time = ShapedLine(chatTimeLabel(chat.lastActivityAt(), DateTime::now()), kTimeFormat.font(font), end,
                        l.time.width());
    t.unread = unreadBadge(chat);
    if (t.unread.visible)
        t.badge = ShapedLine(t.unread.text, kBadgeFormat.font(font),
                             QTextOption(Qt::AlignHCenter | Qt::AlignAbsolute), l.badge.width());
    return t;
}

void ChatRowDelegate::paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    if (!index.isValid() || index.row() >= m_model.chats().size())
        return;
    static bool firstRowsNoted = false;
    if (!firstRowsNoted) {
        firstRowsNoted = true;
        qCDebug(lcStartup) << "chat list shows" << m_model.chats().size() << "rows";
    }
    const Chat& chat = m_model.chatAt(index.row());
    static bool previewsNoted = false;
    if (!previewsNoted && chat.lastMessage() && !chat.lastMessage()->isEmpty()) {
        previewsNoted = true;
        qCDebug(lcStartup) << "chat list shows previews";
    }
    const ColorScheme& scheme = schemeFor(option.widget);
    const QRect r = option.rect;
    const QString key = chatNavigationKey(chat);
    const bool selected = m_selectedKey && !key.isEmpty() && m_selectedKey() == key;
    const RowText& t = rowText(chat, r.width(), option.font, option.direction == Qt::RightToLeft);
    const Layout& l = t.layout;

    p->save();
    p->translate(r.topLeft());
    const QRectF row(0, 0, r.width(), r.height());
    paintRowBackground(*p, row, scheme, selected, option.state & QStyle::State_MouseOver,
                       option.state & QStyle::State_HasFocus);

    const qreal dpr = option.widget ? option.widget->devicePixelRatioF() : 1.0;
    p->drawPixmap(l.avatar.topLeft(),
                  chatFlagAvatarPixmap(kAvatar, ChatAvatarSpec{chat.color(), chat.icon(), chat.isDirect()},
                                       scheme.surface, dpr));

    p->setPen(selected ? scheme.primary : scheme.onSurface);
    t.title.draw(*p, l.title);
    t.subtitle.draw(*p, l.subtitle.topLeft(), scheme.onSurfaceVariant);
    p->setPen(scheme.onSurfaceVariant);
    t.time.draw(*p, l.time);

    if (t.unread.visible) {
        p->setRenderHint(QPainter::Antialiasing);
        p->setPen(Qt::NoPen);
        p->setBrush(t.unread.color);
        p->drawRoundedRect(l.badge, kBadge / 2.0, kBadge / 2.0);
        p->setPen(Qt::white);
        t.badge.draw(*p, l.badge);
    }
    p->restore();
}

// ---------------------------------------------------------------------------------------------

OpeningListView::OpeningListView(QWidget* parent) : QListView(parent)
{
    setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSelectionMode(QAbstractItemView::NoSelection);
    setMouseTracking(true);
    setFrameShape(QFrame::NoFrame);
    setUniformItemSizes(false);
    setResizeMode(QListView::Adjust);
    viewport()->setAttribute(Qt::WA_Hover);
    setCursor(Qt::PointingHandCursor);
    connect(this, &QListView::clicked, this, &OpeningListView::rowOpened);
}

void OpeningListView::keyPressEvent(QKeyEvent* event)
{
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && currentIndex().isValid()) {
        Q_EMIT rowOpened(currentIndex());
        return;
    }
    QListView::keyPressEvent(event);
}

void OpeningListView::enterEvent(QEnterEvent* event)
{
    QListView::enterEvent(event);
    Q_EMIT pointerInside(true);
}

void OpeningListView::leaveEvent(QEvent* event)
{
    QListView::leaveEvent(event);
    Q_EMIT pointerInside(false);
}

}  // namespace zelmo
