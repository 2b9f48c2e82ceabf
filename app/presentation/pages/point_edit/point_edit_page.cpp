/*
 * Shows an existing point as a form, saves or deletes it through PointEditingRepository, and hands
 * the outcome to whoever opened the page. PointEditValues carries the data both ways:
 * pointEditInitialValues() fills the widgets from the point, and saveNow() collects them again for
 * pointUpdate(). The constructor builds the widgets in sections, then starts loadCostAndHistory()
 * in the background. Edits that alter the preview, the website error or the cost lead to
 * refresh(), which derives the display from the widgets and a few members. Saving and deleting are
 * coroutines that may outlive the page, so they check a guard after waiting, and both finish in
 * closeWith().
 */
#include "presentation/pages/point_edit/point_edit_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/color_scheme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/theme/tokens.h"
#include "domain/repositories/point_editing_repository.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/pages/chats/chat_list_view.h"
#include "presentation/pages/point_edit/point_form_rules.h"
#include "presentation/pages/point_edit/point_tags_editor.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/form_parts.h"
#include "presentation/widgets/look_editor_section.h"
#include "presentation/widgets/map/point_pin.h"
#include "presentation/widgets/scroll_form_page.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/pickers/color_picker.h"
#include "presentation/widgets/pickers/emoji_picker.h"
#include "presentation/widgets/shared_dialogs.h"
#include "presentation/widgets/toggle_switch.h"
#include "presentation/widgets/username_editing.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace zelmo {

namespace {
// Counted in QChar units, as QLineEdit does, so an emoji outside the basic plane uses two of the
// 50.
constexpr int kNameMax = 50;
constexpr int kDescriptionMax = 2000;

// The arguments are taken by value because the coroutine is suspended while the server answers,
// and references to the caller's variables could dangle by then. A point that comes back without a
// username yields an empty string; a failure is thrown on to whoever awaits the task.
QCoro::Task<QString> changePointUsername(std::shared_ptr<PointEditingRepository> points, QString pointId, QString value)
{
    const Point point = co_await points->changeUsername(pointId, value);
    co_return point.username().value_or(QString());
}

QCoro::Task<QString> restorePointUsername(std::shared_ptr<PointEditingRepository> points, QString pointId,
                                          QString value)
{
    const Point point = co_await points->restoreUsername(pointId, value);
    co_return point.username().value_or(QString());
}

// Failures are logged and turned into nullopt, never thrown. loadCostAndHistory() depends on that:
// an exception from the first task it awaits would leave the function while the second is still
// running.
QCoro::Task<std::optional<PointBaseCost>> baseCostOf(std::shared_ptr<PointEditingRepository> points, QString pointId)
{
    try {
        co_return co_await points->usernameBaseCost(pointId);
    } catch (...) {
        qCWarning(lcMap).noquote() << "Reading the point's username cost failed:" << currentExceptionText();
        co_return std::nullopt;
    }
}

// Keeps the same no-throw rule as baseCostOf(). Nullopt means the request failed, while an empty
// list is a valid answer for a point with no earlier usernames.
QCoro::Task<std::optional<QList<UsernameHistoryEntry>>> usernameHistoryOf(
    std::shared_ptr<PointEditingRepository> points, QString pointId)
{
    try {
        co_return co_await points->usernameHistory(pointId);
    } catch (...) {
        qCWarning(lcMap).noquote() << "Reading the point's username history failed:" << currentExceptionText();
        co_return std::nullopt;
    }
}

// A switch with its title (and an optional subtitle) in one row.
QWidget* switchRow(QWidget* parent, ToggleSwitch* toggle, QLabel* title, QLabel* subtitle)
{
    // The labels and the toggle arrive as children of another widget. Adding them to the row's
    // layouts makes them children of the row, so they are shown, hidden and deleted with it.
    auto* row = new QWidget(parent);
    auto* line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(Spacing::xxs);
    texts->addWidget(title);
    if (subtitle)
        texts->addWidget(subtitle);
    // The stretch of 1 gives the texts all the spare width, which pushes the toggle to the far end
    // of the row.
    line->addLayout(texts, 1);
    line->addWidget(toggle, 0, Qt::AlignVCenter);
    return row;
}
}  // namespace

