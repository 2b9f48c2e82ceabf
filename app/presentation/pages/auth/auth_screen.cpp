/*
 * Runs the behaviour shared by the sign-in pages on top of a two-page stack, one for the form and
 * one for progress. A subclass fills the form through the add...() helpers and then calls start(),
 * which sets the texts, shows the page for the current state and subscribes to the bloc. From then
 * on a state first picks the page in onState(), moving the keyboard focus along with it, and then
 * reaches the subclass through react(). Escape handling and the first-field focus both depend on
 * which page is showing.
 */
#include "presentation/pages/auth/auth_screen.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/routes.h"
#include "core/theme/tokens.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/overlay_host.h"

#include <QApplication>
#include <QBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStackedLayout>

namespace zelmo {

AuthScreen::AuthScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, QWidget* parent)
    : QWidget(parent), m_bloc(std::move(bloc)), m_context(std::move(context))
{
    setObjectName(QStringLiteral("pageSurface"));
    setAttribute(Qt::WA_StyledBackground, true);
    m_stack = new QStackedLayout(this);
    m_form = new AuthFormLayout(this);
    m_loading = makeLoadingPage(this);
    // The first widget added to a QStackedLayout becomes current, so the screen begins on the
    // form.
    m_stack->addWidget(m_form);
    m_stack->addWidget(m_loading);
}

// Calls the subclass's retranslate(), so it can't run from this class's constructor, where that
// override isn't reachable yet. The present state goes through onState() directly, without
// react().
void AuthScreen::start()
{
    retranslate();
    onState(m_bloc->state());
    m_subscription = m_bloc->listen([this](const AuthState& state) {
        onState(state);
        react(state);
    });
}

void AuthScreen::addHeader(QLabel*& title, QLabel*& subtitle)
{
    QWidget* content = m_form->widget();
    QVBoxLayout* column = m_form->column();
    column->addWidget(new ZelmoLogo(content));
    column->addSpacing(Spacing::xxl);
    title = AuthForm::title(content);
    column->addWidget(title);
    column->addSpacing(Spacing::sm);
    subtitle = AuthForm::subtitle(content);
    column->addWidget(subtitle);
    column->addSpacing(Spacing::xxxl);
}

AuthTextField* AuthScreen::addField(uint icon, bool obscure, AuthTextField::Validator validator, const QString& name,
                                    int spacingAfter)
{
    auto* field = new AuthTextField(icon, obscure, std::move(validator), m_form->widget());
    field->setObjectName(name);
    m_form->column()->addWidget(field);
    m_form->column()->addSpacing(spacingAfter);
    return field;
}

QPushButton* AuthScreen::addMainButton(const QString& name, int spacingAfter)
{
    QPushButton* button = AuthForm::mainButton(m_form->widget());
    button->setObjectName(name);
    m_form->column()->addWidget(button);
    m_form->column()->addSpacing(spacingAfter);
    return button;
}

QPushButton* AuthScreen::addTextButton(int spacingAfter)
{
    QPushButton* button = AuthForm::textButton(m_form->widget());
    m_form->column()->addWidget(button, 0, Qt::AlignHCenter);
    if (spacingAfter > 0)
        m_form->column()->addSpacing(spacingAfter);
    return button;
}

