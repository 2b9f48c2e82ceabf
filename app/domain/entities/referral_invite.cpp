/*
 * Reads an invitation leniently: a token of another JSON kind leaves the field unset instead of
 * raising.
 */
#include "domain/entities/referral_invite.h"

namespace zelmo {

ReferralInvite ReferralInvite::fromJson(const Json& json)
{
    ReferralInvite invite;
    const Json* token = json::field(json, "token");
    if (token && token->is_string())
        invite.token = json::asString(*token);
    return invite;
}

}  // namespace zelmo
