/*
 * Covers the way of an answer from the socket to decoded JSON. The HttpClient tests send real
 * requests to a loopback responder and check encoding, body decoding, failure kinds, limits and
 * interceptors. The others feed bytes straight to the JSON checks and to the two sync readers:
 * SyncAnswer works on a whole body, SyncAnswerReader on pieces that end anywhere. Several compare
 * two ways of reading the same bytes, so a change to one must be matched in the other. Clients
 * share one network manager, which is why some tests clear its connection cache.
 */
#include "core/config/app_config.h"
#include "data/datasources/chat_list_page.h"
#include "data/datasources/http_client.h"
#include "data/datasources/json_scan.h"
#include "data/datasources/sync_answer.h"
#include "data/datasources/sync_answer_reader.h"
#include "presentation/failure_text.h"
#include "texts/l10n/app_localizations.h"

#include "loopback_responder.h"
#include "support/await_task.h"
#include "support/category_log.h"
#include "support/event_loop.h"

#include <QCoro/QCoroTask>
#include <QNetworkAccessManager>
#include <QTcpServer>

#include <gtest/gtest.h>

using namespace zelmo;
using zelmo::test::CannedReply;
using zelmo::test::LoopbackResponder;

namespace {

// Lets a temporary task be awaited in one expression by running it to its end through awaitTask.
template <typename T>
T await(QCoro::Task<T>&& task)
{
    return zelmo::test::awaitTask(std::move(task));
}

// The failure a request ends with; fails the test when it succeeds.
template <typename T>
RequestFailure failureOf(QCoro::Task<T>&& task)
{
    try {
        zelmo::test::awaitTask(std::move(task));
    } catch (const RequestFailure& f) {
        return f;
    }
    // ADD_FAILURE records the failure but does not leave the function, so a value still has to be
    // returned. Exceptions other than RequestFailure are not caught here and reach the test.
    ADD_FAILURE() << "request succeeded";
    return RequestFailure(RequestFailure::Kind::other, {}, std::nullopt, {});
}

// Counts what the client passes through it. The request comes by value, so the added header
// reaches the server only if the client sends the returned request and not its own.
class RecordingInterceptor : public HttpInterceptor {
public:
    QCoro::Task<HttpRequest> onRequest(HttpRequest request) override
    {
        ++requests;
        request.setHeader("X-Seen", "yes");
        co_return request;
    }
    QCoro::Task<> onError(RequestFailure failure) override
    {
        statuses.append(failure.statusCode());
        co_return;
    }
    int requests = 0;
    QList<int> statuses;
};

}  // namespace

TEST(HttpClient, SendsMethodBodyAndEncodedQueryAndDecodesJson)
{
    LoopbackResponder server;
    server.reply({200, R"({"data":{"n":1,"d":2.5}})"});
    auto client = HttpClient::create();
    HttpRequest request;
    request.method = "POST";
    // The path is already encoded and must go out as it is: %2F neither turned back into a slash
    // nor encoded again as %252F.
    request.url = server.origin() + QStringLiteral("/api/a%2Fb/%F0%9F%91%8D");
    // Query values are given as plain text and encoded by the client. "+" has to become %2B,
    // because many servers read a bare plus as a space.
    request.query = {{QStringLiteral("q"), QStringLiteral("a b+c&d#e")},
                     {QStringLiteral("lat"), QStringLiteral("37.0")}};
    // The server must see "z" before "a", and 2.0 not shortened to 2, so sending keeps the order
    // of the members and the kind of number.
    request.body = Json::parse(R"({"z":1,"a":2.0})");
    const HttpResponse response = await(client->send(request));

    EXPECT_EQ(response.statusCode, 200);
    EXPECT_EQ(response.data["data"]["n"].get<int>(), 1);
    ASSERT_EQ(server.seen().size(), 1);
    const auto& seen = server.seen().first();
    EXPECT_EQ(seen.method, "POST");
    EXPECT_EQ(seen.target, "/api/a%2Fb/%F0%9F%91%8D?q=a%20b%2Bc%26d%23e&lat=37.0");
    EXPECT_EQ(seen.body, R"({"z":1,"a":2.0})");
    EXPECT_EQ(seen.headers.value("content-type"), "application/json");
}

