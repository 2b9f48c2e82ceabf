/*
 * Lets the user edit an existing chat's look, texts, settings and fee, and sends them to the
 * repository in one request. The constructor fills the form from the given chat; picked emoji,
 * colour and background live in members that refreshLook pushes to the previews, while the other
 * values stay in their widgets until saving. Saving runs from saveChanges through validate to
 * saveNow, which closes the page on success or shows a banner on failure. The username is
 * separate: its section sends its own requests. When only a chat reference is known, a loading
 * page fetches the chat first and then puts the editor in its own place.
 */
#include "presentation/pages/chat_edit/edit_chat_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/layout/right_panel_controller.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/route_state.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "core/utils/color_utils.h"
#include "domain/repositories/chat_profile_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chat_edit/chat_edit_widgets.h"
#include "presentation/pages/chat_edit/edit_chat_rules.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/look_editor_section.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/username_editing.h"

#include <QEvent>
#include <functional>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zelmo {

namespace {
const QColor& kSwitchIconGrey = AppColors::greyDark;

// Adapts the repository call to the plain string the username section works with; a chat without a
// username gives an empty string. The parameters are taken by value because they must live in the
// coroutine's frame while the request is pending.
QCoro::Task<QString> changeChatUsername(std::shared_ptr<ChatProfileRepository> profile, QString chatId, QString value)
{
    const Chat chat = co_await profile->updateChatUsername(chatId, value);
    co_return chat.username().value_or(QString());
}

QCoro::Task<QString> restoreChatUsername(std::shared_ptr<ChatProfileRepository> profile, QString chatId, QString value)
{
    const Chat chat = co_await profile->restoreChatUsername(chatId, value);
    co_return chat.username().value_or(QString());
}

}  // namespace

// Labels whose words depend on the language. The builders create them without text and
// retranslate() fills them, so a label added here must be set in both places. The widget tree owns
// the labels; these are plain pointers to them.
struct EditChatPage::Texts {
    QLabel* backgroundHeader;
    QLabel* backgroundHint;
    QLabel* nameHeader;
    QLabel* descriptionHeader;
    QLabel* usernameHeader;
    QLabel* settingsHeader;
    QLabel* settingsHint;
    QLabel* feeHeader;
    QLabel* feeSuffix;
    QLabel* feeHint;
    struct SwitchTexts {
        QLabel* title;
        QLabel* subtitle;
        QLabel* icon;
        uint codePoint;
    };
    SwitchTexts switches[3];
};

// m_closer is built from m_context, so m_context has to be declared before it: members are
// initialised in declaration order, whatever this list says.
EditChatPage::EditChatPage(PageContext context, Dependencies deps, Chat chat, QWidget* parent)
    : ScrollFormPage(parent), m_chat(chat), m_profile(std::move(deps.profile)), m_context(std::move(context)),
      m_closer(m_context.navigator, this), m_texts(new Texts{})
{
    setObjectName(QStringLiteral("editChatPage"));
    const EditChatValues initial = editChatInitialValues(m_chat);
    m_selectedEmoji = initial.emoji;
    m_selectedColor = initial.color;
    m_selectedBackground = initial.background;

    // The this-> is needed because the local variable hides the method of the same name as soon as
    // it is declared.
    QWidget* body = this->body();
    QVBoxLayout* form = this->form();
    form->setSpacing(Spacing::sm);

    m_avatar = new ChatAvatarPreview(body);
    form->addWidget(m_avatar, 0, Qt::AlignHCenter);
    form->addSpacing(Spacing::sm);

    auto* banner = new PaintedLabel(body);
    m_errorBanner = banner;
    m_errorBanner->setObjectName(QStringLiteral("saveErrorBanner"));
    m_errorBanner->setWordWrap(true);
    // Failure text is shown literally; with automatic detection, text that looks like markup would
    // be rendered as rich text.
    m_errorBanner->setTextFormat(Qt::PlainText);
    banner->setLook({AppColors::red50, QColor(), Radius::sm}, AppColors::failure, Spacing::md);
    m_errorBanner->hide();
    form->addWidget(m_errorBanner);

    addLookPickers(body, form);
    addNameFields(initial, body, form);
    addUsernameSection(initial.username, body, form);
    addSettingSwitches(initial, body, form);
    addFeeField(initial.fee, body, form);
    form->addStretch();
    setFooter(buildSaveBar());

    // Both calls dereference widgets made by every builder above, so they have to come after all
    // of them, the save bar included.
    retranslate();
    refreshLook();
    // A constructor cannot await, so the history loads on its own while the form is already
    // usable.
    detached(m_username->reloadHistory(), QStringLiteral("edit chat: username history"));
}

