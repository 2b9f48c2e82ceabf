#include "presentation/pages/chats/chat_list_rules.h"

#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"

#include <QSet>

namespace zelmo {

namespace {

bool filled(const std::optional<QString>& text)
{
    return text && !text->isEmpty();
}

// A row shows one line: every line break becomes a space.
QString oneLine(QString text)
{
    text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

}  // namespace

namespace {

QString navigationKey(qint64 id, const std::optional<QString>& username, const std::optional<QString>& address)
{
    QString key;
    if (username)
        key = *username;
    else if (address)
        key = *address;
    return key.isEmpty() ? QString::number(id) : key;
}

}  // namespace

QString chatNavigationKey(const Chat& chat)
{
    return navigationKey(chat.id(), chat.username(), chat.address());
}

QString chatNavigationKey(const ChatRow& chat)
{
    return navigationKey(chat.id(), chat.username(), chat.address());
}

bool isOpenableChatKey(const QString& key)
{
    return !key.isEmpty() && key != QLatin1String("0");
}

QString draftPrefix()
{
    return AppLocalizations::current().draftPrefix();
}

QString chatDisplayTitle(const ChatRow& chat)
{
    if (chat.isDirect() && chat.peer()) {
        // An empty name is no name: a row never shows a blank title.
        if (filled(chat.peer()->name()))
            return *chat.peer()->name();
        if (filled(chat.peer()->username()))
            return *chat.peer()->username();
    }
    return chat.name();
}

ChatSubtitle chatSubtitle(const ChatRow& chat, const QString& noMessagesText)
{
    if (chat.hasDraft())
        return {true, oneLine(*chat.draftText())};
    // A reply shows its own text, not the quote line it starts with.
    if (chat.lastMessage() && !chat.lastMessage()->isEmpty())
        return {false, oneLine(messageOwnText(*chat.lastMessage()))};
    if (chat.unsentText() && !chat.unsentText()->isEmpty())
        return {false, oneLine(messageOwnText(*chat.unsentText()))};
    return {false, noMessagesText};
}

QString chatTimeLabel(const DateTime& moment, const DateTime& now)
{
    const DateTime local = moment.toLocal();
    const DateTime today = now.toLocal();
    if (local.year() == today.year() && local.month() == today.month() && local.day() == today.day())
        return twoDigits(local.hour()) + QLatin1Char(':') + twoDigits(local.minute());
    return dayMonthLabel(local);
}

QString dayMonthLabel(const DateTime& moment)
{
    const DateTime local = moment.toLocal();
    return twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month());
}

UnreadBadge unreadBadge(const ChatRow& chat)
{
    if (chat.unreadCount() <= 0)
        return {};
    return {true, chat.notificationsEnabled() ? AppColors::seed : AppColors::grey, QString::number(chat.unreadCount())};
}

PointLists mergePoints(QList<Point> own, const QList<Point>& favorites)
{
    QSet<qint64> ownIds;
    for (const Point& p : own)
        ownIds.insert(p.id());
    PointLists lists;
    for (const Point& p : favorites)
        if (!ownIds.contains(p.id()))
            lists.favorites.push_back(p);
    lists.own = std::move(own);
    return lists;
}

QColor pointColor(const QString& text)
{
    QString digits = text;
    digits.remove(QLatin1Char('#'));
    return parseHexColor(digits).value_or(AppColors::deepOrange);
}

}  // namespace zelmo
