/*
 * Declares a scrolling page that asks for a chat's invitation link on demand and offers copying,
 * sharing and replacing it. The request runs as a coroutine, and its progress lives in three
 * fields, loading, token and error, which outside code can read but not set.
 */
#pragma once

#include "core/navigation/route_arguments.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>
#include <optional>

// Forward declarations are enough here because the class holds only pointers to these widgets.
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace zelmo {

class ChatActionsRepository;
class BusySpinner;
class RoundedBox;
class PaintedButton;
class PageTopBar;

// A personal invitation link into a chat and the reward conditions. Nothing is requested until
// the user asks for a link.
class InvitePage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        // Shared ownership lets a suspended request hold its own copy and outlive the page.
        std::shared_ptr<ChatActionsRepository> actions;
    };
    InvitePage(PageContext context, Dependencies deps, InviteArguments arguments, QWidget* parent = nullptr);

    // Both accessors return references into the page, so a caller that waits or may outlive it
    // needs a copy.
    const std::optional<QString>& token() const { return m_token; }
    const std::optional<QString>& error() const { return m_error; }
    bool isLoading() const { return m_loading; }
    // The link shown (empty before one was created).
    QString link() const;

    // Defined out of line because PaintedButton is incomplete here and cannot convert to
    // QPushButton; copyButton needs no conversion.
    QPushButton* createButton() const;
    QPushButton* shareButton() const;
    QPushButton* createNewButton() const;
    QToolButton* copyButton() const { return m_copy; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> generate();
    void copyLink();
    void redraw();
    void retranslate();
    void restyle();
    QFrame* buildHeader(QWidget* content);
    QFrame* buildConditionTile(QWidget* content, int index, uint codePoint);
    QFrame* buildNotice(QWidget* content);
    QPushButton* buildCreateButton(QWidget* content);
    void addLinkActions(QWidget* content, QVBoxLayout* column);

    PageContext m_context;
    QString m_chatId;
    QString m_chatName;
    std::shared_ptr<ChatActionsRepository> m_actions;
    bool m_loading = false;
    // An empty optional means no value yet, which differs from a present but blank string.
    std::optional<QString> m_token;
    std::optional<QString> m_error;

    PageTopBar* m_bar = nullptr;
    QLabel* m_earn = nullptr;
    QLabel* m_inviteTo = nullptr;
    QLabel* m_conditionsTitle = nullptr;
    QList<RoundedBox*> m_tiles;
    QList<QLabel*> m_tileTitles;
    QList<QLabel*> m_tileTexts;
    RoundedBox* m_notice = nullptr;
    QLabel* m_noticeText = nullptr;
    QLabel* m_errorText = nullptr;
    PaintedButton* m_create = nullptr;
    BusySpinner* m_createBusy = nullptr;
    RoundedBox* m_linkBox = nullptr;
    QLabel* m_linkCaption = nullptr;
    QLabel* m_linkText = nullptr;
    QToolButton* m_copy = nullptr;
    PaintedButton* m_share = nullptr;
    PaintedButton* m_createNew = nullptr;
};

}  // namespace zelmo
