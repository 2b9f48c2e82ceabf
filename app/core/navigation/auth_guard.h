#pragma once

#include "core/navigation/auth_gate.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QStackedLayout;

namespace zelmo {

class AppRouter;

// Wraps a page that needs a signed-in user: while the sign-in state is loading shows a loading
// page; signed out (or not yet checked) shows the same page and then goes to the sign-in location;
// otherwise shows the page, built only when it is first shown.
class AuthGuard : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget*(QWidget* parent)>;

    AuthGuard(Builder child, AuthGate& gate, AppRouter& router, QString signInLocation, QWidget* parent = nullptr);

    QWidget* child() const { return m_child; }
    bool showsLoading() const;
    const QString& signInLocation() const { return m_signInLocation; }

private:
    void apply(AuthGate::State state);

    Builder m_build;
    QPointer<AppRouter> m_router;
    QString m_signInLocation;
    QStackedLayout* m_layout = nullptr;
    QWidget* m_loading = nullptr;
    QPointer<QWidget> m_child;
};

// A page with a centred progress indicator.
QWidget* makeLoadingPage(QWidget* parent);

}  // namespace zelmo