TEST(HttpClient, DecodesBodiesByContentType)
{
    // Parameters after the type and a "+json" suffix still count as JSON, and an empty JSON body
    // reads as null. Other or absent types give the body as a string, even where it would not
    // parse.
    struct Case {
        QByteArray body, contentType;
        Json expected;
    } cases[] = {
        {"", "application/json", nullptr},
        {"[1,2]", "application/json; charset=utf-8", Json::parse("[1,2]")},
        {R"({"a":1})", "application/problem+json", Json::parse(R"({"a":1})")},
        {"<html>oops</html>", "text/html", Json("<html>oops</html>")},
        {"plain", "", Json("plain")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(decodeResponseBody(c.body, c.contentType), c.expected) << c.body.constData();
    }
    EXPECT_THROW(decodeResponseBody(R"({"a":)", "application/json"), std::runtime_error);
    // Deep nesting is refused with an ordinary exception instead of exhausting the stack.
    EXPECT_THROW(decodeResponseBody(QByteArray(5000, '['), "application/json"), std::runtime_error);
    // 257 levels of nesting are read, 258 are refused; brackets inside strings do not count.
    const auto nested = [](int depth) -> QByteArray { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    EXPECT_NO_THROW(decodeResponseBody(nested(257), "application/json"));
    EXPECT_THROW(decodeResponseBody(nested(258), "application/json"), std::runtime_error);
    // The string begins with an escaped quote. Were that taken for the end of the string, the 5000
    // brackets after it would count as nesting. The decoded length is the quote plus the brackets,
    // 5001.
    const QByteArray quoted = "[\"\\\"" + QByteArray(5000, '[') + "\"]";
    EXPECT_EQ(decodeResponseBody(quoted, "application/json").at(0).get<std::string>().size(), 5001u);
}

TEST(HttpClient, CheckingABodyAcceptsAndRefusesExactlyWhatDecodingDoes)
{
    const auto nested = [](int depth) -> QByteArray { return QByteArray(depth, '[') + QByteArray(depth, ']'); };
    // Besides plain syntax, the list holds inputs on which two checkers easily differ: numbers too
    // large for a double beside one that just fits, a lone surrogate, a byte that is not UTF-8,
    // and nesting on both sides of the limit.
    const QByteArray bodies[] = {
        R"({"a":[1,2.5,"x\"]"],"b":{}})",
        "[]",
        " 7 ",
        R"({"a":)",
        R"({"a":1}x)",
        "[1e400]",
        "[-1e400]",
        "[1e308]",
        R"(["\ud800"])",
        "\"\xff\"",
        nested(257),
        nested(258),
        "[\"\\\"" + QByteArray(5000, '[') + "\"]",
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.left(40).toStdString());
        // Both stay empty when the body is accepted. Comparing the messages thus checks acceptance
        // and the wording of the refusal at once.
        std::string decoded, checked;
        try {
            decodeResponseBody(body, "application/json");
        } catch (const std::runtime_error& e) {
            decoded = e.what();
        }
        try {
            checkJsonBody(body);
        } catch (const std::runtime_error& e) {
            checked = e.what();
        }
        EXPECT_EQ(checked, decoded);
    }
}

// The parser's own verdict is the expected value, so a row needs only a body. A new row can be
// added without deciding whether it is valid.
TEST(JsonScan, AWellFormedBodyIsExactlyOneTheParserAccepts)
{
    const QByteArray bodies[] = {
        "",
        " ",
        "null",
        "true",
        "false",
        "nul",
        "truex",
        "0",
        "-0",
        "01",
        "-",
        "1.",
        "1.5",
        ".5",
        "1e5",
        "1E+5",
        "1e",
        "1e-",
        "-12.5e-3",
        "123456789012345678901234567890",
        "18446744073709551616",
        "1e-400",
        "1e400",
        "-1e400",
        "0." + QByteArray(400, '0') + "1",
        "1" + QByteArray(400, '0'),
        "\"\"",
        "\"a\\u00e9\\n\\\"\"",
        "\"\\x\"",
        "\"\\u12\"",
        "\"\\uD83D\\uDE00\"",
        "\"\\uDE00\"",
        "\"\\uD83D\"",
        "\"\\uD83Dx\"",
        "\"tab\there\"",
        "\"\xc3\xa9\"",
        "\"\xe2\x82\xac\"",
        "\"\xf0\x9f\x98\x80\"",
        "\"\xc0\xaf\"",
        "\"\xed\xa0\x80\"",
        "\"\xf4\x90\x80\x80\"",
        "\"\xe2\x82\"",
        "\"\x80\"",
        "\"unclosed",
        "\xEF\xBB\xBF{}",
        "[]",
        "[ ]",
        "[1,]",
        "[,1]",
        "[1 2]",
        "{}",
        "{ }",
        R"({"a":1,})",
        R"({"a" 1})",
        R"({1:2})",
        R"({"a":1,"b":[{"c":null}]})",
        "[[]]]",
        "[[]",
        "{\"a\":[1,{\"b\":\"]\"}]}",
        " {\"a\" : [ true , false ] } \n",
        "[1]x",
        "[1] [2]",
    };
    for (const QByteArray& body : bodies) {
        SCOPED_TRACE(body.left(40).toStdString());
        EXPECT_EQ(json_scan::wellFormed(body, 256), Json::accept(body.constData(), body.constData() + body.size()));
    }
    // The second argument is the deepest nesting allowed: with 3, three levels pass and a fourth
    // is refused.
    EXPECT_TRUE(json_scan::wellFormed(QByteArray(3, '[') + QByteArray(3, ']'), 3));
    EXPECT_FALSE(json_scan::wellFormed(QByteArray(4, '[') + QByteArray(4, ']'), 3));
}

