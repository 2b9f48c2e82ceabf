#pragma once

#include "domain/entities/chat_actions.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/route_state.h"
#include "core/navigation/routes.h"
#include "presentation/pages/page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QFrame;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;

namespace zelmo {

class ChatModerationRepository;
class PageTopBar;

// What the chat screen hands the moderation page: the viewer's rights and, from a message's
// options, its author.
struct ChatModerationArguments {
    ChatActions actions = ChatActions::guest();
    std::optional<QString> targetUsername;
};

// The field shows a fixed "@" before its text, so the text itself carries none: the username
// without its leading "@" (also one typed or pasted at the start).
QString moderationFieldText(const QString& username);

struct ModerationTiles {
    bool temporaryBlock = false;
    bool deleteMessages = false;
    bool permanentBlock = false;
    bool operator==(const ModerationTiles&) const = default;
};
ModerationTiles moderationTiles(const ChatActions& actions);

// Acts against one user of a chat named by username: a temporary or permanent block, or the
// deletion of all their messages, as far as the viewer's rights allow.
class ChatModerationPage : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ChatModerationRepository> moderation;
    };
    ChatModerationPage(PageContext context, Dependencies deps, QString chatId, ChatModerationArguments arguments,
                       QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    bool isBusy() const { return m_busy; }
    QString usernameInput() const;
    QPushButton* tile(const char* name) const;

    // A block for some hours, or for good.
    QCoro::Task<> showBlockDialog(bool permanent);
    QCoro::Task<> confirmDeleteMessages();

protected:
    void changeEvent(QEvent* event) override;

private:
    QFrame* buildUserCard(QWidget* content);
    void addActionTiles(QWidget* content, QVBoxLayout* c);
    QCoro::Task<std::optional<qint64>> resolveUserId();
    QCoro::Task<> act(std::function<QCoro::Task<>()> action, QString successText, bool popOnSuccess);
    void setBusy(bool busy);
    void snack(const QString& text, bool failure);
    void retranslate();

    PageContext m_context;
    PageCloser<routes::ChatModerationRoute> m_closer;
    Dependencies m_deps;
    QString m_chatId;
    ChatModerationArguments m_args;
    bool m_busy = false;

    PageTopBar* m_bar = nullptr;
    QStackedWidget* m_body = nullptr;
    QLabel* m_userTitle = nullptr;
    QLabel* m_actionsTitle = nullptr;
    QLineEdit* m_field = nullptr;
    QPushButton* m_temp = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_permanent = nullptr;
};

// The route's arguments: the typed extra (guest rights when none); a username in the query
// names the member when the extra does not.
ChatModerationArguments chatModerationArguments(const RouteState& state);

}  // namespace zelmo
