#pragma once

#include "core/navigation/destination.h"

#include <QString>
#include <QStringList>
#include <QUrl>

namespace zelmo {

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
    Destination to;                  // go, push
    QString username;                // resolve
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

}  // namespace zelmo
