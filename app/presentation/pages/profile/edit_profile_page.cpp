/*
 * Edits the user's profile in a form that is filled once from the loaded user and handed to the
 * bloc on save. onState() turns each bloc state into what is visible, a loading view, a load error
 * with retry or the form, and reacts to the outcome of a save. Name, bio, look and language stay
 * local until save(), while a username change or restore goes out at once and is then reported to
 * the bloc. The constructor has to build the widgets before retranslate() and onState() run, since
 * both write to them without checks.
 */
#include "presentation/pages/profile/edit_profile_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "domain/repositories/profile_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/bloc/profile/profile_bloc.h"
#include "presentation/pages/profile/profile_rules.h"
#include "presentation/pages/profile/profile_widgets.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/username_editing.h"

#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The username the server holds after a change that answers with the whole user, kept in `answer`.
QCoro::Task<QString> usernameAfterChange(std::function<QCoro::Task<User>(QString)> change, QString username,
                                         std::shared_ptr<std::optional<User>> answer)
{
    // The parameters are taken by value, so they live in the coroutine's frame while the request
    // runs. `answer` is filled only on success; an exception passes through to the caller and
    // leaves it empty.
    QCoro::Task<User> task = change(std::move(username));
    User user = co_await std::move(task);
    const QString now = user.username().value_or(QString());
    *answer = std::move(user);
    co_return now;
}

QLabel* sectionHeader(QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QStringLiteral("sectionHeader"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    Theme::setTextRole(label, Theme::TextRole::body);
    Theme::setColorRole(label, Theme::ColorRole::grey);
    return label;
}

QLabel* fieldError(QWidget* parent, const char* name)
{
    auto* label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(name));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    Theme::setTextRole(label, Theme::TextRole::error);
    label->hide();
    return label;
}

// Shows the message under its field, or hides it; true when there is none.
bool showFieldError(QLabel* label, const std::optional<QString>& message)
{
    label->setText(message.value_or(QString()));
    label->setVisible(message.has_value());
    return !message;
}

}  // namespace

UsernameService UsernameService::over(std::shared_ptr<ProfileRepository> profiles)
{
    // Each function holds its own reference to the repository, which keeps it alive as long as the
    // service. The page tests each function before calling it, so a service that leaves one unset
    // only lacks that action.
    UsernameService s;
    s.history = [profiles] { return profiles->myUsernameHistory(); };
    s.change = [profiles](QString username) { return profiles->changeMyUsername(std::move(username)); };
    s.restore = [profiles](QString username) { return profiles->restoreMyUsername(std::move(username)); };
    return s;
}

EditProfilePage::EditProfilePage(PageContext context, Dependencies deps, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps))
{
    setObjectName(QStringLiteral("editProfilePage"));
    m_language = m_deps.currentLanguage();

    m_formPage = new QWidget(this);
    auto* formColumn = new QVBoxLayout(m_formPage);
    formColumn->setContentsMargins(0, 0, 0, 0);
    formColumn->setSpacing(0);
    formColumn->addWidget(buildForm(), 1);
    formColumn->addWidget(buildSaveBar());
    setContent(m_formPage);
    // A failed load offers a retry, never an empty form whose save cannot run.
    m_loadError = new LoadErrorView(MaterialIcons::error, 64, 16);
    body()->useErrorView(m_loadError);
    connect(this, &LoadStatePage::retryRequested, this, [this] { m_deps.bloc->add(LoadProfileEvent{}); });

    selectLanguage(m_language);
    retranslate();
    // Subscribed first and then brought up to date by hand, so a profile that was loaded before
    // the page opened fills the form without waiting for another state.
    m_subscription = m_deps.bloc->listen([this](const ProfileState& state) { onState(state); });
    onState(m_deps.bloc->state());
}

EditProfilePage::~EditProfilePage()
{
    // The listener captures this and must stop first. The bloc is closed only if the page was told
    // to; otherwise it is left running.
    m_subscription.cancel();
    if (m_deps.closeBlocWithPage)
        m_deps.bloc->close();
}

