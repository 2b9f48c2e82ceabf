#pragma once

#include "domain/entities/wallet.h"

#include <QList>
#include <QStringList>
#include <QWidget>

class QPainter;

namespace zelmo {

// A month's transactions as a painted three-column table (date, type, amount) under a header
// row, followed by the income, expense and balance sums. Rows grow when a type label wraps.
class TransactionsTable : public QWidget {
    Q_OBJECT
public:
    explicit TransactionsTable(QWidget* parent = nullptr);

    void setTransactions(QList<WalletTransaction> transactions);
    const QList<WalletTransaction>& transactions() const { return m_transactions; }

    // The cells of a row as shown (row 0 is the first transaction), and the summary values.
    QStringList rowTexts(int row) const;
    QStringList summaryTexts() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    struct Row {
        QString date, type, amount;
        qint64 value = 0;
    };
    QList<Row> rows() const;
    int rowHeight(const Row& row, int width) const;
    int summaryHeight() const;
    // A cell's text box; columns run from the leading side: date, type, amount.
    QRectF cellRect(int column, int top, int height) const;
    int paintHeader(QPainter& p) const;
    int paintRows(QPainter& p, int top) const;
    void paintSummary(QPainter& p, int top) const;

    QList<WalletTransaction> m_transactions;
};

}  // namespace zelmo
