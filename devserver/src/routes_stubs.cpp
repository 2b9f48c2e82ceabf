/*
 * Registration bodies that add no routes, plus a payment completion that answers 404 for any id.
 */
#include "backend.h"
namespace zelmo::devserver {
void Backend::registerTerritoryRoutes() {}
void Backend::registerPointRoutes() {}
void Backend::registerEventRoutes() {}
void Backend::registerWalletRoutes() {}
}
namespace zelmo::devserver {
Reply Backend::completePayment(qint64) { return raw(Json{{"error","Not found"}}, 404); }
}