QWidget* EditProfilePage::buildForm()
{
    const ScrollColumn sc = makeScrollColumn(m_formPage, QMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::lg));
    QScrollArea* scroll = sc.scroll;
    scroll->setObjectName(QStringLiteral("editProfileForm"));
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    QWidget* body = sc.body;
    QVBoxLayout* col = m_formColumn = sc.column;

    addLookPickers(body, col);

    col->addSpacing(Spacing::xxl);
    m_nameHeader = sectionHeader(body);
    col->addWidget(m_nameHeader);
    col->addSpacing(Spacing::sm);
    m_name = new QLineEdit(body);
    m_name->setObjectName(QStringLiteral("nameField"));
    connect(m_name, &QLineEdit::returnPressed, this, &EditProfilePage::save);
    col->addWidget(m_name);
    m_nameError = fieldError(body, "nameError");
    col->addWidget(m_nameError);

    col->addSpacing(Spacing::lg);
    addUsernameSection(body, col);

    col->addSpacing(Spacing::xxl);
    addLanguageMenu(body, col);

    col->addSpacing(Spacing::lg);
    m_bioHeader = sectionHeader(body);
    col->addWidget(m_bioHeader);
    col->addSpacing(Spacing::sm);
    m_bio = new QPlainTextEdit(body);
    m_bio->setObjectName(QStringLiteral("bioField"));
    // Tab moves on to the next field instead of typing a tab character into the bio.
    m_bio->setTabChangesFocus(true);
    m_bio->setFixedHeight(120);
    col->addWidget(m_bio);
    m_bioError = fieldError(body, "bioError");
    col->addWidget(m_bioError);
    col->addSpacing(Spacing::lg);
    col->addStretch();
    return scroll;
}

// The avatar preview over its emoji and colour pickers.
void EditProfilePage::addLookPickers(QWidget* body, QVBoxLayout* col)
{
    m_preview = new ProfileAvatarView({48, 70, 48, std::nullopt}, body);
    // Preview and picker start from the same default colour, which stays in force when the user
    // has none stored or it cannot be used.
    m_preview->setFill(m_selectedColor);
    col->addWidget(m_preview, 0, Qt::AlignHCenter);

    col->addSpacing(Spacing::xxl);
    m_avatarHeader = sectionHeader(body);
    col->addWidget(m_avatarHeader);
    col->addSpacing(Spacing::sm);
    m_emojiPicker = new EmojiPicker(body);
    // A click goes through selectEmoji(), the same path that initFromUser() takes, which keeps the
    // preview, the picker and the value to save in step.
    connect(m_emojiPicker, &EmojiPicker::emojiPicked, this, [this](const QString& emoji) { selectEmoji(emoji); });
    col->addWidget(m_emojiPicker);

    col->addSpacing(Spacing::xxl);
    m_colorHeader = sectionHeader(body);
    col->addWidget(m_colorHeader);
    col->addSpacing(Spacing::sm);
    m_colorPicker = new ColorPicker(body);
    m_colorPicker->setBorderRole(ColorPicker::BorderRole::onSurface);
    m_colorPicker->setSelectedColor(m_selectedColor);
    connect(m_colorPicker, &ColorPicker::colorPicked, this, [this](const QColor& color, int) { selectColor(color); });
    col->addWidget(m_colorPicker);
}

// The read-only username with its change button and the earlier usernames.
void EditProfilePage::addUsernameSection(QWidget* body, QVBoxLayout* col)
{
    m_usernameHeader = sectionHeader(body);
    col->addWidget(m_usernameHeader);
    col->addSpacing(Spacing::sm);
    auto* usernameRow = new QHBoxLayout;
    usernameRow->setSpacing(Spacing::sm);
    m_username = new QLineEdit(body);
    m_username->setObjectName(QStringLiteral("usernameField"));
    // The field only displays the name; new values come from the dialog or from a restore, and
    // save() does not send it.
    m_username->setReadOnly(true);
    addAtPrefix(m_username, AtPrefixDirection::followsLayout);
    usernameRow->addWidget(m_username, 1);
    m_changeUsername = new QPushButton(body);
    m_changeUsername->setObjectName(QStringLiteral("changeUsernameButton"));
    Theme::setVariant(m_changeUsername, Theme::ButtonVariant::outlined);
    connect(m_changeUsername, &QPushButton::clicked, this,
            [this] { detached(changeUsername(), QStringLiteral("username dialog")); });
    usernameRow->addWidget(m_changeUsername);
    col->addLayout(usernameRow);

    m_historyList = new UsernameHistoryList(body);
    connect(m_historyList, &UsernameHistoryList::restoreRequested, this, [this](const QString& username) {
        detached(restoreUsername(username), QStringLiteral("username restore"));
    });
    col->addWidget(m_historyList);
}

