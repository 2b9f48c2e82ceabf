#pragma once

#include "core/bloc/bloc.h"
#include "domain/entities/chat.h"
#include "domain/entities/geo_point.h"

#include <QString>

#include <memory>
#include <optional>
#include <variant>

namespace zelmo {

class CreateChatUsecase;
class WalletRepository;

struct ChatCreationEvent {
    virtual ~ChatCreationEvent() = default;
};
struct CreateChatEvent : ChatCreationEvent {
    GeoPoint location;  // the centre of the chosen square
    QString name;
    std::optional<QString> description;  // the screen leaves it empty; not sent
    QString color;                       // "#RRGGBB"
    int type = 0;
    QString icon;  // one emoji
};

struct ChatCreationInitial {};
struct ChatCreationLoading {};
struct ChatCreationSuccess {
    Chat chat;
};
struct ChatCreationError {
    QString message;
};
using ChatCreationState =
    std::variant<ChatCreationInitial, ChatCreationLoading, ChatCreationSuccess, ChatCreationError>;

// The text a failed creation shows: the funds and occupied-square texts for those server
// answers, else the failure's own text.
QString chatCreationErrorText(const QString& error);

// Creates a territory chat through the use case and maps its failures to user texts.
class ChatCreationBloc : public Bloc<ChatCreationEvent, ChatCreationState> {
public:
    ChatCreationBloc(std::shared_ptr<CreateChatUsecase> createChatUsecase,
                     std::shared_ptr<WalletRepository> walletRepository);

private:
    QCoro::Task<> onCreateChat(CreateChatEvent event);

    std::shared_ptr<CreateChatUsecase> m_createChatUsecase;
    std::shared_ptr<WalletRepository> m_walletRepository;  // held for the wallet screens; unused here
};

}  // namespace zelmo
