#pragma once

#include "core/stream/broadcast.h"
#include "domain/entities/point.h"
#include "presentation/pages/page_context.h"
#include "presentation/pages/points/points_list_model.h"
#include "presentation/widgets/load_state_page.h"

#include <QStyledItemDelegate>

#include <memory>

class QLabel;
class QListView;
class QPushButton;
class QToolButton;

namespace zelmo {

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

// The points of one chat: help, a button to create a point, and the list, whose rows open the
// point's details over this page (in the right pane when the page sits there).
class PointsListScreen : public LoadStatePage {
    Q_OBJECT
public:
    struct Dependencies {
        std::shared_ptr<PointsBloc> bloc;
    };

    PointsListScreen(PageContext context, Dependencies deps, QString chatId, QWidget* parent = nullptr);
    ~PointsListScreen() override;

    // "loading", "empty", "list" or "error".
    QString mode() const;
    QListView* list() const { return m_list; }
    PointsListModel* model() const { return m_model; }
    QPushButton* retryButton() const;
    QToolButton* createButton() const { return m_fab; }
    QToolButton* helpButton() const { return m_help; }
    QString errorText() const { return failureText(); }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    QWidget* buildEmptyView();
    QWidget* buildList();
    void buildCreateButton();
    void openPoint(const Point& point);
    void showState();
    void retranslate();

    PageContext m_context;
    Dependencies m_deps;
    QString m_chatId;
    Subscription m_subscription;
    QToolButton* m_help = nullptr;
    LoadErrorView* m_errorView = nullptr;
    QWidget* m_empty = nullptr;
    QLabel* m_emptyTitle = nullptr;
    QLabel* m_emptySubtitle = nullptr;
    QListView* m_list = nullptr;
    PointsListModel* m_model = nullptr;
    QToolButton* m_fab = nullptr;
};

}  // namespace zelmo
