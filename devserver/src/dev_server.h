#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>

class QTimer;
class QWebSocket;

namespace zelmo {

namespace devserver {
class Backend;
class HttpFront;
}  // namespace devserver

// One HTTP request as the server received it, for tests to inspect.
struct RecordedRequest {
    QString method;                        // "GET", "POST", ...
    QString path;                          // decoded path, e.g. "/api/chats/5"
    QString rawPath;                       // path as sent, percent-encoding kept
    QList<QPair<QString, QString>> query;  // decoded query items in the order sent
    QString rawQuery;                      // query as sent, percent-encoding kept
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;

    QByteArray header(const QByteArray& name) const;  // case-insensitive; empty when absent
    QString queryValue(const QString& key) const;     // first value; null string when absent
};

// One text frame a socket client sent, with the user its token belongs to.
struct RecordedFrame {
    qint64 userId = 0;
    nlohmann::ordered_json frame;
};

// The local stand-in server: REST under /api and the WebSocket at /api/socket.io on one
// port of 127.0.0.1, seeded from a JSON file. State lives in memory, and with a data folder also
// in a file there, so a restart keeps it.
class DevServer : public QObject {
    Q_OBJECT

public:
    static constexpr qint64 AllUsers = -1;

    explicit DevServer(QObject* parent = nullptr);
    ~DevServer() override;

    static QString defaultSeedFile();

    // Keeps the whole state in `dir`/state.json, written after every change. Set before start().
    // With `reset` the saved state is replaced by the seed.
    void setDataDir(const QString& dir, bool reset = false);
    // Loads the saved state (or the seed) and listens on 127.0.0.1:port (0 picks a free port).
    // False on failure.
    bool start(quint16 port = 0, QString seedFile = defaultSeedFile());
    // Whether start() took the state from the data folder rather than from the seed.
    bool restoredSavedState() const;
    quint16 port() const;
    QString origin() const;  // "http://127.0.0.1:<port>"
    QString lastError() const;

    void setVerbose(bool verbose);
    // Directory served under /downloads/ (versions.json and installers).
    void setDownloadsDir(const QString& dir);

    // Map tiles under /tiles/{z}/{x}/{y}.png. With a delay each tile is answered that much later,
    // and only when its client is still connected (a client that gave up is counted as dropped).
    void setTileDelayMs(int ms);
    int tileRequests() const;
    int tilesDelivered() const;
    int tilesDropped() const;

    // Request log.
    QList<RecordedRequest> requests() const;
    void clearRequests();

    // Socket side.
    QList<RecordedFrame> receivedFrames() const;
    int socketCount() const;
    // Sends {"type":…,"data":…} (or any frame) to every socket of the user, or to all.
    void pushFrame(qint64 userId, const nlohmann::ordered_json& frame);
    // Aborts every open socket (the client sees the connection drop).
    void dropConnections();
    // Off (the default): a socket gets its user's frames from the handshake on. On: only once it
    // has sent "register_user" for the token's user, as a server that registers on that frame
    // alone (what is sent to the user before then never reaches the socket).
    void setRegistersOnRegisterUser(bool on);
    // With the switch on: "register_user" frames are taken but applied only by
    // releaseRegistrations, so what is posted meanwhile reaches no socket of the user.
    void holdRegistrations();
    void releaseRegistrations();

    // The next request to this path (decoded, e.g. "/api/chats"; method empty = any) gets this
    // answer instead of the normal one. Several queued answers for one path are used in order.
    void respondOnce(const QString& path, int status, const QByteArray& body,
                     const QByteArray& contentType = "application/json", const QString& method = {});
    // The same with a redirect (status 3xx) to `location`.
    void redirectOnce(const QString& path, int status, const QString& location, const QString& method = {});
    // The next answer to this path (decoded) is worked out as usual, then passed through `rewrite`
    // before it is sent: one answer spoiled in one place.
    void rewriteNextAnswer(const QString& path, std::function<QByteArray(QByteArray)> rewrite);

