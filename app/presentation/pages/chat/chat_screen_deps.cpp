/*
 * Gathers what the chat screen needs from the running application into one ChatScreenDeps. The
 * socket and the repositories are looked up in the service locator while the call runs; the two
 * bloc factories wait and look up their use cases each time one is invoked.
 */
#include "presentation/pages/chat/chat_screen_deps.h"

#include "core/di/service_locator.h"
#include "core/navigation/app_navigator.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/repositories/dm_repository.h"
#include "data/sync/sync_service.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/repositories/chat_repository.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "presentation/bloc/chat/chat_bloc.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat/chat_presence.h"

namespace zelmo {

ChatScreenDeps ChatScreenDeps::standard(AppRouter& router, const QWidget* context)
{
    ChatScreenDeps d;
    d.store = &LocalDatabase::instance();
    // Captures nothing, so the factory can be kept and called after router and context are gone.
    d.makeChatInfoBloc = [] {
        return std::make_shared<ChatInfoBloc>(sl().get<GetChatInfoUsecase>(), sl().get<GetChatByUsernameUsecase>(),
                                              LocalDatabase::instance());
    };
    d.makeChatBloc = [](QString chatId, bool isDirect) {
        return std::make_shared<ChatBloc>(chatId, sl().get<GetChatMessagesUsecase>(), sl().get<SendMessageUsecase>(),
                                          LocalDatabase::instance(), sl().get<DmRepository>(), isDirect);
    };
    auto socket = sl().get<SocketDataSource>();
    // A plain pointer that keeps nothing alive: the socket's stream has to outlast everyone who
    // listens through these deps.
    d.socketEvents = &socket->stream();
    // Takes the same socket object whose stream is handed out above, so presence and event
    // listening share one channel.
    d.presence = std::make_shared<SocketChatPresence>(socket, sl().get<SyncService>(), sl().get<GetChatMessagesUsecase>());
    d.actions = sl().get<ChatActionsRepository>();
    d.chats = sl().get<ChatRepository>();
    d.directMessages = sl().get<DmRepository>();
    d.navigator = standardNavigator(router, context);
    return d;
}

}  // namespace zelmo
