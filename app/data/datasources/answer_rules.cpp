#include "data/datasources/answer_rules.h"

#include "data/datasources/request_failure.h"


namespace zelmo::answer {

QString kindName(const Json& value) { return json::kindName(value); }

void failType(const Json& value, const char* expected) { json::throwKind(value, expected); }

const Json& requireObject(const Json& value)
{
    if (!value.is_object())
        failType(value, "Map<String, dynamic>");
    return value;
}

const Json& requireList(const Json& value)
{
    if (!value.is_array())
        failType(value, "List<dynamic>");
    return value;
}

QString requireText(const Json& value)
{
    if (!value.is_string())
        failType(value, "String");
    return QString::fromStdString(value.get<std::string>());
}

qint64 truncatedNumber(const Json& value) { return json::asTruncatedInt(value); }

qint64 truncatedNumberOr(const Json& value, qint64 fallback)
{
    return value.is_null() ? fallback : truncatedNumber(value);
}

Json member(const Json& body, const char* key)
{
    requireObject(body);
    const auto it = body.find(key);
    return it == body.end() ? Json() : *it;
}

Json data(const Json& body) { return member(body, "data"); }

Json dataOrBody(const Json& body)
{
    if (body.is_object()) {
        const auto it = body.find("data");
        if (it != body.end() && !it->is_null())
            return *it;
    }
    return body;
}

Json dataIfObject(const Json& body) { return body.is_object() ? member(body, "data") : body; }

Json listStrict(const Json& body)
{
    Json list = data(body);
    requireList(list);
    return list;
}

Json listOrEmpty(const Json& body)
{
    Json list = data(body);
    if (list.is_null())
        return Json::array();
    requireList(list);
    return list;
}

Json listLenient(const Json& body)
{
    Json list = data(body);
    return list.is_array() ? list : Json::array();
}

Json bodyOrDataList(const Json& body)
{
    Json list = dataIfObject(body);
    if (list.is_null())
        return Json::array();
    requireList(list);
    return list;
}

Json bareList(const Json& body)
{
    requireList(body);
    return body;
}

Json areaList(const Json& body)
{
    if (body.is_null())
        return Json::array();
    return listOrEmpty(body);
}

QList<Json> objects(const Json& list)
{
    QList<Json> out;
    out.reserve(qsizetype(requireList(list).size()));
    for (const auto& element : list)
        out.push_back(requireObject(element));
    return out;
}

}  // namespace zelmo::answer
