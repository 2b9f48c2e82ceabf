#include "presentation/pages/chat/chat_reactions.h"

#include "core/async/guard.h"
#include "core/errors/app_exception.h"
#include "core/errors/log_categories.h"
#include "data/datasources/request_failure.h"
#include "domain/entities/chat_notice.h"
#include "domain/repositories/chat_actions_repository.h"
#include "presentation/pages/chat/chat_session.h"
#include "presentation/pages/chat/composer_rules.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/failure_text.h"

namespace zelmo {

namespace {

// The viewer's reactions on a message as a toggle of one emoji finds them.
struct ViewerReaction {
    bool hasEmoji = false;         // the viewer reacted with this emoji: the toggle removes it
    std::optional<QString> other;  // the viewer's other emoji, which an addition replaces
};

// Refused because the viewer may not react here, in the server's bare words ("Access denied");
// a refusal that gives its own reason is told as the server gave it.
bool isForbidden(const std::exception_ptr& failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const RequestFailure& f) {
        return f.statusCode() == 403 && failureText(f) == QLatin1String("Access denied");
    } catch (...) {
        return false;
    }
}

ViewerReaction viewerReaction(const Message& message, const QString& me, const QString& emoji)
{
    ViewerReaction found;
    for (const MessageReaction& r : message.reactions()) {
        if (r.userId() != me)
            continue;
        if (r.emoji() == emoji)
            found.hasEmoji = true;
        else if (!found.other)
            found.other = r.emoji();
    }
    return found;
}

// A refused toggle taken back as one change of the viewer's own reaction: others' reactions that
// arrived meanwhile stay.
void takeBackReaction(ChatBloc& bloc, const QString& id, const QString& me, const QString& emoji,
                      const ViewerReaction& before)
{
    if (before.hasEmoji) {
        bloc.add(ReactionChangedEvent(id, me, emoji, false, true));
        return;
    }
    bloc.add(ReactionChangedEvent(id, me, emoji, true, true));
    if (before.other)
        bloc.add(ReactionChangedEvent(id, me, *before.other, false, true));
}

}  // namespace

ChatReactions::ChatReactions(const ChatSession& session, std::shared_ptr<ChatActionsRepository> server, QObject* parent)
    : QObject(parent), m_session(session), m_server(std::move(server))
{
}

QCoro::Task<std::optional<QString>> ChatReactions::toggle(Message message, QString emoji)
{
    // Only a member who is not banned may react (the server refuses others): nothing is shown or asked.
    if (!m_session.userId() || !mayReact(m_session.actions))
        co_return std::nullopt;
    const QString me = QString::number(*m_session.userId());
    const ViewerReaction before = viewerReaction(message, me, emoji);
    auto alive = guard(this);
    std::shared_ptr<ChatBloc> bloc = m_session.bloc;
    const QString& id = message.id();
    if (bloc)
        bloc->add(ReactionChangedEvent(id, me, emoji, before.hasEmoji, true));
    try {
        if (before.hasEmoji)
            co_await m_server->removeReaction(id, emoji);
        else
            co_await m_server->addReaction(id, emoji);
    } catch (...) {
        const bool forbidden = isForbidden(std::current_exception());
        // The server's own word for a refusal here is no sentence for the viewer.
        const QString failure = forbidden ? AppLocalizations::current().reactionNotAllowed() : currentFailureText();
        qCInfo(lcChats).noquote() << "Reaction refused, taken back:" << currentExceptionText();
        if (alive && bloc && !bloc->isClosed())
            takeBackReaction(*bloc, id, me, emoji, before);
        if (alive && forbidden)
            Q_EMIT refused();
        co_return failure;
    }
    // The emoji flies once the server took it: a refused one shows the refusal alone.
    if (alive && !before.hasEmoji)
        Q_EMIT burst(emoji);
    co_return std::nullopt;
}

void ChatReactions::onNotice(const ReactionNotice& notice)
{
    if (!m_session.bloc || !std::holds_alternative<ChatLoaded>(m_session.bloc->state()))
        return;
    // The sync service writes it to the store; the list shows it at once, also on older pages.
    m_session.bloc->add(ReactionChangedEvent(notice.messageId, notice.userId, notice.emoji, notice.removed, false));
}

QList<MessageReaction> applyReactionEvent(const Message& message, const QString& userId, const QString& emoji,
                                          const QString& action, const DateTime& now)
{
    return reactionsAfter(message.reactions(), message.id(), userId, emoji, action == QLatin1String("remove"), now);
}

}  // namespace zelmo
