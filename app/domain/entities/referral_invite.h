#pragma once

#include "core/json/json.h"

#include <QString>

#include <optional>

namespace zelmo {

// A personal invitation into a chat as the server creates it.
struct ReferralInvite {
    std::optional<QString> token;  // none when missing or not text

    static ReferralInvite fromJson(const Json& json);
};

}  // namespace zelmo
