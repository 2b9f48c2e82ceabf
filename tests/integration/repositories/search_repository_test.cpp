#include "data/repositories/search_repository_impl.h"

#include "core/errors/value_errors.h"
#include "repository_fixture.h"
#include "support/await_task.h"

using namespace zelmo;
using zelmo::test::awaitTask;

namespace {

const QString kSearchPath = QStringLiteral("/api/search");

class SearchRepositoryTest : public zelmo::test::RepositoryTest {
protected:
    SearchResultDto search(const QString& query) { return awaitTask(repository.search(query)); }

    SearchRepositoryImpl repository{api};
};

// Builds an answer with ids counted from 1; chatsAnswer(1) gives {"chats":[{"id":1,"name":"chat
// 1"}]}.
QByteArray chatsAnswer(int count)
{
    Json chats = Json::array();
    for (int i = 1; i <= count; ++i)
        chats.push_back({{"id", i}, {"name", "chat " + std::to_string(i)}});
    return QByteArray::fromStdString(Json{{"chats", chats}}.dump());
}

}  // namespace

TEST_F(SearchRepositoryTest, QueryReachesTheServerIntactWithTheStoredBearer)
{
    storeToken(QStringLiteral("tok-search"));
    // The leading blank must not be trimmed, and "+", "&", "=", "#" and "%" all have a meaning of
    // their own in a URL. The rest needs UTF-8 of two, three and four bytes per character.
    const QString query = QStringLiteral(" a+b&type=x#frag 100% Привет 東京 🙂");
    server.respondOnce(kSearchPath, 200, chatsAnswer(1));
    const SearchResultDto result = search(query);
    ASSERT_EQ(result.chats.size(), 1);
    EXPECT_EQ(result.chats[0].name, QStringLiteral("chat 1"));

    const auto sent = requestsTo(kSearchPath);
    ASSERT_EQ(sent.size(), 1);
    EXPECT_EQ(sent[0].method, QStringLiteral("GET"));
    // An unescaped "&" would split the text into a third item, and an unescaped "#" would cut off
    // everything after it, "type" included.
    ASSERT_EQ(sent[0].query.size(), 2) << sent[0].rawQuery.toStdString();
    EXPECT_EQ(sent[0].query[0].first, QStringLiteral("q"));
    EXPECT_EQ(sent[0].query[0].second, query);
    EXPECT_EQ(sent[0].query[1], qMakePair(QStringLiteral("type"), QStringLiteral("all")));
    // A server that reads "+" as a blank must still see the plus.
    EXPECT_TRUE(sent[0].rawQuery.startsWith(QStringLiteral("q=%20a%2Bb%26type%3Dx%23frag%20100%25%20%D0%9F")))
        << sent[0].rawQuery.toStdString();
    EXPECT_EQ(sent[0].header("Authorization"), QByteArray("Bearer tok-search"));
}

// The limit is two UTF-16 units, not two visible characters: "a" and the empty text stay on the
// client, a single emoji passes. Four searches therefore leave two requests.
TEST_F(SearchRepositoryTest, ShortQueryIsNotSentAndNoTokenMeansNoAuthorization)
{
    EXPECT_TRUE(search(QStringLiteral("a")).isEmpty());
    EXPECT_TRUE(search(QString()).isEmpty());
    search(QStringLiteral("🙂"));  // two UTF-16 units: sent
    const SearchResultDto result = search(QStringLiteral(" alic"));
    const auto sent = requestsTo(kSearchPath);
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent[0].queryValue(QStringLiteral("q")), QStringLiteral("🙂"));
    EXPECT_EQ(sent[1].queryValue(QStringLiteral("q")), QStringLiteral(" alic"));
    for (const auto& r : sent)
        EXPECT_TRUE(r.header("Authorization").isEmpty());
    // The server's own answer, read.
    ASSERT_EQ(result.users.size(), 1);
    EXPECT_EQ(result.users[0].id, 1);
    EXPECT_EQ(result.users[0].username, QStringLiteral("alice"));
    EXPECT_EQ(result.users[0].reputationScore, 140);
}