// Labels whose wording is set only in retranslate(), kept so that a language change can reach
// them. They start as null and are filled in by the add… methods, so all of those must have run
// before retranslate() is called.
struct PointEditPage::Texts {
    QLabel* nameHeader;
    QLabel* descriptionHeader;
    QLabel* hoursHeader;
    QLabel* phoneTitle;
    QLabel* websiteTitle;
    QLabel* autoRenewTitle;
    QLabel* autoRenewSubtitle;
    QLabel* usernameHeader;
};

// The order of the steps matters. The emoji and colour are set before addLookFields() reads them,
// m_body is set before the builders use it as parent, and retranslate() and refresh() come after
// every widget exists because they use pointers from all sections without null checks. m_closer
// takes the navigator from m_context, as the parameter has been moved from by then.
PointEditPage::PointEditPage(PageContext context, Dependencies deps, Point point, QWidget* parent)
    : ScrollFormPage(parent), m_context(std::move(context)), m_closer(m_context.navigator, this), m_point(point),
      m_points(std::move(deps.points)), m_texts(new Texts{})
{
    setObjectName(QStringLiteral("pointEditPage"));
    const PointEditValues initial = pointEditInitialValues(m_point);
    m_emoji = initial.emoji;
    m_color = initial.color;

    addDeleteAction();
    m_body = body();
    QVBoxLayout* form = this->form();
    form->setContentsMargins(Spacing::lg, Spacing::lg, Spacing::lg, Spacing::xxl);
    form->setSpacing(Spacing::sm);

    addLookFields(form);
    addTextFields(form, initial);
    addSwitchFields(form, initial);
    addUsernameSection(form);
    form->addWidget(buildCostBox());
    form->addSpacing(Spacing::lg);
    m_save = new BusyButton({.spinnerSize = 20, .spinnerLook = {.stroke = 2, .color = QColor(Qt::white)}}, m_body);
    m_save->setObjectName(QStringLiteral("saveButton"));
    Theme::setVariant(m_save, Theme::ButtonVariant::filled);
    m_save->setFixedHeight(48);
    connect(m_save, &QPushButton::clicked, this, &PointEditPage::saveChanges);
    form->addWidget(m_save);
    form->addStretch();

    retranslate();
    refresh();
    // Runs detached because a constructor cannot await. The form can be used at once, and the
    // results are filled in when they arrive.
    detached(loadCostAndHistory(), QStringLiteral("edit point: cost and history"));
}

// The bar's delete button, in the error colour.
void PointEditPage::addDeleteAction()
{
    m_delete = new QToolButton(topBar());
    m_delete->setObjectName(QStringLiteral("deletePointButton"));
    m_delete->setAutoRaise(true);
    m_delete->setIconSize(QSize(24, 24));
    m_delete->setIcon(QIcon(MaterialIcons::pixmap(MaterialIcons::deleteIcon, 24, AppColors::failure)));
    m_delete->setCursor(Qt::PointingHandCursor);
    connect(m_delete, &QToolButton::clicked, this,
            [this] { detached(confirmAndDelete(), QStringLiteral("edit point: delete")); });
    topBar()->addAction(m_delete);
}

// The pin as it will look, then its emoji and colour.
void PointEditPage::addLookFields(QVBoxLayout* form)
{
    // The pin is built from the same m_emoji and m_color that saveNow() sends, so the preview
    // shows what will be stored.
    m_pin = new PointMarkerWidget(m_emoji, pointColorToHex(m_color), 56, m_body);
    m_look = new LookEditorSection(m_body);
    m_look->setPreview(m_pin, Spacing::lg);
    m_look->emojiPicker()->setEmojis(pointEmojis(m_emoji));
    m_look->setEmoji(m_emoji);
    m_look->setColor(m_color);
    // Connected only after the starting emoji and colour are in place. A signal raised by those
    // setters would otherwise reach refresh() while most of its widgets are still missing.
    connect(m_look, &LookEditorSection::emojiPicked, this, [this](const QString& emoji) {
        m_emoji = emoji;
        refresh();
    });
    connect(m_look, &LookEditorSection::colorPicked, this, [this](const QColor& color) {
        m_color = color;
        refresh();
    });
    form->addWidget(m_look);
    form->addSpacing(Spacing::lg);
}

