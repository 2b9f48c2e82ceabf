/*
 * Shows a chat's blocked users and lets the user lift a block or add one by username. The list is
 * loaded by fetchContent, which runs at the start, on refresh and retry, and again after a
 * successful change, so the rows come from the server and are not edited locally. Unblock is
 * painted rather than being a widget, so an event filter on the list's viewport finds clicks and
 * hovering by geometry. Dialogs and requests are coroutines that may outlast the page, so each
 * checks that it is still there after waiting and before touching it.
 */
#include "presentation/pages/chat_roles/chat_bans_page.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/navigation/back_navigation.h"
#include "core/theme/app_theme.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "domain/repositories/chat_moderation_repository.h"
#include "texts/l10n/app_localizations.h"
#include "core/navigation/app_navigator.h"
#include "presentation/widgets/painted_boxes.h"
#include "presentation/pages/chat_moderation/moderation_dialog.h"
#include "presentation/pages/chat_roles/member_list_parts.h"
#include "presentation/failure_text.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/toggle_switch.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// The username with its fixed "@" in front.
QLineEdit* banUsernameField(QWidget* parent)
{
    auto* username = new QLineEdit(parent);
    username->setObjectName(QStringLiteral("banUsernameField"));
    const QString placeholder = AppLocalizations::current().usernamePlaceholder();
    username->setPlaceholderText(placeholder);
    username->setToolTip(QStringLiteral("@") + placeholder);
    // Keeps the "@" at the left and the name after it in a right-to-left interface too.
    username->setLayoutDirection(Qt::LeftToRight);
    username->setMinimumHeight(44);
    auto* at = new QLabel(QStringLiteral("@"), username);
    // Lets a click on the sign reach the field beneath it, so that it places the cursor there.
    at->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* prefixRow = new QHBoxLayout(username);
    prefixRow->setContentsMargins(Spacing::md, 0, 0, 0);
    prefixRow->addWidget(at, 0, Qt::AlignVCenter);
    prefixRow->addStretch();
    // Reserves room for the label, which lies on top of the field and is not part of its text:
    // text() returns what was typed, without this "@".
    username->setTextMargins(at->sizeHint().width() + 4, 0, 0, 0);
    return username;
}

// Borrowed pointers to widgets inside the dialog's content; they may be read only while the dialog
// exists.
struct BanDialogFields {
    QLineEdit* username;
    QLineEdit* reason;
    ToggleSwitch* permanent;
    QSlider* hours;  // hidden while the block is permanent
};

BanDialogFields addBanFields(const DialogParts& d, const AppLocalizations& l10n)
{
    auto* username = banUsernameField(d.content);
    d.body->addWidget(username);
    QLineEdit* reason = reasonField(d.content, l10n.reasonInputLabel());
    d.body->addWidget(reason);
    auto* permanentRow = new QHBoxLayout;
    auto* permanentLabel = new QLabel(l10n.permanentBanTitle(), d.content);
    auto* permanent = new ToggleSwitch(d.content);
    permanent->setObjectName(QStringLiteral("permanentSwitch"));
    permanent->setAccessibleName(permanentLabel->text());
    permanentLabel->setBuddy(permanent);
    permanentRow->addWidget(permanentLabel, 1);
    permanentRow->addWidget(permanent);
    d.body->addLayout(permanentRow);
    // The slider runs up to 168 hours, which is seven days, and starts at 24; banRequest clamps to
    // the same upper limit.
    const HoursField hours = hoursField(d.content, 168, 24);
    d.body->addWidget(hours.box);
    QWidget* hoursBox = hours.box;
    // Runs only when the switch changes, so the box starts out shown. A switch that is preset to
    // on would need the box hidden separately.
    QObject::connect(permanent, &ToggleSwitch::toggled, hoursBox, [hoursBox](bool on) { hoursBox->setVisible(!on); });
    return {username, reason, permanent, hours.slider};
}

}  // namespace

// Works on plain values, without any widgets. The input " ann ", a blank reason, not permanent and
// 200 hours gives username "ann", no reason and 168 hours.
std::optional<BanRequest> banRequest(const QString& username, const QString& reason, bool permanent, int hours)
{
    BanRequest request;
    request.username = username.trimmed();
    if (request.username.isEmpty())
        return std::nullopt;
    request.permanent = permanent;
    const QString why = reason.trimmed();
    if (!why.isEmpty())
        request.reason = why;
    // The hidden slider still has a value while the block is permanent, so the duration is left
    // unset here instead of being passed on.
    if (!permanent)
        request.durationHours = std::clamp(hours, 1, 168);
    return request;
}

