#pragma once

#include <QAbstractListModel>
#include <QColor>
#include <QListView>
#include <QStyledItemDelegate>

#include <optional>

namespace zelmo {

// One row of a people list (user search results, a chat's leaderboard), as the delegate paints it.
struct PersonRow {
    QString title;
    std::optional<QString> subtitle;
    QColor avatarColor;
    QString avatarEmoji;       // a person icon when empty
    bool titleAccent = false;  // primary colour, semi-bold: the row opens something
    QString placeMark;         // leading place number or medal; none when empty
    bool medal = false;
    std::optional<QString> chip;  // trailing score chip
    bool tappable = true;
};

class PersonRowModel : public QAbstractListModel {
    Q_OBJECT
public:
    using QAbstractListModel::QAbstractListModel;
    void setRows(QList<PersonRow> rows);
    const QList<PersonRow>& rows() const { return m_rows; }
    const PersonRow& rowAt(int index) const { return m_rows.at(index); }
    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    QList<PersonRow> m_rows;
};

// Paints PersonRow items: place mark, round avatar, title over subtitle, score chip.
class PersonRowDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
};

// A list view over a PersonRowModel that reports activated rows which are tappable (click,
// Enter or Return).
class PersonListView : public QListView {
    Q_OBJECT
public:
    explicit PersonListView(PersonRowModel* model, QWidget* parent = nullptr);
    PersonRowModel* personModel() const { return m_model; }

Q_SIGNALS:
    void rowActivated(int row);

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void report(int row);
    PersonRowModel* m_model;
};

}  // namespace zelmo