// Name (required), description, tags and working hours.
void PointEditPage::addTextFields(QVBoxLayout* form, const PointEditValues& initial)
{
    Texts& t = *m_texts;
    t.nameHeader = formSectionHeader(m_body);
    form->addWidget(t.nameHeader);
    m_nameField = new QLineEdit(initial.name, m_body);
    m_nameField->setObjectName(QStringLiteral("pointNameField"));
    m_nameField->setMaxLength(kNameMax);
    // Return in the name field saves just as the button does, so saveChanges() has two ways in and
    // must itself guard against a second start.
    connect(m_nameField, &QLineEdit::returnPressed, this, &PointEditPage::saveChanges);
    form->addWidget(m_nameField);
    m_nameError = formFieldError(m_body);
    // Filled by saveChanges() and not by refresh(), so an empty name is not marked as wrong until
    // the user tries to save.
    form->addWidget(m_nameError);
    form->addSpacing(Spacing::sm);

    t.descriptionHeader = formSectionHeader(m_body);
    form->addWidget(t.descriptionHeader);
    m_descriptionField = new QPlainTextEdit(initial.description, m_body);
    // Without this, Tab would insert a tab character and keyboard users could not move on to the
    // next field.
    m_descriptionField->setTabChangesFocus(true);
    // Room for three lines of text plus 30 pixels: a font with a line spacing of 17 gives 17 * 3 +
    // 30 = 81.
    m_descriptionField->setFixedHeight(QFontMetrics(m_descriptionField->font()).lineSpacing() * 3 + 30);
    // QPlainTextEdit has no maximum length of its own, unlike the QLineEdit used for the name, so
    // the limit is added from outside.
    limitPlainText(m_descriptionField, kDescriptionMax);
    form->addWidget(m_descriptionField);
    form->addSpacing(Spacing::sm);

    m_tags = new PointTagsEditor(initial.tags, m_body);
    // The number of tags is part of the monthly cost, so adding or removing one has to renew the
    // figure.
    connect(m_tags, &PointTagsEditor::tagsChanged, this, [this] { refresh(); });
    form->addWidget(m_tags);
    form->addSpacing(Spacing::sm);

    t.hoursHeader = formSectionHeader(m_body);
    form->addWidget(t.hoursHeader);
    m_hoursField = new QLineEdit(initial.workingHours, m_body);
    m_hoursField->setPlaceholderText(QStringLiteral("Mon–Fri 9:00–18:00"));
    form->addWidget(m_hoursField);
    form->addSpacing(Spacing::sm);
}

// Phone and website, each shown while its switch is on, and the auto-renewal switch.
void PointEditPage::addSwitchFields(QVBoxLayout* form, const PointEditValues& initial)
{
    Texts& t = *m_texts;
    m_phoneSwitch = new ToggleSwitch(m_body);
    m_phoneSwitch->setObjectName(QStringLiteral("phoneSwitch"));
    m_phoneSwitch->setChecked(initial.phoneEnabled);
    t.phoneTitle = new QLabel(m_body);
    form->addWidget(switchRow(m_body, m_phoneSwitch, t.phoneTitle, nullptr));
    m_phoneField = new QLineEdit(initial.phone, m_body);
    m_phoneField->setObjectName(QStringLiteral("phoneField"));
    m_phoneField->setInputMethodHints(Qt::ImhDialableCharactersOnly);
    form->addWidget(m_phoneField);
    m_websiteSwitch = new ToggleSwitch(m_body);
    m_websiteSwitch->setObjectName(QStringLiteral("websiteSwitch"));
    m_websiteSwitch->setChecked(initial.websiteEnabled);
    t.websiteTitle = new QLabel(m_body);
    form->addWidget(switchRow(m_body, m_websiteSwitch, t.websiteTitle, nullptr));
    m_websiteField = new QLineEdit(initial.website, m_body);
    m_websiteField->setObjectName(QStringLiteral("websiteField"));
    m_websiteField->setInputMethodHints(Qt::ImhUrlCharactersOnly);
    form->addWidget(m_websiteField);
    m_websiteError = formFieldError(m_body);
    m_websiteError->setObjectName(QStringLiteral("websiteError"));
    form->addWidget(m_websiteError);
    // Connected after both switches have their starting state, since refresh() also touches the
    // cost box and the buttons, which are built later. The website's text is watched as well
    // because its validity is shown while typing.
    connect(m_phoneSwitch, &QAbstractButton::toggled, this, [this] { refresh(); });
    connect(m_websiteSwitch, &QAbstractButton::toggled, this, [this] { refresh(); });
    connect(m_websiteField, &QLineEdit::textChanged, this, [this] { refresh(); });
    m_autoRenew = new ToggleSwitch(m_body);
    m_autoRenew->setChecked(initial.autoRenew);
    t.autoRenewTitle = new QLabel(m_body);
    t.autoRenewSubtitle = formHint(m_body);
    form->addWidget(switchRow(m_body, m_autoRenew, t.autoRenewTitle, t.autoRenewSubtitle));
    form->addSpacing(Spacing::sm);
}

