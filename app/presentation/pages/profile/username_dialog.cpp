/*
 * Builds the username dialog and runs the change it is asked for. Input is filtered while it is
 * typed, and Confirm or Enter starts a coroutine that waits for the change function given at
 * construction. Success and two recognised refusals close the dialog and then call the owner's
 * callback, if one is set; other failures appear as text under the field. The dialog can be
 * destroyed while the call runs, so after the wait the coroutine uses a guarded pointer and local
 * copies. The helper that puts an "@" inside a line edit works on its own and can serve other
 * forms.
 */
#include "presentation/pages/profile/username_dialog.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "generated/l10n/app_localizations.h"
#include "presentation/pages/profile/profile_rules.h"
#include "presentation/widgets/busy_spinner.h"
#include "presentation/widgets/overlay_host.h"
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

namespace {

// Keeps the "@" label at the field's leading edge and the text clear of it.
class LeadingPrefix : public QObject {
public:
    LeadingPrefix(QLineEdit* field, const QString& text) : QObject(field), m_field(field)
    {
        m_label = new QLabel(text, field);
        m_label->setObjectName(QStringLiteral("fieldPrefix"));
        m_label->setProperty("textRole", QStringLiteral("secondary"));
        // Clicks on the "@" reach the field beneath it, which takes the focus as usual.
        m_label->setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = m_label->font();
        f.setPixelSize(15);
        m_label->setFont(f);
        field->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        // The label is in no layout, so it has to be moved by hand when the field's size or
        // direction changes. The event is then passed on, so that the field still handles it.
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
        // In a field 300 px wide, a 14 px label starts at 12, or at 300 - 12 - 14 = 274 when the
        // direction is right to left.
        const int x = rtl ? m_field->width() - inset - size.width() : inset;
        m_label->setGeometry(x, (m_field->height() - size.height()) / 2, size.width(), size.height());
        const int room = size.width() + 2;
        // The side without the label is set back to 0, so a change of direction leaves no old
        // margin behind. A 14 px label gives a margin of 16.
        m_field->setTextMargins(rtl ? 0 : room, 0, rtl ? room : 0, 0);
    }

    QLineEdit* m_field;
    QLabel* m_label = nullptr;
};

}  // namespace

void addLeadingAtPrefix(QLineEdit* field)
{
    // The field becomes the parent of this object and deletes it, so no pointer has to be kept.
    new LeadingPrefix(field, QStringLiteral("@"));
}

