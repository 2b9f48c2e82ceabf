/*
 * Implements platform interfaces for a desktop that has no native backend behind them. Most are
 * inline and finish at once with an empty or negative answer; the crash reporter, the share sheet
 * and the command-line links do their work in the .cpp file. Where an interface hands out a
 * Broadcast by reference, the class owns it as a member, so the service object must outlive the
 * use of that reference.
 */
#pragma once

// Services this platform does not have. Each answers honestly: no token, nothing logged.

#include "core/platform/analytics_backend.h"
#include "core/platform/app_links.h"
#include "core/platform/crash_reporting.h"
#include "core/platform/push_messaging.h"
#include "core/platform/share_sheet.h"
#include "core/platform/video_player.h"

namespace zelmo {

class NoopPushCore : public PushCore {
public:
    QCoro::Task<> initialize() override { co_return; }
};

class NoPushMessaging : public PushMessaging {
public:
    QCoro::Task<bool> requestPermission() override { co_return false; }
    QCoro::Task<std::optional<QString>> token() override { co_return std::nullopt; }
    QCoro::Task<std::optional<PushMessage>> initialMessage() override { co_return std::nullopt; }
    Broadcast<QString>& tokenRefreshed() override { return m_tokens; }
    Broadcast<PushMessage>& foregroundMessages() override { return m_foreground; }
    Broadcast<PushMessage>& openedMessages() override { return m_opened; }

private:
    // Here so that the getters have an object to refer to; nothing in this class sends on them.
    Broadcast<QString> m_tokens;
    Broadcast<PushMessage> m_foreground;
    Broadcast<PushMessage> m_opened;
};

class NoopAnalyticsBackend : public AnalyticsBackend {
public:
    QCoro::Task<> logEvent(QString, QVariantMap) override { co_return; }
    QCoro::Task<> setUserId(std::optional<QString>) override { co_return; }
    QCoro::Task<> setCurrentScreen(QString) override { co_return; }
};

class LogCrashReporting : public CrashReporting {
public:
    void recordError(const QString& description) override;
};

// Puts the shared text on the clipboard (the desktop has no share sheet).
class ClipboardShareSheet : public ShareSheet {
public:
    QCoro::Task<> share(QString text, QString subject) override;
};

class NoVideoPlayer : public VideoPlayer {
public:
    bool isAvailable() const override { return false; }
    bool play(const QUrl&) override { return false; }
};

// Deep links from the command line; later links arrive through links().
class CommandLineAppLinks : public AppLinks {
public:
    explicit CommandLineAppLinks(const QStringList& arguments);
    std::optional<QString> initialLink() override { return m_initial; }
    Broadcast<QString>& links() override { return m_links; }

private:
    // Set once in the constructor. Reading it does not use it up, so a second initialLink() gives
    // the same link.
    std::optional<QString> m_initial;
    Broadcast<QString> m_links;
};

}  // namespace zelmo