void EditProfilePage::addLanguageMenu(QWidget* body, QVBoxLayout* col)
{
    m_languageHeader = sectionHeader(body);
    col->addWidget(m_languageHeader);
    col->addSpacing(Spacing::sm);
    m_languageMenu = new QComboBox(body);
    m_languageMenu->setObjectName(QStringLiteral("languageMenu"));
    QFont menuFont = m_languageMenu->font();
    menuFont.setPixelSize(FontSize::bodyLarge);
    m_languageMenu->setFont(menuFont);
    // The code is stored as the item's data, which is where selectLanguage() and the handler below
    // look it up; the visible name plays no part.
    for (const QString& code : ProfileRules::languageMenuCodes())
        m_languageMenu->addItem(ProfileRules::languageName(code), code);
    m_languageMenu->setMinimumHeight(48);
    // activated is emitted for a choice made by the user but not for setCurrentIndex(), so
    // selectLanguage() does not come back here. The choice is only remembered; the interface
    // switches in save().
    connect(m_languageMenu, &QComboBox::activated, this,
            [this](int index) { m_language = m_languageMenu->itemData(index).toString(); });
    col->addWidget(m_languageMenu);
}

QWidget* EditProfilePage::buildSaveBar()
{
    auto* bar = new QWidget(m_formPage);
    bar->setObjectName(QStringLiteral("saveBar"));
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::lg);
    m_save = new QPushButton(bar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    Theme::setVariant(m_save, Theme::ButtonVariant::filled);
    m_save->setFixedHeight(48);
    m_save->setDefault(true);
    auto* inner = new QHBoxLayout(m_save);
    inner->setContentsMargins(0, 0, 0, 0);
    m_saveSpinner = new BusySpinner(20, SpinnerLook{.stroke = 2}, m_save);
    m_saveSpinner->hide();
    inner->addWidget(m_saveSpinner, 0, Qt::AlignCenter);
    connect(m_save, &QPushButton::clicked, this, &EditProfilePage::save);
    row->addWidget(m_save);
    return bar;
}

bool EditProfilePage::showsForm() const
{
    return body()->currentWidget() == m_formPage;
}

QString EditProfilePage::nameError() const
{
    // isHidden() reports only the label's own state. isVisible() would also be false while the
    // page itself is not on screen, and a shown error would be missed.
    return m_nameError->isHidden() ? QString() : m_nameError->text();
}

QString EditProfilePage::bioError() const
{
    return m_bioError->isHidden() ? QString() : m_bioError->text();
}

void EditProfilePage::selectEmoji(const std::optional<QString>& emoji)
{
    m_selectedEmoji = emoji;
    m_preview->setEmoji(emoji);
    m_emojiPicker->setSelectedEmoji(emoji.value_or(QString()));
}

void EditProfilePage::selectColor(const QColor& color)
{
    m_selectedColor = color;
    m_preview->setFill(color);
    m_colorPicker->setSelectedColor(color);
}

void EditProfilePage::selectLanguage(const QString& code)
{
    // Kept even when the menu has no such entry: the menu then stays as it is, while save() still
    // sends this code.
    m_language = code;
    const int index = m_languageMenu->findData(code);
    if (index >= 0)
        m_languageMenu->setCurrentIndex(index);
}

