/*
 * Decides what the chat info page and the pages opened from it show, from a chat, the viewer's
 * rights and a few optional strings. The functions keep no state and touch no widget, so a page
 * can call them again on each redraw and get the same answer for the same input. Absent or
 * unreadable values end in a fixed fallback instead of an error, which lets callers use the
 * results unchecked.
 */
#include "presentation/pages/chat_info/chat_info_rules.h"

#include "core/config/app_config.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"

#include <QUrl>

namespace zelmo {

ChatInfoSections visibleSections(const Chat& chat, const ChatActions& actions)
{
    const ChatRole& role = actions.role();
    const bool owner = role == ChatRole::owner;
    const bool guest = role == ChatRole::guest;
    ChatInfoSections s;
    s.editAction = owner;
    s.notificationsSwitch = !guest;
    s.leaveButton = !owner && !guest;
    s.territory = actions.canManageTerritory();
    s.roles = actions.canManageRoles();
    s.bans = actions.canManageBanned();
    // One right is enough to open the section: a viewer who may only manage bans gets it with that
    // single button. Clearing the history sits inside it, so ownership alone does not show that
    // entry.
    s.management = s.territory || s.roles || s.bans;
    s.clearHistory = s.management && owner;
    s.messageLifetime = chat.isDirect() || owner || role == ChatRole::admin;
    return s;
}

QString chatLink(const QString& username)
{
    // The username is outside text: it goes into the link percent-encoded.
    return AppConfig::serverOrigin() + QLatin1Char('/') + QString::fromLatin1(QUrl::toPercentEncoding(username));
}

QString inviteLink(const std::optional<QString>& token)
{
    if (!token)
        return QString();
    return AppConfig::serverOrigin() + QStringLiteral("/referral/") +
           QString::fromLatin1(QUrl::toPercentEncoding(*token));
}

QColor infoMapColor(const QString& color)
{
    return parseHexColor(color).value_or(AppColors::defaultChat);
}

QString userTileTitle(const std::optional<QString>& name, const std::optional<QString>& username)
{
    if (name && !name->isEmpty())
        return *name;
    if (username)
        return QLatin1Char('@') + *username;
    return QStringLiteral("User");
}

std::optional<QString> userTileSubtitle(const std::optional<QString>& name, const std::optional<QString>& username)
{
    if (name && username)
        return QLatin1Char('@') + *username;
    return std::nullopt;
}

QColor userAvatarColor(const std::optional<QString>& color, const QColor& fallback)
{
    if (!color || color->isEmpty())
        return fallback;
    // Eight digits pass here, unlike in leaderboardAvatarColor: "#80112233" becomes "80112233" and
    // is parsed as it stands.
    QString digits = *color;
    digits.remove(QLatin1Char('#'));
    return parseHexColor(digits).value_or(fallback);
}

QString placeMark(int place)
{
    switch (place) {
    case 1: return QStringLiteral("🥇");
    case 2: return QStringLiteral("🥈");
    case 3: return QStringLiteral("🥉");
    default: return QString::number(place);
    }
}

bool isMedalPlace(int place)
{
    return place >= 1 && place <= 3;
}

QString leaderboardName(const std::optional<QString>& name, const std::optional<QString>& username)
{
    if (name)
        return *name;
    if (username)
        return *username;
    return QStringLiteral("—");
}

QColor leaderboardAvatarColor(const std::optional<QString>& color)
{
    if (!color)
        return AppColors::blueGrey300;
    QString digits = *color;
    const qsizetype hash = digits.indexOf(QLatin1Char('#'));
    if (hash >= 0)
        digits.remove(hash, 1);
    // The length check keeps out eight-digit colours, which the parser would also take:
    // "#80112233" leaves eight digits and gives blue-grey. Just the first "#" was dropped, so
    // "##112233" leaves seven characters and falls back too.
    if (digits.size() != 6)
        return AppColors::blueGrey300;
    return parseHexColor(digits).value_or(AppColors::blueGrey300);
}

}  // namespace zelmo
