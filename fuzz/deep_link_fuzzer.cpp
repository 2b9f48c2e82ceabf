// Link text -> classification -> route resolution. A link the classifier accepts leads to the
// page it names, with the reference it carried; any text handed to the router resolves to a
// page or to the error page, never to something in between.
#include "support/fuzz_support.h"

#include "core/navigation/app_router.h"
#include "core/navigation/app_routes.h"
#include "core/navigation/deep_link_reader.h"
#include "core/platform/app_links.h"

#include <QUrl>

using namespace zelmo;

namespace {

// Feeds arbitrary text to the link classifier and the router and checks that the two agree. Each
// input takes two paths: first the classified action is resolved and its page and parameters are
// checked, then the raw text goes straight to the router. One router, built at start-up, serves
// all inputs, so the checks rely on resolve giving the same result for the same location.
AppRouter& router()
{
    // Allocated once and never deleted, so no destructor runs for it at exit.
    static AppRouter* r = new AppRouter(appRoutes(), QStringLiteral("/chats"));
    return *r;
}

QString leafPage(const Resolution& r)
{
    // The last entry of the chain is the page on top. An empty chain gives an empty name, so
    // callers can compare or print it without a check of their own.
    return r.chain.empty() ? QString() : r.chain.back()->pageId;
}

void checkResolvesTo(const QString& location, const QString& page, const char* what)
{
    const Resolution r = router().resolve(location);
    fuzz::check(r.matched && leafPage(r) == page, what, location + QStringLiteral(" -> ") + leafPage(r));
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    // Builds the router now, so that the first input doesn't include that work.
    router();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString link = fuzz::text(data, size);
    (void)isLinkText(link);
    const DeepLinkAction action = classifyDeepLink(link);
    using Kind = DeepLinkAction::Kind;
    switch (action.kind) {
    // These two kinds carry no location or username that is checked here.
    case Kind::ignore:
    case Kind::emailVerified: break;
    case Kind::resolve:
        fuzz::check(isDeepLinkUsername(action.username), "a link resolved a username the pattern refuses",
                    action.username);
        break;
    case Kind::go:
    case Kind::push: {
        const Resolution r = router().resolve(action.to.location());
        const QString page = leafPage(r);
        fuzz::check(r.matched, "an accepted link leads nowhere", action.to.location());
        if (page == Pages::chat) {
            const QString chat = r.state.pathParameters.value(QStringLiteral("chatId"));
            fuzz::check(isDeepLinkUsername(chat), "a chat link opened a reference the pattern refuses", chat);
            // The message id is optional for a chat link, and its form is checked only when
            // present.
            if (const auto messageId = r.state.query(QStringLiteral("messageId")))
                fuzz::check(isDeepLinkMessageId(*messageId), "a chat link carried a malformed message id", *messageId);
        } else if (page == Pages::userProfile) {
            const QString user = r.state.pathParameters.value(QStringLiteral("username"));
            fuzz::check(isDeepLinkUsername(user), "a user link opened a name the pattern refuses", user);
        } else if (page == Pages::registerScreen) {
            const auto token = r.state.query(QStringLiteral("referralToken"));
            // The token is required here, unlike the message id above. The test for presence comes
            // first, so a missing token fails the check without being dereferenced.
            fuzz::check(token && isDeepLinkReferralToken(*token), "a referral link lost its token",
                        action.to.location());
        } else {
            // The branches above are the complete list of pages a link may open; a new link target
            // needs its own branch or it fails here.
            fuzz::fail("an accepted link opened an unexpected page",
                       action.to.location() + QStringLiteral(" -> ") + page);
        }
        break;
    }
    }

    // The router takes any location: a web link's path goes to it as it came.
    const Resolution any = router().resolve(link);
    fuzz::check(any.matched == !any.chain.empty(), "a resolution is matched without pages, or the reverse", link);
    // The resolved location may differ from the text that was given, so it is resolved again and
    // must end on the same page. Unmatched results have no page to compare.
    if (any.matched)
        checkResolvesTo(any.location, leafPage(any), "a resolved location does not resolve to itself");
    const QUrl url(link);
    if (url.isValid())
        (void)deepLinkPathSegments(url);
    return 0;
}
