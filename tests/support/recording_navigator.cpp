/*
 * Turns each navigation request into a Call appended to `calls`, in the order made, and moves no
 * real page. Pushes then get their result from reply(), which asks the test's `answer` or yields
 * an empty value. Tests read the log directly, or as text through lines() and extraText().
 */
#include "recording_navigator.h"

#include "core/navigation/route_arguments.h"

namespace zelmo::test {

namespace {

QCoro::Task<std::any> nothing()
{
    co_return std::any();
}

}  // namespace

// Empty parts are left out: a replace of page "chat" at location "/chat/5" reads "replace chat
// /chat/5", a pop just "pop".
QStringList RecordingNavigator::lines() const
{
    QStringList out;
    for (const Call& c : calls) {
        QString line = c.kind;
        if (!c.target.isEmpty())
            line += QLatin1Char(' ') + c.target;
        if (!c.state.location.isEmpty())
            line += QLatin1Char(' ') + c.state.location;
        out << line;
    }
    return out;
}

// Looks at the call's own extra before the pane state's. The pointer form of any_cast gives null
// on another type instead of throwing, so each type can be tried in turn.
QString RecordingNavigator::extraText(const Call& call)
{
    for (const std::any* extra : {&call.extra, &call.state.extra}) {
        if (const QString* text = std::any_cast<QString>(extra))
            return *text;
        // The typed arguments of the chat and invite routes carry the chat's title.
        if (const auto* chat = std::any_cast<ChatScreenArguments>(extra))
            return chat->title;
        if (const auto* invite = std::any_cast<InviteArguments>(extra))
            return invite->chatName;
    }
    return {};
}

// The call is a reference into `calls`, and the next recorded call may move that storage, so an
// answer that suspends or navigates has to copy what it needs first.
QCoro::Task<std::any> RecordingNavigator::reply(const Call& call)
{
    return answer ? answer(call) : nothing();
}

void RecordingNavigator::go(QString location, std::any extra)
{
    calls.push_back({QStringLiteral("go"), location, std::move(extra), {}, {}, {}});
}

QCoro::Task<std::any> RecordingNavigator::push(QString location, std::any extra)
{
    calls.push_back({QStringLiteral("push"), location, std::move(extra), {}, {}, {}});
    return reply(calls.back());
}

void RecordingNavigator::pop()
{
    calls.push_back({QStringLiteral("pop"), {}, {}, {}, {}, {}});
}

void RecordingNavigator::replaceWith(QString pageId, RouteState state, std::optional<QString> chatId,
                                     std::optional<QString> pointId)
{
    calls.push_back({QStringLiteral("replace"), pageId, {}, std::move(state), chatId, pointId});
}

QCoro::Task<std::any> RecordingNavigator::pushOnTop(QString pageId, RouteState state)
{
    calls.push_back({QStringLiteral("pushOnTop"), pageId, {}, std::move(state), {}, {}});
    return reply(calls.back());
}

// The attempt is recorded even when paneCanPop makes it report false.
bool RecordingNavigator::popPane()
{
    calls.push_back({QStringLiteral("popPane"), {}, {}, {}, {}, {}});
    return paneCanPop;
}

void RecordingNavigator::clear()
{
    calls.push_back({QStringLiteral("clear"), {}, {}, {}, {}, {}});
}

void RecordingNavigator::clearSelection()
{
    calls.push_back({QStringLiteral("clearSelection"), {}, {}, {}, {}, {}});
}

// The result goes in the call's `extra`; which page closed is not kept.
void RecordingNavigator::closeWith(QWidget*, std::any result)
{
    calls.push_back({QStringLiteral("close"), {}, std::move(result), {}, {}, {}});
}

}  // namespace zelmo::test
