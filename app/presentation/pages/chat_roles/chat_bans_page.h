#pragma once

#include "core/async/load_turn.h"
#include "presentation/pages/chat_roles/ban_list.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace zelmo {

class ChatModerationRepository;
class ListLoadView;
class PageTopBar;

// What the block dialog asks the server for; none when the username is blank.
struct BanRequest {
    QString username;  // trimmed; the client drops one leading "@"
    bool permanent = false;
    std::optional<QString> reason;
    std::optional<qint64> durationHours;
    bool operator==(const BanRequest&) const = default;
};
std::optional<BanRequest> banRequest(const QString& username, const QString& reason, bool permanent, int hours);

// The chat's blocks: lifts one after a confirmation, adds one for a username.
class ChatBansPage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ChatModerationRepository> moderation;
    };
    ChatBansPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent = nullptr);

    QListView* list() const { return m_list; }
    QPushButton* addButton() const { return m_add; }
    // Where a row's Unblock button sits, in the list's viewport.
    QRect unblockRect(int row) const;

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QListView* buildList();
    QWidget* buildEmptyState();
    void buildAddButton();
    QCoro::Task<> fetchContent();
    QCoro::Task<> unban(qint64 userId, QString displayName);
    QCoro::Task<> showAddBanDialog();
    void retranslate();
    void placeAddButton();
    void unblockRow(int row);
    QCoro::Task<> block(BanRequest request);

    PageContext m_context;
    Dependencies m_deps;
    QString m_chatId;
    QToolButton* m_refresh = nullptr;
    QListView* m_list = nullptr;
    BanListModel* m_model = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyText = nullptr;
    QPushButton* m_add = nullptr;
    LatestLoad m_loads;
};

}  // namespace zelmo
