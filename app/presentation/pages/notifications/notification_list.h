#pragma once

#include "domain/entities/app_notification.h"
#include "presentation/pages/notifications/notification_tile.h"

#include <QAbstractListModel>
#include <QHash>
#include <QList>
#include <QListView>
#include <QStyledItemDelegate>

#include <functional>

namespace zelmo {

// The notifications in the order of the state, keyed by id: a pushed one is inserted, removed
// ones are removed, changed ones redrawn; only other changes reset the rows.
class NotificationListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;

    void setNotifications(QList<AppNotification> list);
    const QList<AppNotification>& notifications() const { return m_items; }
    const AppNotification& at(int row) const { return m_items.at(row); }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<AppNotification> m_items;
};

class NotificationListView;

// Paints a row from its cached layout, shifted by the row's swipe offset with the action pane
// behind it.
class NotificationTileDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    NotificationTileDelegate(NotificationListModel& model, NotificationListView& view);

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    const NotificationTileLayout& layoutFor(int row, int width) const;
    const NotificationTileTexts& textsFor(int row) const;
    void clearCache();

private:
    struct Cached {
        bool read = false;
        NotificationTileTexts texts;
        NotificationTileLayout layout;
    };
    const Cached& cached(int row, int width) const;

    NotificationListModel& m_model;
    NotificationListView& m_view;
    mutable QHash<qint64, Cached> m_cache;  // by notification id
};

// The list with swipe panes opened by dragging a row towards its leading side; one row is open
// at a time. A click on a closed row taps it (or its moderation chip), a click on an open pane
// runs its action, a click elsewhere closes the open pane.
class NotificationListView : public QListView {
    Q_OBJECT
public:
    explicit NotificationListView(NotificationListModel& model, QWidget* parent = nullptr);

    // How far the row's pane is revealed, in pixels.
    qreal revealedFor(qint64 id) const { return id == m_openId ? m_revealed : 0; }
    qint64 openId() const { return m_openId; }
    qreal paneWidthFor(const AppNotification& n) const;
    // Opens or closes a row's pane (as a finished swipe does).
    void setOpen(qint64 id, bool open);
    NotificationTileDelegate* tileDelegate() const { return m_delegate; }

Q_SIGNALS:
    void tapped(qint64 id);
    void markReadRequested(qint64 id);
    void deleteRequested(qint64 id);
    void reportActionRequested(qint64 id, ReportAction action);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void changeEvent(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void click(const QModelIndex& index, QPoint pos);
    void refreshRow(qint64 id);
    int rowOf(qint64 id) const;

    NotificationListModel& m_model;
    NotificationTileDelegate* m_delegate = nullptr;
    qint64 m_openId = -1;
    qreal m_revealed = 0;
    // The press being followed.
    QPersistentModelIndex m_pressIndex;
    QPoint m_pressPos;
    qreal m_pressRevealed = 0;
    bool m_pressing = false;
    bool m_dragging = false;
    bool m_pressClosedPane = false;
};

}  // namespace zelmo
