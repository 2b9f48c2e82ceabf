/*
 * Fills the service locator with the client's object graph, from data sources through repositories
 * and use cases to blocs. init() opens the store first and registers it, because many of the later
 * objects take a reference to it. The registrations hold lambdas that fetch their own dependencies
 * when an object is first asked for, so the order of registration does not matter but a cycle
 * between constructors would. Lazy singletons are shared by the process, while factories give a
 * new object for each request. Resets for the containers that hold account data are added last.
 */
#include "presentation/di/injection_container.h"

#include "core/di/service_locator.h"
#include "core/layout/right_panel_controller.h"
#include "core/platform/device_info.h"
#include "core/platform/package_info.h"
#include "core/platform/plugin_registry.h"
#include "core/platform/preferences.h"
#include "core/platform/secure_storage.h"
#include "core/platform/sqlite_access.h"
#include "data/datasources/api_data_source.h"
#include "data/datasources/http_client.h"
#include "data/datasources/socket_data_source.h"
#include "data/datasources/signal/signal_service.h"
#include "data/local/local_database.h"
#include "data/sync/sync_service.h"
#include "data/repositories/auth_user_repository.h"
#include "data/repositories/chat_actions_repository_impl.h"
#include "data/repositories/chat_moderation_repository_impl.h"
#include "data/repositories/chat_profile_repository_impl.h"
#include "data/repositories/chat_repository_impl.h"
#include "data/repositories/dm_repository.h"
#include "data/repositories/checkin_repository_impl.h"
#include "data/repositories/map_repository_impl.h"
#include "data/repositories/message_repository_impl.h"
#include "data/repositories/notification_repository_impl.h"
#include "data/repositories/event_repository_impl.h"
#include "data/repositories/profile_repository_impl.h"
#include "data/repositories/settings_repository_impl.h"
#include "data/repositories/point_details_repository_impl.h"
#include "data/repositories/point_editing_repository_impl.h"
#include "data/repositories/point_repository_impl.h"
#include "data/repositories/routing_repository_impl.h"
#include "data/repositories/search_repository_impl.h"
#include "data/repositories/wallet_repository_impl.h"
#include "domain/usecases/auth_usecase.h"
#include "domain/usecases/checkin_usecase.h"
#include "domain/usecases/create_chat_usecase.h"
#include "domain/usecases/get_chat_by_username_usecase.h"
#include "domain/usecases/get_chat_info_usecase.h"
#include "domain/usecases/get_chat_messages_usecase.h"
#include "domain/usecases/get_chats_usecase.h"
#include "domain/usecases/get_map_data_usecase.h"
#include "domain/usecases/get_profile_usecase.h"
#include "domain/usecases/manage_territory_usecase.h"
#include "domain/usecases/notification_usecase.h"
#include "domain/usecases/points_usecase.h"
#include "domain/usecases/send_message_usecase.h"
#include "domain/usecases/universal_search_usecase.h"
#include "domain/usecases/wallet_usecase.h"
#include "presentation/account_state_reset.h"
#include "presentation/bloc/chat_creation/chat_creation_bloc.h"
#include "presentation/bloc/chats_list/chats_list_bloc.h"
#include "presentation/bloc/map/map_bloc.h"
#include "presentation/bloc/notification/notification_bloc.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/bloc/wallet/wallet_bloc.h"
#include "presentation/pages/chat/chat_draft.h"