UsernameChangeDialog::UsernameChangeDialog(Change change, QWidget* parent) : QWidget(parent), m_change(std::move(change))
{
    setObjectName(QStringLiteral("usernameDialog"));
    const AppLocalizations l10n = AppLocalizations::of(parent ? parent : this);
    setMinimumWidth(320);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(24, 24, 24, 16);
    column->setSpacing(12);
    auto* title = new QLabel(l10n.pointUsernameChange(), this);
    title->setObjectName(QStringLiteral("dialogTitle"));
    title->setWordWrap(true);
    QFont f = title->font();
    f.setPixelSize(20);
    title->setFont(f);
    column->addWidget(title);

    m_field = new QLineEdit(this);
    m_field->setObjectName(QStringLiteral("usernameInput"));
    m_field->setPlaceholderText(l10n.pointUsernameHint());
    addLeadingAtPrefix(m_field);
    // Anything but letters, digits and "_" is dropped, typed or pasted.
    connect(m_field, &QLineEdit::textChanged, this, [this](const QString& text) {
        const QString kept = ProfileRules::filterUsernameInput(text);
        // setText() below emits textChanged again and re-enters this handler. The second pass ends
        // here, because filtering text that is already filtered changes nothing.
        if (kept == text)
            return;
        // Filtering only the text before the cursor tells how many kept characters precede it: in
        // "ab-c" with the cursor at 3, "ab-" becomes "ab" and the cursor goes to 2. This must be
        // read before setText(), which moves the cursor to the end.
        const int cursor = int(ProfileRules::filterUsernameInput(text.left(m_field->cursorPosition())).size());
        m_field->setText(kept);
        m_field->setCursorPosition(qBound(0, cursor, int(kept.size())));
    });
    // click() does nothing on a disabled button, so Enter is ignored while a change runs. The
    // button is created further down, but is only looked up when the key is pressed.
    connect(m_field, &QLineEdit::returnPressed, this, [this] { m_confirm->click(); });
    column->addWidget(m_field);
    m_error = new QLabel(this);
    m_error->setObjectName(QStringLiteral("usernameError"));
    // The message can come from the server, so it is shown literally and not read as rich text.
    m_error->setTextFormat(Qt::PlainText);
    m_error->setWordWrap(true);
    m_error->setProperty("textRole", QStringLiteral("error"));
    m_error->hide();
    column->addWidget(m_error);

    auto* actions = new QHBoxLayout;
    actions->addStretch(1);
    m_cancel = new QPushButton(l10n.cancel(), this);
    m_cancel->setObjectName(QStringLiteral("usernameCancel"));
    connect(m_cancel, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    actions->addWidget(m_cancel);
    m_confirm = new QPushButton(l10n.confirm(), this);
    m_confirm->setObjectName(QStringLiteral("usernameConfirm"));
    m_confirm->setProperty("variant", QStringLiteral("filled"));
    auto* confirmRow = new QHBoxLayout(m_confirm);
    confirmRow->setContentsMargins(0, 0, 0, 0);
    m_spinner = new BusySpinner(16, m_confirm);
    m_spinner->hide();
    confirmRow->addWidget(m_spinner, 0, Qt::AlignCenter);
    connect(m_confirm, &QPushButton::clicked, this, [this] {
        // confirm() has no busy test of its own, so code that calls it directly must look at
        // isBusy() first.
        if (!m_busy)
            detached(confirm(), QStringLiteral("username change"));
    });
    actions->addWidget(m_confirm);
    column->addLayout(actions);
}

void UsernameChangeDialog::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // The focus is set in a later round of the event loop, once this event has been dealt with;
    // the field may be gone by then.
    QTimer::singleShot(0, m_field, [field = QPointer<QLineEdit>(m_field)] {
        if (field)
            field->setFocus();
    });
}

QString UsernameChangeDialog::errorText() const
{
    // isHidden() looks at the label's own flag, so the text is also returned while the dialog
    // itself is not on screen.
    return m_error->isHidden() ? QString() : m_error->text();
}

void UsernameChangeDialog::setBusy(bool busy)
{
    m_busy = busy;
    m_cancel->setEnabled(!busy);
    m_confirm->setEnabled(!busy);
    m_spinner->setVisible(busy);
    // The spinner stands in the middle of the same button, so the label is cleared while it turns.
    m_confirm->setText(busy ? QString() : AppLocalizations::of(this).confirm());
}

QCoro::Task<> UsernameChangeDialog::confirm()
{
    const QString username = m_field->text().trimmed();
    // Leaves before the busy state is set, so there is nothing to undo.
    if (username.isEmpty())
        co_return;
    QPointer<UsernameChangeDialog> self(this);
    setBusy(true);
    m_error->hide();
    // The callbacks outlive the dialog: it closes itself before calling them.
    auto onChangedCopy = onChanged;
    auto onRefusalCopy = onRecognisedRefusal;
    try {
        User user = co_await m_change(username);
        // The dialog may have been destroyed during the wait. From here on, members are reached
        // only through this pointer.
        if (self)
            OverlayHost::close(self);
        if (onChangedCopy)
            onChangedCopy(user);
        co_return;
    } catch (...) {
        // co_await is not allowed inside a catch block, so the handling here has to stay
        // synchronous.
        const QString message = ProfileRules::withoutExceptionPrefix(currentExceptionText());
        if (isInsufficientFundsError(message) || isEmailNotVerifiedError(message)) {
            if (self)
                OverlayHost::close(self);
            if (onRefusalCopy)
                onRefusalCopy(message);
            co_return;
        }
        // These errors are shown only in the dialog, so they are dropped once it is gone.
        if (!self)
            co_return;
        self->setBusy(false);
        self->m_error->setText(ProfileRules::usernameErrorText(message, AppLocalizations::of(self)));
        self->m_error->show();
    }
}

}  // namespace zelmo
