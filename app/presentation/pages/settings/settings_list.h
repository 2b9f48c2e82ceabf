#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStringList>
#include <QStyledItemDelegate>

namespace zelmo {

// One row of the settings lists (sessions, blocked users): a leading icon or round avatar, a
// title with an optional small label, subtitle lines and an optional trailing action.
struct SettingsRow {
    uint leadingGlyph = 0;            // an icon's code point (MaterialIcons), drawn 36 pixels high
    bool leadingHighlighted = false;  // in the primary colour
    QString avatarText;               // with avatarColor: a round avatar showing this text (an emoji)
    QColor avatarColor;
    QString title;
    QString badge;  // e.g. the current session's mark
    QStringList lines;
    uint actionGlyph = 0;  // an icon button …
    QString actionText;    // … or a text button
    QString actionTooltip;
};

class SettingsListModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<SettingsRow> rows);
    const QList<SettingsRow>& rows() const { return m_rows; }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<SettingsRow> m_rows;
};

// Paints the rows, dividers between them.
class SettingsRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    SettingsRowDelegate(SettingsListModel& model, QObject* parent);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // The trailing action's rectangle in a row of that rectangle (empty without an action).
    static QRect actionRect(const SettingsRow& row, const QRect& rowRect, const QFont& font, bool rightToLeft);

private:
    SettingsListModel& m_model;
};

// The list: a click on a row's action (or Enter on the current row) asks for that action.
class SettingsListView : public QListView {
    Q_OBJECT
public:
    explicit SettingsListView(SettingsListModel& model, QWidget* parent = nullptr);
    SettingsListModel& settingsModel() const { return m_model; }
    // Where the action of a row sits, in viewport coordinates.
    QRect actionRectOf(int row) const;

Q_SIGNALS:
    void actionRequested(int row);

protected:
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    SettingsListModel& m_model;
};

}  // namespace zelmo
