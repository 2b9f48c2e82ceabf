#pragma once

#include "core/async/completer.h"
#include "core/navigation/back_navigation.h"
#include "core/navigation/route_state.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QStackedWidget>
#include <QString>

#include <any>
#include <functional>
#include <memory>
#include <optional>

class QLabel;

namespace zelmo {

// The right pane's own page stack. Its first page is the empty-pane page; pushed pages complete
// their push when popped (or with nothing when the pane goes away).
class RightPane : public QStackedWidget, public BackStack {
    Q_OBJECT
public:
    explicit RightPane(QWidget* parent = nullptr);
    ~RightPane() override;

    bool canGoBackFrom(const QWidget* page) const override { return indexOf(const_cast<QWidget*>(page)) > 0; }
    bool goBack() override { return pop(); }
    QWidget* backStackWidget() override { return this; }

    int depth() const { return count(); }
    QWidget* topPage() const { return currentWidget(); }

    void replaceAll(QWidget* page);
    QCoro::Task<std::any> push(QWidget* page);
    // Removes the top page unless it is the only one.
    bool pop(std::any result = {});

private:
    QHash<QWidget*, std::shared_ptr<Completer<std::any>>> m_results;
};

// Centred chat-bubble icon and "Select a chat or section".
class EmptyPanePage : public QWidget {
    Q_OBJECT
public:
    explicit EmptyPanePage(QWidget* parent = nullptr);

    // The message in the current UI language. The texts are a layer above this one and install
    // their source when the library loads (texts/l10n/core_text_hooks.cpp).
    using TextSource = QString (*)();
    static void setTextSource(TextSource source);

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_text = nullptr;
};

// The controller of a window's right pane in the two-pane layout; the window's navigator holds
// it. The pane exists only while a wide layout shows it; every operation tolerates its absence.
class RightPanelController : public QObject {
    Q_OBJECT
public:
    explicit RightPanelController(QObject* parent = nullptr) : QObject(parent) {}

    // Builds pages shown in the pane from page ids (the application's page registry).
    using PageBuilder = std::function<QWidget*(const QString& pageId, const RouteState& state, QWidget* parent)>;
    void setPageBuilder(PageBuilder builder) { m_pageBuilder = std::move(builder); }
    QWidget* buildPage(const QString& pageId, const RouteState& state = {});
    // What a page built here was built from, while it lives: a change of width shows it again
    // full-window from this.
    struct PageRoute {
        QString pageId;
        RouteState state;
    };
    std::optional<PageRoute> routeOf(const QWidget* page) const;

    const std::optional<QString>& selectedChatId() const { return m_selectedChatId; }
    const std::optional<QString>& selectedPointId() const { return m_selectedPointId; }

    // Takes ownership of the page; without a pane the page is dropped.
    void replaceWith(QWidget* page, std::optional<QString> chatId = std::nullopt,
                     std::optional<QString> pointId = std::nullopt);
    QCoro::Task<std::any> pushOnTop(QWidget* page);
    void clearSelection();
    void clearPanel();
    bool popPage(std::any result = {});
    void showMap(std::optional<QString> initialTag = std::nullopt);

    bool hasPane() const { return !m_pane.isNull(); }
    RightPane* pane() const { return m_pane.data(); }

    // For the wide layout: the pane to show, kept across rebuilds of the layout (a tab switch)
    // or created with the empty page.
    RightPane* acquirePane(QWidget* parent);
    // The layout that held the pane goes away: the pane waits one turn of the event loop for
    // the next wide layout, else it is discarded.
    void releasePane(RightPane* pane);
    // The window narrowed: the pane and its pages are discarded.
    void discardPane();

Q_SIGNALS:
    void selectionChanged();

private:
    void setSelection(std::optional<QString> chatId, std::optional<QString> pointId);

    QPointer<RightPane> m_pane;
    QHash<const QWidget*, PageRoute> m_routes;
    std::optional<QString> m_selectedChatId;
    std::optional<QString> m_selectedPointId;
    PageBuilder m_pageBuilder;
};

}  // namespace zelmo