// ---- page

ChatBansPage::ChatBansPage(PageContext context, Dependencies deps, QString chatId, QWidget* parent)
    : LoadStatePage(parent), m_context(std::move(context)), m_deps(std::move(deps)), m_chatId(std::move(chatId))
{
    setObjectName(QStringLiteral("chatBansPage"));
    m_refresh = addRefreshButton(topBar());
    connect(m_refresh, &QToolButton::clicked, this, [this] { detached(fetchContent(), QStringLiteral("bans")); });
    setContent(buildList(), buildEmptyState());
    connect(this, &LoadStatePage::retryRequested, this, [this] { detached(fetchContent(), QStringLiteral("bans")); });
    buildAddButton();
    // Needs the refresh button, the model, the empty text and the add button, so it comes after
    // the steps that build them.
    retranslate();
    detached(fetchContent(), QStringLiteral("bans"));
}

// The blocked users, one painted row each.
QListView* ChatBansPage::buildList()
{
    m_list = new QListView;
    m_list->setObjectName(QStringLiteral("bansList"));
    m_list->setFrameShape(QFrame::NoFrame);
    // Without tracking, move events arrive only while a button is held, and the cursor shape and
    // the button's tint would not follow the mouse.
    m_list->setMouseTracking(true);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_model = new BanListModel(this);
    m_list->setModel(m_model);
    // The view does not take ownership of a delegate, so the list is made its parent.
    m_list->setItemDelegate(new BanRowDelegate(m_model, m_list));
    // An item view gets its mouse events through the viewport, so a filter on the list itself
    // would miss them.
    m_list->viewport()->installEventFilter(this);
    // From the keyboard, Enter on a row asks to unblock it.
    connect(m_list, &QListView::activated, this, [this](const QModelIndex& index) {
        // Activation can come from the mouse as well, and then it would open the dialog for a
        // click anywhere in the row; mouse clicks are left to eventFilter.
        if (!m_list->underMouse())
            unblockRow(index.row());
    });
    return m_list;
}

// A green tick over "No banned users".
QWidget* ChatBansPage::buildEmptyState()
{
    m_empty = new QWidget;
    auto* e = new QVBoxLayout(m_empty);
    e->addStretch();
    auto* icon = new QLabel(m_empty);
    icon->setPixmap(
        MaterialIcons::pixmap(MaterialIcons::checkCircle, 64, AppColors::success, false, devicePixelRatioF()));
    e->addWidget(icon, 0, Qt::AlignCenter);
    e->addSpacing(Spacing::md);
    m_emptyText = new QLabel(m_empty);
    m_emptyText->setObjectName(QStringLiteral("noBansText"));
    m_emptyText->setAlignment(Qt::AlignCenter);
    m_emptyText->setWordWrap(true);
    e->addWidget(m_emptyText);
    e->addStretch();
    return m_empty;
}

// The floating rounded-square button that blocks a user by name.
void ChatBansPage::buildAddButton()
{
    auto* add = new PaintedButton(this);
    // setLook is called through the local pointer, because m_add is only a QPushButton. The button
    // is in no layout, so placeAddButton has to position it.
    m_add = add;
    m_add->setObjectName(QStringLiteral("addBanButton"));
    m_add->setFixedSize(56, 56);
    m_add->setCursor(Qt::PointingHandCursor);
    m_add->setIconSize(QSize(24, 24));
    m_add->setIcon(MaterialIcons::icon(MaterialIcons::personAddDisabled, 24, Qt::white));
    add->setLook({AppColors::seed, QColor(), Radius::lg}, AppColors::seed.darker(115));
    connect(m_add, &QPushButton::clicked, this,
            [this] { detached(showAddBanDialog(), QStringLiteral("block dialog")); });
    m_add->raise();
}

