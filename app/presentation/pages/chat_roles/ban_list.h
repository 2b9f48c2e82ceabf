#pragma once

#include "domain/entities/chat_ban.h"

#include <QAbstractListModel>
#include <QList>
#include <QStyledItemDelegate>

namespace zelmo {

class AppLocalizations;

// What one block's row says (every part of the entry optional).
struct BanRowTexts {
    enum class Status { permanent, until, temporary };
    qint64 userId = 0;
    QString displayName;
    Status status = Status::temporary;
    QString statusLine;
    QString reasonLine;  // empty when no reason
    QString byLine;      // "By: … · dd.MM.yyyy HH:mm" in local time; empty when neither part exists
};
BanRowTexts banRowTexts(const AppLocalizations& l10n, const ChatBan& ban);

// The chat's blocks and the texts of their rows.
class BanListModel : public QAbstractListModel {
public:
    using QAbstractListModel::QAbstractListModel;
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(rows.size()); }
    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid() || role != Qt::DisplayRole)
            return {};
        return rows.at(index.row()).displayName;
    }
    void reset(const AppLocalizations& l10n, QList<ChatBan> list)
    {
        beginResetModel();
        bans = std::move(list);
        rows.clear();
        for (const ChatBan& ban : bans)
            rows.append(banRowTexts(l10n, ban));
        endResetModel();
    }
    QList<ChatBan> bans;
    QList<BanRowTexts> rows;
};

// The Unblock button's place in a row.
QRect unblockButtonRect(const QRect& row, const QFont& font, const QString& label, bool rtl);

// A block's row: the blocked sign, name, status, reason and who blocked when, and Unblock.
class BanRowDelegate : public QStyledItemDelegate {
public:
    BanRowDelegate(BanListModel* model, QObject* parent) : QStyledItemDelegate(parent), m_model(model) {}
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    BanListModel* m_model;
};

}  // namespace zelmo
