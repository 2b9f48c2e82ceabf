#pragma once

#include "core/stream/subscription.h"

#include <QObject>
#include <QWidget>

#include <memory>
#include <optional>

class QLabel;

namespace zelmo {

class AppNavigator;
class AuthBloc;

// What the banner needs of the sign-in state: whether the signed-in user's e-mail address is
// verified (nothing while nobody is signed in). The root view feeds it from AuthBloc.
class EmailVerificationStatus : public QObject {
    Q_OBJECT
public:
    static EmailVerificationStatus& instance();

    const std::optional<bool>& emailVerified() const { return m_verified; }
    void setSignedIn(bool emailVerified);
    void setSignedOut();
    // Follows every state of the sign-in container (replacing an earlier one it followed).
    void follow(AuthBloc& bloc);

Q_SIGNALS:
    void changed();

private:
    EmailVerificationStatus() = default;
    void set(std::optional<bool> verified);
    std::optional<bool> m_verified;
    Subscription m_subscription;
};

// An amber bar asking a signed-in user with an unverified address to confirm it; takes no
// space otherwise. A tap opens the account settings. The text wraps; the action keeps its width.
class EmailVerificationBanner : public QWidget {
    Q_OBJECT
public:
    EmailVerificationBanner(std::shared_ptr<AppNavigator> navigator, QWidget* parent = nullptr);

    QString text() const;
    QString actionText() const;

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void sync();
    void retranslate();
    std::shared_ptr<AppNavigator> m_navigator;
    QLabel* m_text = nullptr;
    QLabel* m_action = nullptr;
    QLabel* m_arrow = nullptr;
};

}  // namespace zelmo