void ChatBansPage::retranslate()
{
    const AppLocalizations l10n = AppLocalizations::current();
    topBar()->setTitle(l10n.bannedUsers());
    m_refresh->setToolTip(l10n.retry());
    m_emptyText->setText(l10n.noBannedUsers());
    m_add->setToolTip(l10n.blockUserTitle());
    m_add->setAccessibleName(l10n.blockUserTitle());
    // The rows hold finished strings, so a new language means building them again from the stored
    // blocks. reset takes its list by value: the model's own list is copied first and only then
    // replaced.
    if (!m_model->bans.isEmpty())
        m_model->reset(l10n, m_model->bans);
}

void ChatBansPage::changeEvent(QEvent* event)
{
    LoadStatePage::changeEvent(event);
    if (event->type() == QEvent::LanguageChange) {
        retranslate();
    } else if (event->type() == QEvent::LayoutDirectionChange) {
        // The button sits in the trailing corner, which changes sides with the direction.
        placeAddButton();
    } else if (event->type() == QEvent::PaletteChange) {
        paintRefreshIcon(m_refresh, Theme::colorOf(this, Theme::ColorRole::onSurfaceVariant));
    }
}

void ChatBansPage::resizeEvent(QResizeEvent* event)
{
    LoadStatePage::resizeEvent(event);
    placeAddButton();
}

// Puts the button 16 pixels from the bottom and from the trailing side. On a page 400 wide the
// 56-pixel button lands at x = 400 - 16 - 56 = 328, or at 16 from right to left. Raising it again
// keeps it above siblings stacked over it since.
void ChatBansPage::placeAddButton()
{
    const int x = layoutDirection() == Qt::RightToLeft ? 16 : width() - 16 - m_add->width();
    m_add->move(x, height() - 16 - m_add->height());
    m_add->raise();
}

// Rebuilds the box that the delegate painted, from the row without its hairline, the list's font
// and the current label. Nothing is cached, so scrolling, resizing and a language change need no
// extra work.
QRect ChatBansPage::unblockRect(int row) const
{
    const QRect r = m_list->visualRect(m_model->index(row)).adjusted(0, 0, 0, -1);
    return unblockButtonRect(r, m_list->font(), AppLocalizations::current().unblockAction(),
                             m_list->layoutDirection() == Qt::RightToLeft);
}

// Only a left-button release inside the Unblock box counts; the rest of the row does nothing on a
// click. indexAt gives an invalid index below the last row, which is checked before the box is
// computed.
bool ChatBansPage::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_list->viewport()) {
        if (event->type() == QEvent::MouseButtonRelease) {
            auto* mouse = static_cast<QMouseEvent*>(event);
            const QModelIndex index = m_list->indexAt(mouse->position().toPoint());
            if (mouse->button() == Qt::LeftButton && index.isValid() &&
                unblockRect(index.row()).contains(mouse->position().toPoint()))
                unblockRow(index.row());
        } else if (event->type() == QEvent::MouseMove) {
            const QModelIndex index = m_list->indexAt(static_cast<QMouseEvent*>(event)->position().toPoint());
            const bool overButton =
                index.isValid() &&
                unblockRect(index.row()).contains(static_cast<QMouseEvent*>(event)->position().toPoint());
            m_list->viewport()->setCursor(overButton ? Qt::PointingHandCursor : Qt::ArrowCursor);
            // The tint depends on where in the row the cursor is, so moving within one row needs a
            // repaint too.
            m_list->viewport()->update();
        }
    }
    // The base filter returns false, so the list still handles these events itself.
    return QWidget::eventFilter(watched, event);
}

void ChatBansPage::unblockRow(int row)
{
    if (row < 0 || row >= m_model->rows.size())
        return;
    // A copy, since a reload may replace the model's rows while the confirmation is open.
    const BanRowTexts texts = m_model->rows.at(row);
    detached(unban(texts.userId, texts.displayName), QStringLiteral("unblock"));
}

// Loads the blocks and switches the page between loading, content and failure. The turn is taken
// before the request and tested after it, so a reply whose turn has lapsed changes nothing,
// whether it brought blocks or an error.
QCoro::Task<> ChatBansPage::fetchContent()
{
    const LoadTurn turn = m_loads.begin(this);
    showLoading();
    // These locals live in the coroutine's frame, so the repository and the id stay valid during
    // the request even if the page is destroyed.
    auto moderation = m_deps.moderation;
    const QString chatId = m_chatId;
    try {
        QList<ChatBan> bans = co_await moderation->getChatBans(chatId);
        if (!turn)
            co_return;
        // Read before the list is moved into the model, after which it can no longer tell.
        const bool empty = bans.isEmpty();
        m_model->reset(AppLocalizations::current(), std::move(bans));
        showContent(empty);
    } catch (...) {
        const QString text = currentFailureText();
        if (turn)
            showFailure(text);
    }
}

