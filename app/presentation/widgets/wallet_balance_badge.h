#pragma once

#include "core/stream/subscription.h"

#include <QPushButton>

#include <memory>

class QLabel;

namespace zelmo {

class AppNavigator;
class WalletBloc;

// The balance in app bars: "🌕" and the loaded balance ("–" otherwise). A tap opens the wallet,
// in the right pane on wide windows, else on the route named "wallet".
class WalletBalanceBadge : public QPushButton {
    Q_OBJECT
public:
    WalletBalanceBadge(std::shared_ptr<WalletBloc> bloc, std::shared_ptr<AppNavigator> navigator,
                       QWidget* parent = nullptr);

    QString balanceText() const;

private:
    void render();
    void openWallet();

    std::shared_ptr<WalletBloc> m_bloc;
    std::shared_ptr<AppNavigator> m_navigator;
    QLabel* m_balance = nullptr;
    Subscription m_subscription;
};

}  // namespace zelmo