    // Answers to this path (decoded, e.g. "/api/auth/refresh") are worked out when the request
    // arrives but sent only by releaseAnswers: a slow server, without timers.
    void holdAnswers(const QString& path);
    // Sends the held answers of the path in arrival order and stops holding it.
    void releaseAnswers(const QString& path);
    // How many answers to the path wait.
    int heldAnswers(const QString& path) const;
    // The next request to this path (decoded; method empty = any) is handled as usual (what it
    // stores stays stored, its frames go out) and then answered with `status` and `body` instead;
    // status 0 closes the connection without an answer.
    void failNextAnswer(const QString& path, int status, const QByteArray& body = {}, const QString& method = {});
    // The next request to this path is handled as usual and its answer sent with its whole length
    // announced, but the connection closes half-way through the body.
    void cutNextAnswer(const QString& path, const QString& method = {});
    // A request to this path, after `skip` more, is lost on its way: neither handled nor answered,
    // its connection left open until closeLostRequests breaks it off in the middle of an answer
    // (so the client does not send it again).
    void loseRequest(const QString& path, int skip = 0);
    void closeLostRequests();
    // Frames to sockets are kept back until releaseFrames sends them in order: the live copy of
    // a message reaches its clients after the answer to the request that stored it.
    void holdFrames();
    void releaseFrames();

    // A fresh valid bearer token for a seeded or registered user (opens a session).
    QString issueToken(qint64 userId);
    // Adds `count` short messages to a chat from its seeded members (a long history to page through).
    void addHistory(qint64 chatId, int count);
    // Gives a user `chats` more group chats of their own, each with a square and `messagesPerChat`
    // messages from the last day (a busy account for a first sign-in); the new chats' ids.
    QList<qint64> addBusyAccount(qint64 userId, int chats, int messagesPerChat);
    // A moderator takes the user out of the chat, as a removal from its member list does: the
    // members hear "chat_updated", and the chat no longer lists for the user.
    void removeMember(qint64 chatId, qint64 userId);
    // Revokes every session of the user; their tokens then get "token_revoked".
    void revokeSessions(qint64 userId);
    // The user's unread count in a chat as the server keeps it (-1: not a member).
    qint64 unreadCountOf(qint64 userId, qint64 chatId);
    // The ids of a chat's messages, oldest first.
    QStringList messageIdsOf(qint64 chatId);
    // Current balance of a user's wallet.
    qint64 balanceOf(qint64 userId) const;
    // Sets a wallet to an amount (a test that runs out of money).
    void setBalance(qint64 userId, qint64 balance);
    // How long a defender has to answer an attack (a day unless shortened to try it out).
    void setAttackSeconds(qint64 seconds);
    // From now on every time the server stamps (message times, the sync answer's time) is the
    // moment of this call: things the server does within one millisecond, made certain.
    void stopClock();
    // The same, at `at`: a test moves the server's clock on (a day later) without waiting for it.
    void stopClockAt(const QDateTime& at);
    // Decides the attacks whose time is up now rather than at the next request or tick.
    void settleAttacks();
    // Ends every running attack's time now and decides them: each attacked square changes hands.
    void endAttacksNow();
    // The last e-mail confirmation link "sent" to the user; empty when none.
    QString verificationLink(qint64 userId) const;

Q_SIGNALS:
    void requestReceived(const QString& method, const QString& path);
    void frameReceived(qint64 userId, const QString& type);

private:
    void onNewWebSocket();
    void onSocketText(QWebSocket* socket, const QString& text);
    void deliver(qint64 userId, qint64 chatId, const nlohmann::ordered_json& frame);
    bool loadSavedState();
    void saveState();

    struct Socket;
    std::unique_ptr<devserver::Backend> m_backend;
    std::unique_ptr<devserver::HttpFront> m_http;
    QList<Socket*> m_sockets;
    QList<RecordedRequest> m_requests;
    QList<RecordedFrame> m_frames;
    QString m_lastError;
    quint16 m_port = 0;
    bool m_verbose = false;
    bool m_registersOnRegisterUser = false;
    bool m_holdRegistrations = false;
    QString m_dataDir;
    bool m_resetData = false;
    bool m_restored = false;
    QByteArray m_savedBytes;
    QTimer* m_attackClock = nullptr;
    bool m_holdingFrames = false;
    struct HeldFrame {
        qint64 userId;
        qint64 chatId;
        nlohmann::ordered_json frame;
    };
    QList<HeldFrame> m_heldFrames;

    friend class devserver::HttpFront;
};

}  // namespace zelmo
