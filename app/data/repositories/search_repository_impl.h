#pragma once

#include "core/json/json.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace zelmo {

// One element of "chats" in a search answer. The readers raise TypeError on a missing "id" or
// a member of the wrong JSON kind; numbers are cut toward zero.
struct ChatHit {
    qint64 id = 0;
    QString name;
    QString username;
    std::optional<qint64> type;
    std::optional<QString> avatarUrl;

    static ChatHit fromJson(const Json& json);
};

struct UserHit {
    qint64 id = 0;
    QString username;
    std::optional<QString> avatarUrl;
    qint64 reputationScore = 0;

    static UserHit fromJson(const Json& json);
};

struct PointHit {
    qint64 id = 0;
    QString name;
    QString description;
    std::optional<QString> username;
    double lat = 0.0;
    double lon = 0.0;
    std::optional<QString> avatarUrl;

    static PointHit fromJson(const Json& json);
};

// At most kMaxHits of each kind, in the server's order.
struct SearchResultDto {
    static constexpr int kMaxHits = 5;

    QList<ChatHit> chats;
    QList<UserHit> users;
    QList<PointHit> points;

    static const SearchResultDto& empty();
    // Reads the answer object; elements after the fifth of a kind are not read at all.
    static SearchResultDto fromJson(const Json& json);
    bool isEmpty() const { return chats.isEmpty() && users.isEmpty() && points.isEmpty(); }
};

// The universal search. It sends over a client of its own without the ApiDataSource hooks, so
// a 401 here never deletes the stored token; it never fails (a failed search has no hits).
class SearchRepository {
public:
    // `client` must not be the ApiDataSource's client (that one carries the hooks).
    explicit SearchRepository(std::shared_ptr<ApiDataSource> api,
                              std::shared_ptr<HttpClient> client = HttpClient::create());

    QCoro::Task<SearchResultDto> search(QString query);

private:
    static QCoro::Task<SearchResultDto> run(std::shared_ptr<HttpClient> client, QString query);

    std::shared_ptr<ApiDataSource> m_api;  // only for reading the stored token
    std::shared_ptr<HttpClient> m_client;
};

}  // namespace zelmo
