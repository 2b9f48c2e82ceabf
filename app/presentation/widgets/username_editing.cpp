/*
 * Lets a user change a username in a dialog and win back reserved names from a list.
 * UsernameSection starts both as detached coroutines: the change goes through
 * showUsernameChangeDialog() and the dialog's own runConfirm(), a restore goes straight to the
 * owner's call. Either way the name that comes back is put in the read-only field, a snack bar is
 * shown and the history is loaded again. A widget can be destroyed while a server call runs, so
 * the coroutines take a guard first and test it after waiting, before they touch members.
 */
#include "presentation/widgets/username_editing.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/navigation/app_navigator.h"
#include "core/theme/theme.h"
#include "core/time/date_time.h"
#include "core/utils/text_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

namespace zelmo {

// Looks for fragments, so the words around them may vary. Lowering is done on a copy: a message
// that matches nothing comes back in its own letter case.
QString usernameErrorText(const QString& message)
{
    const QString lower = message.toLower();
    const AppLocalizations l10n = AppLocalizations::current();
    if (lower.contains(QLatin1String("already taken")))
        return l10n.usernameTaken();
    if (lower.contains(QLatin1String("reserved and cannot")))
        return l10n.usernameReservedFormat();
    if (lower.contains(QLatin1String("username may only contain")))
        return l10n.usernameInvalidChars();
    return message;
}

// Compares code units with ASCII ranges, because QChar's own letter test would also let in
// accented and non-Latin letters. "Jo-é_7" becomes "Jo_7".
QString usernameCharactersOnly(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || u == '_')
            out.append(c);
    }
    return out;
}

std::optional<QString> reservedUntilText(const std::optional<QString>& expiresAt)
{
    if (!expiresAt)
        return std::nullopt;
    const std::optional<DateTime> parsed = DateTime::tryParse(*expiresAt);
    if (!parsed)
        return std::nullopt;
    // The day is taken after the shift to local time, so it can differ from the day in the stored
    // text: 23:30 UTC on the 5th is the 6th for a user two hours ahead.
    const DateTime local = parsed->toLocal();
    return twoDigits(local.day()) + QLatin1Char('.') + twoDigits(local.month()) + QLatin1Char('.') +
           QString::number(local.year());
}

std::optional<QString> usernameUntilText(const UsernameHistoryEntry& entry)
{
    const std::optional<QString> until = reservedUntilText(entry.expiresAt);
    if (!until)
        return std::nullopt;
    return AppLocalizations::current().pointUsernameUntil(*until);
}

namespace {

// Keeps the "@" label at the field's leading edge and the text clear of it, in either direction.
class LeadingAtPrefix : public QObject {
public:
    // The label is a child of the field and is placed by hand, without a layout. place() runs here
    // once for a field that already has its size; the event filter repeats it later.
    explicit LeadingAtPrefix(QLineEdit* field) : QObject(field), m_field(field)
    {
        m_label = new QLabel(QStringLiteral("@"), field);
        m_label->setObjectName(QStringLiteral("atPrefix"));
        Theme::setTextRole(m_label, Theme::TextRole::secondary);
        // A click on the "@" goes through to the field and puts the cursor there.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = m_label->font();
        f.setPixelSize(FontSize::bodyLarge);
        m_label->setFont(f);
        field->installEventFilter(this);
        place();
    }

protected:
    // These events can change where the leading edge is or how wide the field is. The event is
    // passed on, not consumed, so the field still handles it as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (watched == m_field && (event->type() == QEvent::Resize || event->type() == QEvent::LayoutDirectionChange ||
                                   event->type() == QEvent::Show))
            place();
        return QObject::eventFilter(watched, event);
    }

