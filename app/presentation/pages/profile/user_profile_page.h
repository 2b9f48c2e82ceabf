/*
 * Declares the page for another user's public profile and the reputation section it holds. Both
 * reach the server through a bundle of functions that return coroutine tasks, so the widgets
 * depend on those signatures and not on the calls of a repository. Loaded data is kept in members
 * beside plain pointers to the child widgets, and an empty optional marks a value that is absent.
 * Loading is a coroutine separate from construction, so the accessors can be called before data
 * has arrived.
 */
#pragma once

#include "core/navigation/route_arguments.h"
#include "domain/entities/chat.h"
#include "domain/entities/point.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/reputation/reputation_rules.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

// Used here only through pointers, so forward declarations are enough and including this header
// does not pull in the widget headers.
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabBar;
class QVBoxLayout;

namespace zelmo {

class BusySpinner;
class ProfileRepository;
class ProfileRowList;
class ReputationChart;
class ReputationMeter;

// A user's overall reputation: the score (absent: shown as 100) and its history, oldest first.
struct UserReputation {
    // An empty optional is not a score of 0: test for presence first, or a real 0 would be treated
    // like a missing score.
    std::optional<qint64> globalScore;
    QList<ReputationDataPoint> history;
};

// The server calls of another user's profile.
struct UserProfileServices {
    // Calling an unset std::function throws std::bad_function_call, so whoever fills this bundle
    // by hand must set each member that will be called.
    std::function<QCoro::Task<QList<Point>>(qint64 userId)> points;
    std::function<QCoro::Task<QList<Chat>>(qint64 userId)> chats;
    std::function<QCoro::Task<UserReputation>(qint64 userId)> reputation;
    // The chat is text taken by value: a coroutine keeps its own copy of such a parameter, while a
    // reference could dangle once the call is suspended.
    std::function<QCoro::Task<qint64>(QString chat, qint64 userId)> chatReputation;

    static UserProfileServices over(std::shared_ptr<ProfileRepository> profiles);
};

// The overall reputation and, when opened from a chat, the reputation in that chat (two tabs).
class UserReputationSection : public QWidget {
    Q_OBJECT
public:
    // The chat's id and name are separate optionals, so an id can come without a name.
    UserReputationSection(qint64 userId, std::optional<QString> chatId, std::optional<QString> chatName,
                          UserProfileServices services, QWidget* parent = nullptr);

    QCoro::Task<> load();
    bool isLoading() const { return m_loading; }
    QTabBar* tabs() const { return m_tabs; }
    ReputationMeter* globalMeter() const { return m_globalMeter; }
    ReputationMeter* chatMeter() const { return m_chatMeter; }
    QWidget* historyBlock() const { return m_history; }
    ReputationChart* chart() const { return m_chart; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildContent();
    QWidget* buildChatTab();
    QWidget* buildGlobalTab();
    void retranslate();
    // Hides QWidget::show() for calls through this type. As it is private, outside code can only
    // reach the inherited one through a QWidget pointer or reference.
    void show();

    qint64 m_userId;
    std::optional<QString> m_chatId, m_chatName;
    UserProfileServices m_services;
    // True from construction on, so a section whose load() has not been called yet also reports
    // that it is loading.
    bool m_loading = true;
    std::optional<qint64> m_globalScore, m_chatScore;
    QList<ReputationDataPoint> m_historyPoints;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_spinner = nullptr;
    QWidget* m_content = nullptr;
    QTabBar* m_tabs = nullptr;
    QWidget* m_tabPages = nullptr;
    QLabel* m_chatTitle = nullptr;
    ReputationMeter* m_chatMeter = nullptr;
    QLabel* m_globalTitle = nullptr;
    ReputationMeter* m_globalMeter = nullptr;
    QWidget* m_history = nullptr;
    QLabel* m_historyTitle = nullptr;
    ReputationChart* m_chart = nullptr;
};

// "/users/:username": another user's public profile — the header from the opener, the "About"
// text, a direct-message button, the reputation, and the user's public chats and points.
class UserProfilePage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        UserProfileServices services;
        // A function and not a stored id, so the answer belongs to the moment of the call even if
        // the user signs in or out while the page is open.
        std::function<std::optional<qint64>()> signedInUserId;  // none when signed out
    };

    UserProfilePage(PageContext context, Dependencies deps, UserProfileArguments args, QWidget* parent = nullptr);

    QCoro::Task<> loadData();
    void openDirectMessage();
    void openChat(int index);
    void openPoint(int index);
    void selectTag(const std::optional<QString>& tag);

    // For tests and screenshots.
    QPushButton* directMessageButton() const { return m_dm; }
    UserReputationSection* reputation() const { return m_reputation; }
    QWidget* chatsBlock() const { return m_chatsBlock; }
    QWidget* pointsBlock() const { return m_pointsBlock; }
    QStringList tagChipTexts() const;
    QList<Point> shownPoints() const;
    QLabel* nameLabel() const { return m_name; }
    QColor headerColor() const { return m_color; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildAbout(QWidget* body);
    QWidget* buildDirectMessageButton(QWidget* body);
    QWidget* buildReputation(QWidget* body);
    void addLists(QWidget* body, QVBoxLayout* col);
    void showLists();
    void showTags();
    void retranslate();

    PageContext m_context;
    Dependencies m_deps;
    UserProfileArguments m_args;
    QColor m_color;
    // Optional, so that "no list yet" can be told from a list that came back with no entries.
    std::optional<QList<Point>> m_points;
    std::optional<QList<Chat>> m_chats;
    // Has the type that UserProfileRules::pointsWithTag() takes as its filter, where no tag means
    // every point.
    std::optional<QString> m_selectedTag;
    QLabel* m_name = nullptr;
    QLabel* m_aboutTitle = nullptr;
    QPushButton* m_dm = nullptr;
    UserReputationSection* m_reputation = nullptr;
    QWidget* m_chatsBlock = nullptr;
    QLabel* m_chatsTitle = nullptr;
    ProfileRowList* m_chatRows = nullptr;
    QWidget* m_pointsBlock = nullptr;
    QLabel* m_pointsTitle = nullptr;
    QWidget* m_tagRow = nullptr;
    QWidget* m_tagScroll = nullptr;
    ProfileRowList* m_pointRows = nullptr;
};

}  // namespace zelmo
