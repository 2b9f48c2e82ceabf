#include "core/navigation/route_arguments.h"

#include <QVariantMap>

namespace zelmo {

namespace {

std::optional<QString> extraText(const RouteState& s)
{
    if (const auto* text = s.extraAs<QString>())
        return *text;
    return std::nullopt;
}

const QVariantMap* extraMap(const RouteState& s)
{
    return s.extraAs<QVariantMap>();
}

std::optional<QString> mapText(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    if (v.typeId() != QMetaType::QString)
        return std::nullopt;
    return v.toString();
}

std::optional<double> mapNumber(const QVariantMap& m, const char* key)
{
    const QVariant v = m.value(QString::fromLatin1(key));
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    default:
        return std::nullopt;
    }
}

}  // namespace

ChatScreenArguments chatScreenArguments(const RouteState& state)
{
    if (const auto* typed = state.extraAs<ChatScreenArguments>()) {
        ChatScreenArguments a = *typed;
        a.chatId = state.pathParameters.value(QStringLiteral("chatId"));
        a.messageId = state.query(QStringLiteral("messageId"));
        return a;
    }
    ChatScreenArguments a{state.pathParameters.value(QStringLiteral("chatId")),
                          extraText(state).value_or(QStringLiteral("Chat")), state.query(QStringLiteral("messageId"))};
    if (const QVariantMap* m = extraMap(state)) {
        a.title = mapText(*m, "title").value_or(a.title);
        a.direct = mapText(*m, "mode") == QStringLiteral("direct");
        a.peerUsername = mapText(*m, "peerUsername");
        const QVariant id = m->value(QStringLiteral("peerUserId"));
        if (id.typeId() == QMetaType::Int || id.typeId() == QMetaType::LongLong)
            a.peerUserId = id.toLongLong();
    }
    return a;
}

InviteArguments inviteArguments(const RouteState& state)
{
    if (const auto* typed = state.extraAs<InviteArguments>())
        return {state.pathParameters.value(QStringLiteral("chatId")), typed->chatName};
    return {state.pathParameters.value(QStringLiteral("chatId")), extraText(state).value_or(QStringLiteral("Chat"))};
}

MapPageArguments mapPageArguments(const RouteState& state)
{
    if (const auto* typed = state.extraAs<MapPageArguments>())
        return *typed;
    MapPageArguments a;
    if (const QVariantMap* m = extraMap(state)) {
        const auto lat = mapNumber(*m, "lat");
        const auto lng = mapNumber(*m, "lng");
        if (m->contains(QStringLiteral("lat")) && m->contains(QStringLiteral("lng")) && lat && lng) {
            a.latitude = lat;
            a.longitude = lng;
        }
        a.tag = mapText(*m, "tag");
    }
    return a;
}

UserProfileArguments userProfileArguments(const RouteState& state)
{
    UserProfileArguments a;
    if (const auto* typed = state.extraAs<UserProfileArguments>())
        a = *typed;
    a.username = state.pathParameters.value(QStringLiteral("username"));
    if (const QVariantMap* m = extraMap(state)) {
        a.name = mapText(*m, "name");
        a.avatarEmoji = mapText(*m, "avatarEmoji");
        a.avatarColor = mapText(*m, "avatarColor");
        a.bio = mapText(*m, "bio");
        a.fromChatId = mapText(*m, "fromChatId");
        a.fromChatName = mapText(*m, "fromChatName");
        const QVariant id = m->value(QStringLiteral("userId"));
        if (id.typeId() == QMetaType::Int || id.typeId() == QMetaType::LongLong)
            a.userId = id.toLongLong();
    }
    return a;
}

QString pointsListChatId(const RouteState& state)
{
    return state.query(QStringLiteral("chatId")).value_or(QString());
}

std::optional<QString> registerReferralToken(const RouteState& state)
{
    return state.query(QStringLiteral("referralToken"));
}

}  // namespace zelmo
