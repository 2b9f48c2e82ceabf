#pragma once

#include "core/time/date_time.h"
#include "domain/entities/app_notification.h"
#include "domain/entities/chat.h"
#include "domain/entities/chat_actions.h"
#include "domain/entities/chat_ban.h"
#include "domain/entities/chat_member.h"
#include "domain/entities/checkin.h"
#include "domain/entities/device_session.h"
#include "domain/entities/event.h"
#include "domain/entities/geo_point.h"
#include "domain/entities/message.h"
#include "domain/entities/point.h"
#include "domain/entities/point_square.h"
#include "domain/entities/referral_invite.h"
#include "domain/entities/square_check.h"
#include "domain/entities/territory_square.h"
#include "domain/entities/user.h"
#include "domain/entities/user_listing.h"
#include "domain/entities/username_history.h"
#include "domain/entities/wallet.h"
#include "data/datasources/api_platform.h"
#include "data/datasources/http_client.h"
#include "data/datasources/stored_sign_in.h"
#include "data/datasources/sync_answer.h"
#include "data/datasources/sync_answer_reader.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <optional>

namespace zelmo {

// The client of the server's REST interface: one method per operation. All state lives in the
// stored sign-in it is handed, so instances over the same storage behave the same. An instance
// may be destroyed while its calls still run: the calls hold the client and the storage, never
// the instance.
class ApiDataSource {
public:
    ApiDataSource(std::shared_ptr<HttpClient> client, ApiPlatform platform);

    const std::shared_ptr<HttpClient>& httpClient() const { return m_client; }
    const StoredSignIn& storedSignIn() const { return m_signIn; }

    // ---- stored sign-in
    QCoro::Task<std::optional<QString>> getToken() const;
    QCoro::Task<bool> isAuthenticated() const;
    QCoro::Task<std::optional<User>> getCachedUser() const;
    QCoro::Task<std::optional<qint64>> getCurrentUserId();

    // ---- /auth
    QCoro::Task<AuthResult> login(QString email, QString password);
    // Gives up the sign-in in flight: it fails at once with the kind Cancelled, and a token its
    // answer brings later is signed out at the server and not kept.
    static void cancelSignIn();
    // NOLINTNEXTLINE(readability-identifier-naming): "register" is a keyword.
    QCoro::Task<AuthResult> register_(QString email, QString password, QString name,
                                      std::optional<QString> referralToken);
    QCoro::Task<AuthResult> refresh();
    QCoro::Task<> logout();
    // Counts the sign-in periods of the process: each sign-out and each new sign-in starts one.
    // An answer that arrives in a later period than its request was sent in is not stored.
    static quint64 signInPeriod();
    QCoro::Task<> requestPasswordReset(QString email);
    QCoro::Task<> changePassword(QString oldPassword, QString newPassword);
    QCoro::Task<User> changeEmail(QString newEmail, QString currentPassword);
    QCoro::Task<> resendVerificationEmail();
    QCoro::Task<QList<DeviceSession>> getSessions();
    QCoro::Task<> revokeSession(qint64 sessionId);
    QCoro::Task<> revokeAllSessions();

    // ---- /users
    QCoro::Task<User> getCurrentUser();
    QCoro::Task<User> updateUser(User user);
    QCoro::Task<QList<User>> listBlockedUsers();
    QCoro::Task<> blockUser(qint64 userId);
    QCoro::Task<> unblockUser(qint64 userId);
    QCoro::Task<qint64> getUserIdByUsername(QString username);
    QCoro::Task<QList<FoundUser>> searchUsers(QString query);
    QCoro::Task<QList<UsernameHistoryEntry>> getMyUsernameHistory();
    QCoro::Task<User> updateMyUsername(QString username);
    QCoro::Task<User> restoreMyUsername(QString username);
    QCoro::Task<QList<ReputationEvent>> getMyReputationEvents();
    QCoro::Task<ReputationSummary> getUserReputation(qint64 userId);
    QCoro::Task<QList<Chat>> getUserPublicChats(qint64 userId);
    QCoro::Task<UsernameOwner> resolveUsername(QString username);