// The username with its change, restore and history, all on the point's own calls.
void PointEditPage::addUsernameSection(QVBoxLayout* form)
{
    m_texts->usernameHeader = formSectionHeader(m_body);
    form->addWidget(m_texts->usernameHeader);
    // The repository takes ids as text, while the point holds a number.
    const QString pointId = QString::number(m_point.id());
    std::shared_ptr<PointEditingRepository> points = m_points;
    UsernameSection::Calls calls;
    // The callbacks capture the repository and the id instead of the page, so a request still
    // running after the page is gone has what it needs. They are plain lambdas that forward to
    // coroutine functions: a lambda that was itself a coroutine would lose its captures once the
    // lambda object was destroyed.
    calls.change = [points, pointId](QString value) { return changePointUsername(points, pointId, std::move(value)); };
    calls.restore = [points, pointId](QString value) {
        return restorePointUsername(points, pointId, std::move(value));
    };
    // Passes the repository's task on as it is, so a failure reaches the section that awaits it,
    // unlike in usernameHistoryOf(), which swallows it.
    calls.history = [points, pointId] { return points->usernameHistory(pointId); };
    m_username = new UsernameSection(m_point.username().value_or(QString()), std::move(calls), m_context, m_body);
    form->addWidget(m_username);
    form->addSpacing(Spacing::sm);
}

// The monthly cost, shown once the base cost came.
QWidget* PointEditPage::buildCostBox()
{
    m_costBox = new QWidget(m_body);
    m_costBox->setObjectName(QStringLiteral("costBox"));
    Theme::setSurface(m_costBox, Theme::Surface::tonalCard);
    auto* costLine = new QVBoxLayout(m_costBox);
    costLine->setContentsMargins(Spacing::md, Spacing::md, Spacing::md, Spacing::md);
    m_cost = new QLabel(m_costBox);
    m_cost->setObjectName(QStringLiteral("monthlyCost"));
    costLine->addWidget(m_cost);
    // Stays hidden until refresh() finds m_costLoaded set, which loadCostAndHistory() does at its
    // end.
    m_costBox->hide();
    return m_costBox;
}

// Defined here because Texts is only declared within the class and completed above; an owning
// smart pointer needs the complete type to delete it.
PointEditPage::~PointEditPage() = default;

EmojiPicker* PointEditPage::emojiPicker() const
{
    return m_look->emojiPicker();
}

ColorPicker* PointEditPage::colorPicker() const
{
    return m_look->colorPicker();
}

QLineEdit* PointEditPage::usernameField() const
{
    return m_username->field();
}

UsernameHistoryList* PointEditPage::historyList() const
{
    return m_username->historyList();
}

// Sets every fixed text anew from the current language; it serves both the first display and later
// changes. The texts that depend on state, the cost and the website error, are left to the
// refresh() at the end.
void PointEditPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.editPoint());
    m_delete->setToolTip(l10n.deletePoint());
    Texts& t = *m_texts;
    m_look->setHeaders(l10n.pointEmoji(), l10n.pointColor());
    t.nameHeader->setText(l10n.pointName());
    m_nameField->setPlaceholderText(l10n.pointName());
    t.descriptionHeader->setText(l10n.pointDescription());
    m_descriptionField->setPlaceholderText(l10n.pointDescription());
    t.hoursHeader->setText(l10n.workingHoursLabel());
    t.phoneTitle->setText(l10n.pointPhone());
    m_phoneField->setPlaceholderText(l10n.phoneNumber());
    t.websiteTitle->setText(l10n.pointWebsite());
    m_websiteField->setPlaceholderText(l10n.websiteUrl());
    t.autoRenewTitle->setText(l10n.pointAutoRenew());
    t.autoRenewSubtitle->setText(l10n.autoRenewDescription());
    t.usernameHeader->setText(l10n.pointUsernameTitle());
    m_save->setLabel(l10n.save());
    // refresh() does not touch the name error, so one that is on show has to be translated here.
    if (m_nameError->isVisible())
        m_nameError->setText(l10n.pointNameRequired());
    refresh();
}

