/*
 * Declares a page for one chat that combines the loading and error states of its LoadStatePage
 * base with content split into separately built sections. The bloc and the actions repository are
 * shared, so other holders can keep them alive past the page, while the store is only pointed to.
 * Actions that wait for an answer are coroutines returning QCoro tasks, and flags such as
 * m_leaving and m_clearing live in the page, outside the bloc. Widget pointers start out null, so
 * code that uses them depends on the builders having run.
 */
#pragma once

#include "core/stream/subscription.h"
#include "core/navigation/destination.h"
#include "core/navigation/app_navigator.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// Qt's classes are declared outside the namespace: inside it these lines would introduce new zelmo
// types that have nothing to do with Qt's.
class QHBoxLayout;
class QLabel;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class QVBoxLayout;

namespace zelmo {

class Chat;
class ChatActions;
class ChatActionsRepository;
class ChatFlagAvatar;
class ChatInfoBloc;
class ChatInfoMapPreview;
class ChatStore;
class PageTopBar;
class ToggleSwitch;

// One chat's profile and what the viewer may do with it: header, invitation, notifications,
// leaving, the territory preview, management entries and the message lifetime.
class ChatInfoScreen : public LoadStatePage {
    Q_OBJECT
public:
    using TtlPicker = std::function<QCoro::Task<std::optional<qint64>>(QWidget* context, qint64 chatId, qint64 days)>;

    struct Dependencies {
        std::shared_ptr<ChatInfoBloc> bloc;
        std::shared_ptr<ChatActionsRepository> actions;
        // A plain pointer with no ownership: nothing here keeps the store alive, and it stays null
        // unless the creator sets it.
        ChatStore* store = nullptr;
        TtlPicker ttlPicker;
    };

    // chatId: the chat's id in decimal digits or its username, as the route gives it.
    ChatInfoScreen(PageContext context, Dependencies deps, QString chatId, QWidget* parent = nullptr);
    ~ChatInfoScreen() override;

    const QString& chatId() const { return m_chatId; }
    // Dereferences without a check, so a page must have been given a non-null bloc before this is
    // called.
    ChatInfoBloc& bloc() const { return *m_deps.bloc; }
    // What the body shows: "loading", "content", "error" or "unknown".
    QString bodyMode() const;
    // Three states: empty means no override, which differs from an override of false.
    std::optional<bool> notificationsOverride() const { return m_notificationsOverride; }
    bool isLeaving() const { return m_leaving; }
    ChatInfoMapPreview* mapPreview() const { return m_map; }

protected:
    void changeEvent(QEvent* event) override;

private:
    PageTopBar* buildTopBar();
    QWidget* buildErrorPage();
    void fillContent(QWidget* content, QVBoxLayout* column);
    QWidget* buildHeader(QWidget* content);
    QHBoxLayout* buildTitleRow(QWidget* header);
    QPushButton* buildUsernameLink(QWidget* header);
    QWidget* buildNotificationsRow(QWidget* header);
    QWidget* buildLeaveBox(QWidget* header);
    QWidget* buildManagement(QWidget* content);
    QPushButton* buildLifetimeTile(QWidget* content);
    void showState();
    void applyLoaded(const Chat& chat, const ChatActions& actions);
    void retranslate();
    QString loadedChatKey() const;  // the loaded chat's integer id in decimal

    void copyChatLink();
    void openInvite();
    void openEdit();
    // Takes a plain function pointer, so a route function or a lambda without captures fits, but a
    // capturing lambda does not.
    void openManagement(Destination (*route)(const QString& chatId));
    void openTerritory();
    QCoro::Task<> editChat();
    QCoro::Task<> toggleNotifications(bool value);
    QCoro::Task<> leaveChat();
    QCoro::Task<> clearChatHistory();
    QCoro::Task<> pickMessageLifetime();
    // The strings are taken by value because a coroutine copies such parameters into its frame;
    // references to a caller's temporaries could dangle once it suspends.
    QCoro::Task<bool> confirm(QString title, QString text, QString confirmLabel);
    void snack(const QString& text, int ms, bool failure);

    QString m_chatId;
    Dependencies m_deps;
    PageContext m_context;
    std::shared_ptr<AppNavigator> m_nav;
    // Members are destroyed in reverse order, so this subscription goes before m_deps gives up its
    // share of the bloc.
    Subscription m_blocSubscription;

    std::optional<bool> m_notificationsOverride;
    std::optional<bool> m_notificationsConfirmed;  // the last value the server accepted (none: the loaded one)
    quint64 m_notificationsRequest = 0;
    bool m_leaving = false;
    bool m_clearing = false;

    QToolButton* m_editButton = nullptr;
    QScrollArea* m_contentPage = nullptr;
    LoadErrorView* m_errorView = nullptr;
    QLabel* m_unknownText = nullptr;

    ChatFlagAvatar* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_level = nullptr;
    QWidget* m_members = nullptr;
    QLabel* m_membersText = nullptr;
    QPushButton* m_username = nullptr;
    QLabel* m_description = nullptr;
    QPushButton* m_invite = nullptr;
    QWidget* m_notificationsRow = nullptr;
    QLabel* m_notificationsIcon = nullptr;
    QLabel* m_notificationsTitle = nullptr;
    QLabel* m_notificationsHint = nullptr;
    ToggleSwitch* m_notifications = nullptr;
    QWidget* m_leaveBox = nullptr;
    QPushButton* m_leave = nullptr;
    QWidget* m_leaveBusy = nullptr;
    ChatInfoMapPreview* m_map = nullptr;
    QWidget* m_management = nullptr;
    QPushButton* m_territory = nullptr;
    QPushButton* m_roles = nullptr;
    QPushButton* m_bans = nullptr;
    QWidget* m_clearBox = nullptr;
    QPushButton* m_clear = nullptr;
    QWidget* m_clearBusy = nullptr;
    QPushButton* m_lifetime = nullptr;
    QLabel* m_lifetimeIcon = nullptr;
    QLabel* m_lifetimeTitle = nullptr;
    QLabel* m_lifetimeSubtitle = nullptr;
};

}  // namespace zelmo
