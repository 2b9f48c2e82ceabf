#pragma once

#include "core/json/json_writer.h"

#include <QByteArray>

namespace zelmo {

class Chat;

// Where the chat's texts that have columns of their own lie in the written JSON, as UTF-8: a row
// binds them from there. A span starts at -1 when its text is absent or had to be escaped.
struct StoredChatTexts {
    json::Writer::Span name, description, icon, color, username, address, lastMessage;
};

// The text the store keeps for a chat: the same JSON value as Chat::toJson(), written straight
// into `out` (cleared first) without building the value.
void writeStoredChatText(const Chat& chat, QByteArray& out, StoredChatTexts* texts = nullptr);

}  // namespace zelmo