// Each state as it was emitted: a save's outcome is followed at once by the loaded profile.
void EditProfilePage::onState(const ProfileState& state)
{
    const bool waiting = std::holds_alternative<ProfileInitial>(state) || std::holds_alternative<ProfileLoading>(state);
    // A load error replaces the form only before it was filled. Later ones leave the form and the
    // unsaved edits in view.
    const auto* loadFailed = m_initialized ? nullptr : std::get_if<ProfileError>(&state);
    if (waiting)
        showLoading();
    else if (loadFailed)
        showFailure(loadFailed->message);
    else
        showContent();
    // Run for each state, so whatever follows ProfileSaving, success or failure, enables the
    // button again.
    showSaving(std::holds_alternative<ProfileSaving>(state));
    const AppLocalizations l10n = AppLocalizations::current();
    if (const User* user = ProfileBloc::loadedUser(state)) {
        // Filled once: a user that arrives later, for instance after a username change, must not
        // overwrite what has been typed since.
        if (!m_initialized)
            initFromUser(*user);
    } else if (std::holds_alternative<ProfileSaved>(state)) {
        snackBar(l10n.profileSavedSuccess(), std::nullopt);
        // Closed on the next turn: closing may destroy this page, which is still reacting.
        QMetaObject::invokeMethod(
            this,
            [this] {
                // Runs from the event loop with the page as its context object, so Qt drops the
                // call if the page is deleted before. The navigator is tested at that moment, not
                // when the call was queued.
                if (m_context.navigator)
                    m_context.nav().close(this);
            },
            Qt::QueuedConnection);
    } else if (const auto* failed = std::get_if<ProfileSaveError>(&state)) {
        // The message itself decides the reply: two known failures have a dialog of their own, and
        // the rest are shown as text in a snack bar.
        if (isInsufficientFundsError(failed->message)) {
            if (m_context.navigator)
                showInsufficientFundsDialog(m_context.overlay(this), m_context.navigator);
        } else if (isEmailNotVerifiedError(failed->message)) {
            showEmailNotVerifiedDialog(m_context.overlay(this));
        } else {
            snackBar(l10n.profileSaveError(failed->message), AppColors::failure);
        }
    }
}

void EditProfilePage::initFromUser(const User& user)
{
    // Set first, so that a state which arrives while the steps below run does not fill the form a
    // second time.
    m_initialized = true;
    m_name->setText(user.name().value_or(QString()));
    m_bio->setPlainText(user.bio().value_or(QString()));
    m_username->setText(user.username().value_or(QString()));
    selectEmoji(user.avatarEmoji());
    // Weighs the current interface language against the one in the profile. The interface is
    // switched only when the result asks for it, but the menu takes the chosen language either
    // way.
    const ProfileRules::OpeningLanguage opening =
        ProfileRules::openingLanguage(m_deps.currentLanguage(), user.language());
    if (opening.switchUi)
        m_deps.setLanguage(opening.language);
    selectLanguage(opening.language);
    if (user.avatarColor()) {
        // Only a fully opaque colour is accepted. One that does not parse, or that has alpha 128
        // for example, is ignored and the default remains.
        if (const std::optional<QColor> color = parseHexColor(*user.avatarColor()); color && color->alpha() == 255)
            selectColor(*color);
    }
    detached(loadHistory(), QStringLiteral("username history"));
}

QCoro::Task<> EditProfilePage::loadHistory()
{
    if (!m_deps.usernames.history)
        co_return;
    auto alive = guard(this);
    try {
        QList<UsernameHistoryEntry> history = co_await m_deps.usernames.history();
        if (!alive)
            co_return;
        m_history = std::move(history);
        m_historyList->setEntries(m_history);
    } catch (...) {
        // The history is a convenience: without it the page works the same.
        qCWarning(lcAccount).noquote() << "Loading the username history failed:" << currentExceptionText();
    }
}

QWidget* EditProfilePage::historyBlock() const
{
    return m_historyList;
}

void EditProfilePage::save()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Both checks run before either result is looked at, so a bad name and a bad bio are marked in
    // one go.
    const bool nameOk = showFieldError(m_nameError, ProfileRules::nameError(m_name->text(), l10n));
    const bool bioOk = showFieldError(m_bioError, ProfileRules::bioError(m_bio->toPlainText(), l10n));
    if (!nameOk || !bioOk)
        return;
    m_deps.setLanguage(m_language);
    // Spaces at both ends are cut off here, so a name typed as "  Ann " is sent as "Ann"; the
    // fields keep what was typed. The outcome comes back through onState().
    m_deps.bloc->add(SaveProfileEvent(m_name->text().trimmed(), m_bio->toPlainText().trimmed(), m_selectedEmoji,
                                      colorToHex(m_selectedColor), m_language));
}

