#pragma once

#include "core/time/date_time.h"
#include "domain/entities/chat.h"
#include "domain/entities/point.h"

#include <QColor>
#include <QList>
#include <QString>

namespace zelmo {

// Pure rules of the chats list rows and the points tab.

// The chat's address in routes: its username, else its address; an empty one gives the id.
QString chatNavigationKey(const Chat& chat);
QString chatNavigationKey(const ChatRow& chat);
// Rows whose key is empty or "0" open nothing.
bool isOpenableChatKey(const QString& key);
// Direct chats are titled by the peer (name, else username), else the chat name.
QString chatDisplayTitle(const ChatRow& chat);

QString draftPrefix();  // in the current language, e.g. "Draft: "

struct ChatSubtitle {
    bool isDraft = false;
    QString text;  // without the draft prefix, on one line (line breaks become spaces)
};
ChatSubtitle chatSubtitle(const ChatRow& chat, const QString& noMessagesText);

// "HH:mm" when the moment falls on today's local calendar date, else "dd.MM".
QString chatTimeLabel(const DateTime& moment, const DateTime& now);
// "dd.MM" of a moment in local time.
QString dayMonthLabel(const DateTime& moment);

struct UnreadBadge {
    bool visible = false;  // a count of 0 keeps the space but shows nothing
    QColor color;          // blue with notifications on, grey when muted
    QString text;
};
UnreadBadge unreadBadge(const ChatRow& chat);

// The points tab: favourites that are also own points are listed only as own points.
struct PointLists {
    QList<Point> own;
    QList<Point> favorites;
    bool isEmpty() const { return own.isEmpty() && favorites.isEmpty(); }
};
PointLists mergePoints(QList<Point> own, const QList<Point>& favorites);

// A point's colour text: "#" marks dropped, six digits opaque, eight with alpha; anything else
// takes the points' default colour.
QColor pointColor(const QString& text);

}  // namespace zelmo
