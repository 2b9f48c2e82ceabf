#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include "game_rules.h"

#include <nlohmann/json.hpp>

#include <functional>
#include <map>
#include <optional>
#include <set>
#include <vector>

namespace zelmo::devserver {

using Json = nlohmann::ordered_json;

// A refusal raised anywhere in a handler; becomes {"error": message} with the status.
struct HttpError {
    int status;
    QString message;
};

struct Reply {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "application/json";
};

// Whether text is well-formed UTF-8 without a quote, a backslash or a control character: written
// into JSON as it is.
bool isPlainJsonText(std::string_view text);

// A JSON array written element by element: the same bytes as the whole array's dump, without
// holding every element's tree at once (a long answer is tens of megabytes of small objects).
class ArrayText {
public:
    explicit ArrayText(QByteArray& text) : m_text(text), m_serializer(std::make_shared<Output>(text), ' ')
    {
        m_text += '[';
    }
    void add(const Json& element)
    {
        next();
        dump(element);
    }
    // Opens an element that the caller writes itself, field by field.
    void next()
    {
        if (m_count++)
            m_text += ',';
    }
    void field(bool first, const char* key, const Json& value)
    {
        writeKey(first, key);
        dump(value);
    }
    void field(bool first, const char* key, const std::string& value)
    {
        writeKey(first, key);
        writeString(value);
    }
    void field(bool first, const char* key, const QByteArray& valueText)
    {
        writeKey(first, key);
        m_text += valueText;
    }
    void endObject() { m_text += '}'; }
    void close() { m_text += ']'; }

private:
    void writeKey(bool first, const char* key)
    {
        m_text += first ? '{' : ',';
        m_text += '"';
        m_text += key;
        m_text += "\":";
    }
    void dump(const Json& value)
    {
        if (value.is_string())
            writeString(value.get_ref<const std::string&>());
        else
            m_serializer.dump(value, false, false, 0);
    }
    // Text that needs no escape goes in as it is, quoted: the bytes the serializer would write,
    // without its step through every character. Anything else is the serializer's.
    void writeString(const std::string& value)
    {
        if (!isPlainJsonText(value)) {
            m_serializer.dump(Json(value), false, false, 0);
            return;
        }
        m_text += '"';
        m_text.append(value.data(), static_cast<qsizetype>(value.size()));
        m_text += '"';
    }

    // Writes straight into the answer's bytes, so that they need no copy afterwards.
    class Output final : public nlohmann::detail::output_adapter_protocol<char> {
    public:
        explicit Output(QByteArray& bytes) : m_bytes(bytes) {}
        void write_character(char c) override { m_bytes.append(c); }
        void write_characters(const char* s, std::size_t n) override { m_bytes.append(s, static_cast<qsizetype>(n)); }

    private:
        QByteArray& m_bytes;
    };

    QByteArray& m_text;
    nlohmann::detail::serializer<Json> m_serializer;
    size_t m_count = 0;
};

struct Request {
    QString method;
    QStringList segments;  // decoded path segments after "/api"
    QList<QPair<QString, QString>> query;
    QByteArray body;
    QByteArray authorization;
    QString origin;  // "http://127.0.0.1:<port>", for links the server hands out

    // Filled while routing.
    QStringList params;
    qint64 userId = 0;
    qint64 sessionId = 0;
    QString token;

    QString queryValue(const QString& key) const;
    QString param(int i) const { return params.value(i); }
    qint64 idParam(int i) const;  // digits only, else 400/404
    Json json() const;            // body as an object, else 400
};

// Where pushes go: to every socket of these users, and when chatId is set also to sockets that
// joined that chat.
using PushSink = std::function<void(const QSet<qint64>& users, qint64 chatId, const Json& frame)>;

class Backend {
public:
    Backend();

    bool loadSeed(const QString& file, QString* error);
    void setPushSink(PushSink sink) { m_push = std::move(sink); }

    Reply handle(Request& request);

    // Test and program hooks.
    QString issueToken(qint64 userId, const QString& os = QStringLiteral("linux"),
                       const QString& appVersion = QStringLiteral("1.0.0"));
    QString mintToken(qint64 sessionId);  // another token for an open session
    void revokeSessions(qint64 userId, std::optional<qint64> exceptSession = std::nullopt);
    // User of a live token; 0 when unknown or revoked.
    qint64 userForToken(const QString& token) const;
    bool canSeeChat(qint64 userId, qint64 chatId) const;
    qint64 balanceOf(qint64 userId) const;
    // The payment page the top-up link points at: credits the coins once.
    Reply completePayment(qint64 invoice);

    // ---- shared by the route groups ----
    using Handler = std::function<Reply(Request&)>;
    void route(const char* method, const char* pattern, Handler handler, bool authenticated = true);
    // The same operation under /chats/{id}… and /routing/chat/{username}…; the first path
    // parameter is the chat reference, resolved before the handler runs.
    using ChatHandler = std::function<Reply(Request&, qint64 chatId)>;
    void chatRoute(const char* method, const char* idPattern, const char* routedPattern, ChatHandler handler);
    // 403 unless the user may read the chat (every group chat; a direct chat only its members).
    void requireVisible(qint64 chatId, qint64 userId);
    void requireAdmin(qint64 chatId, qint64 userId);
    void requireRight(qint64 chatId, qint64 userId, const char* right);

