// An HTTP answer (content type, status, body) -> decodeResponseBody -> the answer rules the REST
// operations unwrap bodies with -> the entity readers, and a failed answer's error text. The
// decoder refuses only with std::runtime_error, the rules and readers only with our own failures.
#include "support/fuzz_support.h"

#include "core/errors/app_exception.h"
#include "data/datasources/answer_rules.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/request_failure.h"

#include <array>
#include <functional>
#include <stdexcept>

using namespace zelmo;

namespace {

// The first input byte picks an entry by position here and in kStatuses, so reordering or resizing
// either list changes what saved inputs stand for.
const std::array<QByteArray, 8> kContentTypes{
    QByteArray("application/json"),
    QByteArray("application/json; charset=utf-8"),
    QByteArray("application/problem+json"),
    QByteArray("text/json"),
    QByteArray("text/plain"),
    QByteArray(),
    QByteArray(" APPLICATION/JSON ;"),
    QByteArray("application/octet-stream"),
};
const std::array<int, 8> kStatuses{200, 201, 204, 400, 401, 404, 409, 500};

// Swallows an AppException and nothing else: another exception leaves the target uncaught and ends
// the run. Each reader gets its own call, so one refusal does not skip the readers after it.
template <typename Step>
void refusable(Step step)
{
    try {
        step();
    } catch (const AppException&) {
    }
}

// What the operations do with an unwrapped list or object.
void readUnwrapped(const Json& value)
{
    refusable([&] { (void)answer::readEach<Chat>(value, [](const Json& e) { return Chat::fromJson(e); }); });
    refusable([&] { (void)answer::readEach<Message>(value, [](const Json& e) { return Message::fromJson(e); }); });
    refusable([&] { (void)answer::readEach<Point>(value, [](const Json& e) { return Point::fromJson(e); }); });
    refusable([&] { (void)answer::readEach<User>(value, [](const Json& e) { return User::fromJson(e); }); });
    refusable(
        [&] { (void)answer::readEach<ChatMember>(value, [](const Json& e) { return ChatMember::fromJson(e); }); });
    refusable([&] {
        (void)answer::readEach<AppNotification>(value, [](const Json& e) { return AppNotification::fromJson(e); });
    });
    refusable([&] { (void)answer::objects(value); });
    // These lookups share one call: a refusal at the object check or at a lookup skips the rest of
    // this block.
    refusable([&] {
        const Json& object = json::asObject(value);
        for (const char* key : {"chat", "actions", "user", "token", "id", "balance", "count", "items"})
            (void)answer::member(object, key);
        (void)ChatActions::fromJson(json::asObject(answer::member(object, "actions")));
    });
    // From here the value goes to the lookup without the object check above, so lists, text and
    // null reach it too.
    refusable([&] { (void)json::asString(answer::member(value, "token")); });
    refusable([&] { (void)json::asTruncatedInt(answer::member(value, "id")); });
    refusable([&] { (void)answer::truncatedNumberOr(answer::member(value, "count"), 0); });
    refusable([&] { (void)json::kindName(value); });
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    fuzz::initProcess();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The selector byte must exist before data[0] is read.
    if (size == 0)
        return 0;
    const QByteArray& contentType = kContentTypes[data[0] % kContentTypes.size()];
    // The quotient makes the status independent of the content type: byte 26 gives 26 % 8 = 2,
    // application/problem+json, and 26 / 8 = 3, status 400. Bytes 0 to 63 cover every pairing, and
    // 64 starts over with the first.
    const int status = kStatuses[(data[0] / kContentTypes.size()) % kStatuses.size()];
    HttpResponse response;
    response.statusCode = status;
    try {
        // The selector byte is left out, so a one-byte input decodes an empty body.
        response.data = decodeResponseBody(fuzz::bytes(data + 1, size - 1), contentType);
    } catch (const std::runtime_error&) {
        return 0;
    }
    const Json& body = response.data;

    if (status >= 300) {
        // A failed request: the server's "error" text replaces the failure, or nothing does.
        const RequestFailure failure(RequestFailure::Kind::badStatus, HttpRequest{}, response,
                                     QStringLiteral("status"));
        // Returning without a throw is accepted as well; an exception of a third kind ends the
        // run.
        try {
            translateErrorText(failure);
        } catch (const PlainFailure&) {
        } catch (const TypeError&) {
        }
        return 0;
    }

    using Rule = Json (*)(const Json&);
    for (const Rule rule :
         {&answer::data, &answer::dataOrBody, &answer::dataIfObject, &answer::listStrict, &answer::listOrEmpty,
          &answer::listLenient, &answer::bodyOrDataList, &answer::bareList, &answer::areaList}) {
        Json unwrapped;
        try {
            unwrapped = rule(body);
        } catch (const AppException&) {
            // A refusal leaves nothing unwrapped to read; the next rule starts again from the same
            // body.
            continue;
        }
        readUnwrapped(unwrapped);
    }
    // The body goes through the readers as it came too, so they also meet shapes that the rules
    // refuse or change.
    readUnwrapped(body);
    return 0;
}