void EditChatPage::addLookPickers(QWidget* body, QVBoxLayout* form)
{
    Texts& t = *m_texts;
    m_look = new LookEditorSection(body);
    m_look->setEmoji(m_selectedEmoji);
    m_look->setColor(m_selectedColor);
    // The picked values are kept here because saveNow() reads them from the members, not from the
    // pickers.
    connect(m_look, &LookEditorSection::emojiPicked, this, [this](const QString& emoji) {
        m_selectedEmoji = emoji;
        refreshLook();
    });
    connect(m_look, &LookEditorSection::colorPicked, this, [this](const QColor& color) {
        m_selectedColor = color;
        refreshLook();
    });
    form->addWidget(m_look);
    form->addSpacing(Spacing::lg);

    t.backgroundHeader = formSectionHeader(body);
    form->addWidget(t.backgroundHeader);
    t.backgroundHint = formHint(body);
    form->addWidget(t.backgroundHint);
    auto* tiles = new QScrollArea(body);
    tiles->setFrameShape(QFrame::NoFrame);
    tiles->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The tiles keep their full natural width and scroll sideways in a narrow window instead of
    // being squeezed.
    tiles->setWidgetResizable(false);
    // Made without a parent because setWidget() hands ownership to the scroll area.
    m_background = new ChatBackgroundPicker;
    m_background->setSelected(m_selectedBackground);
    tiles->setWidget(m_background);
    // The height of the horizontal scroll bar is added so that the bar does not cover the lower
    // edge of the tiles when it appears.
    tiles->setFixedHeight(m_background->sizeHint().height() + tiles->horizontalScrollBar()->sizeHint().height());
    // The picker has already marked the tile itself. refreshLook() calls setSelected() again,
    // which emits nothing, so no loop arises.
    connect(m_background, &ChatBackgroundPicker::backgroundPicked, this, [this](int index) {
        m_selectedBackground = index;
        refreshLook();
    });
    form->addWidget(tiles);
    m_preview = new ChatBackgroundPreview(body);
    form->addWidget(m_preview);
    form->addSpacing(Spacing::lg);
}