    QString now() const;  // ISO-8601 UTC with milliseconds and "Z"; the stopped time once stopped
    static QString isoIn(qint64 seconds);
    static Reply ok(Json data, int status = 200);  // moved in: a long answer is not copied
    // An answer written as text: `text` starts as answerText() and then holds `data`'s JSON.
    static QByteArray answerText() { return QByteArrayLiteral("{\"data\":"); }
    static Reply okText(QByteArray text);
    static Reply done();
    static Reply raw(const Json& body, int status = 200);
    [[noreturn]] static void fail(int status, const QString& message);

    // Body readers that refuse wrong kinds with 400.
    static QString text(const Json& body, const char* key);                    // required text
    static std::optional<QString> optText(const Json& body, const char* key);  // text or null/absent
    static qint64 integer(const Json& body, const char* key);
    static std::optional<qint64> optInteger(const Json& body, const char* key);
    static double number(const Json& body, const char* key);
    static bool boolean(const Json& body, const char* key);
    static std::optional<bool> optBoolean(const Json& body, const char* key);

    // Usernames are one namespace shared by users, chats and points.
    static QString checkUsername(const QString& name);  // normalised, or 400
    bool usernameInUse(const QString& name) const;
    static Json historyEntry(const Json& username);
    // Sets `current` to the requested name (restore: only a name from `history`), moving the old
    // one into `history`.
    void changeUsername(Json& current, std::vector<Json>& history, const QString& requested, bool restore);

    // Users.
    struct Account {
        Json user;  // the public user object without "balance"
        QByteArray salt;
        QByteArray passwordHash;
        int failedLogins = 0;
        QDateTime lockedUntil;
        std::vector<Json> usernameHistory;
        std::vector<Json> reputationEvents;
        std::set<qint64> blocked;
        qint64 balance = 0;
        QString walletUpdatedAt;
        QDate verificationSentOn;  // one confirmation e-mail a day
    };
    Account& account(qint64 userId);  // 404 when unknown
    const Account* findAccount(qint64 userId) const;
    Account* findAccountByEmail(const QString& email);
    qint64 findUserByUsername(const QString& username) const;
    Json userJson(qint64 userId) const;  // with balance: for the user themself only
    // What any other user may see of a user: a sender, a peer, an owner, a member.
    Json userCard(qint64 userId) const;
    qint64 createAccount(const QString& email, const QString& password, const QString& name);
    void setPassword(Account& account, const QString& password);
    bool checkPassword(const Account& account, const QString& password) const;
    void addTransaction(qint64 userId, qint64 amount, rules::Transaction kind, const QString& description,
                        std::optional<qint64> related = std::nullopt);
    void spend(qint64 userId, qint64 amount, rules::Transaction kind, const QString& description);
    void notify(qint64 userId, Json notification);

    // Chats.
    struct ChatRecord {  // NOLINT(bugprone-exception-escape): only Json's noexcept move is seen to throw
        Json base;       // stored fields of the chat object
        std::map<qint64, Json> members;  // user id -> membership
        std::map<qint64, Json> bans;     // user id -> ban
        std::vector<Json> usernameHistory;
        std::vector<Json> messages;  // oldest first
    };
    ChatRecord& chat(qint64 chatId);  // 404 when unknown
    ChatRecord* findChat(qint64 chatId);
    qint64 resolveChatRef(const QString& ref);  // digits or username; 404 when unknown
    Json* member(qint64 chatId, qint64 userId);
    // Each chat's squares in id order: read once by a request that lists many chats, so that a
    // chat costs its own squares and not a walk over every square.
    using SquaresByChat = std::map<qint64, std::vector<const Json*>>;
    SquaresByChat squaresByChat() const;
    Json chatJson(qint64 chatId, qint64 viewer, const SquaresByChat* squareIndex = nullptr);
    // The next chat of an answer written as text; `owners` keeps each owner's object as text for the answer.
    void writeChat(ArrayText& out, qint64 chatId, qint64 viewer, const SquaresByChat& squareIndex,
                   std::map<qint64, QByteArray>& owners);
    Json chatActions(qint64 chatId, qint64 viewer);
    Json memberJson(qint64 chatId, qint64 userId);
    static Json rightsFor(const QString& role);
    bool hasRight(qint64 chatId, qint64 userId, const char* right);
    bool isAdmin(qint64 chatId, qint64 userId);  // owner or admin
    const Json* activeBan(qint64 chatId, qint64 userId);
    void addMember(qint64 chatId, qint64 userId, const QString& role);
    void touchChat(qint64 chatId);
    QSet<qint64> memberIds(qint64 chatId) const;
    void pushChat(qint64 chatId, const Json& frame);
    void pushUser(qint64 userId, const Json& frame);
    // The point as `viewer` sees it, to its chat: after a change of the point or of its events.
    void pushPointChanged(qint64 pointId, qint64 viewer);
    // A square newly taken by `taker`: the other chats whose land borders it hear that their
    // border changed (a free neighbour of theirs is no longer free).
    void pushBorderChanged(const Json& square, qint64 taker);
    static Json frame(const char* type, const Json& data);

