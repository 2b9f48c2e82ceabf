#pragma once

#include "core/navigation/destination.h"
#include "core/stream/subscription.h"
#include "presentation/pages/page_context.h"
#include "presentation/widgets/load_state_page.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QLabel;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

template <typename T>
class Broadcast;

class MenuCardRow;
class ProfileAvatarView;
class ProfileBloc;
class User;
class WalletBloc;

// The entries of the profile's account menu, in their order on the page.
enum class ProfileMenuItem {
    editProfile,
    privacy,
    notifications,
    security,
    accountSettings,
    reputation,
    wallet,
    blocked
};

// Where a menu entry leads: pushed on the right pane (wide windows), pushed on the router, or
// the router's stack replaced.
struct ProfileMenuTarget {
    enum class Kind { panePush, routerPush, go };
    Kind kind;
    Destination to;
    bool reloadAfterPop = false;  // the profile reloads when the pushed page closes
};
ProfileMenuTarget profileMenuTarget(ProfileMenuItem item, bool wide);

// The "/profile" tab: the signed-in user's card, the account menu, reputation, wallet and
// blocked-users entries, and the sign-out. Its error face shows only while no profile is known;
// a failed reload of a shown profile is a banner above it.
class ProfilePage : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<ProfileBloc> bloc;   // the page's own; closed with the page
        std::shared_ptr<WalletBloc> wallet;  // none: no balance badge
        std::function<void()> logout;        // asks the sign-in container to sign out
        // How many of the user's messages the server may not have: sign-out loses them. None: 0.
        std::function<QCoro::Task<qint64>()> unsentMessages;
        // The realtime connection's (re)connections; none: a failed load waits for Retry.
        Broadcast<quint64>* connections = nullptr;
    };

    ProfilePage(PageContext context, Dependencies deps, QWidget* parent = nullptr);
    ~ProfilePage() override;

    void open(ProfileMenuItem item);
    // Asks for confirmation, then signs out (only when the page is still shown).
    QCoro::Task<> confirmLogout();

    // For tests and screenshots: "spinner", "error", "content", "unknown".
    QString mode() const;
    LoadErrorView* errorView() const { return m_error; }
    // Above the kept profile when loading failed (offline), with a retry button.
    QWidget* errorBanner() const { return m_banner; }
    QLabel* errorBannerText() const { return m_bannerText; }
    MenuCardRow* menuRow(ProfileMenuItem item) const;
    QPushButton* logoutButton() const { return m_logout; }
    ProfileAvatarView* avatar() const { return m_avatar; }
    QLabel* nameLabel() const { return m_name; }
    QLabel* usernameLabel() const { return m_username; }
    QLabel* bioLabel() const { return m_bio; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildContent();
    void addIdentity(QWidget* body, QVBoxLayout* col);
    void addMenu(QWidget* body, QVBoxLayout* col);
    void buildErrorBanner();
    void render();
    void showUser(const User& user);
    void showBalance();
    void retranslate();
    QCoro::Task<> reloadAfter(QCoro::Task<> opened);

    PageContext m_context;
    Dependencies m_deps;
    LoadErrorView* m_error = nullptr;
    QWidget* m_content = nullptr;
    QLabel* m_unknown = nullptr;
    QWidget* m_banner = nullptr;
    QLabel* m_bannerText = nullptr;
    QPushButton* m_bannerRetry = nullptr;
    ProfileAvatarView* m_avatar = nullptr;
    QLabel* m_name = nullptr;
    QLabel* m_username = nullptr;
    QLabel* m_bio = nullptr;
    QWidget* m_bioGap = nullptr;
    QLabel* m_accountHeading = nullptr;
    QLabel* m_reputationHeading = nullptr;
    QLabel* m_walletHeading = nullptr;
    QLabel* m_privateHeading = nullptr;
    std::vector<MenuCardRow*> m_rows;  // by ProfileMenuItem
    QPushButton* m_logout = nullptr;
    Subscription m_subscription;
    Subscription m_walletSubscription;
    Subscription m_connectionSubscription;
};

}  // namespace zelmo
