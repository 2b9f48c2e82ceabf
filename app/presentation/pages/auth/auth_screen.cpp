#include "presentation/pages/auth/auth_screen.h"

#include "core/navigation/app_navigator.h"
#include "core/navigation/auth_guard.h"
#include "core/navigation/routes.h"
#include "core/theme/tokens.h"
#include "presentation/pages/auth/auth_form_parts.h"
#include "presentation/widgets/overlay_host.h"

#include <QBoxLayout>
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
    m_stack->addWidget(m_form);
    m_stack->addWidget(m_loading);
}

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

AuthTextField* AuthScreen::addField(uint icon, bool obscure, AuthTextField::Validator validator,
                                    const QString& name, int spacingAfter)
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
    QPushButton* button = AuthForm::textButton(m_loading);
    button->setObjectName(QStringLiteral("cancelLoadingButton"));
    // Under the progress indicator, between the stretches that centre it.
    if (auto* column = qobject_cast<QBoxLayout*>(m_loading->layout()))
        column->insertWidget(column->count() - 1, button, 0, Qt::AlignHCenter);
    return button;
}

void AuthScreen::submitOnEnter(const std::vector<AuthTextField*>& fields, QPushButton* button)
{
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
    m_stack->setCurrentWidget(std::holds_alternative<AuthLoading>(state) ? m_loading : m_form);
}

void AuthScreen::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        retranslate();
}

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
        nav.pop({});
    else
        nav.goTo(routes::login());
}

}  // namespace zelmo