TEST(SyncAnswer, ReadsListsElementByElementAndOtherMembersWhole)
{
    // Brackets, braces, commas and escaped quotes inside strings; whitespace between the pieces.
    const QByteArray body = R"( {"data" : { "chats" : [ {"id":1,"name":"a]}\"[,{"} , {"id":2,"v":[[1],{"x":"\\"}]} ] ,
        "messages":[],"ch\u0061t_note":"k","balance":3, "balance":4, "deleted_message_ids":["5",6],
        "sync_at":"2026-12-14T10:00:00.000Z","odd":{"chats":[9]}} } )";
    checkJsonBody(body);
    const SyncAnswer answer = SyncAnswer::fromBody(body);
    std::vector<Json> chats;
    // The list is a cursor: next() fills in one element and returns false when none is left, after
    // which atEnd() holds.
    SyncAnswer::Elements list = answer.elements("chats");
    for (Json e; list.next(e);)
        chats.push_back(e);
    // The list inside "odd" has the same key one level deeper and must not be mixed in; otherwise
    // its 9 would show up here.
    ASSERT_EQ(chats.size(), 2u);
    EXPECT_EQ(chats[0], Json::parse(R"({"id":1,"name":"a]}\"[,{"})"));
    EXPECT_EQ(chats[1], Json::parse(R"({"id":2,"v":[[1],{"x":"\\"}]})"));
    EXPECT_TRUE(list.atEnd());
    EXPECT_TRUE(answer.elements("messages").atEnd());
    EXPECT_TRUE(answer.elements("balance").atEnd());  // not a list: none
    EXPECT_TRUE(answer.elements("missing").atEnd());
    // The body spells this key with an escape for its "a", so keys have to be decoded before they
    // are compared.
    EXPECT_EQ(answer.member("chat_note"), Json("k"));
    EXPECT_EQ(answer.member("balance"), Json(4));  // the last of equal keys, as the parser keeps
    // A list can also be read whole as a member, not only element by element.
    EXPECT_EQ(answer.member("deleted_message_ids"), Json::parse(R"(["5",6])"));
    EXPECT_TRUE(answer.member("missing").is_null());
    EXPECT_TRUE(answer.contains("sync_at"));
}

TEST(SyncAnswer, TheAnswerIsDataWhenPresentAndNotNullAndMustBeAnObject)
{
    // With two "data" members the last one counts, so the fourth row has no chats although the
    // first "data" lists one. A null "data" falls back to the body, while a list or a text in its
    // place is refused rather than skipped.
    struct Case {
        QByteArray body;
        bool object;
        bool hasChats;
    } cases[] = {
        {R"({"data":{"chats":[{}]}})", true, true},
        {R"({"chats":[{}],"data":null})", true, true},
        {R"({"chats":[{}]})", true, true},
        {R"({"data":{"chats":[{}]},"data":{}})", true, false},
        {R"({"data":[1]})", false, false},
        {R"({"data":"text"})", false, false},
        {"[1,2]", false, false},
        {"12", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body.toStdString());
        if (!c.object) {
            EXPECT_THROW(SyncAnswer::fromBody(c.body), TypeFailure);
            continue;
        }
        // Having chats means that the cursor is not at its end straight away.
        EXPECT_EQ(!SyncAnswer::fromBody(c.body).elements("chats").atEnd(), c.hasChats);
    }
}

