#pragma once

#include "data/datasources/http_types.h"

#include <QList>
#include <QString>

#include <functional>
#include <vector>

// How the REST operations unwrap a decoded answer body. Each rule throws TypeFailure when the
// body does not have the shape the rule needs.
namespace zelmo::answer {

// The JSON kind's name as the failure texts print it ("Null", "int", "List<dynamic>"...).
QString kindName(const Json& value);
[[noreturn]] void failType(const Json& value, const char* expected);

const Json& requireObject(const Json& value);
const Json& requireList(const Json& value);
QString requireText(const Json& value);
// A number cut toward zero to an integer (saturating at the 64-bit limits).
qint64 truncatedNumber(const Json& value);
// A number or null: null gives the fallback.
qint64 truncatedNumberOr(const Json& value, qint64 fallback);

// The member of an object (null when missing); a body that is not an object is a type failure.
Json member(const Json& body, const char* key);

Json data(const Json& body);          // "data" of an object body
Json dataOrBody(const Json& body);    // "data" when present and not null, else the body
Json dataIfObject(const Json& body);  // "data" of an object body, else the body itself
Json listStrict(const Json& body);    // "data" must be a list
Json listOrEmpty(const Json& body);   // missing or null "data" gives []
Json listLenient(const Json& body);   // "data" that is not a list gives []
Json bodyOrDataList(const Json& body);  // data-if-object, null gives []
Json bareList(const Json& body);      // the body itself must be a list
Json areaList(const Json& body);      // no body or missing/null "data" gives []

// Reads each element of a list (each must be an object) with an entity reader.
template <typename T, typename Reader>
QList<T> readEach(const Json& list, Reader read)
{
    QList<T> out;
    out.reserve(qsizetype(requireList(list).size()));
    for (const auto& element : list)
        out.push_back(read(requireObject(element)));
    return out;
}

// The elements as objects, each checked to be an object.
QList<Json> objects(const Json& list);

}  // namespace zelmo::answer
