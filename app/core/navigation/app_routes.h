#pragma once

#include "core/navigation/route_def.h"

#include <vector>

namespace zelmo {

// Page identifiers of the route table; the page registry builds a widget for each.
namespace Pages {
inline const QString mainLayout = QStringLiteral("MainLayout");
inline const QString chatsList = QStringLiteral("ChatsListPage");
inline const QString map = QStringLiteral("MapPage");
inline const QString notifications = QStringLiteral("NotificationsPage");
inline const QString profile = QStringLiteral("ProfilePage");
inline const QString chatCreate = QStringLiteral("ChatCreateScreen");
inline const QString startDirectChat = QStringLiteral("StartDirectChatPage");
inline const QString editProfile = QStringLiteral("EditProfilePage");
inline const QString privacySettings = QStringLiteral("PrivacySettingsPage");
inline const QString notificationsSettings = QStringLiteral("NotificationsSettingsPage");
inline const QString securitySettings = QStringLiteral("SecuritySettingsPage");
inline const QString accountSettings = QStringLiteral("AccountSettingsPage");
inline const QString reputation = QStringLiteral("ReputationPage");
inline const QString blockedContacts = QStringLiteral("BlockedContactsPage");
inline const QString chat = QStringLiteral("ChatScreen");
inline const QString chatModeration = QStringLiteral("ChatModerationPage");
inline const QString invite = QStringLiteral("InvitePage");
inline const QString chatInfo = QStringLiteral("ChatInfoScreen");
inline const QString editChat = QStringLiteral("EditChatPage");
inline const QString chatMap = QStringLiteral("ChatMapPage");
inline const QString chatRoles = QStringLiteral("ChatRolesPage");
inline const QString chatBans = QStringLiteral("ChatBansPage");
inline const QString chatLeaderboard = QStringLiteral("ChatLeaderboardPage");
// The message-lifetime page, pushed over the window's pages; pops with the chosen days.
inline const QString chatTtl = QStringLiteral("ChatTtlSettingsPage");
inline const QString wallet = QStringLiteral("WalletScreen");
inline const QString pointCreateMap = QStringLiteral("PointCreateMapPage");
inline const QString pointsList = QStringLiteral("PointsListScreen");
inline const QString pointDetails = QStringLiteral("PointDetailsScreen");
// Pushed over the details with the Point as the route's extra; pops with a PointEditResult: the
// changed Point, or PointDeleted.
inline const QString pointEdit = QStringLiteral("PointEditPage");
// Pushed over the details with EventCreateArgs as the extra; pops with the created Event.
inline const QString eventCreate = QStringLiteral("EventCreatePage");
inline const QString userProfile = QStringLiteral("UserProfilePage");
inline const QString login = QStringLiteral("LoginScreen");
inline const QString registerScreen = QStringLiteral("RegisterScreen");
inline const QString forgotPassword = QStringLiteral("ForgotPasswordScreen");
inline const QString error = QStringLiteral("error");
}  // namespace Pages

// The client's route table, top level in order.
std::vector<RouteDef> appRoutes();

// The shell's tab for a path: 1 map, 2 notifications, 3 profile, else 0 (chats).
int shellTabIndex(const QString& path);
// The create button floats over the shell exactly on "/chats".
bool shellShowsCreateButton(const QString& path);

}  // namespace zelmo