    // ---- /chats
    QCoro::Task<QList<Chat>> getUserChats();
    // The same answer read as it arrives, as syncSince reads its answer: `reader` is a chat list
    // reader (SyncAnswerReader::Shape::chatList), its elements taken by `afterPiece`. True when
    // the answer carried an explicit "data" list, read whole: an empty body, an object without a
    // list or a null "data" says nothing of which chats the user is in.
    QCoro::Task<bool> readUserChats(std::shared_ptr<SyncAnswerReader> reader,
                                    std::function<QCoro::Task<>()> afterPiece);
    QCoro::Task<ChatWithActions> getChatById(QString chatReference);
    QCoro::Task<ChatWithActions> getChatByUsername(QString username);
    QCoro::Task<Chat> createChat(QString name, QString color, QString icon, double latitude, double longitude);
    QCoro::Task<Chat> startDirectChat(qint64 userId);
    // The answer must be an object; its content is not used.
    QCoro::Task<> joinChatAsMember(QString chatReference);
    QCoro::Task<> leaveChat(QString chatId);
    QCoro::Task<> updateChatMemberSettings(QString chatId, bool notificationsEnabled);
    QCoro::Task<> updateChatTTL(qint64 chatId, qint64 days);
    QCoro::Task<Chat> updateChatProfile(QString chatId, QString name, std::optional<QString> description,
                                        std::optional<QString> color, std::optional<QString> icon,
                                        std::optional<qint64> background, std::optional<bool> allowPoints,
                                        std::optional<bool> allowMessages, std::optional<qint64> pointCreationFee,
                                        std::optional<bool> autobanEnabled);
    QCoro::Task<Chat> updateChatUsername(QString chatId, QString username);
    QCoro::Task<Chat> restoreChatUsername(QString chatId, QString username);
    QCoro::Task<QList<UsernameHistoryEntry>> getChatUsernameHistory(QString chatId);
    QCoro::Task<QList<LeaderboardEntry>> getChatLeaderboard(QString chatId);
    QCoro::Task<ReferralInvite> createReferralInvite(QString chatId);
    QCoro::Task<qint64> getChatReputation(QString chatId, qint64 userId);
    QCoro::Task<> approveReport(QString chatId, qint64 reportId, bool ban);

    QCoro::Task<QList<ChatMember>> getChatMembers(QString chatId);
    // Permissions not given go as null; every key is always written.
    QCoro::Task<> updateChatMember(QString chatId, qint64 userId, std::optional<QString> role, ChatMemberRights rights);
    QCoro::Task<> banChatMember(QString chatId, qint64 userId, bool permanent, std::optional<QString> reason,
                                std::optional<qint64> durationHours);
    QCoro::Task<> unbanChatMember(QString chatId, qint64 userId);
    QCoro::Task<QList<ChatBan>> getChatBans(QString chatId);

    QCoro::Task<TerritoryData> getTerritoryData(QString chatReference);
    // A square change's answer must be an object; its content is not used (the territory is
    // loaded again).
    QCoro::Task<> addSquare(QString chatReference, double latitude, double longitude);
    QCoro::Task<> upgradeSquare(QString chatReference, QString squareId);
    QCoro::Task<> attackSquare(QString chatReference, QString squareId);
    QCoro::Task<QList<SquareInfo>> checkSquareAvailability(double latitude, double longitude);

    // ---- /messages, /sync
    QCoro::Task<QList<Message>> getMessagesForChat(QString chatReference, qint64 limit, qint64 offset);
    QCoro::Task<qint64> getMessageContext(QString messageId, QString chat);
    QCoro::Task<Message> sendMessage(Message message);
    QCoro::Task<> addReaction(QString messageId, QString emoji);
    QCoro::Task<> removeReaction(QString messageId, QString emoji);
    QCoro::Task<> deleteMessage(QString messageId);
    QCoro::Task<> pinMessage(QString messageId, bool pinned);
    QCoro::Task<> reportMessage(QString messageId, QString reason);
    QCoro::Task<> clearChatMessages(QString chatId);
    QCoro::Task<> deleteUserMessages(QString chatId, qint64 userId);
    QCoro::Task<> ackEncryptedEnvelope(qint64 envelopeId);
    // The answer read as it arrives: each piece goes into `reader`, then `afterPiece` runs (it
    // stores what is whole) before the next is read. Ends with the reader finished; a body that
    // is empty or not JSON raises as an answer that is not an object.
    QCoro::Task<> syncSince(DateTime since, std::shared_ptr<SyncAnswerReader> reader,
                            std::function<QCoro::Task<>()> afterPiece);

    // ---- /points, /maps, /checkins, /events
    using NewPoint = zelmo::NewPoint;
    QCoro::Task<Point> createPointOnMap(NewPoint point);
    QCoro::Task<Point> getPointById(QString pointId);
    QCoro::Task<Point> getPointByUsername(QString username);
    QCoro::Task<Point> updatePoint(QString pointId, PointUpdate changes);
    QCoro::Task<> deletePoint(QString pointId);
    QCoro::Task<Point> renewPoint(QString pointId);
    QCoro::Task<> reportPoint(QString pointId, QString reason);
    QCoro::Task<FavoriteToggle> togglePointFavorite(QString pointId);
    QCoro::Task<QList<Point>> getFavoritePoints();
    QCoro::Task<QList<Point>> getMyPoints();
    QCoro::Task<QList<Point>> getPointsByUserId(qint64 userId);
    QCoro::Task<QList<Point>> getPointsByChatId(QString chatId);
    QCoro::Task<PointPlacement> checkPointPermissions(QString chatId, double latitude, double longitude,
                                                      qint64 tagCount);
    QCoro::Task<PointBaseCost> getPointBaseCost(QString pointId);
    QCoro::Task<QList<UsernameHistoryEntry>> getPointUsernameHistory(QString pointId);
    QCoro::Task<Point> changePointUsername(QString pointId, QString username);
    QCoro::Task<Point> restorePointUsername(QString pointId, QString username);