void EditChatPage::addNameFields(const EditChatValues& initial, QWidget* body, QVBoxLayout* form)
{
    Texts& t = *m_texts;
    t.nameHeader = formSectionHeader(body);
    form->addWidget(t.nameHeader);
    m_nameEdit = new QLineEdit(initial.name, body);
    m_nameEdit->setObjectName(QStringLiteral("chatNameField"));
    // A stored name over the limit is not cut on opening: the cap starts at its length and
    // follows it down as the user shortens it, never letting it grow past the limit again.
    m_nameEdit->setMaxLength(std::max<int>(kEditChatNameMax, int(initial.name.size())));
    // With a limit of 50 and a stored name of 60, the cap starts at 60; deleting five characters
    // lowers it to 55, and from 50 down it stays at 50. The lambda reads m_nameError only when it
    // runs, so the label may be created after this connection.
    connect(m_nameEdit, &QLineEdit::textEdited, this, [this] {
        m_nameEdit->setMaxLength(std::max<int>(kEditChatNameMax, int(m_nameEdit->text().size())));
        // Typing only clears an error once the name is acceptable; a new error appears only
        // through validate(), so the user is not scolded in the middle of an edit.
        if (m_nameError->isVisible() && !editChatNameMissing(m_nameEdit->text()))
            showFieldError(m_nameEdit, m_nameError, std::nullopt);
    });
    connect(m_nameEdit, &QLineEdit::returnPressed, this, &EditChatPage::saveChanges);
    form->addWidget(m_nameEdit);
    m_nameError = formFieldError(body);
    form->addWidget(m_nameError);
    form->addSpacing(Spacing::sm);

    t.descriptionHeader = formSectionHeader(body);
    form->addWidget(t.descriptionHeader);
    m_descriptionEdit = new QPlainTextEdit(initial.description, body);
    m_descriptionEdit->setObjectName(QStringLiteral("chatDescriptionField"));
    // Tab leaves the field instead of inserting a tab character, which keeps the form usable by
    // keyboard.
    m_descriptionEdit->setTabChangesFocus(true);
    // Room for about three lines: a line spacing of 17 gives 17 * 3 + 30 = 81 px. Longer text
    // scrolls inside the field.
    m_descriptionEdit->setFixedHeight(QFontMetrics(m_descriptionEdit->font()).lineSpacing() * 3 + 30);
    // QPlainTextEdit has no maximum length of its own, unlike QLineEdit, so the limit is attached
    // from outside.
    limitPlainText(m_descriptionEdit, kEditChatDescriptionMax);
    form->addWidget(m_descriptionEdit);
    form->addSpacing(Spacing::sm);
}

void EditChatPage::addUsernameSection(const QString& username, QWidget* body, QVBoxLayout* form)
{
    m_texts->usernameHeader = formSectionHeader(body);
    form->addWidget(m_texts->usernameHeader);
    const QString chatId = QString::number(m_chat.id());
    // The callbacks capture the repository and the id by value and not the page, so a request in
    // flight does not depend on the page's members. They are ordinary lambdas that hand copies to
    // the coroutines above, so a coroutine never reads captures of a lambda that is already gone.
    std::shared_ptr<ChatProfileRepository> profile = m_profile;
    UsernameSection::Calls calls;
    calls.change = [profile, chatId](QString value) { return changeChatUsername(profile, chatId, std::move(value)); };
    calls.restore = [profile, chatId](QString value) { return restoreChatUsername(profile, chatId, std::move(value)); };
    calls.history = [profile, chatId] { return profile->getChatUsernameHistory(chatId); };
    m_username = new UsernameSection(username, std::move(calls), m_context, body);
    form->addWidget(m_username);
    form->addSpacing(Spacing::lg);
}

void EditChatPage::addSettingSwitches(const EditChatValues& initial, QWidget* body, QVBoxLayout* form)
{
    Texts& t = *m_texts;
    t.settingsHeader = formSectionHeader(body);
    form->addWidget(t.settingsHeader);
    t.settingsHint = formHint(body);
    form->addWidget(t.settingsHint);
    // The arrays here and the two in retranslate() are matched by index: 0 messages, 1 points, 2
    // autoban. A change of order or a new switch has to be made in all of them, in the loop bounds
    // and in Texts::switches.
    const uint icons[3] = {MaterialIcons::chatOutlined, MaterialIcons::addLocationOutlined,
                           MaterialIcons::shieldOutlined};
    const bool values[3] = {initial.allowMessages, initial.allowPoints, initial.autoban};
    // Addresses of the member pointers, so that the loop can store each new switch in its own
    // member.
    ToggleSwitch** switches[3] = {&m_allowMessages, &m_allowPoints, &m_autoban};
    for (int i = 0; i < 3; ++i) {
        // Lines go between rows, so the first row gets none above it.
        if (i > 0) {
            form->addWidget(dividerLine(body, withAlpha(AppColors::grey, 0.3)));
        }
        auto* row = new QHBoxLayout;
        row->setContentsMargins(0, Spacing::xs, 0, Spacing::xs);
        row->setSpacing(Spacing::md);
        auto* icon = new QLabel(body);
        icon->setPixmap(MaterialIcons::pixmap(icons[i], 22, kSwitchIconGrey));
        row->addWidget(icon, 0, Qt::AlignVCenter);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(Spacing::xxs);
        auto* title = new QLabel(body);
        title->setWordWrap(true);
        auto* subtitle = formHint(body);
        texts->addWidget(title);
        texts->addWidget(subtitle);
        row->addLayout(texts, 1);
        auto* toggle = new ToggleSwitch(body);
        toggle->setChecked(values[i]);
        row->addWidget(toggle, 0, Qt::AlignVCenter);
        *switches[i] = toggle;
        t.switches[i] = {title, subtitle, icon, icons[i]};
        form->addLayout(row);
    }
    // The members are set only inside the loop, so the names can be given only after it.
    m_allowMessages->setObjectName(QStringLiteral("allowMessagesSwitch"));
    m_allowPoints->setObjectName(QStringLiteral("allowPointsSwitch"));
    m_autoban->setObjectName(QStringLiteral("autobanSwitch"));
    form->addSpacing(Spacing::lg);
}

