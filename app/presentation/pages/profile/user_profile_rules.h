#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace zelmo {

class AppLocalizations;
class Chat;
class Point;

// The rules of another user's profile page, free of widgets.
namespace UserProfileRules {

// The opener's colour text: the first "#" removed, read as hexadecimal after "FF", its lowest
// 32 bits taken as ARGB; absent or unreadable text gives blue grey.
QColor avatarColor(const std::optional<QString>& text);

// The header's main line: the name when present and not empty, else the username.
QString displayName(const std::optional<QString>& name, const QString& username);

// The chat tab's label: the chat's name, else `thisChat`; over 14 UTF-16 units it is cut to the
// first 12 (11 when the 12th would split a surrogate pair) and "…".
QString shortChatName(const std::optional<QString>& chatName, const AppLocalizations& l10n);

// The tags of all points, each once, in the order first met.
QStringList collectTags(const QList<Point>& points);
// The points carrying the tag (all of them without one), in their order.
QList<Point> pointsWithTag(const QList<Point>& points, const std::optional<QString>& tag);

// What a tap on a chat row does: go back to the chat the profile was opened from, or open the
// chat by its reference (username, else id).
struct ChatRowAction {
    bool goesBack = false;
    QString reference;
};
ChatRowAction chatRowAction(const Chat& chat, const std::optional<QString>& fromChatId);

}  // namespace UserProfileRules

}  // namespace zelmo
