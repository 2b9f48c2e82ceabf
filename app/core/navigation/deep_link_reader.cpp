/*
 * Turns the text of a link into an action without fetching anything. Links with the app's own
 * scheme are cut apart by hand and others go through QUrl. Names, message ids and tokens are then
 * checked against their patterns before a destination is built from them. A link that fits no
 * form, or fails a check, yields a default action, whose kind is ignore.
 */
#include "core/navigation/deep_link_reader.h"

#include "core/navigation/routes.h"

#include <QRegularExpression>

namespace zelmo {

namespace {

// Where a link's chat opens, at one of its messages or at the newest.
Destination linkedChatAt(const QString& chat, const QString& messageId)
{
    ChatScreenArguments at;
    at.chatId = chat;
    at.messageId = messageId;
    return routes::chat(std::move(at));
}

Destination linkedChat(const QString& chat)
{
    ChatScreenArguments at;
    at.chatId = chat;
    return routes::chat(std::move(at));
}

bool fullMatch(const QString& text, const char* pattern)
{
    // anchoredPattern puts \A and \z around the pattern: "$" would also accept a final "\n".
    const QRegularExpression re(QRegularExpression::anchoredPattern(QLatin1String(pattern)));
    return re.match(text).hasMatch();
}

}  // namespace

bool isDeepLinkUsername(const QString& text)
{
    // The pattern alone would let "." and ".." through, so the loop below asks for one character
    // that is not a dot: "a.b" passes, ".." fails.
    if (!fullMatch(text, "[a-zA-Z0-9_.-]{1,50}"))
        return false;
    for (const QChar c : text) {
        if (c != QLatin1Char('.'))
            return true;
    }
    return false;
}

bool isDeepLinkMessageId(const QString& text)
{
    // The server numbers its messages; links of other servers carry UUIDs.
    return fullMatch(text, "[0-9]{1,19}") ||
           fullMatch(text, "[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}");
}

bool isDeepLinkReferralToken(const QString& text)
{
    return fullMatch(text, "[a-zA-Z0-9_-]{1,128}");
}

namespace {

QStringList decodedSegments(const QString& rawPath)
{
    QString path = rawPath;
    if (path.startsWith(QLatin1Char('/')))
        path.remove(0, 1);
    if (path.isEmpty())
        return {};
    QStringList segments;
    // Splitting comes before decoding, so an encoded slash stays inside its segment: "/a%2Fb/c"
    // gives "a/b" and "c". A trailing slash leaves an empty last segment, so "/alice/" gives two.
    for (const QString& raw : path.split(QLatin1Char('/')))
        segments << QUrl::fromPercentEncoding(raw.toUtf8());
    return segments;
}

}  // namespace

QStringList deepLinkPathSegments(const QUrl& uri)
{
    return decodedSegments(uri.path(QUrl::FullyEncoded));
}

namespace {

DeepLinkAction classifyAppLink(const QString& link)
{
    using Kind = DeepLinkAction::Kind;
    // "zelmo://<reference>[/<segments>][?query][#fragment]", read as written.
    const QString afterScheme = link.mid(int(qstrlen("zelmo:")));
    if (!afterScheme.startsWith(QLatin1String("//")))
        return {};
    const QString rest = afterScheme.mid(2);
    const qsizetype queryAt = rest.indexOf(QRegularExpression(QStringLiteral("[?#]")));
    const QString hierarchy = queryAt < 0 ? rest : rest.left(queryAt);
    const qsizetype slash = hierarchy.indexOf(QLatin1Char('/'));
    const QString host = slash < 0 ? hierarchy : hierarchy.left(slash);
    const QStringList segments = slash < 0 ? QStringList() : decodedSegments(hierarchy.mid(slash));
    if (host.isEmpty())
        return {};
    if (host == QLatin1String("email-verified"))
        return {Kind::emailVerified, {}, {}};
    if (host == QLatin1String("referral") && !segments.isEmpty()) {
        const QString& token = segments.first();
        if (!isDeepLinkReferralToken(token))
            return {};
        return {Kind::go, routes::registerAccount(token), {}, true};
    }
    if (!isDeepLinkUsername(host))
        return {};
    if (!segments.isEmpty()) {
        // Only the first segment counts, and a bad message id drops the whole link instead of
        // opening the chat at its newest message.
        const QString& messageId = segments.first();
        if (!isDeepLinkMessageId(messageId))
            return {};
        return {Kind::go, linkedChatAt(host, messageId), {}};
    }
    return {Kind::push, linkedChat(host), {}};
}

}  // namespace

DeepLinkAction classifyDeepLink(const QString& link)
{
    using Kind = DeepLinkAction::Kind;
    if (link.startsWith(QLatin1String("zelmo:"), Qt::CaseInsensitive))
        return classifyAppLink(link);
    const QUrl uri(link, QUrl::StrictMode);
    if (!uri.isValid() || uri.scheme().isEmpty())
        return {};
    const QStringList segments = deepLinkPathSegments(uri);
    if (segments.isEmpty())
        return {};
    // "l" fits the username pattern too, so this branch comes first and returns in every case.
    // Otherwise "/l/42" would be read as message 42 of a chat named "l", not as the user "42".
    if (segments.first() == QLatin1String("l")) {
        if (segments.size() >= 3) {
            const QString& username = segments.at(1);
            const QString& messageId = segments.at(2);
            if (!isDeepLinkUsername(username) || !isDeepLinkMessageId(messageId))
                return {};
            return {Kind::go, linkedChatAt(username, messageId), {}};
        }
        if (segments.size() == 2) {
            if (!isDeepLinkUsername(segments.at(1)))
                return {};
            return {Kind::push, routes::userProfile(segments.at(1)), {}};
        }
        return {};
    }
    if (segments.size() == 1) {
        if (!isDeepLinkUsername(segments.first()))
            return {};
        return {Kind::resolve, {}, segments.first()};
    }
    // "<chat>/<message>": the form the chat's "Message Link" copies.
    if (segments.size() == 2 && isDeepLinkUsername(segments.at(0)) && isDeepLinkMessageId(segments.at(1)))
        return {Kind::go, linkedChatAt(segments.at(0), segments.at(1)), {}};
    return {};
}

}  // namespace zelmo
