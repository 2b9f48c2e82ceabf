#pragma once

#include "core/async/load_turn.h"
#include "domain/entities/chat_member.h"
#include "domain/repositories/chat_moderation_repository.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QColor>
#include <QStringList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QListView;
class QPushButton;
class QToolButton;
class QBoxLayout;
class QButtonGroup;
class QLabel;
class QVBoxLayout;

namespace zelmo {

class OverlayHost;

class AppLocalizations;
class ListLoadView;
class PageTopBar;
class RoleListModel;
class ToggleSwitch;

// Role codes as shown to people: the catalogue's label (the code itself for an unknown role) and
// the role's colour.
QString roleLabel(const AppLocalizations& l10n, const ChatRole& role);
QColor roleColor(const ChatRole& role);
// The roles a member can be given, in the order the sheet offers them.
const QList<ChatRole>& assignableRoles();
// The sheet's first choice: the member's role when it can be given, else none (no segment chosen).
std::optional<ChatRole> sheetStartRole(const ChatRole& role);
// What the sheet sends as the role: the chosen one only when it differs from the member's, so a
// permission change never rewrites a role the sheet cannot show (a ban, an unknown role).
std::optional<ChatRole> roleToSend(const ChatRole& memberRole, const std::optional<ChatRole>& chosen);
// The user's name, else username, else "User <id>".
QString memberDisplayName(const ChatMember& member);
// The avatar's letter: the name's first character upper-cased, "?" for an empty name.
QString avatarLetter(const QString& name);

// Edits one member's role and seven rights; closes itself after a successful save.
class MemberEditSheet : public QWidget {
    Q_OBJECT
public:
    // A failed save is told on `host`, the sheet staying open.
    MemberEditSheet(QString chatId, ChatMember member, std::shared_ptr<ChatModerationRepository> moderation,
                    std::function<void()> onSaved, OverlayHost* host, QWidget* parent = nullptr);

    std::optional<ChatRole> role() const { return m_role; }
    void setRole(const ChatRole& role);
    ChatMemberRights rights() const;
    ToggleSwitch* permissionSwitch(int index) const { return m_switches.value(index); }
    QPushButton* roleSegment(const ChatRole& role) const;
    QPushButton* saveButton() const { return m_save; }
    bool isSaving() const { return m_saving; }

    QCoro::Task<> saveChanges();

protected:
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void setSaving(bool saving);
    void retranslate();
    void arrangeSegments();
    void addHead(QVBoxLayout* column, const AppLocalizations& l10n);
    QWidget* buildRoleSegments();
    void addPermissionSwitches(QVBoxLayout* column);
    QPushButton* buildSaveButton();

    QString m_chatId;
    ChatMember m_member;
    std::shared_ptr<ChatModerationRepository> m_moderation;
    std::function<void()> m_onSaved;
    QPointer<OverlayHost> m_host;
    std::optional<ChatRole> m_role;  // none: the member's role is not one the sheet offers
    bool m_saving = false;
    QList<ToggleSwitch*> m_switches;
    QList<QPushButton*> m_segments;
    QList<QLabel*> m_permLabels;
    QBoxLayout* m_segmentRow = nullptr;
    QLabel* m_roleTitle = nullptr;
    QLabel* m_permTitle = nullptr;
    QToolButton* m_close = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_saveBusy = nullptr;
};

// The chat's members with their roles; every member but the owner opens the edit sheet.
class ChatRolesPage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ChatModerationRepository> moderation;
    };
    ChatRolesPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent = nullptr);

    QCoro::Task<> fetchContent();
    QListView* list() const { return m_list; }
    // Opens the sheet for a row; the owner's row does nothing.
    void openRow(int row);
    QCoro::Task<> showEditMember(ChatMember member);

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    PageContext m_context;
    Dependencies m_deps;
    QString m_chatId;
    QToolButton* m_refresh = nullptr;
    QListView* m_list = nullptr;
    RoleListModel* m_model = nullptr;
    LatestLoad m_loads;
};

}  // namespace zelmo
