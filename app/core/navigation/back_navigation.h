#pragma once

#include <QPointer>
#include <QToolButton>
#include <QWidget>

class QLabel;
class QHBoxLayout;

namespace zelmo {

// A stack of pages a user can go back in: the window's page stack and the right pane's.
// Implemented by QStackedWidget subclasses whose direct children are the pages.
class BackStack {
public:
    virtual ~BackStack() = default;
    // Whether `page` (a direct child page of this stack) has a page under it to go back to.
    virtual bool canGoBackFrom(const QWidget* page) const = 0;
    // Pops the top page when it has one under it; false when nothing was popped.
    virtual bool goBack() = 0;
    virtual QWidget* backStackWidget() = 0;

    // The nearest stack around a widget and the page of that stack the widget is in.
    static BackStack* of(const QWidget* widget, QWidget** page = nullptr);
};

// A button with this property set to true is a page's own way back when no stack can go back
// (a page opened by "go"); the root view's back keys press it.
inline constexpr char kBackFallbackProperty[] = "backFallback";

// Goes back from where the user is: the stack around `origin` first; when it has nothing to go
// back to, the visible stacks inside `root` (the right pane, then the window's pages). False when
// no page could be popped.
bool goBackFrom(QWidget* origin, QWidget* root);

// Whether a page takes this Esc (its shortcut override or its press, without modifiers) to close
// what it has open, so the window's way back does not run; the page acts on the press.
bool closesSheet(QEvent* event, bool open);

// The leading "back" control of a page's top bar: an arrow (mirrored right to left) shown only
// while the page it sits in can go back in its stack; a click pops the page.
class BackButton : public QToolButton {
    Q_OBJECT
public:
    explicit BackButton(QWidget* parent = nullptr);
    // The texts sit above core and install the tooltip's text here (texts/l10n).
    static void setTextSource(QString (*source)());
    // Re-reads whether the page can go back (done on show and when the stack changes).
    void refresh();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void restyle();
    void watchParent();
    QPointer<QWidget> m_watchedParent;  // shown with the page; the button itself may be hidden
    QPointer<QWidget> m_watchedStack;
};

// A page's top bar: the back control, the title and trailing actions, 56 pixels high.
class PageTopBar : public QWidget {
    Q_OBJECT
public:
    explicit PageTopBar(const QString& title = QString(), QWidget* parent = nullptr);

    void setTitle(const QString& title);
    QString title() const;
    void addAction(QWidget* action);
    BackButton* backButton() const { return m_back; }

protected:
    void changeEvent(QEvent* event) override;

private:
    void alignTitle();
    BackButton* m_back = nullptr;
    QLabel* m_title = nullptr;
    QHBoxLayout* m_row = nullptr;
};

}  // namespace zelmo
