#pragma once

#include "core/stream/subscription.h"
#include "core/theme/tokens.h"
#include "domain/entities/user.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"
#include "presentation/widgets/username_editing.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

class ColorPicker;
class EmojiPicker;
class ProfileRepository;
class ProfileAvatarView;

// The username operations of the signed-in user (separate server calls that may cost Vantles).
struct UsernameService {
    std::function<QCoro::Task<QList<UsernameHistoryEntry>>()> history;
    std::function<QCoro::Task<User>(QString)> change;
    std::function<QCoro::Task<User>(QString)> restore;

    static UsernameService over(std::shared_ptr<ProfileRepository> profiles);
};

// The "/profile/edit" screen: avatar emoji and colour, display name, username (change, history,
// restore), UI language and bio of the signed-in user, saved through the profile container.
// A saved profile closes the page through the navigator; the insufficient-funds dialog leads to
// the wallet through it (none: no wallet to offer).
class EditProfilePage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ProfileBloc> bloc;
        bool closeBlocWithPage = false;  // the page's own container (not one provided above it)
        UsernameService usernames;
        std::function<QString()> currentLanguage;         // the UI language
        std::function<void(const QString&)> setLanguage;  // switches the UI (not awaited)
    };

    EditProfilePage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~EditProfilePage() override;

    void save();
    QCoro::Task<> changeUsername();
    QCoro::Task<> restoreUsername(QString username);

    // For tests and screenshots.
    bool showsForm() const;
    // Shown instead of the form when the profile could not be loaded.
    LoadErrorView* loadErrorView() const { return m_loadError; }
    bool isInitialized() const { return m_initialized; }
    const std::optional<QString>& selectedEmoji() const { return m_selectedEmoji; }
    const QColor& selectedColor() const { return m_selectedColor; }
    const QString& language() const { return m_language; }
    const QList<UsernameHistoryEntry>& usernameHistory() const { return m_history; }
    void selectEmoji(const std::optional<QString>& emoji);
    void selectColor(const QColor& color);
    void selectLanguage(const QString& code);
    QLineEdit* nameField() const { return m_name; }
    QPlainTextEdit* bioField() const { return m_bio; }
    QLineEdit* usernameField() const { return m_username; }
    QComboBox* languageMenu() const { return m_languageMenu; }
    QString nameError() const;
    QString bioError() const;
    QPushButton* saveButton() const { return m_save; }
    QPushButton* changeUsernameButton() const { return m_changeUsername; }
    QWidget* historyBlock() const;
    EmojiPicker* emojiPicker() const { return m_emojiPicker; }
    ColorPicker* colorPicker() const { return m_colorPicker; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildForm();
    void addLookPickers(QWidget* body, QVBoxLayout* col);
    void addUsernameSection(QWidget* body, QVBoxLayout* col);
    void addLanguageMenu(QWidget* body, QVBoxLayout* col);
    QWidget* buildSaveBar();
    void onState(const ProfileState& state);
    void initFromUser(const User& user);
    QCoro::Task<> loadHistory();
    void showSaving(bool saving);
    void retranslate();
    void snackBar(const QString& text, std::optional<QColor> background);

    PageContext m_context;
    Dependencies m_deps;
    bool m_initialized = false;
    std::optional<QString> m_selectedEmoji;
    QColor m_selectedColor = AppColors::red600;
    QString m_language;
    QList<UsernameHistoryEntry> m_history;

    QWidget* m_formPage = nullptr;
    LoadErrorView* m_loadError = nullptr;
    ProfileAvatarView* m_preview = nullptr;
    QVBoxLayout* m_formColumn = nullptr;
    EmojiPicker* m_emojiPicker = nullptr;
    ColorPicker* m_colorPicker = nullptr;
    QLabel* m_avatarHeader = nullptr;
    QLabel* m_colorHeader = nullptr;
    QLabel* m_nameHeader = nullptr;
    QLineEdit* m_name = nullptr;
    QLabel* m_nameError = nullptr;
    QLabel* m_usernameHeader = nullptr;
    QLineEdit* m_username = nullptr;
    QPushButton* m_changeUsername = nullptr;
    UsernameHistoryList* m_historyList = nullptr;
    QLabel* m_languageHeader = nullptr;
    QComboBox* m_languageMenu = nullptr;
    QLabel* m_bioHeader = nullptr;
    QPlainTextEdit* m_bio = nullptr;
    QLabel* m_bioError = nullptr;
    QPushButton* m_save = nullptr;
    QWidget* m_saveSpinner = nullptr;
    Subscription m_subscription;
};

}  // namespace zelmo