TEST(SyncAnswerReader, ReadsAnAnswerInPiecesOfAnySizeAndRefusesWhatIsNotWellFormed)
{
    using List = SyncAnswerReader::List;
    // Feeds the body in order and then calls finish(), which is needed to notice a body that
    // simply stops, such as one whose last brackets are missing. Callers take elements only
    // afterwards, so what they read has to fit within the bound.
    const auto readInPieces = [](const QByteArray& body, qsizetype piece, qint64 bound = 1 << 20) {
        auto reader = std::make_unique<SyncAnswerReader>(bound);
        // The last piece may be shorter; without the min, sliced() would reach past the end.
        for (qsizetype at = 0; at < body.size(); at += piece)
            reader->feed(QByteArrayView(body).sliced(at, std::min(piece, body.size() - at)));
        reader->finish();
        return reader;
    };
    // Brackets, braces, commas and escaped quotes inside strings; whitespace between the pieces.
    const QByteArray body = "\xEF\xBB\xBF"
                            R"( {"data" : { "chats" : [ {"id":1,"name":"a]}\"[,{"} , {"id":2,"v":[[1],{"x":"\\"}]} ] ,
        "messages":[3, "s",null ,{"t":"ü"}],"ch\u0061t_note":"k","balance":3, "balance":4,
        "deleted_message_ids":["5",6], "sync_at":"2026-12-14T10:00:00.000Z","odd":{"chats":[9]}} } )";
    // Pieces of one byte split the byte order mark, the two bytes of "ü" and each escape between
    // feeds, so the reader has to carry its state across them. With 4096 the whole body arrives at
    // once. The results must not depend on the size.
    for (const qsizetype piece : {1, 2, 3, 7, 64, 4096}) {
        SCOPED_TRACE(piece);
        const auto reader = readInPieces(body, piece);
        EXPECT_EQ(reader->take(List::chats, 10), (std::vector<Json>{Json::parse(R"({"id":1,"name":"a]}\"[,{"})"),
                                                                    Json::parse(R"({"id":2,"v":[[1],{"x":"\\"}]})")}));
        EXPECT_EQ(reader->take(List::messages, 10),
                  (std::vector<Json>{Json(3), Json("s"), Json(nullptr), Json::parse(R"({"t":"ü"})")}));
        EXPECT_EQ(reader->member("chat_note"), Json("k"));
        EXPECT_EQ(reader->member("balance"), Json(4));  // the last of equal keys, as the parser keeps
        EXPECT_EQ(reader->member("deleted_message_ids"), Json::parse(R"(["5",6])"));
        EXPECT_EQ(reader->member("odd"), Json::parse(R"({"chats":[9]})"));
        EXPECT_TRUE(reader->member("missing").is_null());
        EXPECT_TRUE(reader->contains("sync_at"));
    }
    // The body is the answer when "data" is missing or null.
    EXPECT_EQ(readInPieces(R"({"data":null,"chats":[{}],"balance":2})", 5)->take(List::chats, 10).size(), 1u);

    // A fault outside a list element fails the whole answer: broken syntax, missing or surplus
    // brackets, or an answer that is no object. The number 1e400 is refused here as a member,
    // while inside a list element it costs only that element.
    const QByteArray refused[] = {
        R"({"data":{"chats":[1,]}})",
        R"({"data":{"chats":[1]}} x)",
        R"({"a" 1})",
        R"({"data":{"messages":[{"id":1]}}})",
        R"({"data":{"chats":[1]}}})",
        R"({"data":{"chats":[1])",
        R"({"data":{"balance":1e400}})",
        R"({"data":[1]})",
        R"({"data":"text"})",
        "[1,2]",
        "12",
    };
    for (const QByteArray& bad : refused) {
        SCOPED_TRACE(bad.left(60).toStdString());
        EXPECT_ANY_THROW(readInPieces(bad, 3));
    }
    // An element that is well-formed text but that the parser refuses is passed over and counted,
    // apart from those too large: asking again would bring the same.
    const QByteArray unparsable[] = {"\"\xC3\x28\"", "{\"n\":1e400}", QByteArray(2000, '[') + QByteArray(2000, ']'),
                                     QByteArray(300, '[') + QByteArray(300, ']')};
    // The bad element stands between two good ones, and a member follows the list. All three must
    // survive, which shows that the reader finds the exact end of the element it drops.
    for (const QByteArray& element : unparsable) {
        SCOPED_TRACE(element.left(20).toStdString());
        const auto read = readInPieces(R"({"data":{"chats":[{"id":1},)" + element + R"(,{"id":2}],"sync_at":"t"}})", 3);
        EXPECT_EQ(read->take(List::chats, 10),
                  (std::vector<Json>{Json::parse(R"({"id":1})"), Json::parse(R"({"id":2})")}));
        EXPECT_EQ(read->refused(List::chats), 1);
        EXPECT_EQ(read->skipped(List::chats), 0);
        EXPECT_EQ(read->member("sync_at"), Json("t"));
    }
    // What is held at once is bounded, not the answer's length: many small elements pass, one
    // element over the bound is passed over and counted, a member over the bound is refused.
    QByteArray many = R"({"data":{"messages":[)";
    // Makes about 70 KB of elements of some 35 bytes each, far more than the bound of 4096 used
    // below.
    for (int i = 0; i < 2000; ++i)
        many += QByteArray(i ? "," : "") + R"({"id":")" + QByteArray::number(i) + R"(","content":"a message"})";
    many += "]}}";
    const auto reader = std::make_unique<SyncAnswerReader>(4096);
    size_t taken = 0;
    for (qsizetype at = 0; at < many.size(); at += 512) {
        reader->feed(QByteArrayView(many).sliced(at, std::min<qsizetype>(512, many.size() - at)));
        // take() hands elements over and removes them, so taking after each 512-byte piece keeps
        // little in the reader. The sum of 2000 at the end shows that none was lost or given
        // twice.
        taken += reader->take(List::messages, 1000).size();
    }
    reader->finish();
    EXPECT_EQ(taken + reader->take(List::messages, 1000).size(), 2000u);
    // A string, an object and a number, since each ends in its own way. The closing braces lie
    // inside a string and must not end the object early, even while its text is being thrown away.
    const QByteArray hugeElements[] = {QByteArray("\"") + QByteArray(5000, 'x') + "\"",
                                       QByteArray(R"({"content":")") + QByteArray(5000, '}') + "\"}",
                                       QByteArray(5000, '7')};
    // In small pieces, or whole in the one piece that takes the reader past its bound.
    for (const QByteArray& huge : hugeElements) {
        for (const qsizetype piece : {512, 8192}) {
            SCOPED_TRACE(huge.left(20).toStdString() + " in pieces of " + std::to_string(piece));
            const auto over =
                readInPieces(R"({"data":{"messages":[{"id":1},)" + huge + R"(,{"id":2}],"sync_at":"t"}})", piece, 4096);
            EXPECT_EQ(over->take(List::messages, 10),
                      (std::vector<Json>{Json::parse(R"({"id":1})"), Json::parse(R"({"id":2})")}));
            // Elements over the bound count as skipped, those the parser refuses count as refused;
            // the two counters stay apart.
            EXPECT_EQ(over->skipped(List::messages), 1);
            EXPECT_EQ(over->member("sync_at"), Json("t"));
        }
    }
    EXPECT_ANY_THROW(readInPieces(R"({"data":{"note":")" + QByteArray(5000, 'x') + R"("}})", 512, 4096));

    // A chat list: its "data" list read as the chats.
    const QByteArray list = R"({"data":[{"id":1},{"id":2}],"meta":{"n":2}})";
    // In this shape "data" is the list itself, not an object that holds lists, and the "meta"
    // after it does not disturb the result. wholeList() reports that the list was read to its end.
    for (const qsizetype piece : {1, 5, 4096}) {
        auto chats = std::make_unique<SyncAnswerReader>(4096, SyncAnswerReader::Shape::chatList);
        for (qsizetype at = 0; at < list.size(); at += piece)
            chats->feed(QByteArrayView(list).sliced(at, std::min<qsizetype>(piece, list.size() - at)));
        chats->finish();
        EXPECT_EQ(chats->take(List::chats, 10),
                  (std::vector<Json>{Json::parse(R"({"id":1})"), Json::parse(R"({"id":2})")}));
        EXPECT_TRUE(chats->wholeList());
    }
}