void EditChatPage::addFeeField(const QString& fee, QWidget* body, QVBoxLayout* form)
{
    Texts& t = *m_texts;
    t.feeHeader = formSectionHeader(body);
    form->addWidget(t.feeHeader);
    auto* feeRow = new QHBoxLayout;
    feeRow->setSpacing(Spacing::sm);
    m_feeEdit = new QLineEdit(fee, body);
    m_feeEdit->setObjectName(QStringLiteral("feeField"));
    // Keeps out signs, decimal points and letters. The pattern also accepts an empty field on
    // purpose of the star: QLineEdit emits returnPressed only for acceptable input, so Enter still
    // reaches saveChanges() there and validate() decides. The field owns the validator as its
    // parent.
    m_feeEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), m_feeEdit));
    connect(m_feeEdit, &QLineEdit::returnPressed, this, &EditChatPage::saveChanges);
    connect(m_feeEdit, &QLineEdit::textEdited, this, [this] {
        // As with the name, editing can only take the error away.
        if (m_feeError->isVisible() && editChatFeeValid(m_feeEdit->text()))
            showFieldError(m_feeEdit, m_feeError, std::nullopt);
    });
    feeRow->addWidget(m_feeEdit, 1);
    t.feeSuffix = formHint(body, 14);
    t.feeSuffix->setWordWrap(false);
    feeRow->addWidget(t.feeSuffix);
    form->addLayout(feeRow);
    m_feeError = formFieldError(body);
    form->addWidget(m_feeError);
    t.feeHint = formHint(body);
    form->addWidget(t.feeHint);
}

QWidget* EditChatPage::buildSaveBar()
{
    auto* saveBar = new QWidget(this);
    auto* saveRow = new QVBoxLayout(saveBar);
    saveRow->setContentsMargins(Spacing::lg, Spacing::sm, Spacing::lg, Spacing::lg);
    m_save = new BusyButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2, .color = QColor(Qt::white)}}, saveBar);
    m_save->setObjectName(QStringLiteral("saveButton"));
    Theme::setVariant(m_save, Theme::ButtonVariant::filled);
    m_save->setFixedHeight(48);
    m_save->setCursor(Qt::PointingHandCursor);
    connect(m_save, &QPushButton::clicked, this, &EditChatPage::saveChanges);
    saveRow->addWidget(m_save);
    return saveBar;
}

// This and the next four accessors reach into the sections that own the widgets, so they work only
// once the constructor has built m_look and m_username.
EmojiPicker* EditChatPage::emojiPicker() const
{
    return m_look->emojiPicker();
}

ColorPicker* EditChatPage::colorPicker() const
{
    return m_look->colorPicker();
}

QLineEdit* EditChatPage::usernameField() const
{
    return m_username->field();
}

QPushButton* EditChatPage::changeUsernameButton() const
{
    return m_username->changeButton();
}

UsernameHistoryList* EditChatPage::historyList() const
{
    return m_username->historyList();
}

