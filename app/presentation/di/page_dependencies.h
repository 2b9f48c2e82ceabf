#pragma once

#include "presentation/pages/chat_info/chat_info_screen.h"
#include "presentation/pages/chats/chats_list_page.h"
#include "presentation/pages/map/map_page.h"
#include "presentation/pages/points/point_details_screen.h"
#include "presentation/pages/territory/chat_map_page.h"
#include "presentation/pages/wallet/wallet_screen.h"

#include <memory>

// What the page registry hands each page besides its context: the process-wide repositories,
// use cases and blocs, taken from the service locator here and nowhere below.

namespace zelmo {

class AppNavigator;
struct ChatScreenDeps;

namespace di {

ChatScreenDeps chatScreenDependencies();
// A new chats container (loading at once), the wallet, the store and clients of the page's own.
ChatsListPage::Dependencies chatsListDependencies(std::shared_ptr<AppNavigator> navigator);
ChatMapPage::Dependencies chatMapDependencies();
// A new map container already asked for the default area, the wallet, the location plug-in and
// the check-in use cases.
MapPage::Dependencies mapPageDependencies();
// The chat's information, its actions and the store, and the message-lifetime page.
ChatInfoScreen::Dependencies chatInfoDependencies(std::shared_ptr<AppNavigator> navigator);
// The process-wide wallet container, the wallet use case and the URL launcher plug-in.
WalletScreen::Dependencies walletScreenDependencies();
// The point repository, the location and scanner plug-ins, the store, the server's address and
// the socket's events.
PointDetailsScreen::Dependencies pointDetailsDependencies();

}  // namespace di

}  // namespace zelmo