// A chat list whose elements are kept as text and read on a worker reads as one parsed on the
// spot: the same chats, the same elements refused, and a fault of the answer still fails it.
TEST(SyncAnswerReader, ElementsKeptAsTextReadAsElementsParsedOnTheSpot)
{
    using List = SyncAnswerReader::List;
    // What both ways of reading can be compared by: the ids in order, elements the parser refused,
    // elements that are JSON but no chat, and whether the answer failed as a whole.
    struct Read {
        std::vector<qint64> chats;
        int refused = 0;
        int unreadable = 0;
        bool failed = false;
        bool operator==(const Read&) const = default;
    };
    // Reads one body in 7-byte pieces in the given mode. Elements are taken only after finish(),
    // so an answer that fails leaves the list of ids empty in either mode.
    const auto readAs = [](const QByteArray& body, SyncAnswerReader::Elements elements) {
        Read read;
        SyncAnswerReader reader(1 << 20, SyncAnswerReader::Shape::chatList, elements);
        try {
            for (qsizetype at = 0; at < body.size(); at += 7)
                reader.feed(QByteArrayView(body).sliced(at, std::min<qsizetype>(7, body.size() - at)));
            reader.finish();
            if (elements == SyncAnswerReader::Elements::parsed) {
                for (const Json& e : reader.take(List::chats, 100)) {
                    // The inner try keeps one unreadable chat from ending the loop; it is counted
                    // and the next one is read.
                    try {
                        read.chats.push_back(Chat::fromJson(json::asObject(e)).id());
                    } catch (...) {
                        ++read.unreadable;
                    }
                }
            } else {
                const ChatListPage page = test::awaitTask(readChatListPageAside(reader.takeText(List::chats, 100)));
                // In text mode an element may be refused only once the worker parses it. Handing
                // that count back makes the reader's own total comparable with the other mode,
                // where the reader does the parsing.
                reader.countRefused(List::chats, page.refused);
                for (const Chat& chat : page.chats)
                    read.chats.push_back(chat.id());
                read.unreadable = int(page.unreadable.size());
            }
        } catch (...) {
            read.failed = true;
        }
        // Read after the try block, so elements refused before a failure are counted too.
        read.refused = reader.refused(List::chats);
        return read;
    };
    const QByteArray chat1 = R"({"id":1,"name":"One","owner_id":7,"squares":[{"x":1}]})";
    const QByteArray chat2 = R"({"id":2,"name":"T\"wo]","owner_id":7})";
    // The bad element always stands between two good chats. Five rows hold elements that the
    // parser may refuse, one holds JSON that is no chat, and the last breaks the syntax of the
    // answer itself.
    const QByteArray cases[] = {
        "{\"data\":[" + chat1 + "," + chat2 + "]}",
        "{\"data\":[" + chat1 + ",{\"n\":1e400}," + chat2 + "]}",
        "{\"data\":[" + chat1 + ",\"\xC3\x28\"," + chat2 + "]}",
        "{\"data\":[" + chat1 + ",{\"s\":\"\\ud800\"}," + chat2 + "]}",
        "{\"data\":[" + chat1 + ",\"a\x01z\"," + chat2 + "]}",
        "{\"data\":[" + chat1 + "," + QByteArray(300, '[') + QByteArray(300, ']') + "," + chat2 + "]}",
        "{\"data\":[" + chat1 + ",{\"id\":3}," + chat2 + "]}",  // no name: not a chat
        "{\"data\":[" + chat1 + ",{\"id\" 3}," + chat2 + "]}",  // not JSON: the answer fails
    };
    for (const QByteArray& body : cases) {
        SCOPED_TRACE(body.toStdString());
        const Read parsed = readAs(body, SyncAnswerReader::Elements::parsed);
        const Read text = readAs(body, SyncAnswerReader::Elements::text);
        // Only agreement between the two modes is checked, not fixed numbers, so a change that
        // alters both in the same way passes here.
        EXPECT_EQ(text.chats, parsed.chats);
        EXPECT_EQ(std::tuple(text.refused, text.unreadable, text.failed),
                  std::tuple(parsed.refused, parsed.unreadable, parsed.failed));
    }
}

