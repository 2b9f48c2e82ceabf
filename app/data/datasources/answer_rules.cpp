/*
 * Takes the useful part out of a decoded answer, checking its shape on the way. Most rules start
 * from member, which refuses a body that is not an object, and differ in what they do with null or
 * a wrong kind; choosing a rule means choosing which odd answers pass as empty and which throw.
 */
#include "data/datasources/answer_rules.h"

#include "data/datasources/request_failure.h"

namespace zelmo::answer {

qint64 truncatedNumberOr(const Json& value, qint64 fallback)
{
    return value.is_null() ? fallback : json::asTruncatedInt(value);
}

Json member(const Json& body, const char* key)
{
    json::asObject(body);
    const auto it = body.find(key);
    return it == body.end() ? Json() : *it;
}

Json data(const Json& body)
{
    return member(body, "data");
}

Json dataOrBody(const Json& body)
{
    if (body.is_object()) {
        const auto it = body.find("data");
        if (it != body.end() && !it->is_null())
            return *it;
    }
    return body;
}

// The iterator points into the body, so only that member is moved out; the caller must not use the
// body afterwards.
Json dataOrBody(Json&& body)
{
    if (body.is_object()) {
        const auto it = body.find("data");
        if (it != body.end() && !it->is_null())
            return std::move(*it);
    }
    return std::move(body);
}

Json dataIfObject(const Json& body)
{
    return body.is_object() ? member(body, "data") : body;
}

Json listStrict(const Json& body)
{
    Json list = data(body);
    json::asArray(list);
    return list;
}

Json listOrEmpty(const Json& body)
{
    Json list = data(body);
    if (list.is_null())
        return Json::array();
    json::asArray(list);
    return list;
}

Json listLenient(const Json& body)
{
    // Lenient about "data" only: a body that is not an object still throws in member.
    Json list = data(body);
    return list.is_array() ? list : Json::array();
}

Json bodyOrDataList(const Json& body)
{
    Json list = dataIfObject(body);
    if (list.is_null())
        return Json::array();
    json::asArray(list);
    return list;
}

Json bareList(const Json& body)
{
    json::asArray(body);
    return body;
}

Json areaList(const Json& body)
{
    // Has to come first, because listOrEmpty would refuse a null body as not being an object.
    if (body.is_null())
        return Json::array();
    return listOrEmpty(body);
}

QList<Json> objects(const Json& list)
{
    QList<Json> out;
    // asArray also does the checking here, so anything but a list throws before the loop starts.
    out.reserve(qsizetype(json::asArray(list).size()));
    for (const auto& element : list)
        out.push_back(json::asObject(element));
    return out;
}

Message serverMessage(const Json& element)
{
    const Json& object = json::asObject(element);
    // Called for its check alone; the text is not used, as Message::fromJson reads the object
    // itself.
    json::asString(json::valueOrNull(object, "sent_at"));
    return Message::fromJson(object);
}

}  // namespace zelmo::answer
