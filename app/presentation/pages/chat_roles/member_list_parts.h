#pragma once

#include <QStackedWidget>

class QLabel;
class QPushButton;
class QToolButton;

namespace zelmo {

class PageTopBar;

// The body of a page that shows one fetched list: a busy ring, the failure with Retry, the list,
// or (when given) what an empty list shows.
class ListLoadView : public QStackedWidget {
    Q_OBJECT
public:
    ListLoadView(QWidget* list, QWidget* empty, QWidget* parent = nullptr);
    void showLoading();
    void showError(const QString& text);
    void showList(bool isEmpty);
    bool isLoading() const;
    QString errorText() const;
    void setRetryText(const QString& text);

Q_SIGNALS:
    void retryRequested();

private:
    QWidget* m_loading = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    QWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
};

// The refresh icon button of a list page's top bar.
QToolButton* addRefreshButton(PageTopBar* bar);
// Repaints the button's icon after a theme change in the colour the page gives: the page's palette
// is the new one when it hears of the change, its children's may not be yet.
void paintRefreshIcon(QToolButton* button, const QColor& color);

// A failure of an action on the list: the red snack bar "Error: {0}".
void showActionError(QWidget* page, const QString& failureText);

}  // namespace zelmo
