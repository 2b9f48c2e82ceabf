#pragma once

#include "presentation/pages/page_context.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/pages/auth/auth_form_parts.h"

#include <QPointer>
#include <QWidget>

#include <chrono>
#include <memory>
#include <vector>

class QLabel;
class QPushButton;
class QStackedLayout;
class QKeyEvent;
class QShowEvent;

namespace zelmo {

class AuthFormLayout;

// What the three sign-in pages share: a plain page whose body is the form, or a centred progress
// indicator while a request runs; every sign-in state reaches react(). The form keeps what was
// typed across states.
class AuthScreen : public QWidget {
    Q_OBJECT
public:
    AuthScreen(PageContext context, std::shared_ptr<AuthBloc> bloc, QWidget* parent);

    AuthFormLayout* form() const { return m_form; }
    bool showsLoading() const;

protected:
    // Call at the end of the subclass constructor, once the form is filled.
    void start();
    virtual void react(const AuthState& state) = 0;
    virtual void retranslate() = 0;
    void changeEvent(QEvent* event) override;
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

    void snackBar(const QString& text, std::chrono::milliseconds duration = std::chrono::seconds(4));
    // "Return to the previous page": pops when something is behind this page, else goes to the
    // sign-in page.
    void goBack();

    // Form building, top to bottom: the logo, title and subtitle; then fields and buttons, each
    // followed by the given spacing.
    void addHeader(QLabel*& title, QLabel*& subtitle);
    AuthTextField* addField(uint icon, bool obscure, AuthTextField::Validator validator, const QString& name,
                            int spacingAfter);
    QPushButton* addMainButton(const QString& name, int spacingAfter);
    QPushButton* addTextButton(int spacingAfter);
    // A text button under the progress indicator, shown while a request runs: it has the focus
    // then, and Escape presses it.
    QPushButton* addLoadingCancel();
    // Enter (or keypad Enter) in a field moves to the next one; in the last it presses the button.
    void submitOnEnter(const std::vector<AuthTextField*>& fields, QPushButton* button);

    std::shared_ptr<AuthBloc> m_bloc;
    PageContext m_context;

private:
    void onState(const AuthState& state);

    void focusFirstFieldIfNothingHasFocus();
    bool escapeCancels() const;

    AuthFormLayout* m_form = nullptr;
    QWidget* m_loading = nullptr;
    QPushButton* m_loadingCancel = nullptr;
    // What had the focus in the form when the request started, to have it again after.
    QPointer<QWidget> m_formFocus;
    QStackedLayout* m_stack = nullptr;
    Subscription m_subscription;
};

}  // namespace zelmo
