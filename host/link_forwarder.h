#pragma once

#include <QLocalServer>
#include <QObject>

#include <functional>
#include <optional>

namespace zelmo {

// One client per user: a later launch hands its link (or, without one, only the wish to be
// shown) to the running client over a local socket in the user's private runtime directory,
// then ends.
class LinkForwarder : public QObject {
    Q_OBJECT
public:
    explicit LinkForwarder(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    // The socket in the user's runtime directory, or else in a private folder of the user's
    // cache; empty when neither is a folder only this user can enter (no hand-over then).
    static QString defaultSocketPath();
    static QString socketPathFor(const QString& runtimeDir, const QString& fallbackDir);
    // Creates the folder 0700 when missing; true when it is a real folder (not a link) of this
    // user that nobody else can enter.
    static bool ensurePrivateFolder(const QString& path);
    // The first argument after the program that reads as a link, as written.
    static std::optional<QString> linkInArguments(const QStringList& arguments);

    // True when a running client took the link (an empty one: just show yourself). Without a
    // socket path both this and listen() return false: every start runs on its own.
    bool forwardToRunningClient(const QString& link, int timeoutMs = 2000);
    // Serves later launches; each one's link (empty when it came without one) is handed to
    // onLaunch. False when another client already serves the socket or it cannot be created.
    bool listen(std::function<void(const QString& link)> onLaunch);

    static constexpr int kMaxMessageBytes = 8192;

private:
    void onConnection();

    QString m_socketPath;
    QLocalServer m_server;
    std::function<void(const QString&)> m_onLink;
};

}  // namespace zelmo