QCoro::Task<> EditProfilePage::changeUsername()
{
    if (!m_deps.usernames.change)
        co_return;
    auto alive = guard(this);
    // The dialog returns just the new name, but the bloc is told the whole user. The wrapped
    // change puts the server's answer into this shared slot, which both the dialog's function and
    // this coroutine keep alive.
    auto changed = std::make_shared<std::optional<User>>();
    UsernameChangeDialog::Change change = [answer = m_deps.usernames.change, changed](QString username) {
        return usernameAfterChange(answer, std::move(username), changed);
    };
    QCoro::Task<std::optional<QString>> dialog =
        showUsernameChangeDialog(m_context.overlay(this), m_context.navigator, std::move(change),
                                 AtPrefixDirection::followsLayout, AppLocalizations::current().usernameChangeCost());
    // Waits for as long as the dialog is open, so the page may be gone by then. No value means
    // that there is no new username to show, and nothing is updated.
    const std::optional<QString> username = co_await std::move(dialog);
    if (!alive || !username)
        co_return;
    m_username->setText(*username);
    // Tests whether the slot was filled before passing on the user inside. The typed edits survive
    // this, since onState() fills the form once.
    if (*changed)
        m_deps.bloc->add(ProfileChangedEvent(**changed));
    snackBar(AppLocalizations::current().pointUsernameChanged(), AppColors::success);
    detached(loadHistory(), QStringLiteral("username history"));
}

QCoro::Task<> EditProfilePage::restoreUsername(QString username)
{
    // The name is taken by value because the signal's reference need not last through the wait.
    if (!m_deps.usernames.restore)
        co_return;
    auto alive = guard(this);
    try {
        User user = co_await m_deps.usernames.restore(username);
        if (!alive)
            co_return;
        m_username->setText(user.username().value_or(QString()));
        m_deps.bloc->add(ProfileChangedEvent(user));
        snackBar(AppLocalizations::current().pointUsernameRestored(), AppColors::success);
        detached(loadHistory(), QStringLiteral("username history"));
    } catch (...) {
        // The page can be gone when the request fails as well, so the check is repeated before a
        // member is used.
        if (alive)
            snackBar(currentFailureText(), AppColors::failure);
    }
}

void EditProfilePage::showSaving(bool saving)
{
    m_save->setEnabled(!saving);
    m_saveSpinner->setVisible(saving);
    // The caption gives way to the spinner. It is fetched anew each time, so it follows the
    // current language.
    m_save->setText(saving ? QString() : AppLocalizations::current().save());
}

void EditProfilePage::snackBar(const QString& text, std::optional<QColor> background)
{
    // Without an overlay the notice is dropped.
    if (OverlayHost* host = m_context.overlay(this)) {
        SnackBar bar;
        bar.text = text;
        bar.background = background;
        host->showSnackBar(std::move(bar));
    }
}

void EditProfilePage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.editProfileTitle());
    m_avatarHeader->setText(l10n.chooseAvatar());
    m_colorHeader->setText(l10n.userColorLabel());
    m_nameHeader->setText(l10n.displayName());
    m_name->setPlaceholderText(l10n.displayName());
    m_usernameHeader->setText(l10n.usernameLabel());
    m_username->setPlaceholderText(l10n.pointUsernameHint());
    m_changeUsername->setText(l10n.pointUsernameChange());
    m_languageHeader->setText(l10n.languageLabel());
    m_bioHeader->setText(l10n.bioLabel());
    m_bio->setPlaceholderText(l10n.bioHint());
    // Goes through showSaving() with the bloc's present state, because writing the caption
    // directly would put it next to the spinner when the language changes during a save.
    showSaving(std::holds_alternative<ProfileSaving>(m_deps.bloc->state()));
}

void EditProfilePage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    // Qt sends this when a translator is installed or removed. retranslate() leaves the contents
    // of the fields alone, so text typed by the user survives.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

}  // namespace zelmo