private:
    void place()
    {
        const int inset = 12;
        const QSize size = m_label->sizeHint();
        const bool rtl = m_field->layoutDirection() == Qt::RightToLeft;
        // With a field 300 wide and a label 14 wide, x is 12 in left-to-right and 300 - 12 - 14 =
        // 274 in right-to-left.
        const int x = rtl ? m_field->width() - inset - size.width() : inset;
        m_label->setGeometry(x, (m_field->height() - size.height()) / 2, size.width(), size.height());
        // The margin is the label's width plus a gap of 2. The opposite side is set to 0 in the
        // same call, so a change of direction leaves no old gap behind.
        const int room = size.width() + 2;
        m_field->setTextMargins(rtl ? 0 : room, 0, rtl ? room : 0, 0);
        // A Latin name would sit at the far edge of a right-to-left field: it stands by the "@".
        m_field->setAlignment((rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
    }

    QLineEdit* m_field;
    QLabel* m_label = nullptr;
};

}  // namespace

void addAtPrefix(QLineEdit* field, AtPrefixDirection direction)
{
    if (direction == AtPrefixDirection::followsLayout) {
        // The field is the object's parent and deletes it, so the pointer need not be kept.
        new LeadingAtPrefix(field);
        return;
    }
    // Usernames are Latin letters, digits and "_": "@name" reads left to right in every language.
    field->setLayoutDirection(Qt::LeftToRight);
    // The direction is fixed here, so a plain layout can hold the label at the left and no event
    // filter is needed. The stretch takes up the rest of the width.
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(Spacing::md, 0, 0, 0);
    auto* at = new QLabel(QStringLiteral("@"), field);
    at->setObjectName(QStringLiteral("atPrefix"));
    at->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(at);
    row->addStretch();
    field->setTextMargins(at->sizeHint().width() + 2, 0, 0, 0);
}

// ------------------------------------------------------------------------------------ dialog

UsernameChangeDialog::UsernameChangeDialog(Change change, std::shared_ptr<AppNavigator> navigator,
                                           AtPrefixDirection prefix, OverlayHost* host, QWidget* parent,
                                           const QString& price)
    : QWidget(parent), m_change(std::move(change)), m_navigator(std::move(navigator)), m_host(host)
{
    setObjectName(QStringLiteral("usernameDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(Spacing::xxl, Spacing::xxl, Spacing::xxl, Spacing::lg);
    column->setSpacing(Spacing::md);
    auto* title = new QLabel(AppLocalizations::current().pointUsernameChange(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    Theme::setTextRole(title, Theme::TextRole::headlineSmall);
    column->addWidget(title);
    column->addWidget(buildField(prefix));
    if (!price.isEmpty()) {
        auto* cost = new QLabel(price, this);
        cost->setObjectName(QStringLiteral("usernamePrice"));
        cost->setWordWrap(true);
        Theme::setTextRole(cost, Theme::TextRole::bodySmall);
        column->addWidget(cost);
    }
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("usernameError"));
    // A refusal that usernameErrorText() does not know is shown as it came, so any markup in it
    // must appear as plain characters.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    Theme::setTextRole(m_error, Theme::TextRole::error);
    m_error->hide();
    column->addWidget(m_error);
    column->addLayout(buildActions());
}

// The "@name" field: anything but letters, digits and "_" is dropped, typed, pasted or set.
QLineEdit* UsernameChangeDialog::buildField(AtPrefixDirection prefix)
{
    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("usernameInput"));
    m_field->setPlaceholderText(AppLocalizations::current().pointUsernameHint());
    addAtPrefix(m_field, prefix);
    // setText() below fires textChanged again, this time with text that filtering leaves as it is,
    // so the nested call returns at the comparison and the recursion ends there.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = usernameCharactersOnly(text);
        if (kept == text)
            return;
        // Worked out before setText(), which moves the cursor to the end. Filtering just the part
        // left of the cursor counts the kept characters before it: for "ab-c" with the cursor at
        // 3, "ab-" filters to "ab" and the cursor lands at 2, between "b" and "c".
        const int cursor = int(usernameCharactersOnly(text.left(m_field->cursorPosition())).size());
        m_field->setText(kept);
        m_field->setCursorPosition(qBound(0, cursor, int(kept.size())));
    });
    // Enter comes from the field and does not pass through the Confirm button, so the busy flag is
    // tested here. Without the test, a second Enter would start a second change while the first is
    // running.
    connect(m_field, &QLineEdit::returnPressed, this, [this] {
        if (!m_busy)
            startConfirm();
    });
    return m_field;
}

