#pragma once

#include "core/json/json.h"

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace zelmo::json {

// The values under `keys` (nullptr where missing or null), found in one walk over the object
// rather than one search per key. `obj` must be an object. Keys are expected in about the order
// the object holds them; any order works, and of a key held twice the first counts, as with find.
template <std::size_t N>
std::array<const Json*, N> fieldsOf(const Json& obj, const std::array<std::string_view, N>& keys)
{
    std::array<const Json*, N> out{};
    std::array<bool, N> seen{};
    std::size_t next = 0;
    // The object's own storage: its generic iterator checks the kind on every step.
    for (const auto& [name, value] : asObject(obj).get_ref<const Json::object_t&>()) {
        const std::string_view key(name);
        std::size_t i = next;
        for (std::size_t tried = 0; tried < N && keys[i] != key; ++tried)
            i = i + 1 == N ? 0 : i + 1;
        if (keys[i] != key || seen[i])
            continue;
        seen[i] = true;
        next = i + 1 == N ? 0 : i + 1;
        if (!value.is_null())
            out[i] = &value;
    }
    return out;
}

// Readers of a value fieldsOf found (nullptr: missing or null), as the field readers in json.h.
inline const Json& orNull(const Json* v)
{
    static const Json null;
    return v ? *v : null;
}
inline bool boolOr(const Json* v, bool fallback)
{
    return v ? asBool(*v) : fallback;
}
inline QString requireString(const Json* v)
{
    if (!v)
        throwKind(Json(nullptr), "String");
    return asString(*v);
}
inline std::optional<QString> optString(const Json* v)
{
    return v ? std::optional<QString>(asString(*v)) : std::nullopt;
}

}  // namespace zelmo::json