TEST_F(SearchRepositoryTest, FailingServerGivesNoHitsAndKeepsTheToken)
{
    // Every row must end as an empty result. The 500 row carries a chat list, so the status alone
    // decides there. In "chat without id" the readable user and point are lost along with the bad
    // chat: one unreadable element discards the whole answer.
    const struct {
        const char* label;
        int status;
        QByteArray body;
        QByteArray contentType;
    } cases[] = {
        {"unauthorized", 401, R"({"error":"Unauthorized"})", "application/json"},
        {"server error", 500, R"({"chats":[{"id":1}]})", "application/json"},
        {"malformed json", 200, R"({"chats":[{"id":1})", "application/json"},
        {"list body", 200, R"([{"id":1}])", "application/json"},
        {"text body", 200, "chats", "text/plain"},
        {"empty body", 200, "", "application/json"},
        {"chats not a list", 200, R"({"chats":{"id":1}})", "application/json"},
        {"chat without id", 200, R"({"chats":[{"name":"x"}],"users":[{"id":2}],"points":[{"id":3}]})",
         "application/json"},
        {"first element not an object", 200, R"({"users":[7,{"id":2}]})", "application/json"},
        {"text id", 200, R"({"points":[{"id":"3"}]})", "application/json"},
        {"number name", 200, R"({"chats":[{"id":1,"name":5}]})", "application/json"},
    };
    // Seeded to show that a refused search, even a 401, does not sign the user out; a failing
    // profile fetch during the restore of a sign-in does.
    storeToken(QStringLiteral("tok-kept"));
    platform.preferences->values.insert(QStringLiteral("cached_user"), QStringLiteral("{\"id\":7}"));
    for (const auto& c : cases) {
        server.respondOnce(kSearchPath, c.status, c.body, c.contentType);
        EXPECT_TRUE(search(QStringLiteral("ab")).isEmpty()) << c.label;
    }
    // One request for each row: a failure is not retried, and no prepared answer is left over for
    // the next row.
    EXPECT_EQ(requestsTo(kSearchPath).size(), qsizetype(std::size(cases)));
    EXPECT_EQ(storedToken(), QStringLiteral("tok-kept"));
    EXPECT_TRUE(hasCachedUser());
}

TEST_F(SearchRepositoryTest, NoConnectionGivesNoHits)
{
    pointClientAt(unusedOrigin());
    // A lost connection must end as an empty result too; an exception would come out of awaitTask
    // and fail the test.
    EXPECT_TRUE(search(QStringLiteral("ab")).isEmpty());
}

TEST_F(SearchRepositoryTest, AtMostFiveOfEachKindAndLaterElementsAreNotRead)
{
    // Five good chats are followed by two elements that would make the answer unreadable and by a
    // good one with id 8. The search still succeeds with ids 1 to 5, so reading stops at the fifth
    // element instead of parsing everything and cutting afterwards.
    Json answer = Json::parse(chatsAnswer(5).toStdString());
    answer["chats"].push_back("not an object");
    answer["chats"].push_back({{"name", "no id"}});
    answer["chats"].push_back({{"id", 8}});
    // A null list counts as an empty one, unlike a "chats" that is an object.
    answer["users"] = nullptr;
    answer["points"] = Json::array({{{"id", 1}}, {{"id", 2}}, {{"id", 3}}, {{"id", 4}}, {{"id", 5}}, {{"id", 6}}});
    server.respondOnce(kSearchPath, 200, QByteArray::fromStdString(answer.dump()));
    const SearchResultDto result = search(QStringLiteral("ch"));
    ASSERT_EQ(result.chats.size(), 5);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(result.chats[i].id, i + 1);
    EXPECT_TRUE(result.users.isEmpty());
    ASSERT_EQ(result.points.size(), 5);
    EXPECT_EQ(result.points.last().id, 5);
}

