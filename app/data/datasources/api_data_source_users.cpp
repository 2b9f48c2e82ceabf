// The signed-in user's profile, blocks, usernames and reputation, and username resolution.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

// The kept profile follows each fresh copy, so what shows offline or before an answer is the
// latest; an answer from before a sign-out or another sign-in is not kept.
QCoro::Task<User> ApiDataSource::getCurrentUser()
{
    // The period and the stored sign-in are both taken before the wait, since either may have
    // changed by the time the answer is in. Read afterwards, the period would match itself and the
    // check below would prove nothing.
    const quint64 period = signInPeriod();
    const StoredSignIn kept = m_signIn;
    const HttpResponse r = co_await get(QStringLiteral("/users/me"));
    // The profile is built before anything is stored, so an answer that cannot be read leaves the
    // kept copy as it was.
    User user = User::fromJson(json::asObject(answer::data(r.data)));
    // If the period was 4 when the request left and is 5 now, the answer belongs to an earlier
    // sign-in: it is still returned to the caller but not stored.
    if (period == signInPeriod())
        kept.setCachedUser(user);
    co_return user;
}

QCoro::Task<User> ApiDataSource::updateUser(User user)
{
    // Same guard as in getCurrentUser: capture first, wait, then compare. Keep these two lines
    // ahead of the co_await.
    const quint64 period = signInPeriod();
    const StoredSignIn kept = m_signIn;
    const HttpResponse r = co_await put(QStringLiteral("/users/me"), user.toJson());
    // What is kept and returned is the server's version of the profile, not the argument, so any
    // adjustment made there shows up.
    User saved = User::fromJson(json::asObject(answer::dataOrBody(r.data)));
    if (period == signInPeriod())
        kept.setCachedUser(saved);
    co_return saved;
}

QCoro::Task<QList<User>> ApiDataSource::listBlockedUsers()
{
    const HttpResponse r = co_await get(QStringLiteral("/users/me/blocks"));
    // Entries are read with fromCard, not with the fromJson used for full profiles.
    co_return answer::readEach<User>(answer::listOrEmpty(r.data), &User::fromCard);
}

QCoro::Task<> ApiDataSource::blockUser(qint64 userId)
{
    co_await post(QStringLiteral("/users/me/blocks/") + seg(userId));
}

QCoro::Task<> ApiDataSource::unblockUser(qint64 userId)
{
    co_await del(QStringLiteral("/users/me/blocks/") + seg(userId));
}

QCoro::Task<qint64> ApiDataSource::getUserIdByUsername(QString username)
{
    // Drops one leading '@' only: "@bob" becomes "bob" and "@@bob" becomes "@bob". The parameter
    // is a copy, so the caller's string stays as it was. resolveUsername does no such trimming.
    if (username.startsWith(QLatin1Char('@')))
        username.remove(0, 1);
    const HttpResponse r = co_await get(QStringLiteral("/routing/user/") + seg(username));
    co_return json::asTruncatedInt(answer::member(answer::data(r.data), "id"));
}

QCoro::Task<QList<FoundUser>> ApiDataSource::searchUsers(QString query)
{
    const QueryParams params{{QStringLiteral("q"), query}};
    const HttpResponse r = co_await get(QStringLiteral("/users/search"), params);
    co_return readEach<FoundUser>(answer::objects(answer::listOrEmpty(r.data)));
}

QCoro::Task<QList<UsernameHistoryEntry>> ApiDataSource::getMyUsernameHistory()
{
    const HttpResponse r = co_await get(QStringLiteral("/users/me/username-history"));
    co_return UsernameHistoryEntry::listFromJson(answer::objects(answer::listOrEmpty(r.data)));
}

namespace {
// The username calls return this user without storing it, so the kept profile changes only with
// the next getCurrentUser or updateUser.
QCoro::Task<User> userAnswer(QCoro::Task<HttpResponse> request)
{
    const HttpResponse r = co_await std::move(request);
    co_return User::fromJson(json::asObject(answer::dataOrBody(r.data)));
}
}  // namespace

QCoro::Task<User> ApiDataSource::updateMyUsername(QString username)
{
    const Json body = object({{"username", json::str(username)}});
    return withErrorText(userAnswer(put(QStringLiteral("/users/me/username"), body)));
}

QCoro::Task<User> ApiDataSource::restoreMyUsername(QString username)
{
    const Json body = object({{"username", json::str(username)}});
    return withErrorText(userAnswer(post(QStringLiteral("/users/me/username/restore"), body)));
}

QCoro::Task<QList<ReputationEvent>> ApiDataSource::getMyReputationEvents()
{
    const HttpResponse r = co_await get(QStringLiteral("/users/me/reputation/events"));
    co_return readEach<ReputationEvent>(answer::objects(answer::listOrEmpty(r.data)));
}

QCoro::Task<ReputationSummary> ApiDataSource::getUserReputation(qint64 userId)
{
    const HttpResponse r = co_await get(QStringLiteral("/users/%1/reputation").arg(seg(userId)));
    co_return ReputationSummary::fromJson(json::asObject(answer::data(r.data)));
}

QCoro::Task<QList<Chat>> ApiDataSource::getUserPublicChats(qint64 userId)
{
    const HttpResponse r = co_await get(QStringLiteral("/users/%1/chats").arg(seg(userId)));
    co_return answer::readEach<Chat>(answer::listOrEmpty(r.data), &Chat::fromJson);
}

UsernameOwner usernameOwnerFromJson(const Json& answer)
{
    if (!answer.is_object())
        return UsernameOwner::unknown;
    // A missing key and a value that is not text both count as unknown. The kind must be tested
    // before get_ref below, which throws on a mismatch.
    const auto it = answer.find("entity_type");
    if (it == answer.end() || !it->is_string())
        return UsernameOwner::unknown;
    // Refers to the string inside answer without copying it, so it is valid only as long as answer
    // is.
    const std::string& type = it->get_ref<const std::string&>();
    // The comparison is exact, so "Chat" would be unknown. A new kind of owner also ends up as
    // unknown until it has a branch here.
    if (type == "chat")
        return UsernameOwner::chat;
    if (type == "point")
        return UsernameOwner::point;
    if (type == "user")
        return UsernameOwner::user;
    return UsernameOwner::unknown;
}

QCoro::Task<UsernameOwner> ApiDataSource::resolveUsername(QString username)
{
    const HttpResponse r = co_await get(QStringLiteral("/routing/resolve/") + seg(username));
    co_return usernameOwnerFromJson(json::asObject(answer::dataOrBody(r.data)));
}

}  // namespace zelmo
