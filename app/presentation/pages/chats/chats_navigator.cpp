#include "presentation/pages/chats/chats_navigator.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "presentation/pages/chats/chat_list_rules.h"
#include "presentation/pages/chats/universal_search.h"

#include <QVariantMap>

namespace zelmo {

namespace {

void openChat(AppNavigator& nav, const QString& key, const QString& title)
{
    if (nav.isWide())
        nav.replacePane(routes::chat(key, title), key);
    else
        nav.goTo(routes::chat(key, title));
}

void openPoint(AppNavigator& nav, qint64 id)
{
    // A narrow window pushes the point over the list, so Back finds the list as it was left (its
    // Points tab, its search) instead of a new one on the Chats tab.
    if (nav.isWide())
        nav.replacePane(routes::pointDetails(id), std::nullopt, QString::number(id));
    else
        detached(nav.pushTo(routes::pointDetails(id)), QStringLiteral("open point"));
}

}  // namespace

void openChatRow(AppNavigator& nav, const ChatRow& chat)
{
    const QString key = chatNavigationKey(chat);
    if (!isOpenableChatKey(key))
        return;
    openChat(nav, key, chatDisplayTitle(chat));
}

void openPointRow(AppNavigator& nav, const Point& point)
{
    openPoint(nav, point.id());
}

void openChatHit(AppNavigator& nav, const ChatHit& hit)
{
    openChat(nav, QString::number(hit.id), hit.name);
}

void openUserHit(AppNavigator& nav, const UserHit& hit)
{
    // The id lets the profile load the person's reputation, chats and points and offer a message.
    UserProfileArguments user;
    user.username = hit.username;
    if (hit.id > 0)
        user.userId = hit.id;
    const Destination to = routes::userProfile(std::move(user));
    if (nav.isWide())
        detached(nav.pushOnPane(to), QStringLiteral("right pane ") + to.pageId);
    else
        detached(nav.pushTo(to), QStringLiteral("push ") + to.location());
}

void openPointHit(AppNavigator& nav, const PointHit& hit)
{
    if (nav.isWide()) {
        openPoint(nav, hit.id);
        return;
    }
    // A narrow window shows the point on the map, centred on it.
    MapPageArguments at;
    at.latitude = hit.lat;
    at.longitude = hit.lon;
    nav.goTo(routes::map(at));
}

void openMessageHit(AppNavigator& nav, const MessageHit& hit)
{
    if (hit.chatId.isEmpty())
        return;
    const Destination chat = routes::chat(hit.chatId, hit.chatName);
    if (!openChatBesideList(nav, chat))
        nav.goTo(chat);
}

void openNewDirectChat(AppNavigator& nav)
{
    const Destination to = routes::startDirectChat();
    if (nav.isWide())
        nav.replacePane(to);
    else
        detached(nav.pushTo(to), QStringLiteral("push ") + to.location());
}

}  // namespace zelmo
