#pragma once

#include <QColor>
#include <QString>

#include <optional>

namespace zelmo {

class Chat;
class ChatActions;

// Pure rules of the chat info page and the pages opened from it.

// What the info page shows for a chat and the viewer's rights in it.
struct ChatInfoSections {
    bool editAction = false;           // the app bar's edit button (owner)
    bool notificationsSwitch = false;  // any member
    bool leaveButton = false;          // members other than the owner
    bool territory = false;
    bool roles = false;
    bool bans = false;
    bool management = false;       // the section holding the three entries above
    bool clearHistory = false;     // the owner, inside the management section
    bool messageLifetime = false;  // direct chats, owners and admins
    bool operator==(const ChatInfoSections&) const = default;
};
ChatInfoSections visibleSections(const Chat& chat, const ChatActions& actions);

// The chat's web link: the server's web address, "/" and the username.
QString chatLink(const QString& username);
// The invitation link for a token: the web address, "/referral/" and the token; empty without one.
QString inviteLink(const std::optional<QString>& token);

// The live map's outline colour: the chat's colour, else AppColors::defaultChat.
QColor infoMapColor(const QString& color);

// Direct-chat search rows. Title: the name when not empty, else "@username", else "User".
QString userTileTitle(const std::optional<QString>& name, const std::optional<QString>& username);
// "@username" under a name; nothing otherwise.
std::optional<QString> userTileSubtitle(const std::optional<QString>& name, const std::optional<QString>& username);
// The avatar colour: every "#" dropped, then six or eight hexadecimal digits; else `fallback`.
QColor userAvatarColor(const std::optional<QString>& color, const QColor& fallback);

// Leaderboard rows. The place mark: a medal for 1 to 3, the number after that.
QString placeMark(int place);
bool isMedalPlace(int place);
// The name shown: the name, else the username, else "—".
QString leaderboardName(const std::optional<QString>& name, const std::optional<QString>& username);
// The avatar colour: "#RRGGBB" read as opaque; absent or unreadable gives blue-grey (AppColors::blueGrey300).
QColor leaderboardAvatarColor(const std::optional<QString>& color);

}  // namespace zelmo
