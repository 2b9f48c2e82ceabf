/*
 * Takes the root widget from an empty layout to either the running application or a failure page.
 * The constructor queues start, which launches the start-up sequence; its outcome comes back
 * through runApp or showStartFailure, and m_started and m_failed let only the first outcome take
 * hold. For a damaged store, startAgain moves the file aside, clears m_failed and runs the
 * sequence again from the store onwards.
 */
#include "presentation/app_host_view.h"

#include "core/async/detached.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "core/locale/locale_service.h"
#include "core/theme/app_theme.h"
#include "core/theme/theme.h"
#include "core/theme/theme_follower.h"
#include "core/theme/tokens.h"
#include "data/local/local_database.h"
#include "presentation/bootstrap.h"
#include "presentation/di/startup_steps.h"
#include "presentation/my_app.h"
#include "texts/l10n/app_localizations.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The failure page's buttons are all it offers: the one with the focus shows its ring however it
// got the focus (but a click).
class KeyboardChoice : public QObject {
public:
    using QObject::QObject;

protected:
    // Only adds the ring; returning false lets the button handle its focus event as usual.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && event->type() == QEvent::FocusIn &&
            static_cast<QFocusEvent*>(event)->reason() != Qt::MouseFocusReason)
            AppTheme::showFocusRing(button);
        return false;
    }
};

// Enter presses the focused button as Space does. Qt does it only for a dialog's buttons, which
// keep their own rule (the default button).
class EnterPressesButtons : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::KeyPress)
            return false;
        const auto* key = static_cast<QKeyEvent*>(event);
        // The keypad's Enter carries KeypadModifier, so that bit is masked out first. Ctrl+Enter
        // or Shift+Enter still leaves a modifier set and passes through.
        if ((key->key() != Qt::Key_Return && key->key() != Qt::Key_Enter) ||
            (key->modifiers() & ~Qt::KeypadModifier) != Qt::NoModifier)
            return false;
        // Installed on the application, the filter sees key events for windows and other objects
        // too, so this cast often gives null.
        auto* button = qobject_cast<QAbstractButton*>(watched);
        if (!button || !(qobject_cast<QPushButton*>(button) || qobject_cast<QToolButton*>(button)) ||
            !button->hasFocus() || !button->isEnabled() || qobject_cast<QDialog*>(button->window()))
            return false;
        button->click();
        // Ends the delivery, so neither the button nor its parents act on the same key press
        // again.
        return true;
    }
};

}  // namespace

AppHostView::AppHostView(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("appHostView"));
    // As a child of the view the filter is destroyed with it, and Qt then stops calling it.
    QCoreApplication::instance()->installEventFilter(new EnterPressesButtons(this));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Until start-up restores the chosen language (also when the store fails to open), the
    // system's, so the window's menu reads in a language the user knows.
    LocaleService::instance().useSystemLanguage();
    // Waiting for the event loop also lets the creator connect to started and startFailure before
    // either is emitted.
    QTimer::singleShot(0, this, &AppHostView::start);
}

void AppHostView::start()
{
    // The flag is never cleared, so this runs once; a retry goes through startAgain instead.
    if (m_starting)
        return;
    m_starting = true;
    detached(bootstrap(defaultStartupSteps(this)), QStringLiteral("start-up"));
}

void AppHostView::runApp(std::optional<QString> initialLink)
{
    if (m_started || m_failed)
        return;
    m_app = new MyApp(std::move(initialLink), this);
    layout()->addWidget(m_app);
    // Set before the signal, so a slot that asks isStarted() already gets true.
    m_started = true;
    Q_EMIT started();
}

