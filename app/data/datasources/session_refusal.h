#pragma once

#include "core/stream/broadcast.h"

#include <QString>

namespace zelmo {

// The server refused a sign-in token: a request that carried the stored token was answered 401
// (the REST client has then dropped it), a refresh was answered "token_revoked", or the
// realtime socket was refused at its handshake. The sign-in container listens and signs out
// when the refused token is still the stored one (or none is stored any more).
struct SessionRefusal {
    QString token;   // the token the server refused
    QString source;  // "request", "refresh" or "socket", for the log
};

Broadcast<SessionRefusal>& sessionRefusals();

}  // namespace zelmo
