#pragma once

#include "domain/entities/device_session.h"
#include "domain/entities/user.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace zelmo {

class PageTopBar;
class SettingsListModel;
class SettingsListView;

// A page's body while it loads, fails, has nothing or shows its list.
class LoadStateStack : public QWidget {
    Q_OBJECT
public:
    LoadStateStack(QWidget* list, const QString& retryLabel, std::function<void()> onRetry, QWidget* parent = nullptr);
    void showLoading();
    void showError(const QString& text);
    void showEmpty(const QString& text);
    void showList();
    // "loading", "error", "empty" or "list".
    QString mode() const;
    QString message() const;
    QPushButton* retryButton() const { return m_retry; }

private:
    QWidget* buildErrorPage(const QString& retryLabel, std::function<void()> onRetry);
    QWidget* buildEmptyPage();

    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QWidget* m_list = nullptr;
};

// The account's sign-in sessions on every device: end one, or all but this one.
class SecuritySettingsPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<QList<DeviceSession>>()> getSessions;
        std::function<QCoro::Task<>(qint64 id)> revokeSession;
        std::function<QCoro::Task<>()> revokeAllSessions;
    };
    static Dependencies standardDependencies();

    explicit SecuritySettingsPage(Dependencies deps, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> revoke(int row);
    QCoro::Task<> revokeAll();

    const QList<DeviceSession>& sessions() const { return m_sessions; }
    LoadStateStack* body() const { return m_body; }
    SettingsListView* list() const { return m_list; }
    QPushButton* endAllButton() const { return m_endAll; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Runs a revocation; on success loads the list again, then says `done`.
    QCoro::Task<> runThenReload(QCoro::Task<> call, QString done);
    void retranslate();
    void render();

    Dependencies m_deps;
    QList<DeviceSession> m_sessions;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    PageTopBar* m_bar = nullptr;
    QPushButton* m_endAll = nullptr;
    SettingsListModel* m_model = nullptr;
    SettingsListView* m_list = nullptr;
    LoadStateStack* m_body = nullptr;
};

// The users this account blocked, each with an unblock button.
class BlockedContactsPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<QList<User>>()> listBlockedUsers;
        std::function<QCoro::Task<>(qint64 userId)> unblockUser;
    };
    static Dependencies standardDependencies();
    // Its page id: the profile menu opens it by this name.
    static inline const QString pageId = QStringLiteral("BlockedContactsPage");  // = Pages::blockedContacts

    explicit BlockedContactsPage(Dependencies deps, QWidget* parent = nullptr);

    // Starts the request again (also F5: the desktop's pull-down).
    QCoro::Task<> load();
    QCoro::Task<> unblock(int row);

    const QList<User>& users() const { return m_users; }
    LoadStateStack* body() const { return m_body; }
    SettingsListView* list() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void render();

    Dependencies m_deps;
    QList<User> m_users;
    bool m_loading = true;
    std::optional<QString> m_error;
    quint64 m_generation = 0;
    PageTopBar* m_bar = nullptr;
    SettingsListModel* m_model = nullptr;
    SettingsListView* m_list = nullptr;
    LoadStateStack* m_body = nullptr;
};

}  // namespace zelmo
