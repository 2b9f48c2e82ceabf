/*
 * Shows the wallet balance beside a coin on a flat button and opens the wallet when clicked. The
 * constructor builds the labels, draws the current state and then listens to the bloc, whose
 * notifications lead back to render(). The badge keeps no balance of its own besides the label's
 * text.
 */
#include "presentation/widgets/wallet_balance_badge.h"

#include "core/async/detached.h"
#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"
#include "core/theme/emoji_font.h"
#include "core/theme/tokens.h"
#include "presentation/bloc/wallet/wallet_bloc.h"

#include <QHBoxLayout>
#include <QLabel>

namespace zelmo {

WalletBalanceBadge::WalletBalanceBadge(std::shared_ptr<WalletBloc> bloc, std::shared_ptr<AppNavigator> navigator,
                                       QWidget* parent)
    : QPushButton(parent), m_bloc(std::move(bloc)), m_navigator(std::move(navigator))
{
    setObjectName(QStringLiteral("walletBalanceBadge"));
    setFlat(true);
    setCursor(Qt::PointingHandCursor);
    // A click must not leave the focus frame behind; the keyboard still reaches it.
    setFocusPolicy(Qt::TabFocus);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(10, Spacing::lg, 10, Spacing::lg);
    row->setSpacing(Spacing::xs);
    auto* coin = new QLabel(QStringLiteral("🌕"), this);
    coin->setFont(emojiFont(coin->font(), FontSize::bodyLarge));
    m_balance = new QLabel(this);
    m_balance->setObjectName(QStringLiteral("walletBalanceText"));
    m_balance->setTextFormat(Qt::PlainText);
    QFont font = m_balance->font();
    font.setPixelSize(FontSize::bodyLarge);
    font.setWeight(QFont::Bold);
    m_balance->setFont(font);
    row->addWidget(coin);
    row->addWidget(m_balance);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // Drawn once before listening, so the badge has its text and size without waiting for a
    // notification.
    render();
    m_subscription = m_bloc->listen([this](const WalletState&) { render(); });
    connect(this, &QPushButton::clicked, this, &WalletBalanceBadge::openWallet);
}

QString WalletBalanceBadge::balanceText() const
{
    return m_balance->text();
}

// Reads the bloc's current state, so the constructor and the listener can share it. QPushButton
// works out its size hint from its own text and icon, both unset here, and ignores the layout; the
// minimum size is what makes room for the labels. It is set again after the text, because a longer
// balance needs a wider badge.
void WalletBalanceBadge::render()
{
    m_balance->setText(WalletBloc::balanceText(m_bloc->state()));
    setMinimumSize(layout()->sizeHint());
}

void WalletBalanceBadge::openWallet()
{
    // A wide window opens the wallet on the pane as a detached task; otherwise the navigator goes
    // to the wallet route.
    if (m_navigator->isWide())
        detached(m_navigator->pushOnPane(routes::wallet()), QStringLiteral("wallet in right pane"));
    else
        m_navigator->goTo(routes::wallet());
}

}  // namespace zelmo
