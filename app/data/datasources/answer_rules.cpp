#include "data/datasources/answer_rules.h"

#include "data/datasources/request_failure.h"

#include <cmath>
#include <limits>

namespace zelmo::answer {

QString kindName(const Json& value)
{
    switch (value.type()) {
    case Json::value_t::null:
    case Json::value_t::discarded:
        return QStringLiteral("Null");
    case Json::value_t::boolean:
        return QStringLiteral("bool");
    case Json::value_t::number_integer:
    case Json::value_t::number_unsigned:
        return QStringLiteral("int");
    case Json::value_t::number_float:
        return QStringLiteral("double");
    case Json::value_t::string:
        return QStringLiteral("String");
    case Json::value_t::array:
    case Json::value_t::binary:
        return QStringLiteral("List<dynamic>");
    case Json::value_t::object:
        return QStringLiteral("_Map<String, dynamic>");
    }
    return QStringLiteral("Object");
}

void failType(const Json& value, const char* expected)
{
    throw TypeFailure(QStringLiteral("type '%1' is not a subtype of type '%2'")
                          .arg(kindName(value), QString::fromLatin1(expected)));
}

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

qint64 truncatedNumber(const Json& value)
{
    if (value.is_number_integer()) {
        if (value.is_number_unsigned()) {
            const auto u = value.get<std::uint64_t>();
            return u > static_cast<std::uint64_t>(std::numeric_limits<qint64>::max())
                       ? std::numeric_limits<qint64>::max()
                       : static_cast<qint64>(u);
        }
        return value.get<std::int64_t>();
    }
    if (!value.is_number_float())
        failType(value, "num");
    const double d = std::trunc(value.get<double>());
    if (std::isnan(d))
        throw PlainFailure(QStringLiteral("Unsupported operation: Infinity or NaN toInt"));
    if (d >= 9223372036854775807.0)
        return std::numeric_limits<qint64>::max();
    if (d <= -9223372036854775808.0)
        return std::numeric_limits<qint64>::min();
    return static_cast<qint64>(d);
}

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
