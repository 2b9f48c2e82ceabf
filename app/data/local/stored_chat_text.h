#pragma once

#include <QByteArray>

namespace zelmo {

class Chat;

// The text the store keeps for a chat: the same JSON value as Chat::toJson(), written straight
// into `out` (cleared first) without building the value.
void writeStoredChatText(const Chat& chat, QByteArray& out);

}  // namespace zelmo
