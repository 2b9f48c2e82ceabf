#pragma once

#include "core/navigation/destination.h"
#include "core/stream/subscription.h"
#include "domain/repositories/routing_repository.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

namespace zelmo {

class AppLinks;
class AppNavigator;

// What a link asks for, before anything is awaited.
struct DeepLinkAction {
    enum class Kind {
        ignore,
        go,             // replace the location
        push,           // add a page on top
        emailVerified,  // fetch the user again
        resolve,        // one-segment web link: ask the server what the username names
    };
    Kind kind = Kind::ignore;
    Destination to;    // go, push
    QString username;  // resolve
    bool onlyWhenSignedOut = false;  // a registration link: a signed-in user stays where they are
};

// The three link patterns, matched against the whole text (a trailing newline does not pass).
// Message ids are the server's decimal numbers or UUIDs.
// Usernames made only of dots are refused: they would name a parent path.
bool isDeepLinkUsername(const QString& text);
bool isDeepLinkMessageId(const QString& text);
bool isDeepLinkReferralToken(const QString& text);

// Path segments as the link carries them: without the leading "/", decoded, empty ones kept.
QStringList deepLinkPathSegments(const QUrl& uri);

// Reads the link from its text: a "zelmo" link's chat reference is taken as written (an address
// parser would read it as an internet host), a web link through the address parser.
DeepLinkAction classifyDeepLink(const QString& link);

// Follows links of the "zelmo" scheme and web links through the navigator. Anything unexpected is
// dropped without a message.
class DeepLinkHandler : public QObject {
    Q_OBJECT
public:
    // What the handler asks beyond the router; the root view hands in the application's. A link
    // that needs an empty member is dropped.
    struct Lookups {
        // What a one-segment web link's username names on the server.
        std::function<QCoro::Task<UsernameOwner>(QString username)> resolve;
        // Whether a sign-in is stored. The stored one, not the screen's state: at launch that
        // check may not have settled.
        std::function<QCoro::Task<bool>()> isSignedIn;
    };

    // onEmailVerified: asks the sign-in state to fetch the user again (may be empty).
    DeepLinkHandler(std::shared_ptr<AppNavigator> navigator, std::function<void()> onEmailVerified,
                    Lookups lookups = {}, QObject* parent = nullptr);

    QCoro::Task<> handleDeepLink(QString link);

    // The launch link (when there is one), then every link that arrives later.
    void followLaunchLink(AppLinks& links);
    void listen(AppLinks& links);

private:
    // A chat goes beside the chat list in a wide window (true when it went there).
    bool opensBesideList(const Destination& to);

    std::shared_ptr<AppNavigator> m_navigator;
    std::function<void()> m_onEmailVerified;
    Lookups m_lookups;
    Subscription m_subscription;
};

}  // namespace zelmo
