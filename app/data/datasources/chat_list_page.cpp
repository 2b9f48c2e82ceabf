#include "data/datasources/chat_list_page.h"

#include "core/errors/app_exception.h"
#include "core/json/json.h"

#include <QCoro/QCoroFuture>
#include <QtConcurrent/QtConcurrentRun>

#include <exception>
#include <optional>

namespace zelmo {

namespace {

// The chat's id when the element names one as an integer, else none.
std::optional<qint64> listedId(const Json& element)
{
    const Json* id = element.is_object() ? json::field(element, "id") : nullptr;
    return id && id->is_number_integer() ? std::optional<qint64>(id->get<qint64>()) : std::nullopt;
}

struct PageOrFailure {
    ChatListPage page;
    std::exception_ptr failure;
};

PageOrFailure readAside(const std::vector<SyncAnswerReader::ElementText>& elements)
{
    PageOrFailure out;
    try {
        out.page = readChatListPage(elements);
    } catch (...) {
        out.failure = std::current_exception();
    }
    return out;
}

}  // namespace

ChatListPage readChatListPage(const std::vector<SyncAnswerReader::ElementText>& elements)
{
    ChatListPage page;
    page.chats.reserve(qsizetype(elements.size()));
    for (const SyncAnswerReader::ElementText& element : elements) {
        Json value;
        try {
            value = SyncAnswerReader::parseElement(element);
        } catch (const SyncAnswerReader::Unparsable&) {
            // Asking again would bring the same element: it is passed over, counted.
            ++page.refused;
            continue;
        }
        if (const std::optional<qint64> id = listedId(value))
            page.listed.push_back(*id);
        else
            page.unknownLeftOut = true;
        try {
            page.chats.push_back(Chat::fromJson(json::asObject(value)));
        } catch (...) {
            page.unreadable << currentExceptionText();
        }
    }
    return page;
}

QCoro::Task<ChatListPage> readChatListPageAside(std::vector<SyncAnswerReader::ElementText> elements)
{
    QFuture<PageOrFailure> reading = QtConcurrent::run(&readAside, std::move(elements));
    PageOrFailure read = co_await std::move(reading);
    if (read.failure)
        std::rethrow_exception(read.failure);
    co_return std::move(read.page);
}

}  // namespace zelmo
