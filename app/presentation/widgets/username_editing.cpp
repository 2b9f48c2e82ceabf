#include "presentation/widgets/username_editing.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/json/json.h"
#include "core/time/date_time.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/busy_button.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace zelmo {

QString withoutExceptionPrefix(const QString& text)
{
    static const QString prefix = QStringLiteral("Exception: ");
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString usernameErrorText(const QString& message)
{
    const QString lower = message.toLower();
    const AppLocalizations l10n = AppLocalizations::of(nullptr);
    if (lower.contains(QLatin1String("already taken")))
        return l10n.usernameTaken();
    if (lower.contains(QLatin1String("reserved and cannot")))
        return l10n.usernameReservedFormat();
    if (lower.contains(QLatin1String("username may only contain")))
        return l10n.usernameInvalidChars();
    return message;
}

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

QList<UsernameHistoryEntry> usernameHistoryEntries(const QList<Json>& history)
{
    QList<UsernameHistoryEntry> out;
    for (const Json& item : history) {
        if (!item.is_object())
            continue;
        UsernameHistoryEntry entry;
        const Json& name = json::valueOrNull(item, "username");
        entry.username = name.is_string() ? json::toQString(name.get<std::string>()) : json::displayText(name);
        const Json& expires = json::valueOrNull(item, "expires_at");
        if (expires.is_string()) {
            if (const auto at = DateTime::tryParse(json::toQString(expires.get<std::string>()))) {
                const DateTime local = at->toLocal();
                entry.until = QDate(int(local.year()), int(local.month()), int(local.day()));
            }
        }
        out.append(entry);
    }
    return out;
}

std::optional<QString> usernameUntilText(const UsernameHistoryEntry& entry)
{
    if (!entry.until)
        return std::nullopt;
    return AppLocalizations::of(nullptr).pointUsernameUntil(entry.until->toString(QStringLiteral("dd.MM.yyyy")));
}

void addAtPrefix(QLineEdit* field)
{
    // Usernames are Latin letters, digits and "_": "@name" reads left to right in every language.
    field->setLayoutDirection(Qt::LeftToRight);
    auto* row = new QHBoxLayout(field);
    row->setContentsMargins(12, 0, 0, 0);
    auto* at = new QLabel(QStringLiteral("@"), field);
    at->setObjectName(QStringLiteral("atPrefix"));
    at->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(at);
    row->addStretch();
    field->setTextMargins(at->sizeHint().width() + 2, 0, 0, 0);
}

// ------------------------------------------------------------------------------------ dialog

namespace {

class UsernameDialog : public QWidget {
public:
    UsernameDialog(AppRouter* router, std::function<QCoro::Task<QString>(QString)> change)
        : m_router(router), m_change(std::move(change))
    {
        setObjectName(QStringLiteral("usernameDialog"));
        setMinimumWidth(320);
        const AppLocalizations l10n = AppLocalizations::of(this);
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(24, 24, 24, 16);
        column->setSpacing(12);
        auto* title = new QLabel(l10n.pointUsernameChange(), this);
        title->setStyleSheet(QStringLiteral("font-size: 20px;"));
        column->addWidget(title);
        field = new QLineEdit(this);
        field->setObjectName(QStringLiteral("usernameField"));
        field->setPlaceholderText(l10n.pointUsernameHint());
        addAtPrefix(field);
        column->addWidget(field);
        error = new QLabel(this);
        error->setObjectName(QStringLiteral("usernameError"));
        error->setWordWrap(true);
        error->setTextFormat(Qt::PlainText);
        error->setStyleSheet(QStringLiteral("color: #F44336; font-size: 12px;"));
        error->hide();
        column->addWidget(error);
        auto* actions = new QHBoxLayout;
        actions->addStretch();
        cancel = new QPushButton(l10n.cancel(), this);
        cancel->setProperty("variant", QStringLiteral("text"));
        confirm = new BusyButton({.spinnerSize = 16, .spinnerLook = {.color = QColor(Qt::white)}}, this);
        confirm->setObjectName(QStringLiteral("usernameConfirm"));
        confirm->setProperty("variant", QStringLiteral("filled"));
        confirm->setLabel(l10n.confirm());
        confirm->setMinimumWidth(96);
        actions->addWidget(cancel);
        actions->addWidget(confirm);
        column->addLayout(actions);

        connect(field, &QLineEdit::textEdited, this, [this](const QString& text) {
            const QString kept = usernameCharactersOnly(text);
            if (kept == text)
                return;
            const int cursor = field->cursorPosition() - int(text.left(field->cursorPosition()).size() -
                                                             usernameCharactersOnly(text.left(field->cursorPosition())).size());
            const QSignalBlocker block(field);
            field->setText(kept);
            field->setCursorPosition(cursor);
        });
        connect(cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
        connect(confirm, &QPushButton::clicked, this, [this] { startConfirm(); });
        connect(field, &QLineEdit::returnPressed, this, [this] {
            if (!m_busy)
                startConfirm();
        });
        field->setFocus();
    }

    QLineEdit* field = nullptr;
    QLabel* error = nullptr;
    QPushButton* cancel = nullptr;
    BusyButton* confirm = nullptr;

private:
    void startConfirm();
    QCoro::Task<> runConfirm(QString value);

    void setBusy(bool busy)
    {
        m_busy = busy;
        confirm->setBusy(busy);
        cancel->setEnabled(!busy);
    }

    AppRouter* m_router;
    std::function<QCoro::Task<QString>(QString)> m_change;
    bool m_busy = false;
};

void UsernameDialog::startConfirm()
{
    const QString value = field->text().trimmed();
    if (value.isEmpty())
        return;
    error->hide();
    setBusy(true);
    detached(runConfirm(value), QStringLiteral("username change"));
}

QCoro::Task<> UsernameDialog::runConfirm(QString value)
{
    QPointer<UsernameDialog> self(this);
    AppRouter* router = m_router;
    try {
        QString username = co_await m_change(value);
        if (self)
            OverlayHost::close(this, username);
    } catch (...) {
        const QString message = withoutExceptionPrefix(currentExceptionText());
        if (!self)
            co_return;
        if (isInsufficientFundsError(message)) {
            QWidget* host = OverlayHost::of(this) ? OverlayHost::of(this)->root() : nullptr;
            OverlayHost::close(this);
            if (host && router)
                showInsufficientFundsDialog(host, *router);
        } else if (isEmailNotVerifiedError(message)) {
            QWidget* host = OverlayHost::of(this) ? OverlayHost::of(this)->root() : nullptr;
            OverlayHost::close(this);
            if (host)
                showEmailNotVerifiedDialog(host);
        } else {
            setBusy(false);
            error->setText(usernameErrorText(message));
            error->show();
        }
    }
}

}  // namespace

QCoro::Task<std::optional<QString>> showUsernameChangeDialog(QWidget* context, AppRouter* router,
                                                             std::function<QCoro::Task<QString>(QString)> change)
{
    OverlayHost* host = OverlayHost::of(context);
    if (!host)
        co_return std::nullopt;
    QWidget* dialog = new UsernameDialog(router, std::move(change));
    const std::any result = co_await host->showDialog(dialog);
    if (const QString* username = std::any_cast<QString>(&result))
        co_return *username;
    co_return std::nullopt;
}

// ------------------------------------------------------------------------------ history list

UsernameHistoryList::UsernameHistoryList(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("usernameHistory"));
    m_rows = new QVBoxLayout(this);
    m_rows->setContentsMargins(0, 8, 0, 0);
    m_rows->setSpacing(0);
    hide();
}

void UsernameHistoryList::setEntries(QList<UsernameHistoryEntry> entries)
{
    m_entries = std::move(entries);
    rebuild();
}

void UsernameHistoryList::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        rebuild();
    QWidget::changeEvent(event);
}