namespace zelmo::di {

namespace {

// Shortens the lookups in the lambdas below. It resolves at the moment of the call, so a lambda
// sees what is registered when its object is built.
template <typename T>
std::shared_ptr<T> get()
{
    return sl().get<T>();
}

// The sources build one another on demand: asking for SyncService pulls in the REST source, the
// store, DmRepository and the socket, and DmRepository in turn pulls in the signal service.
void registerDataSources()
{
    ServiceLocator& s = sl();
    s.registerLazySingleton<HttpClient>([] { return HttpClient::create(); });
    // The one shared client sits under the one ApiDataSource, so the repositories below send over
    // the same HTTP client, with the search as the exception.
    s.registerLazySingleton<ApiDataSource>([] { return apiDataSourceOver(get<HttpClient>()); });
    s.registerLazySingleton<SocketDataSource>([] {
        // The realtime channel reads the same stored token as the REST client.
        auto storage = PluginRegistry::instance().get<SecureStorage>();
        return std::make_shared<SocketDataSource>(SocketDataSource::tokenFromSecureStorage(storage));
    });
    s.registerLazySingleton<SyncService>([] {
        // The store and the socket source are passed as plain references. That holds because both
        // are singletons of the locator, and the store itself is the process-wide instance.
        return std::make_shared<SyncService>(get<ApiDataSource>(), *get<LocalDatabase>(), get<DmRepository>(),
                                             *get<SocketDataSource>());
    });
    s.registerLazySingleton<SignalServiceSource>([] {
        const PluginRegistry& r = PluginRegistry::instance();
        // The storages are filled by position, so their order must match the fields of
        // SignalStorage. They are fetched with get, as the service needs all three.
        return std::make_shared<SignalServiceSource>(
            SignalStorage{r.get<SecureStorage>(), r.get<SqliteAccess>(), r.get<Preferences>()});
    });
    s.registerLazySingleton<DmRepository>([] {
        // The same store fills two constructor parameters of DmRepository.
        LocalDatabase& store = *get<LocalDatabase>();
        // The user id is read through a static function at each call. Taking SyncService here
        // instead would close a cycle, since SyncService is itself built with DmRepository.
        // Reading it late also means that a change of account is seen without building the
        // repository again.
        return std::make_shared<DmRepository>(get<ApiDataSource>(), store, store, get<SignalServiceSource>(),
                                              [] { return SyncService::sharedUserId(); });
    });
}

// Each repository is registered under its interface, so the callers do not depend on the class
// behind it. They are lazy singletons over the shared ApiDataSource: an object kept by one screen
// is the same one another screen gets.
void registerRepositories()
{
    ServiceLocator& s = sl();
    // Two distinct objects of one class: authentication and user profile.
    s.registerLazySingleton<AuthRepository>([] { return std::make_shared<AuthUserRepository>(get<ApiDataSource>()); });
    s.registerLazySingleton<UserRepository>([] { return std::make_shared<AuthUserRepository>(get<ApiDataSource>()); });
    s.registerLazySingleton<ChatRepository>([] { return std::make_shared<ChatRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<MessageRepository>(
        [] { return std::make_shared<MessageRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<ChatActionsRepository>(
        [] { return std::make_shared<ChatActionsRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<ChatModerationRepository>(
        [] { return std::make_shared<ChatModerationRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<ChatProfileRepository>(
        [] { return std::make_shared<ChatProfileRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<PointRepository>(
        [] { return std::make_shared<PointRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<CheckinRepository>(
        [] { return std::make_shared<CheckinRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<WalletRepository>(
        [] { return std::make_shared<WalletRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<MapRepository>([] { return std::make_shared<MapRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<PointDetailsRepository>(
        [] { return std::make_shared<PointDetailsRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<PointEditingRepository>(
        [] { return std::make_shared<PointEditingRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<EventRepository>(
        [] { return std::make_shared<EventRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<ProfileRepository>(
        [] { return std::make_shared<ProfileRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<SettingsRepository>(
        [] { return std::make_shared<SettingsRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<NotificationRepository>(
        [] { return std::make_shared<NotificationRepositoryImpl>(get<ApiDataSource>()); });
    s.registerLazySingleton<RoutingRepository>(
        [] { return std::make_shared<RoutingRepositoryImpl>(get<ApiDataSource>()); });
    // The search sends over a client of its own (see SearchRepositoryImpl).
    s.registerLazySingleton<SearchRepository>(
        [] { return std::make_shared<SearchRepositoryImpl>(get<ApiDataSource>(), HttpClient::create()); });
}

// Use cases are factories: each request makes a new object around the shared repository. A holder
// keeps its repository alive through the use case, and state kept in a use case would not be seen
// by another holder.
void registerUsecases()
{
    ServiceLocator& s = sl();
    s.registerFactory<GetChatsUsecase>([] { return std::make_shared<GetChatsUsecase>(get<ChatRepository>()); });
    s.registerFactory<GetChatMessagesUsecase>(
        [] { return std::make_shared<GetChatMessagesUsecase>(get<MessageRepository>()); });
    s.registerFactory<SendMessageUsecase>(
        [] { return std::make_shared<SendMessageUsecase>(get<MessageRepository>()); });
    s.registerFactory<CreateChatUsecase>([] { return std::make_shared<CreateChatUsecase>(get<ChatRepository>()); });
    s.registerFactory<GetChatInfoUsecase>([] { return std::make_shared<GetChatInfoUsecase>(get<ChatRepository>()); });
    s.registerFactory<GetChatByUsernameUsecase>(
        [] { return std::make_shared<GetChatByUsernameUsecase>(get<ChatRepository>()); });
    // This one reads through UserRepository, not ProfileRepository; the latter is taken directly
    // by the page dependencies.
    s.registerFactory<GetProfileUsecase>([] { return std::make_shared<GetProfileUsecase>(get<UserRepository>()); });
    s.registerFactory<GetMapDataUsecase>([] { return std::make_shared<GetMapDataUsecase>(get<MapRepository>()); });
    s.registerFactory<PointsUsecase>([] { return std::make_shared<PointsUsecase>(get<PointRepository>()); });
    s.registerFactory<CheckinUsecase>([] { return std::make_shared<CheckinUsecase>(get<CheckinRepository>()); });
    s.registerFactory<WalletUsecase>([] { return std::make_shared<WalletUsecase>(get<WalletRepository>()); });
    // Territory calls have no repository of their own and go through ChatRepository.
    s.registerFactory<ManageTerritoryUsecase>(
        [] { return std::make_shared<ManageTerritoryUsecase>(get<ChatRepository>()); });
    // Needs both registrations of AuthUserRepository, which are two objects, so a value one of
    // them keeps in itself is not seen by the other.
    s.registerFactory<AuthUsecase>(
        [] { return std::make_shared<AuthUsecase>(get<AuthRepository>(), get<UserRepository>()); });
    s.registerFactory<NotificationUsecase>(
        [] { return std::make_shared<NotificationUsecase>(get<NotificationRepository>()); });
    s.registerFactory<UniversalSearchUsecase>(
        [] { return std::make_shared<UniversalSearchUsecase>(get<SearchRepository>()); });
}

// The choice between factory and lazy singleton decides whose state a bloc holds. A factory bloc
// belongs to the screen that asked for it and may be closed with it. A singleton bloc is shared by
// the pages that show it, must not be closed by one of them and has to be emptied at sign-out.
void registerBlocs()
{
    ServiceLocator& s = sl();
    // Blocs built per screen: factories.
    s.registerFactory<MapBloc>(
        [] { return std::make_shared<MapBloc>(get<GetMapDataUsecase>(), *get<LocalDatabase>()); });
    s.registerFactory<ProfileBloc>([] { return std::make_shared<ProfileBloc>(get<GetProfileUsecase>()); });
    s.registerFactory<ChatCreationBloc>(
        [] { return std::make_shared<ChatCreationBloc>(get<CreateChatUsecase>(), get<WalletRepository>()); });
    // The store is passed twice, once for each of two constructor parameters.
    s.registerFactory<ChatsListBloc>([] {
        LocalDatabase& store = *get<LocalDatabase>();
        return std::make_shared<ChatsListBloc>(store, store, get<SyncService>());
    });
    // The bloc gets the socket's stream and the address of its connections, not the shared_ptr.
    // The local pointer ends with this lambda, so the bloc relies on the locator keeping the
    // socket source alive.
    s.registerLazySingleton<NotificationBloc>([] {
        auto socket = get<SocketDataSource>();
        auto bloc =
            std::make_shared<NotificationBloc>(get<NotificationUsecase>(), socket->stream(), &socket->connections());
        return bloc;
    });
    // WalletBloc keeps a reference to the store as its SyncMetaStore, so the store must outlive
    // it; the process-wide LocalDatabase does.
    s.registerLazySingleton<WalletBloc>(
        [] { return std::make_shared<WalletBloc>(get<WalletUsecase>(), *get<LocalDatabase>()); });
    // Shared so that a reply chosen in one chat screen is still there for a screen built later.
    s.registerLazySingleton<ChosenReplies>([] { return std::make_shared<ChosenReplies>(); });
}

// The process-wide containers hold one account's notifications, balance and chosen replies:
// sign-out empties them so the next account starts from nothing.
void registerAccountStateResets()
{
    // registerAll() can be called more than once in a process, while the resets are added to a
    // list outside the locator. Without this flag a second call would add them again, and one
    // sign-out would run each reset twice.
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    // The containers are looked up at sign-out and not captured here. After a new registration the
    // reset therefore reaches the current object, and where the type is not registered it does
    // nothing. A new singleton that holds account data needs a reset of its own in this function.
    addAccountStateReset([] {
        if (sl().isRegistered<NotificationBloc>())
            sl().get<NotificationBloc>()->reset();
    });
    addAccountStateReset([] {
        if (sl().isRegistered<WalletBloc>())
            sl().get<WalletBloc>()->reset();
    });
    addAccountStateReset([] {
        if (sl().isRegistered<ChosenReplies>())
            sl().get<ChosenReplies>()->clear();
    });
}

}  // namespace

// Plug-ins fetched with get are required, whereas find gives null for one that is not registered,
// so the client can be built without the device and package plug-ins. The fields of ApiPlatform
// are filled by position.
std::shared_ptr<ApiDataSource> apiDataSourceOver(std::shared_ptr<HttpClient> client)
{
    const PluginRegistry& r = PluginRegistry::instance();
    // The device and the version are read only when signing in; the host registers both.
    return std::make_shared<ApiDataSource>(std::move(client), ApiPlatform{r.get<SecureStorage>(), r.get<Preferences>(),
                                                                          r.find<DeviceInfo>(), r.find<PackageInfo>()});
}

// Expects LocalDatabase to be registered before an object that uses the store is first requested;
// init() sees to that, and a caller that skips init() must do it itself. The calls here build none
// of the objects.
void registerAll()
{
    registerDataSources();
    registerRepositories();
    registerUsecases();
    registerBlocs();
    registerAccountStateResets();
}

namespace {

// Asks the plug-in at each call and keeps nothing, so a changed databases folder is picked up by
// the next init().
QString storeDirectory()
{
    return PluginRegistry::instance().get<SqliteAccess>()->databasesPath();
}

}  // namespace

// Works out the path from the folder without opening the store, so it can also name the file after
// init() has failed.
QString storeFile()
{
    return LocalDatabase::filePath(storeDirectory());
}

QCoro::Task<> init()
{
    // Awaited before the registrations: if it throws, the coroutine ends here and the locator
    // stays as it was, so no object can be built over a store that is not open. The registration
    // that follows uses a deleter that does nothing, because the instance is not on the heap for
    // the locator to delete.
    co_await LocalDatabase::instance().init(storeDirectory());
    // The store lives for the whole process; the locator hands out the one instance.
    sl().registerSingleton<LocalDatabase>(
        std::shared_ptr<LocalDatabase>(&LocalDatabase::instance(), [](LocalDatabase*) {}));
    // Comes after the store's registration, since the lambdas registered here resolve
    // LocalDatabase through the locator.
    registerAll();
}

// Closes the store but leaves the locator as it is: objects already built keep their reference to
// the same LocalDatabase instance, which the next init() opens again.
void closeStoreForTesting()
{
    LocalDatabase::instance().closeForTesting();
}

}  // namespace zelmo::di