// Asks first, then lifts the block and reloads. The arguments are taken by value because they are
// needed after the waits, when the row they came from may be gone.
QCoro::Task<> ChatBansPage::unban(qint64 userId, QString displayName)
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    DialogParts d = makeDialog(l10n.unblockTitle(), l10n.unblockButton(), AppColors::seed, l10n.cancel());
    auto* text = new QLabel(l10n.unblockConfirm(displayName), d.content);
    // A display name that contains markup is shown literally instead of being rendered.
    text->setTextFormat(Qt::PlainText);
    text->setWordWrap(true);
    d.body->addWidget(text);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(d.closer);
    const std::optional<bool> answer = co_await std::move(shown);
    // A dialog that ends without an answer counts as a refusal, just like false.
    if (!alive || !answer.value_or(false))
        co_return;
    auto moderation = m_deps.moderation;
    const QString chatId = m_chatId;
    try {
        co_await moderation->unbanChatMember(chatId, userId);
        if (!alive)
            co_return;
        host->showSnackBar(SnackBar{AppLocalizations::current().unblockSuccess()});
        // Detached, so this task ends without waiting for the reload, which reports its own
        // failures on the page.
        detached(fetchContent(), QStringLiteral("bans"));
    } catch (...) {
        const QString failure = currentFailureText();
        if (alive)
            showActionError(m_context.overlay(this), failure);
    }
}

QCoro::Task<> ChatBansPage::showAddBanDialog()
{
    OverlayHost* host = m_context.overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    const AppLocalizations l10n = AppLocalizations::current();
    DialogParts d = makeDialog(l10n.blockUserTitle(), l10n.block(), AppColors::failure, l10n.cancel());

    const BanDialogFields f = addBanFields(d, l10n);
    QLineEdit* username = f.username;
    QLineEdit* reason = f.reason;
    ToggleSwitch* permanent = f.permanent;
    QSlider* slider = f.hours;

    // Block with a blank username does nothing and keeps the dialog; otherwise the dialog closes
    // with the request (its widgets go with it).
    QObject::disconnect(d.confirm, &QPushButton::clicked, nullptr, nullptr);
    QWidget* content = d.content;
    const OverlayCloser<BanRequest> closer(content);
    // Captures the pointers and the closer by value, as the dialog's widgets use them. With
    // content as the context, the connection ends together with the dialog.
    QObject::connect(d.confirm, &QPushButton::clicked, content, [=] {
        if (std::optional<BanRequest> request =
                banRequest(username->text(), reason->text(), permanent->isChecked(), slider->value()))
            closer.close(std::move(*request));
    });
    // Enter in either field presses the confirming button, so it passes through the same
    // blank-username check.
    QObject::connect(username, &QLineEdit::returnPressed, d.confirm, &QPushButton::click);
    QObject::connect(reason, &QLineEdit::returnPressed, d.confirm, &QPushButton::click);
    QCoro::Task<std::optional<BanRequest>> shown = host->showDialog(closer);
    const std::optional<BanRequest> request = co_await std::move(shown);
    if (!alive || !request)
        co_return;
    const BanRequest& chosen = *request;
    co_await block(chosen);
}

// Resolves the username to an id and then blocks that id; if either request fails, the same
// handler reports it. The repository is held in a local, so a block already under way goes on when
// the page closes, and only the reload or the error message is dropped.
QCoro::Task<> ChatBansPage::block(BanRequest request)
{
    auto alive = guard(this);
    auto moderation = m_deps.moderation;
    const QString chatId = m_chatId;
    try {
        const QString username = request.username;
        const qint64 userId = co_await moderation->getUserIdByUsername(username);
        const bool permanent = request.permanent;
        const std::optional<QString> reason = request.reason;
        const std::optional<qint64> hours = request.durationHours;
        co_await moderation->banChatMember(chatId, userId, permanent, reason, hours);
        if (alive)
            detached(fetchContent(), QStringLiteral("bans"));
    } catch (...) {
        const QString failure = currentFailureText();
        if (alive)
            showActionError(m_context.overlay(this), failure);
    }
}

}  // namespace zelmo