// Defined here because Texts is a complete type at this point, which deleting one requires.
EditChatPage::~EditChatPage() = default;

// Sets every fixed text of the form, for the first time from the constructor and again after a
// language change. What the user has typed is not touched.
void EditChatPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.editChatDialogTitle());
    Texts& t = *m_texts;
    m_look->setHeaders(l10n.selectAvatar(), l10n.chatColorLabel());
    t.backgroundHeader->setText(l10n.chatBackground());
    t.backgroundHint->setText(l10n.backgroundVisibleToAll());
    t.nameHeader->setText(l10n.chatName());
    m_nameEdit->setPlaceholderText(l10n.chatName());
    t.descriptionHeader->setText(l10n.descriptionLabel());
    m_descriptionEdit->setPlaceholderText(l10n.descriptionLabel());
    t.usernameHeader->setText(l10n.usernameLabel());
    t.settingsHeader->setText(l10n.globalSettings());
    t.settingsHint->setText(l10n.globalSettingsHint());
    const QString titles[3] = {l10n.allowMessages(), l10n.allowPointsInChat(), l10n.autobanEnabled()};
    const QString subtitles[3] = {l10n.allowMessagesHint(), l10n.allowPointsOnTerritory(), l10n.autobanEnabledHint()};
    // Same index order as in addSettingSwitches().
    for (int i = 0; i < 3; ++i) {
        t.switches[i].title->setText(titles[i]);
        t.switches[i].subtitle->setText(subtitles[i]);
    }
    t.feeHeader->setText(l10n.pointCreationFeeLabel());
    t.feeSuffix->setText(l10n.vantlesLabel());
    t.feeHint->setText(l10n.pointCreationFeeHint());
    m_save->setLabel(l10n.save());
    // Each field has just one possible message, so a visible error can be rebuilt in the new
    // language without remembering which it was. During construction nothing is visible yet and
    // both branches are skipped.
    if (m_nameError->isVisible())
        m_nameError->setText(l10n.chatNameRequired());
    if (m_feeError->isVisible())
        m_feeError->setText(l10n.enterNumberGtZero());
}

void EditChatPage::changeEvent(QEvent* event)
{
    // Qt sends this event when a translator is installed or removed; texts already copied into
    // widgets do not change by themselves.
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// Pushes the chosen look one way, from the members to the previews and the tile row. Any code that
// changes one of the three members has to call it, or the previews show the old look.
void EditChatPage::refreshLook()
{
    m_avatar->setLook(m_selectedEmoji, m_selectedColor);
    m_background->setTint(m_selectedColor);
    m_background->setSelected(m_selectedBackground);
    m_preview->setLook(m_selectedBackground, m_selectedColor);
}

bool EditChatPage::validate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    // Both fields are judged before either result is used, so one attempt shows all errors: an
    // empty name together with a bad fee marks both. A field that passes gets nullopt, which
    // removes its earlier error.
    const bool nameOk = !editChatNameMissing(m_nameEdit->text());
    const bool feeOk = editChatFeeValid(m_feeEdit->text());
    showFieldError(m_nameEdit, m_nameError, nameOk ? std::nullopt : std::optional<QString>(l10n.chatNameRequired()));
    showFieldError(m_feeEdit, m_feeError, feeOk ? std::nullopt : std::optional<QString>(l10n.enterNumberGtZero()));
    return nameOk && feeOk;
}

void EditChatPage::saveChanges()
{
    // Enter in the name or fee field leads here as well as the button, so the button's busy look
    // alone would not prevent a second request. The flag is therefore set before the save starts.
    if (m_saving || !validate())
        return;
    m_saving = true;
    m_save->setBusy(true);
    // An earlier failure must not stay on view while the new attempt runs.
    m_errorBanner->hide();
    detached(saveNow(), QStringLiteral("edit chat: save"));
}