void UsernameHistoryList::rebuild()
{
    while (QLayoutItem* item = m_rows->takeAt(0)) {
        if (QWidget* w = item->widget())
            w->deleteLater();
        delete item;
    }
    setVisible(!m_entries.isEmpty());
    if (m_entries.isEmpty())
        return;
    const AppLocalizations l10n = AppLocalizations::of(this);
    auto* caption = new QLabel(l10n.pointUsernameHistory(), this);
    caption->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
    m_rows->addWidget(caption);
    for (const UsernameHistoryEntry& entry : std::as_const(m_entries)) {
        auto* row = new QWidget(this);
        auto* line = new QHBoxLayout(row);
        line->setContentsMargins(0, 4, 0, 4);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto* name = new QLabel(QStringLiteral("@") + entry.username, row);
        name->setTextFormat(Qt::PlainText);
        texts->addWidget(name);
        if (const auto until = usernameUntilText(entry)) {
            auto* sub = new QLabel(*until, row);
            sub->setStyleSheet(QStringLiteral("color: #9E9E9E; font-size: 12px;"));
            texts->addWidget(sub);
        }
        line->addLayout(texts, 1);
        auto* restore = new QPushButton(l10n.pointUsernameRestore(), row);
        restore->setObjectName(QStringLiteral("restoreUsername"));
        restore->setProperty("variant", QStringLiteral("text"));
        restore->setCursor(Qt::PointingHandCursor);
        const QString username = entry.username;
        connect(restore, &QPushButton::clicked, this, [this, username] { Q_EMIT restoreRequested(username); });
        line->addWidget(restore);
        m_rows->addWidget(row);
    }
}