QPushButton* AuthScreen::addLoadingCancel()
{
    // Stays null on pages that don't call this; Escape and the focus handover check for that. With
    // an indicator between two stretches the layout holds 3 items, so the button goes in at index
    // 2, before the last stretch.
    QPushButton* button = m_loadingCancel = AuthForm::textButton(m_loading);
    button->setObjectName(QStringLiteral("cancelLoadingButton"));
    // Under the progress indicator, between the stretches that centre it.
    if (auto* column = qobject_cast<QBoxLayout*>(m_loading->layout()))
        column->insertWidget(column->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

void AuthScreen::submitOnEnter(const std::vector<AuthTextField*>& fields, QPushButton* button)
{
    // With three fields, Enter goes from 0 to 1 and from 1 to 2, and in field 2 it clicks the
    // button. The receiver is also the connection's context, so the link ends if that widget is
    // destroyed.
    for (size_t i = 0; i < fields.size(); ++i) {
        QLineEdit* edit = fields[i]->edit();
        if (i + 1 < fields.size()) {
            QLineEdit* next = fields[i + 1]->edit();
            connect(edit, &QLineEdit::returnPressed, next, [next] { next->setFocus(Qt::TabFocusReason); });
        } else {
            connect(edit, &QLineEdit::returnPressed, button, [button] {
                if (button->isEnabled())
                    button->click();
            });
        }
    }
}

bool AuthScreen::showsLoading() const
{
    return m_stack->currentWidget() == m_loading;
}

void AuthScreen::onState(const AuthState& state)
{
    const bool loading = std::holds_alternative<AuthLoading>(state);
    QWidget* page = loading ? m_loading : m_form;
    // A state that keeps the same page leaves the focus alone, so a second loading state can't
    // overwrite the remembered form control.
    if (m_stack->currentWidget() == page)
        return;
    // Read before the switch, since hiding the current page takes the focus off its controls.
    QWidget* focus = QApplication::focusWidget();
    // The keyboard is on this page, or nowhere while it is shown.
    const bool hadFocus = focus ? isAncestorOf(focus) : isVisible();
    if (loading && hadFocus)
        m_formFocus = focus;
    m_stack->setCurrentWidget(page);
    if (!hadFocus)
        return;
    // The keyboard stays on this page: on the request's Cancel, then back where it was.
    if (loading && m_loadingCancel && m_loadingCancel->isVisibleTo(this))
        m_loadingCancel->setFocus(Qt::OtherFocusReason);
    else if (!loading && m_formFocus)
        m_formFocus->setFocus(Qt::OtherFocusReason);
}

// Shared by event() and keyPressEvent() so that both judge Escape alike.
bool AuthScreen::escapeCancels() const
{
    return showsLoading() && m_loadingCancel && m_loadingCancel->isVisibleTo(this) && m_loadingCancel->isEnabled();
}

bool AuthScreen::event(QEvent* event)
{
    // Escape here gives up the request rather than going back: taken before the window's
    // shortcut sees it.
    if (event->type() == QEvent::ShortcutOverride && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape &&
        escapeCancels()) {
        // Accepting the override makes Qt deliver Escape as an ordinary key press, which then
        // reaches keyPressEvent() and clicks Cancel.
        event->accept();
        return true;
    }
    return QWidget::event(event);
}

void AuthScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && escapeCancels()) {
        m_loadingCancel->click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void AuthScreen::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Shown after a sign-out, the control that had the focus is gone: the form takes it.
    QMetaObject::invokeMethod(this, &AuthScreen::focusFirstFieldIfNothingHasFocus, Qt::QueuedConnection);
}

void AuthScreen::focusFirstFieldIfNothingHasFocus()
{
    // The form's scroll area takes the focus when its control is gone; it is no place to type.
    const QWidget* focus = QApplication::focusWidget();
    // Another visible focus widget is left alone, and so is a page that has been hidden again or
    // begun loading before the queued call ran.
    if ((focus && focus->isVisible() && focus != m_form) || !isVisible() || showsLoading())
        return;
    if (auto* field = m_form->widget()->findChild<QLineEdit*>())
        field->setFocus(Qt::OtherFocusReason);
}

void AuthScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

// The visibility test looks at the widgets below the window, not at whether the window itself is
// shown. Without an overlay host the text is dropped.
void AuthScreen::snackBar(const QString& text, std::chrono::milliseconds duration)
{
    // Every sign-in page hears the one sign-in state; only the page on top tells the user.
    if (!isVisibleTo(window()))
        return;
    if (OverlayHost* host = m_context.overlay(this)) {
        SnackBar bar;
        bar.text = text;
        bar.duration = duration;
        host->showSnackBar(std::move(bar));
    }
}

void AuthScreen::goBack()
{
    AppNavigator& nav = m_context.nav();
    if (nav.canPop())
        nav.pop();
    else
        nav.goTo(routes::login());
}

}  // namespace zelmo
