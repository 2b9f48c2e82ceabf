#pragma once

#include "data/datasources/sync_answer_reader.h"
#include "domain/entities/chat.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QStringList>

#include <vector>

namespace zelmo {

// A page of a chat list's elements, read into chats.
struct ChatListPage {
    QList<Chat> chats;
    std::vector<qint64> listed;   // the chats the elements name by an integer id
    bool unknownLeftOut = false;  // an element that names no chat so
    int refused = 0;              // elements the parser refused
    QStringList unreadable;       // why each element that parsed but is no chat was skipped
};

// Parses the elements and reads each as Chat::fromJson does; throws as the reader does for an
// answer that is not well-formed. Touches nothing shared, so it runs on any thread.
ChatListPage readChatListPage(const std::vector<SyncAnswerReader::ElementText>& elements);
// The same on a worker thread: a long list is parsed without holding the window up.
QCoro::Task<ChatListPage> readChatListPageAside(std::vector<SyncAnswerReader::ElementText> elements);

}  // namespace zelmo
