#pragma once

#include "core/navigation/app_navigator.h"

#include <QStringList>

#include <functional>
#include <vector>

namespace zelmo::test {

// An AppNavigator that records every call and answers pushes with `answer` (nothing by default).
// `wide` is what isWide() says, unless `wideWhen` is set.
class RecordingNavigator final : public AppNavigator {
public:
    struct Call {
        QString kind;      // go, push, pop, replace, pushOnTop, popPane, clear, clearSelection, close
        QString target;    // the location or page id
        std::any extra;    // the router extra, or the result of pop and close
        RouteState state;  // of the pane's pages
        std::optional<QString> chatId;
        std::optional<QString> pointId;
    };

    bool wide = false;
    std::function<bool()> wideWhen;
    std::vector<Call> calls;
    bool routerCanPop = true;
    bool paneCanPop = true;
    // Whether a widget sits in the pane (none does unless set).
    std::function<bool(const QWidget*)> inPane;
    // What a push yields; called per push with its recorded call.
    std::function<QCoro::Task<std::any>(const Call&)> answer;

    // "kind target" per call, with the pane page's location after its id.
    QStringList lines() const;
    // The extra (or pane state's extra) of a call as text (a chat route's title), empty when it has none.
    static QString extraText(const Call& call);

    bool isWide() const override { return wideWhen ? wideWhen() : wide; }
    bool canPop() const override { return routerCanPop; }
    void pop() override;
    bool popPane() override;
    void clear() override;
    void clearSelection() override;
    bool isInPane(const QWidget* widget) const override { return inPane && inPane(widget); }

    // What a page closed itself with (its PageCloser), as `close` calls record it.
    void closeWith(QWidget* page, std::any result) override;

protected:
    void go(QString location, std::any extra) override;
    QCoro::Task<std::any> push(QString location, std::any extra) override;
    void replaceWith(QString pageId, RouteState state, std::optional<QString> chatId,
                     std::optional<QString> pointId) override;
    QCoro::Task<std::any> pushOnTop(QString pageId, RouteState state) override;

private:
    QCoro::Task<std::any> reply(const Call& call);
};

}  // namespace zelmo::test
