/*
 * Turns a link into a navigation step. classifyDeepLink picks the action, and handleDeepLink then
 * drops the link, reports a verified email, opens a destination, or first looks up what a username
 * belongs to. Links arrive through the subscription made in listen or by a direct call. The
 * handler may be destroyed while a lookup is awaited, so a guard is taken before the wait and
 * checked before members are used again.
 */
#include "presentation/app/deep_link_handler.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/routes.h"
#include "core/platform/app_links.h"

namespace zelmo {

namespace {

// Where a username's owner opens; nothing for an unknown one.
std::optional<Destination> ownerDestination(UsernameOwner owner, const QString& username)
{
    // The username itself serves as the identifier for a chat, a point and a user alike; no other
    // id is looked up.
    switch (owner) {
    case UsernameOwner::chat: {
        ChatScreenArguments at;
        at.chatId = username;
        return routes::chat(std::move(at));
    }
    case UsernameOwner::point: return routes::pointDetails(username);
    case UsernameOwner::user: return routes::userProfile(username);
    case UsernameOwner::unknown: break;
    }
    return std::nullopt;
}

}  // namespace

DeepLinkHandler::DeepLinkHandler(std::shared_ptr<AppNavigator> navigator, std::function<void()> onEmailVerified,
                                 Lookups lookups, QObject* parent)
    : QObject(parent), m_navigator(std::move(navigator)), m_onEmailVerified(std::move(onEmailVerified)),
      m_lookups(std::move(lookups))
{
}

QCoro::Task<> DeepLinkHandler::handleDeepLink(QString link)
{
    const DeepLinkAction action = classifyDeepLink(link);
    // Such a link is dropped when someone is signed in, and also when there is no check to ask.
    if (action.onlyWhenSignedOut) {
        if (!m_lookups.isSignedIn)
            co_return;
        auto alive = guard(this);
        QCoro::Task<bool> check = m_lookups.isSignedIn();
        const bool signedIn = co_await std::move(check);
        if (!alive || signedIn)
            co_return;
    }
    switch (action.kind) {
    case DeepLinkAction::Kind::ignore: co_return;
    case DeepLinkAction::Kind::emailVerified:
        if (m_onEmailVerified)
            m_onEmailVerified();
        co_return;
    case DeepLinkAction::Kind::go:
        // The test also acts: true means the chat is already open beside the list, and goTo would
        // open it a second time.
        if (!opensBesideList(action.to))
            m_navigator->goTo(action.to);
        co_return;
    case DeepLinkAction::Kind::push:
        if (!opensBesideList(action.to))
            detached(m_navigator->pushTo(action.to), QStringLiteral("deep link"));
        co_return;
    case DeepLinkAction::Kind::resolve:
        if (!m_lookups.resolve)
            co_return;
        break;
    }
    auto alive = guard(this);
    const QString username = action.username;
    UsernameOwner owner = UsernameOwner::unknown;
    try {
        QCoro::Task<UsernameOwner> lookup = m_lookups.resolve(username);
        owner = co_await std::move(lookup);
    } catch (...) {
        // Nothing of the handler is used on this path, so it needs no check of the guard.
        qCWarning(lcShell).noquote() << "Resolving a shared link failed:" << currentExceptionText();
        co_return;
    }
    const std::optional<Destination> to = ownerDestination(owner, username);
    // The order matters: opensBesideList reads m_navigator, so the guard comes first, and it
    // dereferences the destination, so an unknown owner must be ruled out before it.
    if (!alive || !to || opensBesideList(*to))
        co_return;
    detached(m_navigator->pushTo(*to), QStringLiteral("deep link"));
}

bool DeepLinkHandler::opensBesideList(const Destination& to)
{
    return to.pageId == Pages::chat && openChatBesideList(*m_navigator, to);
}

void DeepLinkHandler::listen(AppLinks& links)
{
    // The callback holds a bare this, so the subscription is kept as a member and its lifetime
    // ends with the handler's.
    m_subscription = links.links().listen(
        [this](const QString& link) { detached(handleDeepLink(link), QStringLiteral("deep link")); });
}

}  // namespace zelmo