// White space before the answer is bounded: a body of nothing else is refused after a few KB,
// not read to its end.
TEST(SyncAnswerReader, WhiteSpaceBeforeTheAnswerIsBounded)
{
    const QByteArray piece(1024, ' ');
    for (const auto shape : {SyncAnswerReader::Shape::syncAnswer, SyncAnswerReader::Shape::chatList}) {
        SyncAnswerReader reader(1 << 20, shape);
        int fed = 0;
        // The count goes up only after feed() has returned, so when the exception comes it holds
        // the number of pieces accepted. The loop's own end is there just to stop a reader that
        // does not refuse.
        EXPECT_ANY_THROW({
            for (; fed < 50 * 1024; ++fed)  // 50 MB of it
                reader.feed(piece);
        });
        // The one extra piece allows for a check made only after the limit has been passed.
        EXPECT_LE(fed, int(SyncAnswerReader::kMaxLeadingSpace / piece.size()) + 1);
    }
    SyncAnswerReader some(1 << 20, SyncAnswerReader::Shape::chatList);
    // About 2000 bytes of mixed white space are still accepted, so ordinary leading blanks do not
    // fail an answer.
    some.feed(QByteArray(QByteArray(2000, '\n') + " \t\r" + R"({"data":[]})"));
    some.finish();
    EXPECT_TRUE(some.wholeList());
}

TEST(HttpClient, AKeptJsonAnswerIsCheckedAndLeftAsItsBytes)
{
    LoopbackResponder server;
    // The same request is sent four times below, and the replies are used in this order.
    server.reply({200, R"({"data":{"chats":[]}})"});
    server.reply({200, R"({"data":[1,2)"});
    server.reply({404, R"({"error":"not found"})"});
    server.reply({200, "<html></html>", "text/html"});
    auto client = HttpClient::create();
    HttpRequest request;
    request.url = server.origin() + QStringLiteral("/x");
    request.keepJsonBytes = true;

    // The bytes come back unchanged and data stays null, so a caller that sets keepJsonBytes has
    // to read jsonBytes. The body is still checked: the truncated one that follows fails although
    // its status is 200.
    const HttpResponse kept = await(client->send(request));
    EXPECT_EQ(kept.jsonBytes, R"({"data":{"chats":[]}})");
    EXPECT_TRUE(kept.data.is_null());
    const RequestFailure malformed = failureOf(client->send(request));
    EXPECT_EQ(malformed.kind(), RequestFailure::Kind::other);
    EXPECT_TRUE(malformed.message().startsWith(QStringLiteral("FormatException: ")));
    // Failures and other kinds of body are decoded as always.
    const RequestFailure notFound = failureOf(client->send(request));
    EXPECT_EQ(notFound.response()->data["error"], "not found");
    const HttpResponse html = await(client->send(request));
    EXPECT_TRUE(html.jsonBytes.isEmpty());
    EXPECT_EQ(html.data, Json("<html></html>"));
}

TEST(HttpClient, FailingStatusesCarryTheDecodedAnswer)
{
    LoopbackResponder server;
    server.reply({500, "<html><body>Internal error</body></html>", "text/html"});
    server.reply({404, R"({"error":"not found"})"});
    // An empty 204 gives null data, and 299 still counts as a success; only the statuses before
    // them end as failures.
    server.reply({204, ""});
    server.reply({299, "[]"});
    auto client = HttpClient::create();

    const RequestFailure html = failureOf(client->get(server.origin() + QStringLiteral("/x")));
    EXPECT_EQ(html.kind(), RequestFailure::Kind::badStatus);
    EXPECT_EQ(html.statusCode(), 500);
    // The error page is kept as a string, so code that looks for an "error" member must first
    // check that data is an object.
    EXPECT_EQ(html.response()->data, Json("<html><body>Internal error</body></html>"));

    const RequestFailure notFound = failureOf(client->get(server.origin() + QStringLiteral("/x")));
    EXPECT_EQ(notFound.statusCode(), 404);
    EXPECT_EQ(notFound.response()->data["error"], "not found");

    EXPECT_TRUE(await(client->del(server.origin() + QStringLiteral("/x"))).data.is_null());
    EXPECT_EQ(await(client->get(server.origin() + QStringLiteral("/x"))).data, Json::array());
}

