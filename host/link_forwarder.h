#pragma once

#include <QLocalServer>
#include <QObject>
#include <QUrl>

#include <functional>
#include <optional>

namespace zelmo {

// One client per user: a later launch with a link hands the link to the running client over a
// local socket in the user's private runtime directory, then ends.
class LinkForwarder : public QObject {
    Q_OBJECT
public:
    explicit LinkForwarder(QString socketPath = defaultSocketPath(), QObject* parent = nullptr);

    static QString defaultSocketPath();
    // The first argument after the program that reads as an absolute address.
    static std::optional<QUrl> linkInArguments(const QStringList& arguments);

    // True when a running client took the link.
    bool forwardToRunningClient(const QUrl& link, int timeoutMs = 2000);
    // Serves later launches; each link received is handed to onLink. False when another client
    // already serves the socket or it cannot be created.
    bool listen(std::function<void(const QUrl&)> onLink);

    static constexpr int kMaxMessageBytes = 8192;

private:
    void onConnection();

    QString m_socketPath;
    QLocalServer m_server;
    std::function<void(const QUrl&)> m_onLink;
};

}  // namespace zelmo
