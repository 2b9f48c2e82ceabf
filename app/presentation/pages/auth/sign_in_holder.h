#pragma once

#include "core/bloc/bloc.h"
#include "presentation/bloc/auth/auth_bloc.h"
#include "presentation/pages/page_context.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>

class QStackedLayout;

namespace zelmo {

// The sign-in page's place. At start-up the page is reached before the kept sign-in has been
// read; until that check ends this shows the loading page, and the form is built only when nobody
// turns out to be signed in. A restored sign-in goes on to the chats without building it.
class SignInHolder : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    SignInHolder(PageContext context, std::shared_ptr<AuthBloc> bloc, Builder form, QWidget* parent = nullptr);
    ~SignInHolder() override;

    // The form once built.
    QWidget* form() const { return m_form; }

private:
    void apply(const AuthState& state);

    PageContext m_context;
    std::shared_ptr<AuthBloc> m_bloc;
    Builder m_build;
    QStackedLayout* m_layout = nullptr;
    QPointer<QWidget> m_form;
    Subscription m_subscription;
};

}  // namespace zelmo
