/*
 * Finds the page stack a widget sits in by walking up its parents, and goes back there. BackButton
 * shows itself only when its page has another beneath it, and checks again when its parent is
 * shown, when the stack changes or when it gets a new parent. PageTopBar lays out that button, a
 * title and trailing actions in a row, and keeps the title beside the arrow in both layout
 * directions.
 */
#include "core/navigation/back_navigation.h"

#include "core/locale/locale_service.h"
#include "core/theme/material_icons.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QStackedWidget>

namespace zelmo {

namespace {

QString (*g_backText)() = nullptr;

// Arabic keeps the framework's own word for the back control; the rest come from the texts.
QString backTooltip()
{
    if (LocaleService::instance().current() == QLatin1String("ar"))
        return QStringLiteral("رجوع");
    return g_backText ? g_backText() : QStringLiteral("Back");
}

}  // namespace

void BackButton::setTextSource(QString (*source)())
{
    // Buttons already built keep their old tooltip until their next restyle, so set the source
    // before the first one is made.
    g_backText = source;
}

BackStack* BackStack::of(const QWidget* widget, QWidget** page)
{
    const QWidget* child = nullptr;
    // child trails one step behind w, so on reaching the stack it is the stack's direct child, the
    // page. Starting at the stack itself gives a null page, and the caller's page is left
    // untouched when no stack is found.
    for (const QWidget* w = widget; w; child = w, w = w->parentWidget()) {
        if (auto* stack = dynamic_cast<BackStack*>(const_cast<QWidget*>(w))) {
            if (page)
                *page = const_cast<QWidget*>(child);
            return stack;
        }
    }
    return nullptr;
}

bool closesSheet(QEvent* event, bool open)
{
    const QEvent::Type type = event->type();
    if (!open || (type != QEvent::ShortcutOverride && type != QEvent::KeyPress))
        return false;
    const auto* key = static_cast<QKeyEvent*>(event);
    if (key->key() != Qt::Key_Escape || key->modifiers() != Qt::NoModifier)
        return false;
    // Accepting a ShortcutOverride makes Qt deliver the key as an ordinary press instead of firing
    // a shortcut. One Esc can therefore pass here twice, and the caller should close only on the
    // press.
    event->accept();
    return true;
}

bool goBackFrom(QWidget* origin, QWidget* root)
{
    QWidget* page = nullptr;
    // A stack that popped nothing returns false, so the search goes on to the others under root.
    if (BackStack* near = BackStack::of(origin, &page); near && near->goBack())
        return true;
    if (!root)
        return false;
    // The right pane before the window's pages: it is the inner of the two.
    const QList<QStackedWidget*> stacks = root->findChildren<QStackedWidget*>();
    for (auto it = stacks.crbegin(); it != stacks.crend(); ++it) {
        auto* stack = dynamic_cast<BackStack*>(*it);
        if (stack && (*it)->isVisible() && stack->goBack())
            return true;
    }
    return false;
}

BackButton::BackButton(QWidget* parent) : QToolButton(parent)
{
    setObjectName(QStringLiteral("backButton"));
    setAutoRaise(true);
    setIconSize(QSize(24, 24));
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::TabFocus);
    restyle();
    hide();
    connect(this, &QToolButton::clicked, this, [this] {
        QWidget* page = nullptr;
        BackStack* stack = BackStack::of(this, &page);
        auto* stacked = stack ? qobject_cast<QStackedWidget*>(stack->backStackWidget()) : nullptr;
        // Only the page on top goes back: a late click on a page already covered does nothing.
        if (stacked && page && stacked->currentWidget() == page && stack->canGoBackFrom(page))
            stack->goBack();
    });
    // A parent given to the constructor does not reach this class's changeEvent, so the filter is
    // installed here by hand.
    watchParent();
}

void BackButton::watchParent()
{
    if (m_watchedParent == parentWidget())
        return;
    if (m_watchedParent)
        m_watchedParent->removeEventFilter(this);
    m_watchedParent = parentWidget();
    if (m_watchedParent)
        m_watchedParent->installEventFilter(this);
}

bool BackButton::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_watchedParent && event->type() == QEvent::Show)
        refresh();
    return QToolButton::eventFilter(watched, event);
}

void BackButton::refresh()
{
    QWidget* page = nullptr;
    BackStack* stack = BackStack::of(this, &page);
    // Connections move only when the stack itself differs; otherwise each refresh would add
    // another pair.
    if (stack && stack->backStackWidget() != m_watchedStack) {
        if (m_watchedStack)
            disconnect(m_watchedStack, nullptr, this, nullptr);
        m_watchedStack = stack->backStackWidget();
        if (auto* stacked = qobject_cast<QStackedWidget*>(m_watchedStack.data())) {
            connect(stacked, &QStackedWidget::currentChanged, this, &BackButton::refresh);
            // Removing a page below the top does not change the current page, yet it can leave the
            // top with nothing to go back to.
            connect(stacked, &QStackedWidget::widgetRemoved, this, &BackButton::refresh);
        }
    }
    setVisible(stack && page && stack->canGoBackFrom(page));
}

void BackButton::changeEvent(QEvent* event)
{
    QToolButton::changeEvent(event);
    // The icon is made with the palette's colour and the arrow's direction, so both have to be
    // redone, as does the translated tooltip.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::PaletteChange ||
        event->type() == QEvent::LayoutDirectionChange)
        restyle();
    if (event->type() == QEvent::ParentChange) {
        watchParent();
        refresh();
    }
}

void BackButton::restyle()
{
    const QString tip = backTooltip();
    setToolTip(tip);
    setAccessibleName(tip);
    setIcon(MaterialIcons::icon(MaterialIcons::arrowBack, 24, palette().color(QPalette::WindowText),
                                layoutDirection() == Qt::RightToLeft));
}

PageTopBar::PageTopBar(const QString& title, QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("pageTopBar"));
    setFixedHeight(56);
    m_row = new QHBoxLayout(this);
    m_row->setContentsMargins(4, 0, 8, 0);
    m_row->setSpacing(4);
    m_back = new BackButton(this);
    m_row->addWidget(m_back);
    m_title = new QLabel(this);
    m_title->setObjectName(QStringLiteral("pageTopBarTitle"));
    m_title->setTextFormat(Qt::PlainText);
    QFont f = m_title->font();
    f.setPixelSize(20);
    m_title->setFont(f);
    // The ignored width lets a long title be cut instead of widening the bar; setTitle puts the
    // full text in the tooltip.
    m_title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_row->addSpacing(8);
    m_row->addWidget(m_title, 1);
    setTitle(title);
}

void PageTopBar::setTitle(const QString& title)
{
    m_title->setText(title);
    m_title->setToolTip(title);
    alignTitle();
}

// A label aligns by its text's own direction: a Latin or Cyrillic title in a right-to-left
// window would sit at the far side from the back arrow. The bar's direction decides instead.
void PageTopBar::alignTitle()
{
    m_title->setAlignment((isRightToLeft() ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute | Qt::AlignVCenter);
}

void PageTopBar::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LayoutDirectionChange)
        alignTitle();
}

QString PageTopBar::title() const
{
    return m_title->text();
}

void PageTopBar::addAction(QWidget* action)
{
    // Actions go after the stretching title, so they gather at the trailing edge in the order they
    // were added.
    m_row->addWidget(action);
}

}  // namespace zelmo
