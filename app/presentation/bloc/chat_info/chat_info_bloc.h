#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/chat.h"
#include "data/local/store_generation.h"
#include "domain/entities/chat_actions.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class GetChatInfoUsecase;
class GetChatByUsernameUsecase;
class ChatStore;

struct ChatInfoEvent {
    virtual ~ChatInfoEvent() = default;
};
// A chat id in decimal digits, or a chat username.
struct LoadChatInfoEvent : ChatInfoEvent {
    explicit LoadChatInfoEvent(QString reference) : chatIdOrUsername(std::move(reference)) {}
    QString chatIdOrUsername;
};
// The chat's details and the viewer's rights asked for again while they are shown (a role or a
// ban changed on the server): a failure leaves them as they are.
struct RefreshChatInfoEvent : ChatInfoEvent {};
// The viewer's rights changed (joined, banned, unbanned).
struct UpdateActionsEvent : ChatInfoEvent {
    explicit UpdateActionsEvent(ChatActions a) : actions(std::move(a)) {}
    ChatActions actions;
};

struct ChatInfoInitial {};
struct ChatInfoLoading {};
struct ChatInfoLoaded {
    Chat chat;
    ChatActions actions;
};
struct ChatInfoError {
    QString message;
    bool isNotFound = false;
};

using ChatInfoState = std::variant<ChatInfoInitial, ChatInfoLoading, ChatInfoLoaded, ChatInfoError>;

// Whether a chat reference reads as an integer: optional blanks around an optional sign and
// decimal digits that fit 64 bits. "42" and "-5" do; "kitchen_club" does not.
std::optional<qint64> parseChatInteger(const QString& text);

// The text a failed chat look-up shows, and whether the server said 404. Call inside a catch block.
ChatInfoError chatInfoErrorFromCurrentException();

// One chat and what the signed-in user may do in it, kept current from the local store.
class ChatInfoBloc : public Bloc<ChatInfoEvent, ChatInfoState> {
public:
    ChatInfoBloc(std::shared_ptr<GetChatInfoUsecase> byId, std::shared_ptr<GetChatByUsernameUsecase> byUsername,
                 ChatStore& store);

    // The loaded state, when the bloc is in it.
    const ChatInfoLoaded* loaded() const { return std::get_if<ChatInfoLoaded>(&state()); }

protected:
    void onClose() override;

private:
    struct ChatInfoLiveUpdated : ChatInfoEvent {
        explicit ChatInfoLiveUpdated(const Chat& c) : chat(c) {}
        Chat chat;
    };

    QCoro::Task<> onLoadChatInfo(LoadChatInfoEvent event);
    QCoro::Task<> onLiveUpdated(ChatInfoLiveUpdated event);
    QCoro::Task<> onUpdateActions(UpdateActionsEvent event);
    QCoro::Task<> onRefresh(RefreshChatInfoEvent event);
    QCoro::Task<> keepInStore(Chat chat, StoreGeneration asked);

    std::shared_ptr<GetChatInfoUsecase> m_byId;
    std::shared_ptr<GetChatByUsernameUsecase> m_byUsername;
    ChatStore& m_store;
    Subscription m_chatSubscription;
    // Each load takes a number; a load that a newer one overtook neither emits nor subscribes.
    quint64 m_loadGeneration = 0;
    // Each refresh takes a number too: an answer that a later refresh's question overtook is stale.
    quint64 m_refreshGeneration = 0;
};

}  // namespace zelmo
