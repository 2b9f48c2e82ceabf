#pragma once

#include "core/async/load_turn.h"
#include "domain/entities/device_session.h"
#include "domain/entities/user.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QPushButton;

namespace zelmo {

class SettingsRepository;
class SettingsListModel;
class SettingsListView;

// The account's sign-in sessions on every device: end one, or all but this one.
class SecuritySettingsPage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<QList<DeviceSession>>()> getSessions;
        std::function<QCoro::Task<>(qint64 id)> revokeSession;
        std::function<QCoro::Task<>()> revokeAllSessions;
        // The calls answered by the settings repository.
        static Dependencies over(std::shared_ptr<SettingsRepository> settings);
    };

    SecuritySettingsPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);

    QCoro::Task<> load();
    QCoro::Task<> revoke(int row);
    QCoro::Task<> revokeAll();

    const QList<DeviceSession>& sessions() const { return m_sessions; }
    // "loading", "error", "empty" or "list".
    QString mode() const;
    QString emptyText() const;
    SettingsListView* list() const { return m_list; }
    QPushButton* endAllButton() const { return m_endAll; }

protected:
    void changeEvent(QEvent* event) override;

private:
    // Runs a revocation; on success loads the list again, then says `done`.
    QCoro::Task<> runThenReload(QCoro::Task<> call, QString done);
    void retranslate();
    void render();

    PageContext m_context;
    Dependencies m_deps;
    QList<DeviceSession> m_sessions;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoad m_loads;
    QPushButton* m_endAll = nullptr;
    SettingsListModel* m_model = nullptr;
    SettingsListView* m_list = nullptr;
    QLabel* m_emptyText = nullptr;
};

// The users this account blocked, each with an unblock button.
class BlockedContactsPage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::function<QCoro::Task<QList<User>>()> listBlockedUsers;
        std::function<QCoro::Task<>(qint64 userId)> unblockUser;
        // The calls answered by the settings repository.
        static Dependencies over(std::shared_ptr<SettingsRepository> settings);
    };
    BlockedContactsPage(PageContext context, Dependencies deps, QWidget* parent = nullptr);

    // Starts the request again (also F5: the desktop's pull-down).
    QCoro::Task<> load();
    QCoro::Task<> unblock(int row);

    const QList<User>& users() const { return m_users; }
    // "loading", "error", "empty" or "list".
    QString mode() const;
    QString emptyText() const;
    SettingsListView* list() const { return m_list; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();
    void render();

    PageContext m_context;
    Dependencies m_deps;
    QList<User> m_users;
    bool m_loading = true;
    std::optional<QString> m_error;
    LatestLoad m_loads;
    SettingsListModel* m_model = nullptr;
    SettingsListView* m_list = nullptr;
    QLabel* m_emptyText = nullptr;
};

}  // namespace zelmo