    // Map areas: the north-east corner, then the south-west corner.
    QCoro::Task<QList<Chat>> getChatsInBounds(GeoPoint northEast, GeoPoint southWest);
    QCoro::Task<QList<Point>> getPointsInBounds(GeoPoint northEast, GeoPoint southWest);
    QCoro::Task<QList<PointSquareData>> getSquaresInBounds(GeoPoint northEast, GeoPoint southWest);

    using CheckinResult = zelmo::CheckinResult;
    QCoro::Task<CheckinResult> createCheckin(QString chatId, std::optional<QString> pointId, double latitude,
                                             double longitude, bool notifyChat);
    // The free count is not shown, so it is not read: it keeps its default.
    QCoro::Task<DailyCheckins> getDailyCheckinCount();

    QCoro::Task<Event> createEvent(QString title, QString description, qint64 pointId, qint64 rewardPerParticipant,
                                   qint64 maxParticipants, DateTime startsAt, DateTime endsAt);
    QCoro::Task<QList<Event>> getEventsForPoint(QString pointId);
    QCoro::Task<> deleteEvent(QString eventId);
    struct QrToken {
        QString token;
        DateTime expiresAt;
    };
    QCoro::Task<QrToken> generateQRToken(QString eventId);
    struct QrScan {
        qint64 reward = 0;
        qint64 participantUserId = 0;
    };
    QCoro::Task<QrScan> scanEventQR(QString token);

    // ---- /wallet, /notifications, /push
    QCoro::Task<Wallet> getUserWallet();
    QCoro::Task<QList<WalletTransaction>> getTransactions(qint64 month, qint64 year);
    QCoro::Task<QString> initRobokassaPayment(qint64 coins);
    QCoro::Task<QList<AppNotification>> getNotifications();
    QCoro::Task<qint64> getNotificationUnreadCount();
    QCoro::Task<> markNotificationRead(qint64 notificationId);
    QCoro::Task<> markAllNotificationsRead();
    QCoro::Task<> deleteNotification(qint64 notificationId);
    QCoro::Task<> deleteAllNotifications();
    QCoro::Task<> registerPushToken(QString token);

    // ---- paths
    static QString apiUrl(const QString& path);
    // One path segment, percent-encoded so no outside text can change the path.
    static QString seg(const QString& text);
    static QString seg(qint64 id) { return QString::number(id); }
    // One or more ASCII digits and nothing else: a chat id, else a chat username.
    static bool isChatId(const QString& reference);

private:
    class AuthInterceptor;

    // Local expiry check of a bearer token against Clock::current() (no request, signature
    // not checked).
    static bool isValidToken(const QString& token);
    static QCoro::Task<bool> holdsValidToken(StoredSignIn signIn);
    Json getDeviceInfo() const;

    // Stores the token, then the user, of a successful sign-in answer, and gives them back.
    // A new sign-in (login, registration) starts a sign-in period; a refresh stores only while
    // the period it was sent in lasts (SignInEndedException otherwise).
    static QCoro::Task<AuthResult> storeSignIn(StoredSignIn signIn, Json body,
                                               std::optional<quint64> period = std::nullopt);
    // The given fields followed by the device information.
    Json signInBody(std::initializer_list<std::pair<const char*, Json>> fields) const;

    // The operations' requests, by path under the API base. Each gives the client's task, which
    // holds the client, so an operation needs the instance only up to its first await.
    QCoro::Task<HttpResponse> get(QString path, QueryParams query = {}) const;
    QCoro::Task<HttpResponse> post(QString path, std::optional<Json> body = std::nullopt) const;
    QCoro::Task<HttpResponse> put(QString path, std::optional<Json> body = std::nullopt) const;
    QCoro::Task<HttpResponse> patch(QString path, std::optional<Json> body = std::nullopt) const;
    QCoro::Task<HttpResponse> del(QString path) const;

    std::shared_ptr<HttpClient> m_client;
    StoredSignIn m_signIn;
    std::shared_ptr<DeviceInfo> m_device;
    std::shared_ptr<PackageInfo> m_package;
};

// The readers of single answers, beside the operations that use them.
// The "data" object of a sign-in answer: a text "token" and an object "user"; TypeError otherwise.
AuthResult authResultFromData(const Json& data);
// "is_favorited" when it is a boolean; "favorites_count" when it is a number, cut toward zero.
FavoriteToggle favoriteToggleFromJson(const Json& answer);
// The owner an answer of "/routing/resolve/<username>" names in "entity_type"; anything else
// (no object, no text, another kind) is unknown.
UsernameOwner usernameOwnerFromJson(const Json& answer);

// Error-text translation: a refused request whose answer is an object with a non-null "error"
// member becomes a PlainFailure with that text (it must be a text). Call inside a catch block
// for RequestFailure; returns when the failure is to be passed on unchanged.
void translateErrorText(const RequestFailure& failure);

}  // namespace zelmo
