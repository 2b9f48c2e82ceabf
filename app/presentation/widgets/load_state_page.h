#pragma once

#include <QColor>
#include <QStackedWidget>
#include <QWidget>

class QLabel;
class QPushButton;

namespace zelmo {

class PageTopBar;
struct SpinnerLook;

// How an error face looks: its icon, the gaps, and its retry button (or none).
struct LoadErrorLook {
    enum class Retry { filled, text, plain, none };
    uint icon = 0;
    int iconSize = 64;
    QColor iconColor;   // none: the failure colour
    int gap = 16;       // icon to message
    int retryGap = -1;  // message to retry; -1: `gap`
    Retry retry = Retry::filled;
};

// The error face of a loading page, centred: a red error icon, the message and a filled retry
// button, `gap` pixels apart.
class LoadErrorView : public QWidget {
    Q_OBJECT
public:
    // `filledRetry`: a filled button, else a text button.
    LoadErrorView(uint icon, int iconSize, int gap, QWidget* parent = nullptr, bool filledRetry = true);
    explicit LoadErrorView(const LoadErrorLook& look, QWidget* parent = nullptr);
    // Another icon of the same size, e.g. for a failure of another kind.
    void setIcon(uint icon, const QColor& color);
    void setMessage(const QString& message);
    void setRetryText(const QString& text);
    QString message() const;
    QPushButton* retryButton() const { return m_retry; }
    QLabel* textLabel() const { return m_text; }

Q_SIGNALS:
    void retryRequested();

private:
    QLabel* m_icon = nullptr;
    int m_iconSize = 0;
    QLabel* m_text = nullptr;
    QPushButton* m_retry = nullptr;
};

// The body of a page that loads: a busy ring, the failure with Retry, the content, or (when
// given) what an empty result shows. The failure is a red text over a text button unless the
// page asks for the icon face (LoadErrorView).
class ListLoadView : public QStackedWidget {
    Q_OBJECT
public:
    explicit ListLoadView(QWidget* parent = nullptr);
    // A busy ring of this look in place of the default one.
    explicit ListLoadView(const SpinnerLook& spinner, QWidget* parent = nullptr);
    ListLoadView(QWidget* list, QWidget* empty, QWidget* parent = nullptr);
    // Once: the content and what an empty result shows (none: the content itself).
    void setContent(QWidget* list, QWidget* empty = nullptr);
    // The icon face in place of the text one; the view owns it.
    void useErrorView(LoadErrorView* view);
    // A face of the page's own while it loads, in place of the busy ring; the view owns it.
    void setLoadingFace(QWidget* face);

    void showLoading();
    void showError(const QString& text);
    void showList(bool isEmpty);
    bool isLoading() const;
    bool isShowingError() const;
    QString errorText() const;
    void setRetryText(const QString& text);

Q_SIGNALS:
    void retryRequested();

private:
    QWidget* m_loading = nullptr;
    QWidget* m_errorPage = nullptr;
    QLabel* m_error = nullptr;
    QPushButton* m_retry = nullptr;
    LoadErrorView* m_errorView = nullptr;
    QString m_retryText;  // kept for an error view set later
    QWidget* m_list = nullptr;
    QWidget* m_empty = nullptr;
};

// The one scaffold of a page that loads: the top bar (with the way back) over the load view.
// Pages derive from it, hand their content over once, and say which state is shown; Retry
// asks the page to load again. The retry button follows the language.
class LoadStatePage : public QWidget {
    Q_OBJECT
public:
    explicit LoadStatePage(QWidget* parent = nullptr);

    PageTopBar* topBar() const { return m_bar; }
    ListLoadView* body() const { return m_body; }
    void setContent(QWidget* content, QWidget* empty = nullptr) { m_body->setContent(content, empty); }

    void showLoading();
    // The text a person reads for the failure (the failure reader's).
    void showFailure(const QString& text);
    void showContent(bool isEmpty = false);
    bool isLoading() const;
    QString failureText() const;

Q_SIGNALS:
    void retryRequested();

protected:
    void changeEvent(QEvent* event) override;

private:
    PageTopBar* m_bar = nullptr;
    ListLoadView* m_body = nullptr;
};

}  // namespace zelmo
