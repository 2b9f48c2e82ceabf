/*
 * Runs the viewer's actions on a message or a direct chat's peer, largely as coroutines that ask
 * through the page's overlay host, hand the work to a part of m_controller and report a failure in
 * a snack bar or dialog. showMessageOptions is the hub: the choice made in its sheet leads on to a
 * reaction, a report, a copied link, a pin or a deletion. The screen may be destroyed during a
 * wait, so its members are used after one only once the guard taken before it still holds.
 */
#include "presentation/pages/chat/chat_screen.h"

#include "core/async/detached.h"
#include "core/async/guard.h"
#include "core/config/app_config.h"
#include "core/theme/theme.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/failure_text.h"
#include "presentation/pages/chat/chat_composer.h"
#include "presentation/pages/chat/chat_input_bar.h"
#include "presentation/pages/chat/message_list_model.h"
#include "presentation/pages/chat/message_list_view.h"
#include "presentation/pages/chat/message_options.h"
#include "presentation/pages/chat/reaction_burst.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/shared_dialogs.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QPushButton>

// What the viewer does from the chat screen to messages and to a direct chat's peer: the
// message options sheet, reports, reactions, links and blocking.

namespace zelmo {

// Without an overlay host for this screen nothing is shown, so callers need no check of their own.
void ChatScreen::showFailureSnack(const QString& text)
{
    if (auto* host = m_controller->context().overlay(this))
        host->showSnackBar(SnackBar::failure(text));
}

// The message and emoji are taken by value: the coroutine's frame keeps its own copies across the
// wait, when a caller's reference may be gone.
QCoro::Task<> ChatScreen::toggleReaction(Message message, QString emoji)
{
    auto alive = guard(this);
    // Sent before the request, so that listeners hear of the choice at once and not after the
    // answer; no second signal follows when the toggle is refused.
    Q_EMIT reactionChosen(message, emoji);
    const std::optional<QString> failure = co_await m_controller->reactions().toggle(message, emoji);
    if (!alive || !failure)
        co_return;
    if (isEmailNotVerifiedError(*failure))
        showEmailNotVerifiedDialog(m_controller->context().overlay(this));
    else
        showFailureSnack(*failure);
}

QCoro::Task<> ChatScreen::blockPeer()
{
    OverlayHost* host = m_controller->context().overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    // Checked before the dialog, so that the viewer is not asked to confirm a block that has no
    // peer id to go to.
    if (!m_controller->session().peerId) {
        showFailureSnack(AppLocalizations::current().peerUnknown());
        co_return;
    }
    const QString name = m_controller->session().peerDisplayName();
    auto* dialog = new AlertDialogContent(AppLocalizations::current().blockUserQuestion(),
                                          AppLocalizations::current().blockUserExplanation(name));
    dialog->addAnswer(AppLocalizations::current().cancel(), false, false);
    QPushButton* confirm = dialog->addAnswer(AppLocalizations::current().block(), false, true);
    Theme::setColorRole(confirm, Theme::ColorRole::failure);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> yes = co_await std::move(shown);
    // A dialog closed without an answer gives an empty value, which counts as cancel; only the
    // confirming button's true goes on to the block.
    if (!alive || !yes.value_or(false))
        co_return;
    const std::optional<QString> failure = co_await m_controller->membership().blockPeer();
    if (!alive)
        co_return;
    if (failure)
        showFailureSnack(AppLocalizations::current().blockFailed(*failure));
}

void ChatScreen::copyMessageLink(const Message& message)
{
    const ChatSession& chat = m_controller->session();
    // A chat with a username is linked by it, one without by its target chat id: username "news"
    // and message id "42" give the server origin followed by /news/42.
    const QString chatRef = chat.username.isEmpty() ? chat.targetChatId() : chat.username;
    QGuiApplication::clipboard()->setText(AppConfig::serverOrigin() + QLatin1Char('/') + chatRef + QLatin1Char('/') +
                                          message.id());
}

QCoro::Task<> ChatScreen::reportMessage(Message message)
{
    OverlayHost* host = m_controller->context().overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    auto* dialog = new ReportReasonDialog(this);
    QCoro::Task<std::optional<QString>> shown = host->showDialog(dialog->closer());
    const std::optional<QString> reason = co_await std::move(shown);
    if (!alive || !reason)
        co_return;
    const std::optional<QString> failure = co_await m_controller->messageActions().reportMessage(message.id(), *reason);
    if (!alive)
        co_return;
    const AppLocalizations l10n = AppLocalizations::current();
    if (!failure)
        host->showSnackBar(SnackBar{l10n.reportSent()});
    else if (isEmailNotVerifiedError(*failure))
        showEmailNotVerifiedDialog(m_controller->context().overlay(this));
    else
        showFailureSnack(l10n.failedToSendMessage());
}

// Gives true without a question when there is no bloc or overlay host, or when the bloc rules out
// a copy on the server. Otherwise only the confirming button gives true; a cancelled or dismissed
// dialog, or a screen destroyed meanwhile, gives false.
QCoro::Task<bool> ChatScreen::deleteMayBeDeliveredConfirmed(Message message)
{
    // Only this device's copy goes: a send the server may hold could still come back from it.
    const std::shared_ptr<ChatBloc> bloc = m_controller->session().bloc;
    OverlayHost* host = m_controller->context().overlay(this);
    if (!bloc || !host)
        co_return true;
    auto alive = guard(this);
    const bool unsure = co_await bloc->mayBeOnServer(message.id());
    if (!alive)
        co_return false;
    if (!unsure)
        co_return true;
    const AppLocalizations l10n = AppLocalizations::current();
    auto* dialog = new AlertDialogContent(l10n.delete_(), l10n.deleteMayBeDelivered());
    dialog->addAnswer(l10n.cancel(), false, false);
    QPushButton* confirm = dialog->addAnswer(l10n.delete_(), false, true);
    Theme::setColorRole(confirm, Theme::ColorRole::failure);
    QCoro::Task<std::optional<bool>> shown = host->showDialog(dialog->answers());
    const std::optional<bool> yes = co_await std::move(shown);
    co_return alive&& yes.value_or(false);
}

QCoro::Task<> ChatScreen::showMessageOptions(Message message)
{
    OverlayHost* host = m_controller->context().overlay(this);
    if (!host)
        co_return;
    auto alive = guard(this);
    auto* sheet = new MessageOptionsSheet(message, m_controller->actions(), this);
    QCoro::Task<std::optional<MessageOptionChoice>> shown = host->showBottomSheet(sheet->closer());
    const std::optional<MessageOptionChoice> choice = co_await std::move(shown);
    if (!alive || !choice)
        co_return;
    // A choice without an option is an emoji picked in the sheet. It has to be dealt with here,
    // before the switch dereferences the option.
    if (!choice->option) {
        co_await toggleReaction(message, choice->emoji);
        co_return;
    }
    const AppLocalizations l10n = AppLocalizations::current();
    switch (*choice->option) {
    case MessageOption::resend: m_controller->outbox().resend(message); break;
    case MessageOption::reply:
        m_controller->outbox().setReplyTo(message);
        m_bottomBar->composer()->field()->setFocus();
        break;
    case MessageOption::copy: QGuiApplication::clipboard()->setText(getMessageBody(message.content())); break;
    case MessageOption::pin:
    case MessageOption::unpin:
        // The wait stands first in the condition, so alive is read after it: a screen destroyed
        // during the request shows nothing.
        if (!co_await m_controller->pins().togglePin(message) && alive)
            showFailureSnack(l10n.failedToChangePin());
        break;
    case MessageOption::link:
        copyMessageLink(message);
        host->showSnackBar(SnackBar{l10n.linkCopied()});
        break;
    case MessageOption::report: co_await reportMessage(message); break;
    case MessageOption::moderate:
        // Moderation is opened by username, so a message without a sender or a sender's username
        // leaves this choice without effect.
        if (message.sender() && message.sender()->username())
            m_controller->routes().openModeration(*message.sender()->username());
        break;
    case MessageOption::remove:
        // Two waits follow each other, each with its own look at alive: first the question about a
        // copy the server may hold, then the deletion itself.
        if (!co_await deleteMayBeDeliveredConfirmed(message) || !alive)
            co_return;
        // A failure is also kept quiet once the controller has stopped, since the chat is closed
        // by then.
        if (!co_await m_controller->messageActions().deleteMessage(message.id()) && alive && !m_controller->isStopped())
            showFailureSnack(l10n.failedToDeleteMessage());
        break;
    }
}

}  // namespace zelmo
