#pragma once

#include "domain/entities/chat.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <memory>

class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

class ChatProfileRepository;
class BusyButton;
class ChatAvatarPreview;
class ChatBackgroundPicker;
class ChatBackgroundPreview;
class ColorPicker;
class EmojiPicker;
class LookEditorSection;
class ToggleSwitch;
class UsernameHistoryList;
class UsernameSection;
struct EditChatValues;

// The owner edits a chat's look, name, description, username and chat-wide settings. Saving
// closes the page with true (in the right pane or the router's stack).
class EditChatPage : public ScrollFormPage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ChatProfileRepository> profile;
    };
    EditChatPage(PageContext context, Dependencies deps, Chat chat, QWidget* parent = nullptr);
    ~EditChatPage() override;

    const Chat& chat() const { return m_chat; }

    // Parts, for tests.
    EmojiPicker* emojiPicker() const;
    ColorPicker* colorPicker() const;
    ChatBackgroundPicker* backgroundPicker() const { return m_background; }
    QLineEdit* nameField() const { return m_nameEdit; }
    QLabel* nameError() const { return m_nameError; }
    QPlainTextEdit* descriptionField() const { return m_descriptionEdit; }
    QLineEdit* usernameField() const;
    QPushButton* changeUsernameButton() const;
    UsernameHistoryList* historyList() const;
    QLineEdit* feeField() const { return m_feeEdit; }
    QLabel* feeError() const { return m_feeError; }
    ToggleSwitch* allowMessagesSwitch() const { return m_allowMessages; }
    ToggleSwitch* allowPointsSwitch() const { return m_allowPoints; }
    ToggleSwitch* autobanSwitch() const { return m_autoban; }
    BusyButton* saveButton() const { return m_save; }
    QLabel* errorBanner() const { return m_errorBanner; }
    const QString& selectedEmoji() const { return m_selectedEmoji; }
    const QColor& selectedColor() const { return m_selectedColor; }
    int selectedBackground() const { return m_selectedBackground; }
    bool isSaving() const { return m_saving; }

    void saveChanges();

Q_SIGNALS:
    // The page asked to close with this result (also done through its stack).
    void closed(bool saved);

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> saveNow();
    bool validate();
    void refreshLook();
    void retranslate();
    void closeWithResult();
    void addLookPickers(QWidget* body, QVBoxLayout* form);
    void addNameFields(const EditChatValues& initial, QWidget* body, QVBoxLayout* form);
    void addUsernameSection(const QString& username, QWidget* body, QVBoxLayout* form);
    void addSettingSwitches(const EditChatValues& initial, QWidget* body, QVBoxLayout* form);
    void addFeeField(const QString& fee, QWidget* body, QVBoxLayout* form);
    QWidget* buildSaveBar();

    Chat m_chat;
    std::shared_ptr<ChatProfileRepository> m_profile;
    PageContext m_context;
    PageCloser<routes::ChatEditRoute> m_closer;

    QLineEdit* m_nameEdit = nullptr;
    QPlainTextEdit* m_descriptionEdit = nullptr;
    QLineEdit* m_feeEdit = nullptr;
    QString m_selectedEmoji;
    QColor m_selectedColor;
    int m_selectedBackground = 0;
    bool m_saving = false;

    ChatAvatarPreview* m_avatar = nullptr;
    QLabel* m_errorBanner = nullptr;
    LookEditorSection* m_look = nullptr;
    ChatBackgroundPicker* m_background = nullptr;
    ChatBackgroundPreview* m_preview = nullptr;
    QLabel* m_nameError = nullptr;
    UsernameSection* m_username = nullptr;
    QLabel* m_feeError = nullptr;
    ToggleSwitch* m_allowMessages = nullptr;
    ToggleSwitch* m_allowPoints = nullptr;
    ToggleSwitch* m_autoban = nullptr;
    BusyButton* m_save = nullptr;
    struct Texts;
    std::unique_ptr<Texts> m_texts;  // labels re-read on a language change
};

}  // namespace zelmo

namespace zelmo {

struct RouteState;

// Loads the chat of the route's "chatId", then shows the editor in its place; a failure shows its
// text and Retry.
class EditChatLoadPage : public LoadStatePage {
    Q_OBJECT
public:
    EditChatLoadPage(PageContext context, EditChatPage::Dependencies deps, QString chatReference,
                     QWidget* parent = nullptr);

private:
    QCoro::Task<> load();

    PageContext m_context;
    EditChatPage::Dependencies m_deps;
    QString m_reference;
};

// The editor for a route: the chat handed over as the route's extra value, else the chat of the
// path's "chatId" loaded first (a link or a restored location carries no object).
QWidget* editChatPageForRoute(PageContext context, EditChatPage::Dependencies deps, const RouteState& state,
                              QWidget* parent);

}  // namespace zelmo
