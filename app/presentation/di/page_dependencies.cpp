/*
 * Builds what the chat, map, wallet and point pages need, from the service locator, the plug-in
 * registry and the process-wide store. Blocs that belong to one page are made here or through a
 * factory function, some with their first load already queued; shared ones such as the wallet are
 * passed on. Stores and socket streams travel as raw pointers, which is sound because their owners
 * are singletons of the process. Server calls are handed over as lambdas that hold the repository
 * or use case they need.
 */
#include "presentation/di/page_dependencies.h"

#include "core/analytics/analytics_service.h"
#include "core/config/app_config.h"
#include "core/di/service_locator.h"
#include "core/layout/right_panel_controller.h"
#include "core/platform/code_scanner.h"
#include "core/platform/file_selector.h"
#include "core/platform/location_service.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/share_sheet.h"
#include "core/platform/url_launcher.h"
#include "domain/usecases/wallet_usecase.h"
#include "data/datasources/socket_data_source.h"
#include "data/local/local_database.h"
#include "data/repositories/dm_repository.h"
#include "data/sync/sync_service.h"
#include "domain/repositories/auth_repository.h"
#include "domain/repositories/chat_actions_repository.h"
#include "domain/repositories/chat_repository.h"
#include "domain/repositories/point_details_repository.h"
#include "domain/repositories/profile_repository.h"
#include "domain/usecases/universal_search_usecase.h"
#include "domain/usecases/checkin_usecase.h"
#include "domain/usecases/get_chats_usecase.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/bloc/map/map_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/manage_territory_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "presentation/bloc/chat/chat_bloc.h"
#include "presentation/bloc/chat_info/chat_info_bloc.h"
#include "presentation/pages/chat/chat_draft.h"
#include "presentation/pages/chat/chat_presence.h"
#include "presentation/pages/chat/chat_screen_deps.h"
#include "presentation/pages/chat_moderation/chat_ttl_settings_page.h"