// Cancel and Confirm at the trailing edge; Confirm shows a spinner while the change runs.
QHBoxLayout* UsernameChangeDialog::buildActions()
{
    const AppLocalizations l10n = AppLocalizations::current();
    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n.cancel(), this);
    m_cancel->setObjectName(QStringLiteral("usernameCancel"));
    Theme::setVariant(m_cancel, Theme::ButtonVariant::text);
    connect(m_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    actions->addWidget(m_cancel);
    m_confirm = new BusyButton({.spinnerSize = 16, .spinnerLook = {.color = QColor(Qt::white)}}, this);
    m_confirm->setObjectName(QStringLiteral("usernameConfirm"));
    Theme::setVariant(m_confirm, Theme::ButtonVariant::filled);
    m_confirm->setLabel(l10n.confirm());
    m_confirm->setMinimumWidth(96);
    connect(m_confirm, &QPushButton::clicked, this, [this] { startConfirm(); });
    actions->addWidget(m_confirm);
    return actions;
}

// 320 px is the width it asks for; a narrow window gets a narrower card rather than content
// running past the card's edge.
QSize UsernameChangeDialog::sizeHint() const
{
    QSize hint = QWidget::sizeHint();
    hint.setWidth(std::max(hint.width(), 320));
    return hint;
}

QPushButton* UsernameChangeDialog::confirmButton() const
{
    return m_confirm;
}

// Focus is requested on the next pass of the event loop, when the handling of this show event is
// over, instead of in the middle of it.
void UsernameChangeDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The field is the timer's context: gone with it, the call is dropped.
    QTimer::singleShot(0, m_field, [field = m_field] { field->setFocus(); });
}

// isHidden() reads the label's own flag, so the error is reported even if the dialog itself is not
// on screen. The text stays in the label when a new attempt hides it, which is why the flag
// decides and not the text.
QString UsernameChangeDialog::errorText() const
{
    return m_error->isHidden() ? QString() : m_error->text();
}

// Keeps the flag, both buttons and the overlay's dismissal in step. startConfirm() turns it on;
// runConfirm() turns it off when a refusal leaves the dialog open, while its other outcomes close
// the dialog.
void UsernameChangeDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_confirm->setBusy(busy);
    m_cancel->setEnabled(!busy);
    // The server may change the name (and charge for it) while this runs: the dialog stays
    // until the answer so the page takes the result.
    OverlayHost::setDismissible(this, !busy);
}

void UsernameChangeDialog::startConfirm()
{
    // An empty field ends here, before anything changes: no call is made, and an error already
    // shown stays.
    const QString value = m_field->text().trimmed();
    if (value.isEmpty())
        return;
    m_error->hide();
    // Must come before runConfirm(): a QCoro task starts running at once, so a change that fails
    // without waiting would call setBusy(false) first, and the dialog would then be left busy.
    setBusy(true);
    detached(runConfirm(value), QStringLiteral("username change"));
}

// The text is taken by value so that the coroutine keeps its own copy while it is suspended, after
// startConfirm() has returned.
QCoro::Task<> UsernameChangeDialog::runConfirm(QString value)
{
    auto alive = guard(this);
    // Copied out of the member because it is used after OverlayHost::close(this), when the
    // dialog's members must not be relied on.
    const std::shared_ptr<AppNavigator> navigator = m_navigator;
    try {
        // The task gets its own statement for the reason given in runChange().
        QCoro::Task<QString> change = m_change(value);
        // The dialog closes with the server's answer, which need not equal the typed value.
        const QString username = co_await std::move(change);
        if (alive)
            m_closer.close(username);
    } catch (...) {
        const QString message = currentFailureText();
        if (!alive)
            co_return;
        // A local copy for the same reason as the navigator. It is a QPointer, so it turns null if
        // the host is destroyed.
        const QPointer<OverlayHost> host = m_host;
        // This dialog is closed before the shared one opens, so the two do not stack. Without a
        // navigator there would be no way to the wallet, and then nothing opens.
        if (isInsufficientFundsError(message)) {
            OverlayHost::close(this);
            if (host && navigator)
                showInsufficientFundsDialog(host, navigator);
        } else if (isEmailNotVerifiedError(message)) {
            OverlayHost::close(this);
            if (host)
                showEmailNotVerifiedDialog(host);
        } else {
            // The dialog stays open with the typed name still in the field, ready to be corrected
            // and confirmed again.
            setBusy(false);
            m_error->setText(usernameErrorText(message));
            m_error->show();
        }
    }
}