// Qt sends LanguageChange when a translator is installed or removed, which lets an open page
// switch language without losing what was typed.
void PointEditPage::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

// A website that is switched off is never refused, whatever its field holds. saveNow() still sends
// that text on, together with websiteEnabled as false.
bool PointEditPage::websiteRefused() const
{
    return m_websiteSwitch->isChecked() && !websiteAddress(m_websiteField->text());
}

// Reads the widgets, not m_point, so the figure follows edits that are not saved yet. The base
// cost and the chat's commission are the only parts that come from the server.
qint64 PointEditPage::estimatedMonthlyCost() const
{
    return pointMonthlyCost(m_baseCost, m_chatCommission, m_phoneSwitch->isChecked(), m_phoneField->text(),
                            m_websiteSwitch->isChecked(), m_websiteField->text(), m_tags->tags().size());
}

// Recomputes everything from the present state, so it can be called repeatedly and in any
// situation once the page is built. A handler only has to change its member or widget and then
// call this.
void PointEditPage::refresh()
{
    m_pin->setPoint(m_emoji, pointColorToHex(m_color));
    m_phoneField->setVisible(m_phoneSwitch->isChecked());
    m_websiteField->setVisible(m_websiteSwitch->isChecked());
    showFieldError(m_websiteField, m_websiteError,
                   websiteRefused() ? std::optional<QString>(AppLocalizations::current().websiteInvalid())
                                    : std::nullopt);
    m_costBox->setVisible(m_costLoaded);
    m_cost->setText(AppLocalizations::current().pointMonthlyCostCalc(int(estimatedMonthlyCost())));
    // Both buttons follow m_saving, so whoever changes that flag has to call refresh() unless the
    // page is about to close.
    m_save->setBusy(m_saving);
    m_delete->setEnabled(!m_saving);
}

void PointEditPage::snack(const QString& text, bool failure)
{
    // The message is dropped when no overlay host is found for the page.
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(failure ? SnackBar::failure(text) : SnackBar::success(text));
}

const QStringList& PointEditPage::tags() const
{
    return m_tags->tags();
}

QLineEdit* PointEditPage::tagField() const
{
    return m_tags->field();
}

PointTagChips* PointEditPage::tagChips() const
{
    return m_tags->chips();
}

// Checks the form and starts the save. The name is trimmed for the check, so three spaces count as
// empty. Both fields are judged before returning, so a missing name and a bad website are marked
// in the same attempt.
void PointEditPage::saveChanges()
{
    if (m_saving)
        return;
    const bool nameOk = !m_nameField->text().trimmed().isEmpty();
    showFieldError(m_nameField, m_nameError,
                   nameOk ? std::nullopt : std::optional<QString>(AppLocalizations::current().pointNameRequired()));
    if (websiteRefused())
        m_websiteField->setFocus(Qt::OtherFocusReason);
    if (!nameOk || websiteRefused())
        return;
    // Set before the coroutine starts, so a second click or Return is turned away by the check at
    // the top while the request runs.
    m_saving = true;
    refresh();
    detached(saveNow(), QStringLiteral("edit point: save"));
}

QCoro::Task<> PointEditPage::saveNow()
{
    // The page can be destroyed while the server answers. After each co_await, members may be
    // touched only once this guard has been checked.
    auto alive = guard(this);
    // All fields are read before the first co_await, so the request holds one consistent state of
    // the form, and anything typed while it runs is not part of it.
    PointEditValues values;
    values.name = m_nameField->text();
    values.description = m_descriptionField->toPlainText();
    values.emoji = m_emoji;
    values.color = m_color;
    values.workingHours = m_hoursField->text();
    values.phone = m_phoneField->text();
    values.website = m_websiteField->text();
    values.phoneEnabled = m_phoneSwitch->isChecked();
    values.websiteEnabled = m_websiteSwitch->isChecked();
    values.autoRenew = m_autoRenew->isChecked();
    values.tags = m_tags->tags();
    const PointUpdate update = pointUpdate(values);
    const QString pointId = QString::number(m_point.id());
    try {
        const Point updated = co_await m_points->updatePoint(pointId, update);
        if (!alive)
            co_return;
        m_saving = false;
        closeWith(PointEditResult{updated});
    } catch (...) {
        // Has to be read inside the catch block, where the exception is still the current one.
        const QString error = currentFailureText();
        if (!alive)
            co_return;
        // Clearing the flag and refreshing makes the buttons usable again. The form keeps its
        // contents, so the user can simply retry.
        m_saving = false;
        refresh();
        snack(error, true);
    }
}

