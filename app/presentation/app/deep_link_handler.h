#pragma once

#include "core/navigation/deep_link_reader.h"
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