// The parameters are values, not references, since the coroutine outlives the call expression that
// supplied them.
QCoro::Task<std::optional<QString>> showUsernameChangeDialog(QPointer<OverlayHost> host,
                                                             std::shared_ptr<AppNavigator> navigator,
                                                             UsernameChangeDialog::Change change,
                                                             AtPrefixDirection prefix, QString price)
{
    // A host that is gone gives the same empty result as a cancel, so the caller needs no separate
    // case for it.
    if (!host)
        co_return std::nullopt;
    auto* dialog = new UsernameChangeDialog(std::move(change), std::move(navigator), prefix, host, nullptr, price);
    QCoro::Task<std::optional<QString>> shown = host->showDialog(dialog->closer());
    const std::optional<QString> username = co_await std::move(shown);
    co_return username;
}

// ------------------------------------------------------------------------------ history list

UsernameHistoryList::UsernameHistoryList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("usernameHistory"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, Spacing::sm, 0, 0);
    m_rows->setSpacing(0);
    hide();
}

void UsernameHistoryList::setEntries(QList<UsernameHistoryEntry> entries)
{
    m_entries = std::move(entries);
    rebuild();
}

// The labels hold finished strings, so a new language means building the rows again from
// m_entries.
void UsernameHistoryList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void UsernameHistoryList::rebuild()
{
    // takeAt() hands over the layout item, which is deleted here, but the item does not own its
    // widget. The widget goes through deleteLater() because a restore that finishes without
    // waiting can lead here from inside the click of a button in one of these rows.
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    // Set on every rebuild, so the list appears with its first entry and gives its space back when
    // the last one goes.
    setVisible(!m_entries.isEmpty());
    if (m_entries.isEmpty())
        return;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* caption = new QLabel(l10n.pointUsernameHistory(), this);
    Theme::setTextRole(caption, Theme::TextRole::hint);
    m_rows->addWidget(caption);
    for (const UsernameHistoryEntry& entry : std::as_const(m_entries)) {
        auto* row = new QWidget(this);
        row->setObjectName(QStringLiteral("reservedUsername"));
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, Spacing::xs, 0, Spacing::xs);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(QStringLiteral("@") + entry.username, row);
        // Names are data, so they are shown literally and not read as rich text.
        name->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        // An entry with a missing or unreadable expiry still gets its row and restore button, just
        // without the second line.
        if (const auto until = usernameUntilText(entry)) {
            auto* sub = new QLabel(*until, row);
            sub->setObjectName(QStringLiteral("reservedUntil"));
            Theme::setTextRole(sub, Theme::TextRole::hint);
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        auto* restore = new QPushButton(l10n.pointUsernameRestore(), row);
        restore->setObjectName(QStringLiteral("restoreUsername"));
        Theme::setVariant(restore, Theme::ButtonVariant::text);
        restore->setCursor(Qt::PointingHandCursor);
        // The button keeps its own copy: "entry" refers into m_entries, which setEntries()
        // replaces.
        const QString username = entry.username;
        connect(restore, &QPushButton::clicked, this, [this, username] { Q_EMIT restoreRequested(username); });
        line->addWidget(restore);
        m_rows->addWidget(row);
    }
}

// --------------------------------------------------------------------------- username section

