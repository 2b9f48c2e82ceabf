// The signed-in user's profile, blocks, usernames and reputation, and username resolution.
#include "data/datasources/api_support.h"

namespace zelmo {

using namespace api;

QCoro::Task<User> ApiDataSource::getCurrentUser()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/me")));
    co_return User::fromJson(answer::requireObject(answer::data(r.data)));
}

QCoro::Task<User> ApiDataSource::updateUser(User user)
{
    auto client = m_client;
    const HttpResponse r = co_await client->put(url(QStringLiteral("/users/me")), user.toJson());
    co_return User::fromJson(answer::requireObject(answer::dataOrBody(r.data)));
}

QCoro::Task<QList<User>> ApiDataSource::listBlockedUsers()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/me/blocks")));
    co_return answer::readEach<User>(answer::listOrEmpty(r.data), &User::fromJson);
}

QCoro::Task<> ApiDataSource::blockUser(qint64 userId)
{
    auto client = m_client;
    co_await client->post(url(QStringLiteral("/users/me/blocks/") + seg(userId)));
}

QCoro::Task<> ApiDataSource::unblockUser(qint64 userId)
{
    auto client = m_client;
    co_await client->del(url(QStringLiteral("/users/me/blocks/") + seg(userId)));
}

QCoro::Task<qint64> ApiDataSource::getUserIdByUsername(QString username)
{
    auto client = m_client;
    if (username.startsWith(QLatin1Char('@')))
        username.remove(0, 1);
    const HttpResponse r = co_await client->get(url(QStringLiteral("/routing/user/") + seg(username)));
    co_return answer::truncatedNumber(answer::member(answer::data(r.data), "id"));
}

QCoro::Task<QList<Json>> ApiDataSource::searchUsers(QString query)
{
    auto client = m_client;
    const QueryParams params{{QStringLiteral("q"), query}};
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/search")), params);
    co_return answer::objects(answer::listOrEmpty(r.data));
}

QCoro::Task<QList<Json>> ApiDataSource::getMyUsernameHistory()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/me/username-history")));
    co_return answer::objects(answer::listOrEmpty(r.data));
}

namespace {
QCoro::Task<User> putUsername(std::shared_ptr<HttpClient> client, QByteArray method, QString path, QString username)
{
    HttpRequest request;
    request.method = method;
    request.url = url(path);
    request.body = object({{"username", json::str(username)}});
    const HttpResponse r = co_await client->send(std::move(request));
    co_return User::fromJson(answer::requireObject(answer::dataOrBody(r.data)));
}
}  // namespace

QCoro::Task<User> ApiDataSource::updateMyUsername(QString username)
{
    return withErrorText(putUsername(m_client, "PUT", QStringLiteral("/users/me/username"), std::move(username)));
}

QCoro::Task<User> ApiDataSource::restoreMyUsername(QString username)
{
    return withErrorText(
        putUsername(m_client, "POST", QStringLiteral("/users/me/username/restore"), std::move(username)));
}

QCoro::Task<QList<Json>> ApiDataSource::getMyReputationEvents()
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/me/reputation/events")));
    co_return answer::objects(answer::listOrEmpty(r.data));
}

QCoro::Task<Json> ApiDataSource::getUserReputation(qint64 userId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/%1/reputation").arg(seg(userId))));
    co_return answer::requireObject(answer::data(r.data));
}

QCoro::Task<QList<Chat>> ApiDataSource::getUserPublicChats(qint64 userId)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/users/%1/chats").arg(seg(userId))));
    co_return answer::readEach<Chat>(answer::listOrEmpty(r.data), &Chat::fromJson);
}

QCoro::Task<Json> ApiDataSource::resolveUsername(QString username)
{
    auto client = m_client;
    const HttpResponse r = co_await client->get(url(QStringLiteral("/routing/resolve/") + seg(username)));
    co_return answer::requireObject(answer::dataOrBody(r.data));
}

}  // namespace zelmo
