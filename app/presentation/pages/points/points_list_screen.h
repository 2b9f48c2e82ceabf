#pragma once

#include "core/stream/broadcast.h"
#include "domain/entities/point.h"
#include "presentation/pages/points/points_list_model.h"

#include <QStyledItemDelegate>
#include <QWidget>

#include <functional>
#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QStackedWidget;
class QToolButton;

namespace zelmo {

class AppRouter;
class PointsBloc;

// A card per point: the category badge, name, description, coordinates, rating and check-ins.
class PointCardDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    // The card's texts: "55.7500, 37.6200" and "4.5 (12 check-ins)".
    static QString coordinatesText(const Point& point);
    static QString ratingText(const Point& point);
};

// The points of one chat ("/points?chatId=…"): help, a button to create a point, and the list,
// whose rows open the point's details.
class PointsListScreen : public QWidget {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PointsBloc> bloc;
        AppRouter* router = nullptr;
        // Opens a point's details and point creation; default: over this page (router or pane).
        std::function<void(const Point&)> openPoint;
        std::function<void()> createPoint;
    };
    // A new container over the service locator's use case, and the router.
    static Dependencies standardDependencies(AppRouter& router);

    PointsListScreen(QString chatId, Dependencies deps, QWidget* parent = nullptr);
    ~PointsListScreen() override;

    // "loading", "empty", "list", "error" or "unknown".
    QString mode() const;
    QListView* list() const { return m_list; }
    PointsListModel* model() const { return m_model; }
    QPushButton* retryButton() const { return m_retry; }
    QToolButton* createButton() const { return m_fab; }
    QToolButton* helpButton() const { return m_help; }
    QString errorText() const;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildEmptyView();
    QWidget* buildErrorView();
    QWidget* buildList();
    void buildCreateButton();
    void showState();
    void retranslate();

    QString m_chatId;
    Dependencies m_deps;
    Subscription m_subscription;
    class PageTopBar* m_topBar = nullptr;
    QToolButton* m_help = nullptr;
    QStackedWidget* m_stack = nullptr;
    QWidget* m_loading = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QWidget* m_error = nullptr;
    QLabel* m_errorText = nullptr;
    QPushButton* m_retry = nullptr;
    QLabel* m_unknown = nullptr;
    QListView* m_list = nullptr;
    PointsListModel* m_model = nullptr;
    QToolButton* m_fab = nullptr;
};

}  // namespace zelmo
