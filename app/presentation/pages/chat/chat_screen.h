#pragma once

#include "core/navigation/route_state.h"
#include "presentation/pages/chat/chat_screen_controller.h"

#include <QPointer>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QToolButton;
class QPushButton;

namespace zelmo {

class ChatBackground;
class ChatBottomBar;
class ChatComposer;
class ChatFlagAvatar;
class ListLoadView;
class LoadErrorView;
class MessageListModel;
class MessageListView;
class PinnedBanner;

// The conversation screen of one chat, in the right pane or as a full-window page.
class ChatScreen : public QWidget {
    Q_OBJECT
public:
    ChatScreen(PageContext context, ChatScreenDeps deps, ChatScreenArgs args, QWidget* parent = nullptr);
    ~ChatScreen() override;

    // The arguments of the chat route (chat id, title from the extra text, message id query).
    static ChatScreenArgs argsFromRoute(const RouteState& state);

    ChatScreenController& controller() { return *m_controller; }
    MessageListView* messageList() const { return m_list; }
    MessageListModel* messageModel() const { return m_model; }
    ChatBottomBar* bottomBar() const { return m_bottomBar; }
    ChatComposer* composer() const;
    PinnedBanner* pinnedBanner() const { return m_pinnedBanner; }
    ChatBackground* background() const { return m_background; }
    QLabel* titleLabel() const { return m_title; }
    QToolButton* blockButton() const { return m_block; }

Q_SIGNALS:
    // An emoji chosen in a message's options: toggles the viewer's reaction.
    void reactionChosen(const Message& message, const QString& emoji);

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildTopBar();
    QWidget* buildTitleArea(QWidget* bar);
    LoadErrorView* buildErrorView();
    QWidget* buildChatPage();
    QWidget* buildPinnedBanner();
    QWidget* buildMessageList();
    LoadErrorView* buildMessagesError();
    QWidget* buildDetailsBar();
    QWidget* buildBottomBar();
    void followController();
    QWidget* buildDirectEmptyState();
    QWidget* centredProgress();
    void retranslate();
    void updatePhase();
    void updateInfo();
    void onChatBlocReady();
    void onChatState(const ChatState& state);
    void onJumpToMessage(const QString& id);
    void updateSendEnabled();
    void updatePinnedBanner();
    // Opened, the chat takes what is typed next in its composer, once it shows one.
    void focusComposerOnOpen();
    QCoro::Task<> showMessageOptions(Message message);
    // Whether to go on deleting: a local copy the server may hold is deleted only when the user
    // agrees after being told.
    QCoro::Task<bool> deleteMayBeDeliveredConfirmed(Message message);
    void copyMessageLink(const Message& message);
    // Asks for the reason, reports, and tells how it went.
    QCoro::Task<> reportMessage(Message message);
    // Toggles a reaction (from a chip or the options sheet); a refused one for an unverified e-mail opens its dialog.
    QCoro::Task<> toggleReaction(Message message, QString emoji);
    // A direct chat's block action: asks, blocks the peer and leaves the chat.
    QCoro::Task<> blockPeer();
    void goBack();
    // A failure the viewer reads in a red snack bar.
    void showFailureSnack(const QString& text);
    // The list keeps its newest message clear of a snack bar lying over its bottom.
    void makeRoomForSnackBar(const QRect& snackBar);
    // The chat was deleted while open: it closes, saying so.
    void closeDeletedChat();
    bool isInPane() const;
    void openDirectChat(const QString& chatId, const QString& title);
    QToolButton* actionButton(uint icon, const QString& objectName);

    ChatScreenController* m_controller;
    bool m_inPane = false;
    bool m_composerFocused = false;

    ListLoadView* m_pages = nullptr;
    LoadErrorView* m_errorView = nullptr;
    QWidget* m_chatPage = nullptr;
    QWidget* m_directPage = nullptr;
    QLabel* m_directText = nullptr;
    QLineEdit* m_directField = nullptr;

    QToolButton* m_back = nullptr;
    ChatFlagAvatar* m_avatar = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_subtitle = nullptr;
    QToolButton* m_help = nullptr;
    QToolButton* m_leaderboard = nullptr;
    QToolButton* m_moderation = nullptr;
    QToolButton* m_info = nullptr;
    QToolButton* m_block = nullptr;

    ChatBackground* m_background = nullptr;
    QProgressBar* m_olderBar = nullptr;
    QProgressBar* m_newerBar = nullptr;
    ListLoadView* m_area = nullptr;
    QPushButton* m_retry = nullptr;
    MessageListModel* m_model = nullptr;
    MessageListView* m_list = nullptr;
    ChatBottomBar* m_bottomBar = nullptr;
    QWidget* m_detailsBar = nullptr;
    QLabel* m_detailsText = nullptr;
    QPushButton* m_detailsRetry = nullptr;
    PinnedBanner* m_pinnedBanner = nullptr;

    QPointer<OverlayHost> m_snackHost;
    QMetaObject::Connection m_snackConnection;
    Subscription m_stateSubscription;
    QString m_pendingJump;
};

}  // namespace zelmo