TEST(SearchHits, ReadingTable)
{
    // Fractions are cut towards zero: 12.9 gives 12 and -4.7 gives -4, where rounding down would
    // give -5. The unknown key "extra" is ignored.
    const ChatHit chat = ChatHit::fromJson(Json::parse(
        R"({"id":12.9,"name":null,"username":"town","type":-4.7,"avatar_url":"http://a/1.png","extra":[1]})"));
    EXPECT_EQ(chat.id, 12);
    // QString compares null and empty as equal, so this accepts either for a null name.
    EXPECT_EQ(chat.name, QString());
    EXPECT_EQ(chat.username, QStringLiteral("town"));
    EXPECT_EQ(chat.type, -4);
    EXPECT_EQ(chat.avatarUrl, QStringLiteral("http://a/1.png"));

    // Only the id is required. A missing username reads as empty text, whereas a missing type or
    // picture stays unset.
    const ChatHit bareChat = ChatHit::fromJson(Json::parse(R"({"id":1})"));
    EXPECT_EQ(bareChat.username, QString());
    EXPECT_FALSE(bareChat.type);
    EXPECT_FALSE(bareChat.avatarUrl);

    const UserHit user = UserHit::fromJson(Json::parse(R"({"id":3,"username":"bob"})"));
    EXPECT_EQ(user.username, QStringLiteral("bob"));
    EXPECT_EQ(user.reputationScore, 0);
    EXPECT_FALSE(user.avatarUrl);
    EXPECT_EQ(UserHit::fromJson(Json::parse(R"({"id":3,"reputation_score":-2.5})")).reputationScore, -2);

    // For a point the username is optional and null leaves it unset, while a missing name or
    // description becomes empty text and missing coordinates become 0.
    const PointHit point = PointHit::fromJson(Json::parse(R"({"id":5,"username":null})"));
    EXPECT_EQ(point.lat, 0.0);
    EXPECT_EQ(point.lon, 0.0);
    EXPECT_EQ(point.name, QString());
    EXPECT_EQ(point.description, QString());
    EXPECT_FALSE(point.username);
    const PointHit placed = PointHit::fromJson(Json::parse(R"({"id":5,"lat":52,"lon":13.25,"username":"cafe"})"));
    EXPECT_EQ(placed.lat, 52.0);
    EXPECT_EQ(placed.lon, 13.25);
    EXPECT_EQ(placed.username, QStringLiteral("cafe"));

    // Defaults apply to values that are absent or null; a value of the wrong type is an error,
    // even text that looks like a number. The id has no default, so null is refused there as well.
    // The kind picks the type that reads the row.
    const struct {
        char kind;
        const char* json;
    } unreadable[] = {
        {'c', R"({})"},
        {'c', R"({"id":null})"},
        {'c', R"({"id":"1"})"},
        {'c', R"({"id":1,"name":5})"},
        {'c', R"({"id":1,"type":"4"})"},
        {'c', R"({"id":1,"avatar_url":true})"},
        {'u', R"({"username":"x"})"},
        {'u', R"({"id":1,"username":2})"},
        {'u', R"({"id":1,"reputation_score":"9"})"},
        {'p', R"({"name":"x"})"},
        {'p', R"({"id":1,"lat":"52.1"})"},
        {'p', R"({"id":1,"description":[]})"},
    };
    for (const auto& c : unreadable) {
        const Json j = Json::parse(c.json);
        if (c.kind == 'c')
            EXPECT_THROW(ChatHit::fromJson(j), TypeError) << c.json;
        else if (c.kind == 'u')
            EXPECT_THROW(UserHit::fromJson(j), TypeError) << c.json;
        else
            EXPECT_THROW(PointHit::fromJson(j), TypeError) << c.json;
    }
}