// The common end of a save and a deletion; the result holds either the updated point or
// PointDeleted. It is copied into m_result before closed() is emitted, so listeners can already
// read it, and is moved into the closer only as the last step.
void PointEditPage::closeWith(PointEditResult result)
{
    m_result = result;
    Q_EMIT closed();
    // Through the stack that holds the page: the right pane's, else the router's.
    m_closer.close(std::move(result));
}

// Asks the server what deletion would mean, puts the question to the user, and deletes only on a
// clear yes. Each of the three waits gives the page time to disappear, so the guard is checked
// after every one.
QCoro::Task<> PointEditPage::confirmAndDelete()
{
    OverlayHost* host = m_context.overlay(this);
    if (!host || m_saving)
        co_return;
    auto alive = guard(this);
    // Who owns the chat and what the events' banks hold decide what the question says.
    std::optional<PointDeletionTerms> terms;
    // A failure here does not stop the deletion: terms stays empty, and pointDeletionText() words
    // the question without them.
    try {
        auto asking = m_points->deletionTerms(QString::number(m_point.id()), QString::number(m_point.chatId()));
        terms = co_await std::move(asking);
    } catch (...) {
        qCWarning(lcMap).noquote() << "Reading what deleting the point means failed:" << currentExceptionText();
    }
    // The overlay is looked up again because the earlier pointer may be out of date after the
    // wait. A save may also have begun meanwhile, hence the second look at m_saving.
    host = alive ? m_context.overlay(this) : nullptr;
    if (!host || m_saving)
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.deletePoint(), pointDeletionText(terms));
    dialog->addAnswer(l10n.cancel(), false, false);
    QPushButton* confirm = dialog->addAnswer(l10n.deletePoint(), true, true);
    confirm->setObjectName(QStringLiteral("confirmDelete"));
    Theme::setVariant(confirm, Theme::ButtonVariant::destructive);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> yes = co_await std::move(shown);
    // No answer counts as a no: Cancel gives false, a dialog closed without a choice gives an
    // empty optional, and value_or(false) treats both alike.
    if (!alive || !yes.value_or(false))
        co_return;
    try {
        const QString pointId = QString::number(m_point.id());
        co_await m_points->deletePoint(pointId);
        if (!alive)
            co_return;
        closeWith(PointDeleted{});
    } catch (...) {
        const QString error = currentFailureText();
        // The page stays open after a failed deletion, so the message appears on it and the user
        // can try again.
        if (alive)
            snack(error, true);
    }
}

QCoro::Task<> PointEditPage::loadCostAndHistory()
{
    auto alive = guard(this);
    const QString pointId = QString::number(m_point.id());
    // Both requests run together; neither throws, so neither is dropped while the other runs.
    QCoro::Task<std::optional<PointBaseCost>> costTask = baseCostOf(m_points, pointId);
    // QCoro tasks start running when they are called, not when they are awaited, so this request
    // is under way before the first is awaited. With answers after 300 ms and 200 ms the wait is
    // about 300 ms, not 500.
    QCoro::Task<std::optional<QList<UsernameHistoryEntry>>> historyTask = usernameHistoryOf(m_points, pointId);
    const std::optional<PointBaseCost> cost = co_await std::move(costTask);
    const std::optional<QList<UsernameHistoryEntry>> history = co_await std::move(historyTask);
    if (!alive)
        co_return;
    // The two answers are applied together or not at all. If either request failed, the base cost
    // and the commission keep their earlier values and the username section is given no history.
    if (cost && history) {
        m_baseCost = cost->baseCost;
        m_chatCommission = cost->chatCommission;
        m_username->setHistory(*history);
    }
    m_costLoaded = true;
    refresh();
}

}  // namespace zelmo