TEST(HttpClient, MalformedJsonIsAFailureWithoutAnAnswer)
{
    LoopbackResponder server;
    server.reply({200, R"({"data":[1,2)"});
    auto client = HttpClient::create();
    const RequestFailure f = failureOf(client->get(server.origin() + QStringLiteral("/x")));
    // The server did answer with 200, yet the failure carries no response. Callers have to tell
    // this case by its kind, not by a status.
    EXPECT_EQ(f.kind(), RequestFailure::Kind::other);
    EXPECT_FALSE(f.response().has_value());
}

TEST(HttpClient, NoPeerIsAConnectionError)
{
    // Port 0 makes the system pick a free port. It is read before close(), since a server that no
    // longer listens reports port 0. After that nothing is expected to answer there.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    const quint16 port = probe.serverPort();
    probe.close();
    auto client = HttpClient::create();
    const RequestFailure f = failureOf(client->get(QStringLiteral("http://127.0.0.1:%1/x").arg(port)));
    EXPECT_EQ(f.kind(), RequestFailure::Kind::connectionError);
    // Without an answer the status is 0, not an absent value.
    EXPECT_EQ(f.statusCode(), 0);
}

TEST(HttpClient, SilentPeerRunsIntoTheTransferTimeout)
{
    LoopbackResponder server;
    server.setSilent(true);
    auto client = HttpClient::create();
    // Checks the default of 60 seconds before lowering it, so that the test itself takes only
    // about 100 ms.
    EXPECT_EQ(client->transferTimeoutMs(), 60000);
    client->setTransferTimeoutMs(100);
    const RequestFailure f = failureOf(client->get(server.origin() + QStringLiteral("/x")));
    EXPECT_EQ(f.kind(), RequestFailure::Kind::timeout);
    EXPECT_FALSE(f.response().has_value());
    // The aborted connection goes with the test, not with the process.
    HttpClient::networkManager()->clearConnectionCache();
}

// Whether or not its length is announced, an answer over the limit is refused before it is all
// read, with a log line, and the same client goes on answering.
TEST(HttpClient, AnAnswerOverTheSizeLimitIsRefusedLoggedAndTheClientGoesOn)
{
    auto client = HttpClient::create();
    // The default is 32 MB, that is 33554432 bytes. The limit of 10000 set next lies well below
    // the 50002 bytes that the server sends.
    EXPECT_EQ(client->maxAnswerBytes(), qint64(32) << 20);
    client->setMaxAnswerBytes(10000);
    for (const bool announced : {true, false}) {
        // Made anew in each round, so the expected single line belongs to that round's request.
        const test::CategoryLog log("zelmo.http");
        LoopbackResponder server;
        server.replyTo(
            "/big", {200, QByteArray("\"") + QByteArray(50000, 'x') + QByteArray("\""), "application/json", announced});
        server.replyTo("/small", {200, R"({"ok":1})"});
        const QString url = server.origin() + QStringLiteral("/big?token=secret");
        const RequestFailure f = failureOf(client->get(url));
        EXPECT_EQ(f.kind(), RequestFailure::Kind::other) << announced;
        EXPECT_EQ(f.message(), QStringLiteral("The answer is larger than 10000 bytes"));
        EXPECT_FALSE(f.response().has_value());
        // The logged address ends before the "?": what a query carries, such as the token here,
        // must not reach the log.
        EXPECT_EQ(log.lines(), QStringList{QStringLiteral("The answer is larger than 10000 bytes: GET ") +
                                           server.origin() + QStringLiteral("/big")});

        EXPECT_EQ(await(client->get(server.origin() + QStringLiteral("/small"))).data["ok"], 1) << announced;
        // The client itself never sends the refused request again. An answer that ends with its
        // connection can arrive together with the close, and the network layer then at times
        // sends the GET once more on a fresh connection; that copy's answer goes nowhere.
        QByteArrayList targets;
        for (const auto& r : server.seen())
            targets << r.target;
        targets.removeAll("/small");
        // value(0) gives an empty array when nothing was recorded, so a missing request fails the
        // comparison instead of reading past the end.
        EXPECT_EQ(targets.value(0), "/big?token=secret") << announced;
        EXPECT_LE(targets.count(), announced ? 1 : 2) << announced;
        EXPECT_EQ(server.seen().count() - targets.count(), 1) << "one /small";
    }
}

