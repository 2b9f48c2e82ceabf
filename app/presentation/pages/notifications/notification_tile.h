#pragma once

#include "domain/entities/app_notification.h"
#include "presentation/pages/notifications/notification_rules.h"

#include <QFont>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <vector>

class QPainter;

namespace zelmo {

struct ColorScheme;

// What one notification row shows, already in the user's language.
struct NotificationTileTexts {
    QString title;
    QString body;
    QString date;
    QString badge;      // "×3" for a reported message seen more than once, else empty
    QString preview;    // the reported message's text, else empty
    QStringList chips;  // the three moderation choices of a reported message, else empty
};
NotificationTileTexts notificationTileTexts(const AppLocalizations& l10n, const AppNotification& n,
                                            const DateTime& now);

// Rectangles of a row laid out left to right from (0, 0) at a width; the painter mirrors them
// for right-to-left rows. Also used to find which chip a click hit.
struct NotificationTileLayout {
    int width = 0;
    int height = 0;  // the divider under the row included
    QRectF icon, title, badge, body, previewBox, preview, date, dot;
    std::vector<QRectF> chips;
};
NotificationTileLayout layoutNotificationTile(const NotificationTileTexts& texts, bool unread, int width,
                                              const QFont& base);

// The row's content at its place; `row` is the whole row (its divider line included).
void paintNotificationTile(QPainter& p, const QRectF& row, const NotificationTileLayout& layout,
                           const NotificationTileTexts& texts, const AppNotification& n, const ColorScheme& scheme,
                           bool rightToLeft);

// The swipe pane revealed on the row's trailing side, `revealed` pixels wide: "Read" (unread
// rows) and "Delete", sharing the width.
struct SwipeActionLabels {
    QString read;
    QString remove;
};
void paintSwipePane(QPainter& p, const QRectF& row, qreal revealed, bool unread, const SwipeActionLabels& labels,
                    const QFont& base, bool rightToLeft);
// Which action of an open pane `x` (row coordinates) falls on: 0 read, 1 delete, -1 none.
int swipeActionAt(qreal x, qreal rowWidth, qreal revealed, bool unread, bool rightToLeft);

// The moderation choice at a point of the row (row coordinates), if any.
std::optional<ReportAction> reportActionAt(const NotificationTileLayout& layout, QPointF pos, bool rightToLeft);

}  // namespace zelmo
