/*
 * Gives every caller the same channel, built on first use.
 */
#include "data/datasources/session_refusal.h"

namespace zelmo {

Broadcast<SessionRefusal>& sessionRefusals()
{
    static Broadcast<SessionRefusal> channel;
    return channel;
}

}  // namespace zelmo