namespace zelmo::di {

ChatScreenDeps chatScreenDependencies()
{
    ChatScreenDeps d;
    d.store = &LocalDatabase::instance();
    // A function and not a finished bloc, so that the screen decides when one is made; each call
    // gives a new bloc with use cases of its own.
    d.makeChatInfoBloc = [] {
        return std::make_shared<ChatInfoBloc>(sl().get<GetChatInfoUsecase>(), sl().get<GetChatByUsernameUsecase>(),
                                              LocalDatabase::instance());
    };
    // The chat and its kind are known only to the screen, so they come in as arguments while the
    // rest is looked up at each call.
    d.makeChatBloc = [](QString chatId, bool isDirect) {
        return std::make_shared<ChatBloc>(chatId, sl().get<GetChatMessagesUsecase>(), sl().get<SendMessageUsecase>(),
                                          LocalDatabase::instance(), sl().get<DmRepository>(), isDirect,
                                          &AnalyticsService::instance());
    };
    // The stream and the connections are members of the source, so their addresses stay good as
    // long as it lives; the presence object below holds it by shared_ptr as well.
    auto socket = sl().get<SocketDataSource>();
    d.socketEvents = &socket->stream();
    d.connections = &socket->connections();
    d.presence =
        std::make_shared<SocketChatPresence>(socket, sl().get<SyncService>(), sl().get<GetChatMessagesUsecase>());
    d.actions = sl().get<ChatActionsRepository>();
    d.chats = sl().get<ChatRepository>();
    d.directMessages = sl().get<DmRepository>();
    // The repository is captured once, but the cached user is read at each call, so the answer
    // follows a change of account.
    d.signedInUser = [auth = sl().get<AuthRepository>()] { return auth->getCachedUser(); };
    // One for every chat screen of the session, so a screen built again finds its chat's reply.
    d.replies = sl().get<ChosenReplies>();
    return d;
}

ChatInfoScreen::Dependencies chatInfoDependencies(std::shared_ptr<AppNavigator> navigator)
{
    ChatInfoScreen::Dependencies d;
    d.bloc = std::make_shared<ChatInfoBloc>(sl().get<GetChatInfoUsecase>(), sl().get<GetChatByUsernameUsecase>(),
                                            *sl().get<LocalDatabase>());
    d.actions = sl().get<ChatActionsRepository>();
    d.store = sl().get<LocalDatabase>().get();
    // The picker needs the navigator, which the page does not pass, so the lambda captures it and
    // adds it to the page's arguments.
    d.ttlPicker = [navigator](QWidget* context, qint64 chatId, qint64 days) {
        return showChatTtlPicker(context, navigator, chatId, days);
    };
    return d;
}

ChatsListPage::Dependencies chatsListDependencies(std::shared_ptr<AppNavigator> navigator)
{
    ChatsListPage::Dependencies d;
    d.bloc = sl().get<ChatsListBloc>();
    // ChatsListBloc comes from a factory, so this queues the load for the new page's bloc and not
    // for one already in use.
    d.bloc->add(LoadChatsEvent{});
    // The wallet is optional here: where none is registered the field keeps its default.
    if (sl().isRegistered<WalletBloc>())
        d.wallet = sl().get<WalletBloc>();
    LocalDatabase* store = sl().get<LocalDatabase>().get();
    d.store = store;
    auto profiles = sl().get<ProfileRepository>();
    d.myPoints = [profiles] { return profiles->myPoints(); };
    d.favoritePoints = [profiles] { return profiles->myFavoritePoints(); };
    // The search use case is taken on first use, then kept.
    auto usecase = std::make_shared<std::shared_ptr<UniversalSearchUsecase>>();
    // The lambda captures a pointer to a shared slot. Copies of the function then use the same use
    // case, and the slot can be filled although the lambda's own captures are const.
    d.serverSearch = [usecase](QString query) {
        if (!*usecase)
            *usecase = sl().get<UniversalSearchUsecase>();
        // The first star reaches the slot, the second the use case, whose call operator starts the
        // search.
        return (**usecase)(std::move(query));
    };
    d.localSearch = [store](QString query) { return searchStoredMessages(store, std::move(query)); };
    d.pane = navigator->rightPanel();
    return d;
}

ChatMapPage::Dependencies chatMapDependencies()
{
    ChatMapPage::Dependencies d;
    d.calls = TerritoryCalls::of(sl().get<ManageTerritoryUsecase>());
    // The use case is taken once and captured, so each chatInfo call of this page goes through the
    // same object.
    auto info = sl().get<GetChatInfoUsecase>();
    d.chatInfo = [info](QString ref) { return info->execute(std::move(ref)); };
    d.socketEvents = &sl().get<SocketDataSource>()->stream();
    return d;
}

MapPage::Dependencies mapPageDependencies()
{
    MapPage::Dependencies d;
    d.socketEvents = &sl().get<SocketDataSource>()->stream();
    d.bloc = sl().get<MapBloc>();
    // The first load asks for the page's default area, south-west corner first, then north-east.
    d.bloc->add(LoadMapDataEvent(MapPage::kDefaultSouthWest, MapPage::kDefaultNorthEast));
    // The camera outlives the pages: the map is built again on tab switches and width changes.
    static const auto camera = std::make_shared<MapCameraMemory>();
    d.camera = camera;
    if (sl().isRegistered<WalletBloc>())
        d.wallet = sl().get<WalletBloc>();
    // Null where the platform registers no location plug-in.
    d.location = PluginRegistry::instance().find<LocationService>();
    auto chats = sl().get<GetChatsUsecase>();
    d.userChats = [chats] { return chats->execute(); };
    d.checkin = sl().get<CheckinUsecase>();
    return d;
}

// Unlike the list and the map, this screen requires the wallet bloc and asks for it without
// checking the registration.
WalletScreen::Dependencies walletScreenDependencies()
{
    WalletScreen::Dependencies d;
    d.wallet = sl().get<WalletBloc>();
    auto usecase = sl().get<WalletUsecase>();
    // The order of the arguments changes here: the screen passes year then month, the use case
    // takes month then year. A call with (2024, 3) becomes getTransactions(3, 2024). Both are int,
    // so the compiler would not notice a mix-up.
    d.transactions = [usecase](int year, int month) { return usecase->getTransactions(month, year); };
    d.initPayment = [usecase](qint64 vantles) { return usecase->initRobokassaPayment(vantles); };
    // A coroutine that captures nothing, so it does not depend on the closure still existing when
    // it resumes; the address is a by-value parameter and lives in the coroutine's frame.
    d.openUrl = [](QUrl address) -> QCoro::Task<bool> {
        auto launcher = PluginRegistry::instance().find<UrlLauncher>();
        // Without a launcher plug-in the answer is false, the same type of result the screen gets
        // from a launch.
        if (!launcher)
            co_return false;
        co_return co_await launcher->launch(std::move(address));
    };
    return d;
}

PointDetailsScreen::Dependencies pointDetailsDependencies()
{
    PointDetailsScreen::Dependencies d;
    d.data.points = sl().get<PointDetailsRepository>();
    d.data.location = PluginRegistry::instance().find<LocationService>();
    // The store and the socket are each set only when registered, so the page can be built without
    // them. The plug-ins below may likewise be null.
    if (sl().isRegistered<LocalDatabase>())
        d.data.store = sl().get<LocalDatabase>().get();
    d.data.serverOrigin = AppConfig::serverOrigin();
    if (sl().isRegistered<SocketDataSource>())
        d.socket = &sl().get<SocketDataSource>()->stream();
    d.scanner = PluginRegistry::instance().find<CodeScanner>();
    d.files = PluginRegistry::instance().find<FileSelector>();
    d.launcher = PluginRegistry::instance().find<UrlLauncher>();
    d.share = PluginRegistry::instance().find<ShareSheet>();
    return d;
}

}  // namespace zelmo::di