// An answer that keeps trickling in never runs into the inactivity time-out; the request's own
// deadline ends it, as a time-out the user can read.
TEST(HttpClient, ADrippedAnswerFailsAtTheRequestDeadline)
{
    LoopbackResponder server;
    // JSON allows white space before a value, so these 402 bytes would be a valid answer if they
    // ever arrived in full. Only the deadline can make this request fail.
    server.reply({200, QByteArray(400, ' ') + "{}", "application/json", true, 10});
    auto client = HttpClient::create();
    EXPECT_EQ(client->requestDeadlineMs(), 120000);
    client->setRequestDeadlineMs(300);
    const RequestFailure f = failureOf(client->get(server.origin() + QStringLiteral("/drip")));
    EXPECT_EQ(f.kind(), RequestFailure::Kind::timeout);
    // The message states the limit in seconds, so 300 ms reads as 0.3 s. The user sees the general
    // time-out text instead.
    EXPECT_EQ(f.message(), QStringLiteral("No complete answer within 0.3 s"));
    EXPECT_EQ(failureText(f), AppLocalizations::current().failureTimedOut());
    HttpClient::networkManager()->clearConnectionCache();
}

TEST(HttpClient, ACancelledRequestFailsAsCancelledAndSendsNoMore)
{
    LoopbackResponder server;
    server.setSilent(true);
    auto client = HttpClient::create();
    HttpRequest request;
    request.url = server.origin() + QStringLiteral("/wait");
    // The cancellation is held by a shared pointer, so the copy of the request inside send() and
    // the one kept here refer to the same object.
    request.cancellation = std::make_shared<RequestCancellation>();
    auto pending = client->send(request);
    // A QCoro task starts running when it is created, so the request goes out before anything
    // awaits it. Waiting for the server to see it makes this a cancellation in mid-flight.
    ASSERT_TRUE(test::waitUntil([&] { return server.seen().size() == 1; }));
    request.cancellation->cancel();
    EXPECT_EQ(failureOf(std::move(pending)).kind(), RequestFailure::Kind::cancelled);

    // The cancellation stays set, so sending the same request again fails at once. Events are
    // drained before counting so that a request sent by mistake would have a chance to arrive.
    EXPECT_EQ(failureOf(client->send(request)).kind(), RequestFailure::Kind::cancelled);
    test::drainEvents();
    EXPECT_EQ(server.seen().size(), 1);
    HttpClient::networkManager()->clearConnectionCache();
}

TEST(HttpClient, InterceptorsInstallOncePerKeyAndSeeRequestsAndFailures)
{
    LoopbackResponder server;
    server.reply({200, "{}"});
    server.reply({401, R"({"error":"no"})"});
    auto client = HttpClient::create();
    auto hooks = std::make_shared<RecordingInterceptor>();
    EXPECT_TRUE(client->installInterceptor(QStringLiteral("k"), hooks));
    // The key decides, not the object: a second interceptor under "k" is turned away and the first
    // stays in use.
    EXPECT_FALSE(client->installInterceptor(QStringLiteral("k"), std::make_shared<RecordingInterceptor>()));
    EXPECT_EQ(client->interceptorCount(), 1);

    await(client->get(server.origin() + QStringLiteral("/a")));
    EXPECT_EQ(server.seen().at(0).headers.value("x-seen"), "yes");
    EXPECT_EQ(failureOf(client->get(server.origin() + QStringLiteral("/b"))).statusCode(), 401);
    // Both calls pass through onRequest, but only the 401 reaches onError.
    EXPECT_EQ(hooks->requests, 2);
    EXPECT_EQ(hooks->statuses, QList<int>{401});
}

TEST(ServerOrigin, PlainHttpOnlyForThisMachineUnlessTheDevelopmentOverrideIsOn)
{
    struct Case {
        const char* origin;
        bool accepted, acceptedWithOverride;
    };
    // HTTPS is accepted for any host, plain HTTP only for loopback hosts, in whatever letter case.
    // An IPv6-mapped outside address and a name that merely begins with "localhost" are not
    // loopback. A loopback address before an "@" is user information and not the host, and is
    // refused even with the override, as are other schemes and a missing one.
    const Case cases[] = {
        {"https://zelmo.example", true, true},
        {"https://203.0.113.5:8443", true, true},
        {"http://127.0.0.1:8080", true, true},
        {"http://127.1.2.3", true, true},
        {"http://localhost:9000", true, true},
        {"http://LOCALHOST", true, true},
        {"http://[::1]:8080", true, true},
        {"http://zelmo.example", false, true},
        {"http://10.0.0.2:8080", false, true},
        {"http://[::ffff:203.0.113.5]", false, true},
        {"http://localhost.zelmo.example", false, true},
        {"http://127.0.0.1@zelmo.example", false, false},
        {"ftp://zelmo.example", false, false},
        {"ws://127.0.0.1", false, false},
        {"zelmo.example", false, false},
        {"", false, false},
    };
    for (const Case& c : cases) {
        const QString origin = QString::fromLatin1(c.origin);
        // The function returns a reason for refusing, so an empty result means that the origin is
        // accepted.
        EXPECT_EQ(!AppConfig::serverOriginRefusal(origin, false), c.accepted) << c.origin;
        EXPECT_EQ(!AppConfig::serverOriginRefusal(origin, true), c.acceptedWithOverride) << c.origin;
    }
}