void AppHostView::showStartFailure(StoreFailure failure)
{
    if (m_started || m_failed)
        return;
    m_failed = true;
    const AppLocalizations l10n = AppLocalizations::current();
    // A set asidePath marks the store as damaged. It decides the title, the explanation and
    // whether the page offers to start again.
    const bool damaged = failure.asidePath.has_value();
    m_failurePage = new QWidget(this);
    m_failurePage->setObjectName(QStringLiteral("startFailurePage"));
    // The application's look follows the desktop's light or dark setting here too.
    new ThemeFollower(m_failurePage);
    auto* column = new QVBoxLayout(m_failurePage);
    column->setContentsMargins(Spacing::xxl, 0, Spacing::xxl, 0);
    column->setSpacing(Spacing::lg);
    column->addStretch();
    auto* title = new QLabel(m_failurePage);
    title->setTextFormat(Qt::PlainText);
    title->setAlignment(Qt::AlignCenter);
    title->setWordWrap(true);
    title->setText(damaged ? l10n.storeDamagedTitle() : l10n.storeOpenFailedTitle());
    QFont f = title->font();
    f.setBold(true);
    // Relative to the label's own font: 10 points become 14.
    f.setPointSize(f.pointSize() + 4);
    title->setFont(f);
    column->addWidget(title);
    auto* detail = new QLabel(m_failurePage);
    detail->setObjectName(QStringLiteral("startFailureReason"));
    // Plain text, so a path or reason with characters such as < is shown as it is and not read as
    // markup.
    detail->setTextFormat(Qt::PlainText);
    detail->setAlignment(Qt::AlignCenter);
    detail->setWordWrap(true);
    detail->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QStringList lines;
    if (damaged) {
        lines << l10n.storeDamagedExplanation(*failure.asidePath);
    } else {
        lines << failure.reason;
        if (!failure.path.isEmpty())
            lines << l10n.storeFilePath(failure.path);
    }
    detail->setText(lines.join(QLatin1Char('\n')));
    column->addWidget(detail);
    // One above the other: side by side, a narrow window cut the long choice at both ends.
    auto* buttons = new QVBoxLayout;
    buttons->setSpacing(Spacing::md);
    if (damaged) {
        auto* again = new QPushButton(l10n.storeStartAgain(), m_failurePage);
        again->setObjectName(QStringLiteral("startAgainButton"));
        Theme::setVariant(again, Theme::ButtonVariant::filled);
        // The lambda keeps its own copy of failure, because the parameter is gone by the time of a
        // click.
        connect(again, &QPushButton::clicked, this, [this, failure] { startAgain(failure); });
        buttons->addWidget(again, 0, Qt::AlignHCenter);
    }
    auto* quit = new QPushButton(l10n.quitApp(), m_failurePage);
    quit->setObjectName(QStringLiteral("quitButton"));
    // Quit is the filled, leading button only when it is the sole choice.
    Theme::setVariant(quit, damaged ? Theme::ButtonVariant::outlined : Theme::ButtonVariant::filled);
    // Makes the event loop return 1, which becomes the process's exit code when main returns
    // exec's result.
    connect(quit, &QPushButton::clicked, m_failurePage, [] { QCoreApplication::exit(1); });
    buttons->addWidget(quit, 0, Qt::AlignHCenter);
    column->addLayout(buttons);
    column->addStretch();
    auto* keyboard = new KeyboardChoice(m_failurePage);
    // Must come after both buttons are made: findChildren finds only those that exist by now.
    for (QPushButton* button : m_failurePage->findChildren<QPushButton*>())
        button->installEventFilter(keyboard);
    layout()->addWidget(m_failurePage);
    QPushButton* first = damaged ? m_failurePage->findChild<QPushButton*>(QStringLiteral("startAgainButton")) : quit;
    first->setFocus();
    // The layout shows the page later when the view is already on screen: focus it once shown.
    QTimer::singleShot(0, first, [first] { first->setFocus(Qt::OtherFocusReason); });
    Q_EMIT startFailure();
}

void AppHostView::startAgain(const StoreFailure& failure)
{
    if (!failure.asidePath)
        return;
    try {
        // Done before the page or the flags change: if the move throws, the failure page stays
        // with its buttons, and the user can try again or quit.
        LocalDatabase::moveFileAside(failure.path, *failure.asidePath);
    } catch (...) {
        qCCritical(lcShell).noquote() << "Start-up: the damaged store could not be moved aside:"
                                      << currentExceptionText();
        if (auto* detail = m_failurePage->findChild<QLabel*>(QStringLiteral("startFailureReason")))
            detail->setText(AppLocalizations::current().failureUnexpected());
        return;
    }
    qCWarning(lcShell).noquote() << "Start-up: the damaged store was moved to" << *failure.asidePath;
    m_failurePage->hide();
    // This runs inside the clicked signal of a button on that page, so deleting the page at once
    // would destroy the sender during its own signal.
    m_failurePage->deleteLater();
    m_failurePage = nullptr;
    // Has to be cleared before the new attempt, since runApp and showStartFailure both return at
    // once while it is set. A second failure can then build a fresh page.
    m_failed = false;
    detached(startFromStore(defaultStartupSteps(this)), QStringLiteral("start-up"));
}

}  // namespace zelmo