    // A chat's fields in order, each handed to `put(key, value)`, the owner to `putOwner(id)`.
    template <typename Put, typename PutOwner>
    void chatFields(qint64 chatId, qint64 viewer, const SquaresByChat* squareIndex, Put&& put, PutOwner&& putOwner);

    // Messages.
    Json messageJson(const Json& stored) const;
    // The next message of an answer written as text; `cards` keeps each sender's card as text for the answer.
    void writeMessage(ArrayText& out, const Json& stored, std::map<qint64, QByteArray>& cards) const;
    std::pair<qint64, qint64> findMessage(const QString& messageId);  // (chatId, index); 404
    Json storeMessage(qint64 chatId, qint64 senderId, const QString& content, const QString& type,
                      const Json& expiresAt, const Json& metadata = nullptr);

    // Territory (grid and costs in game_rules.h).
    static double cellCenter(double value);
    static Json squareVertices(double lat, double lng);
    // A stored square as the client reads it, with its attack and immunity state.
    Json squareJson(const Json& square) const;
    qint64 squareAt(double lat, double lng) const;  // square id or 0
    void absorbChat(qint64 lost, qint64 winner);
    // Ends every attack whose time is up: the square goes to the attacker. True when one ended.
    bool settleAttacks();
    // The defender answered an attack on this square (a check-in or a payment).
    void defendSquare(qint64 squareId, qint64 userId);
    static bool isUnderAttack(const Json& square);
    static bool isImmune(const Json& square);
    qint64 attackSeconds;  // how long the defender has to answer; shortened for trying it out
    QString stoppedClock;  // once set, every stamp the server gives (now()) is this time

    // E-mail confirmation: a link the server "sends" (logs) and serves.
    QString sendVerification(qint64 userId, const QString& origin);
    bool confirmEmail(const QString& token);
    std::map<QString, qint64> verificationTokens;  // token -> user
    std::map<qint64, QString> verificationLinks;   // user -> last link sent
    std::function<void(const QString& email, const QString& link)> onVerificationSent;

    // The whole state as one JSON document, and back (false with a reason when unreadable).
    Json saveState() const;
    bool loadState(const Json& state, QString* error);

    // Points.
    Json& point(qint64 pointId);  // 404
    // The commission its chat takes from the point's owner (none from the chat's own owner).
    qint64 pointCommission(qint64 chatId, qint64 ownerId) const;
    // The level of the square under a position; 1 when none.
    qint64 squareLevelAt(double lat, double lng) const;
    // Sets "monthly_cost" and "renewal_cost" from the point's square, chat and fields.
    void refreshPointCost(Json& point) const;
    Json pointJson(qint64 pointId, qint64 viewer) const;
    std::set<std::pair<qint64, qint64>> favorites;  // (user, point)

    // State shared by the route groups.
    std::map<qint64, Account> accounts;
    std::map<qint64, ChatRecord> chats;
    std::map<qint64, Json> squares;
    std::map<qint64, Json> points;
    std::map<qint64, std::vector<Json>> pointUsernameHistory;
    std::map<qint64, Json> events;
    std::map<QString, std::pair<qint64, QDateTime>> qrTokens;  // token -> (event, expiry)
    std::vector<Json> checkins;
    std::vector<Json> transactions;
    std::map<qint64, std::vector<Json>> notifications;  // user -> newest last
    std::map<qint64, Json> reports;
    std::map<QString, std::pair<qint64, qint64>> referralTokens;  // token -> (chat, inviter)
    std::map<qint64, std::pair<qint64, qint64>> payments;         // invoice -> (user, coins)
    struct Deleted {
        QString messageId;
        qint64 chatId;
        QString at;
    };
    std::vector<Deleted> deletedMessages;
    std::map<qint64, QString> pushTokens;

    struct Session {
        qint64 id = 0;
        qint64 userId = 0;
        QString os, appVersion, createdAt, lastSeenAt;
        bool revoked = false;
    };
    std::map<qint64, Session> sessions;
    std::map<QString, qint64> tokens;  // token -> session

    qint64 nextId(const char* kind);
    void noteId(const char* kind, qint64 used);

private:
    struct Route {
        QString method;
        QStringList pattern;
        Handler handler;
        bool authenticated;
    };
    void registerAuthRoutes();
    void registerUserRoutes();
    void registerChatRoutes();
    void registerMemberRoutes();
    void registerTerritoryRoutes();
    void registerMessageRoutes();
    void registerPointRoutes();
    void registerEventRoutes();
    void registerWalletRoutes();
    void authenticate(Request& request);

    std::vector<Route> m_routes;
    std::map<QString, qint64> m_counters;
    PushSink m_push;
};

}  // namespace zelmo::devserver