UsernameSection::UsernameSection(QString username, Calls calls, PageContext context, QWidget* parent)
    : QWidget(parent), m_calls(std::move(calls)), m_context(std::move(context))
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(Spacing::sm);
    m_field = new QLineEdit(username, this);
    m_field->setObjectName(QStringLiteral("usernameDisplay"));
    // The name is edited in the dialog; this field changes from code, once a change or restore has
    // succeeded.
    m_field->setReadOnly(true);
    addAtPrefix(m_field);
    row->addWidget(m_field, 1);
    m_change = new QPushButton(this);
    m_change->setObjectName(QStringLiteral("changeUsernameButton"));
    Theme::setVariant(m_change, Theme::ButtonVariant::outlined);
    m_change->setCursor(Qt::PointingHandCursor);
    connect(m_change, &QPushButton::clicked, this,
            [this] { detached(runChange(), QStringLiteral("username change")); });
    row->addWidget(m_change);
    column->addLayout(row);
    m_history = new UsernameHistoryList(this);
    connect(m_history, &UsernameHistoryList::restoreRequested, this,
            [this](const QString& name) { detached(runRestore(name), QStringLiteral("username restore")); });
    column->addWidget(m_history);
    // Comes last because it writes to the field and the button made above. The history list
    // translates itself.
    retranslate();
}

void UsernameSection::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    m_field->setPlaceholderText(l10n.pointUsernameHint());
    m_change->setText(l10n.pointUsernameChange());
}

void UsernameSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void UsernameSection::setHistory(QList<UsernameHistoryEntry> history)
{
    m_history->setEntries(std::move(history));
}

// Handles its own failures, so callers can await it with no handler. For runRestore() this means
// that a failed reload after a successful restore is logged and not shown to the user as a failed
// restore.
QCoro::Task<> UsernameSection::reloadHistory()
{
    auto alive = guard(this);
    try {
        QCoro::Task<QList<UsernameHistoryEntry>> load = m_calls.history();
        const QList<UsernameHistoryEntry> history = co_await std::move(load);
        if (alive)
            setHistory(history);
    } catch (...) {
        // The list keeps what it showed.
        qCWarning(lcShell).noquote() << "Loading the username history failed:" << currentExceptionText();
    }
}

// Refusals by the server are dealt with inside the dialog, so what arrives here is either the new
// name or nothing.
QCoro::Task<> UsernameSection::runChange()
{
    auto alive = guard(this);
    // The dialog's task is made in its own statement: temporaries with destructors inside a
    // co_await expression are destroyed twice by this compiler.
    QCoro::Task<std::optional<QString>> dialog =
        showUsernameChangeDialog(m_context.overlay(this), m_context.navigator, m_calls.change);
    const std::optional<QString> username = co_await std::move(dialog);
    // The guard comes first: the section may have been destroyed while the dialog was open. An
    // empty result leaves the field and the history as they were.
    if (!alive || !username)
        co_return;
    m_field->setText(*username);
    // The overlay is looked up again after the wait, and the snack bar is skipped if there is
    // none.
    if (OverlayHost* host = m_context.overlay(this))
        host->showSnackBar(SnackBar::success(AppLocalizations::current().pointUsernameChanged()));
    // Done last, so the new name and the message are not held up by another server call. The old
    // name may now be among the reserved ones.
    co_await reloadHistory();
}

// Takes the name by value: the signal passes a reference, which need not last until the coroutine
// resumes.
QCoro::Task<> UsernameSection::runRestore(QString username)
{
    auto alive = guard(this);
    try {
        QCoro::Task<QString> restore = m_calls.restore(username);
        const QString now = co_await std::move(restore);
        if (!alive)
            co_return;
        // Shows the name the call returned, not the one that was asked for.
        m_field->setText(now);
        if (OverlayHost* host = m_context.overlay(this))
            host->showSnackBar(SnackBar::success(AppLocalizations::current().pointUsernameRestored()));
        co_await reloadHistory();
    } catch (...) {
        // A restore has no dialog to show an error in, so the failure text goes to a snack bar.
        // The field and the list keep what they showed.
        const QString error = currentFailureText();
        if (!alive)
            co_return;
        if (OverlayHost* host = m_context.overlay(this))
            host->showSnackBar(SnackBar::failure(error));
    }
}

}  // namespace zelmo