// --------------------------------------------------------------------------- username section

UsernameSection::UsernameSection(QString username, Calls calls, AppRouter* router, QWidget* parent)
    : QWidget(parent), m_calls(std::move(calls)), m_router(router)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    m_field = new QLineEdit(username, this);
    m_field->setObjectName(QStringLiteral("usernameDisplay"));
    m_field->setReadOnly(true);
    addAtPrefix(m_field);
    row->addWidget(m_field, 1);
    m_change = new QPushButton(this);
    m_change->setObjectName(QStringLiteral("changeUsernameButton"));
    m_change->setProperty("variant", QStringLiteral("outlined"));
    m_change->setCursor(Qt::PointingHandCursor);
    connect(m_change, &QPushButton::clicked, this, [this] { detached(runChange(), QStringLiteral("username change")); });
    row->addWidget(m_change);
    column->addLayout(row);
    m_history = new UsernameHistoryList(this);
    connect(m_history, &UsernameHistoryList::restoreRequested, this,
            [this](const QString& name) { detached(runRestore(name), QStringLiteral("username restore")); });
    column->addWidget(m_history);
    retranslate();
}

void UsernameSection::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::of(this);
    m_field->setPlaceholderText(l10n.pointUsernameHint());
    m_change->setText(l10n.pointUsernameChange());
}

void UsernameSection::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslate();
    QWidget::changeEvent(event);
}

void UsernameSection::setHistory(const QList<Json>& history)
{
    m_history->setEntries(usernameHistoryEntries(history));
}

QCoro::Task<> UsernameSection::reloadHistory()
{
    QPointer<UsernameSection> self(this);
    try {
        QCoro::Task<QList<Json>> load = m_calls.history();
        const QList<Json> history = co_await std::move(load);
        if (self)
            setHistory(history);
    } catch (...) {
        // The list keeps what it showed.
    }
}

QCoro::Task<> UsernameSection::runChange()
{
    QPointer<UsernameSection> self(this);
    // The dialog's task is made in its own statement: temporaries with destructors inside a
    // co_await expression are destroyed twice by this compiler.
    QCoro::Task<std::optional<QString>> dialog = showUsernameChangeDialog(this, m_router, m_calls.change);
    const std::optional<QString> username = co_await std::move(dialog);
    if (!self || !username)
        co_return;
    m_field->setText(*username);
    if (OverlayHost* host = OverlayHost::of(this))
        host->showSnackBar(SnackBar::success(AppLocalizations::of(this).pointUsernameChanged()));
    co_await reloadHistory();
}

QCoro::Task<> UsernameSection::runRestore(QString username)
{
    QPointer<UsernameSection> self(this);
    try {
        QCoro::Task<QString> restore = m_calls.restore(username);
        const QString now = co_await std::move(restore);
        if (!self)
            co_return;
        m_field->setText(now);
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnackBar(SnackBar::success(AppLocalizations::of(this).pointUsernameRestored()));
        co_await reloadHistory();
    } catch (...) {
        const QString error = withoutExceptionPrefix(currentExceptionText());
        if (!self)
            co_return;
        if (OverlayHost* host = OverlayHost::of(this))
            host->showSnackBar(SnackBar::failure(error));
    }
}

}  // namespace zelmo
