#pragma once

#include "data/datasources/http_types.h"
#include "domain/entities/message.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// How the REST operations unwrap a decoded answer body. Each rule throws TypeFailure when the
// body does not have the shape the rule needs.
namespace zelmo::answer {

// Kind checks and number reading are json::asObject, asArray, asString and asTruncatedInt.

// A number (cut toward zero, as json::asTruncatedInt) or null: null gives the fallback.
qint64 truncatedNumberOr(const Json& value, qint64 fallback);

// The member of an object (null when missing); a body that is not an object is a type failure.
Json member(const Json& body, const char* key);

Json data(const Json& body);            // "data" of an object body
Json dataOrBody(const Json& body);      // "data" when present and not null, else the body
Json dataOrBody(Json&& body);           // the same, moved out of a body no longer needed
Json dataIfObject(const Json& body);    // "data" of an object body, else the body itself
Json listStrict(const Json& body);      // "data" must be a list
Json listOrEmpty(const Json& body);     // missing or null "data" gives []
Json listLenient(const Json& body);     // "data" that is not a list gives []
Json bodyOrDataList(const Json& body);  // data-if-object, null gives []
Json bareList(const Json& body);        // the body itself must be a list
Json areaList(const Json& body);        // no body or missing/null "data" gives []

// Reads each element of a list (each must be an object) with an entity reader.
template <typename T, typename Reader>
QList<T> readEach(const Json& list, Reader read)
{
    QList<T> out;
    out.reserve(qsizetype(json::asArray(list).size()));
    for (const auto& element : list)
        out.push_back(read(json::asObject(element)));
    return out;
}

// The elements as objects, each checked to be an object.
QList<Json> objects(const Json& list);

// A message as the server sends it (a sync answer's element, a live notice): an object whose
// "sent_at" is a text, read with Message::fromJson. A number there is no server time (it would
// read as a time in 1970): TypeFailure.
Message serverMessage(const Json& element);

}  // namespace zelmo::answer
