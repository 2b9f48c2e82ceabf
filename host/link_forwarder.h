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

    static QString defaultSocketPath();
    // The first argument after the program that reads as a link, as written.
    static std::optional<QString> linkInArguments(const QStringList& arguments);

    // True when a running client took the link (an empty one: just show yourself).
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