QCoro::Task<> EditChatPage::saveNow()
{
    // The page may be destroyed while the request is pending. The guard is taken before the first
    // suspension, and after resuming it must be checked before any member is touched.
    auto alive = guard(this);
    // The form is read completely before the await, so edits made while the request runs are not
    // part of it.
    EditChatValues values;
    values.name = m_nameEdit->text();
    values.description = m_descriptionEdit->toPlainText();
    values.fee = m_feeEdit->text();
    values.emoji = m_selectedEmoji;
    values.color = m_selectedColor;
    values.background = m_selectedBackground;
    values.allowPoints = m_allowPoints->isChecked();
    values.allowMessages = m_allowMessages->isChecked();
    values.autoban = m_autoban->isChecked();
    const ChatProfileUpdate u = chatProfileUpdate(values);
    try {
        const QString chatId = QString::number(m_chat.id());
        co_await m_profile->updateChatProfile(chatId, u.name, u.description, u.color, u.icon, u.background,
                                              u.allowPoints, u.allowMessages, u.fee, u.autoban);
        if (!alive)
            co_return;
        closeWithResult();  // stays "saving" until it is gone
    } catch (...) {
        // Takes no argument, so it has to be called inside the handler, while the exception is
        // still the current one.
        const QString error = currentFailureText();
        if (!alive)
            co_return;
        m_errorBanner->setText(error);
        m_errorBanner->show();
        // Only failure resets the flag and the button, so the user can try again with the entries
        // still in the form.
        m_saving = false;
        m_save->setBusy(false);
    }
}

void EditChatPage::closeWithResult()
{
    // Directly connected slots run before the closer is asked to close, while the page still
    // exists. Both carry true, meaning that the chat was saved.
    Q_EMIT closed(true);
    m_closer.close(true);
}

}  // namespace zelmo

namespace zelmo {

EditChatLoadPage::EditChatLoadPage(PageContext context, EditChatPage::Dependencies deps, QString chatReference,
                                   QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps)),
      m_reference(std::move(chatReference))
{
    topBar()->setTitle(AppLocalizations::current().editChatDialogTitle());
    // A retry runs the same load() as the first attempt, which starts by showing the loading state
    // again.
    connect(this, &LoadStatePage::retryRequested, this,
            [this] { detached(load(), QStringLiteral("edit chat: load")); });
    detached(load(), QStringLiteral("edit chat: load"));
}

// Fetches the chat by its reference, then replaces the loading state with the editor or with a
// failure message that can be retried.
QCoro::Task<> EditChatLoadPage::load()
{
    auto alive = guard(this);
    showLoading();
    try {
        // The reference, the repository and the request are locals of the coroutine, so they last
        // through the await even if the page is destroyed meanwhile.
        const QString reference = m_reference;
        auto profile = m_deps.profile;
        auto request = profile->getChatById(reference);
        const ChatWithActions loaded = co_await std::move(request);
        if (!alive)
            co_return;
        // The editor takes the load's place: it brings its own top bar.
        topBar()->hide();
        // The editor takes its Chat by value, so it keeps its own copy after loaded goes out of
        // scope.
        setContent(new EditChatPage(m_context, m_deps, loaded.chat));
        showContent();
    } catch (...) {
        const QString error = currentFailureText();
        // The failure can arrive after the page has gone; then there is nothing left to show it
        // on.
        if (alive)
            showFailure(error);
    }
}

QWidget* editChatPageForRoute(PageContext context, EditChatPage::Dependencies deps, const RouteState& state,
                              QWidget* parent)
{
    // A route that already carries the chat opens the editor at once, without a request. The chat
    // is copied, so the route state need not outlive this call.
    if (const Chat* chat = state.extraAs<Chat>())
        return new EditChatPage(std::move(context), std::move(deps), *chat, parent);
    // With only the route parameter the chat has to be loaded first. A missing chatId becomes an
    // empty reference, which load() passes on like any other.
    return new EditChatLoadPage(std::move(context), std::move(deps),
                                state.param(QStringLiteral("chatId")).value_or(QString()), parent);
}

}  // namespace zelmo
