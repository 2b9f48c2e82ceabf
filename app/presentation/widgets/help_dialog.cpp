/*
 * Builds help dialogs from a list of sections and shows them through an OverlayHost. The chat and
 * points functions gather localized texts, icons and colours and pass them to showHelpDialog,
 * which reads the theme from the host and creates the HelpDialog. The dialog stacks a painted
 * header, a scrolling list of tiles and a footer, and its size hint keeps it within the window.
 * Both of its buttons end in OverlayHost::close with the dialog itself as the argument. Texts and
 * tile tints are fixed when the dialog is built.
 */
#include "presentation/widgets/help_dialog.h"

#include "core/async/detached.h"
#include "core/theme/material_icons.h"
#include "core/theme/theme.h"
#include "core/utils/color_utils.h"
#include "texts/l10n/app_localizations.h"
#include "presentation/widgets/icon_badge.h"
#include "presentation/widgets/overlay_host.h"
#include "presentation/widgets/scroll_form_page.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace zelmo {

namespace {

// Judges the theme by the window colour's lightness, which runs from 0 to 255: 127 is dark, 128 is
// light. A null widget counts as light.
bool isDarkTheme(const QWidget* w)
{
    return w && w->palette().color(QPalette::Window).lightness() < 128;
}

// The gradient header of the dialog.
class HelpHeader : public QWidget {
public:
    HelpHeader(QColor accent, QWidget* parent) : QWidget(parent), m_accent(accent) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QLinearGradient gradient(rect().topLeft(), rect().bottomRight());
        gradient.setColorAt(0, m_accent);
        gradient.setColorAt(1, withAlpha(m_accent, 0.75));
        QPainterPath path;
        const QRectF r = rect();
        // The path is 20 px taller than the widget, so only the top corners look round: in a
        // header 100 px high the lower corners curve between 100 and 120, where the clip removes
        // them, and the bottom edge stays straight against the section list.
        path.addRoundedRect(r.adjusted(0, 0, 0, 20), 20, 20);
        p.setClipRect(r);
        p.fillPath(path, gradient);
    }

private:
    QColor m_accent;
};

// One section: icon in a tinted circle, title and body.
class HelpSectionTile : public QWidget {
public:
    HelpSectionTile(const HelpSection& section, bool dark, QWidget* parent)
        : QWidget(parent), m_color(section.color), m_dark(dark)
    {
        setObjectName(QStringLiteral("helpSectionTile"));
        auto* row = new QHBoxLayout(this);
        row->setContentsMargins(14, 14, 14, 14);
        row->setSpacing(Spacing::md);
        // A 22 px icon in a 40 px circle leaves 9 px around it.
        auto* icon = new IconBadge(section.icon, 22, section.color, withAlpha(section.color, 0.22), 22 + 18, this);
        row->addWidget(icon, 0, Qt::AlignTop);
        auto* column = new QVBoxLayout;
        column->setSpacing(Spacing::xs);
        auto* title = new QLabel(section.title, this);
        title->setWordWrap(true);
        Theme::setTextRole(title, Theme::TextRole::bodyLarge);
        // Works on a copy of the label's own font, so that only the weight changes.
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        auto* body = new QLabel(section.body, this);
        body->setWordWrap(true);
        column->addWidget(title);
        column->addWidget(body);
        row->addLayout(column, 1);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        QPainterPath path;
        // Moved half a pixel inwards so that the 1 px outline drawn on this path covers whole
        // pixels and is not cut in half at the widget's edge.
        path.addRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 14, 14);
        p.fillPath(path, HelpDialog::tileFill(m_color, m_dark));
        p.setPen(QPen(withAlpha(m_color, 0.25), 1));
        p.drawPath(path);
    }

private:
    QColor m_color;
    bool m_dark;
};

}  // namespace

QSize helpDialogMaxSize(QSize window)
{
    // A window 400 px wide gives 368 and one 1000 px wide gives 520. The min below matters for
    // widths from 553 to 559, where the subtraction still leaves more than 520: 556 gives 524, cut
    // to 520. The height is rounded down, so 720 gives 590.
    const int width = window.width() < 560 ? window.width() - 32 : 520;
    return QSize(std::min(520, width), int(window.height() * 0.82));
}

QColor HelpDialog::tileFill(const QColor& color, bool dark)
{
    return withAlpha(color, dark ? 0.18 : 0.10);
}

// The build methods read m_accent and m_sections, so both must be set before the body runs. The
// sections parameter has been moved from by then; use the member instead.
HelpDialog::HelpDialog(QColor accent, uint headerIcon, QString title, std::vector<HelpSection> sections, QString intro,
                       bool dark, QWidget* parent)
    : QWidget(parent), m_accent(accent), m_sections(std::move(sections))
{
    setObjectName(QStringLiteral("helpDialog"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildHeader(headerIcon, title, intro));
    // Only the list has a stretch factor, so it takes the height that header and footer leave and
    // scrolls when its tiles need more.
    column->addWidget(buildSectionList(dark), 1);
    column->addLayout(buildFooter());
}

// Icon, title and close button on the accent gradient, the introduction under them.
QWidget* HelpDialog::buildHeader(uint headerIcon, const QString& title, const QString& intro)
{
    m_header = new HelpHeader(m_accent, this);
    auto* headerColumn = new QVBoxLayout(m_header);
    headerColumn->setContentsMargins(Spacing::xl, Spacing::xxl, Spacing::xl, Spacing::xl);
    headerColumn->setSpacing(Spacing::sm);
    auto* headerRow = new QHBoxLayout;
    headerRow->setSpacing(14);
    // A 26 px icon in a 46 px circle leaves 10 px around it.
    auto* icon = new IconBadge(headerIcon, 26, Qt::white, translucent(Qt::white, 56), 26 + 20, m_header);
    auto* titleLabel = new QLabel(title, m_header);
    titleLabel->setObjectName(QStringLiteral("helpTitle"));
    titleLabel->setWordWrap(true);
    Theme::setTextRole(titleLabel, Theme::TextRole::titleLarge);
    Theme::setColorRole(titleLabel, Theme::ColorRole::onAccent);
    auto* close = new QToolButton(m_header);
    close->setObjectName(QStringLiteral("helpClose"));
    close->setAutoRaise(true);
    close->setIcon(MaterialIcons::icon(MaterialIcons::close, 24, Qt::white));
    connect(close, &QToolButton::clicked, this, [this] { OverlayHost::close(this); });
    headerRow->addWidget(icon);
    // The title takes the spare width, which pushes the close button to the trailing edge and
    // gives long titles room before they wrap.
    headerRow->addWidget(titleLabel, 1);
    headerRow->addWidget(close);
    headerColumn->addLayout(headerRow);
    auto* introLabel = new QLabel(intro, m_header);
    introLabel->setWordWrap(true);
    // Nearly opaque white on the gradient, in both themes.
    QPalette introPalette = introLabel->palette();
    // WindowText is the role a QLabel draws its text with; starting from the label's own palette
    // leaves the other roles as they were.
    introPalette.setColor(QPalette::WindowText, translucent(Qt::white, 235));
    introLabel->setPalette(introPalette);
    headerColumn->addWidget(introLabel);
    return m_header;
}

// The section tiles in their own scroll area.
QWidget* HelpDialog::buildSectionList(bool dark)
{
    const ScrollColumn list = makeScrollColumn(this, QMargins(Spacing::xl, 18, Spacing::xl, Spacing::md), 14);
    list.scroll->setObjectName(QStringLiteral("helpSections"));
    // The tiles are children of the scrolled body, not of the dialog, so they move with it. Their
    // order is that of m_sections.
    for (const HelpSection& section : m_sections)
        list.column->addWidget(new HelpSectionTile(section, dark, list.body));
    // Takes up spare height, so that a few short tiles stay together at the top instead of being
    // stretched over the whole area.
    list.column->addStretch(1);
    return list.scroll;
}

// "Got it" at the trailing edge.
QLayout* HelpDialog::buildFooter()
{
    auto* footer = new QHBoxLayout;
    footer->setContentsMargins(Spacing::md, Spacing::xs, Spacing::md, Spacing::md);
    // The empty stretch comes first and pushes the button to the end of the row; Qt mirrors the
    // row in right-to-left layouts, so no separate case is needed.
    footer->addStretch(1);
    auto* gotIt = new QPushButton(AppLocalizations::current().gotIt(), this);
    gotIt->setObjectName(QStringLiteral("helpGotIt"));
    gotIt->setFlat(true);
    connect(gotIt, &QPushButton::clicked, this, [this] { OverlayHost::close(this); });
    footer->addWidget(gotIt);
    return footer;
}

// With a parent, the width is the full permitted width whatever the content asks for, and the
// height is the natural one up to the cap. In a window of 1000 by 720, a natural height of 300
// gives 520 by 300 and one of 900 gives 520 by 590. Without a parent there is no window to
// measure, so the natural size is returned uncapped.
QSize HelpDialog::sizeHint() const
{
    const QWidget* root = parentWidget() ? parentWidget()->window() : nullptr;
    const QSize natural = QWidget::sizeHint();
    if (!root)
        return natural;
    const QSize cap = helpDialogMaxSize(root->size());
    return QSize(cap.width(), std::min(natural.height(), cap.height()));
}

void showHelpDialog(OverlayHost* host, QColor accent, uint headerIcon, QString title, std::vector<HelpSection> sections,
                    QString intro)
{
    // Without a host nothing is created, and the call has no effect.
    if (!host)
        return;
    // The new dialog has no parent yet, so the theme is read from the host's root and passed in.
    auto* dialog = new HelpDialog(accent, headerIcon, std::move(title), std::move(sections), std::move(intro),
                                  isDarkTheme(host->root()));
    // The result of showDialog goes to detached, so this function does not wait for the dialog to
    // close.
    detached(host->showDialog(dialog), QStringLiteral("help dialog"));
}

// Each entry fills HelpSection by position (title, body, icon, colour), so a change to the order
// of that struct's members must be repeated here. The texts are looked up at the call, so a dialog
// opened after a language change gets the new language.
std::vector<HelpSection> chatHelpSections()
{
    const AppLocalizations l = AppLocalizations::current();
    return {
        {l.chatHelpIntroTitle(), l.chatHelpIntroBody(), MaterialIcons::chatBubbleOutline, AppColors::green800},
        {l.chatHelpLevelsTitle(), l.chatHelpLevelsBody(), MaterialIcons::trendingUp, AppColors::orange800},
        {l.chatHelpCaptureTitle(), l.chatHelpCaptureBody(), MaterialIcons::outlinedFlag, AppColors::red800},
        {l.chatHelpImmunityTitle(), l.chatHelpImmunityBody(), MaterialIcons::shield, AppColors::blue800},
        {l.chatHelpCostsTitle(), l.chatHelpCostsBody(), MaterialIcons::monetizationOn, AppColors::darkGold},
        {l.chatHelpLevelDropTitle(), l.chatHelpLevelDropBody(), MaterialIcons::trendingDown, AppColors::purple800},
        {l.chatHelpNicknameTitle(), l.chatHelpNicknameBody(), MaterialIcons::person, AppColors::cyan800},
    };
}

// Follows the same positional order as chatHelpSections, and the list order is the order of the
// tiles on screen.
std::vector<HelpSection> pointsHelpSections()
{
    const AppLocalizations l = AppLocalizations::current();
    return {
        {l.pointsHelpIntroTitle(), l.pointsHelpIntroBody(), MaterialIcons::storefront, AppColors::blue700},
        {l.pointsHelpLifespanTitle(), l.pointsHelpLifespanBody(), MaterialIcons::timer, AppColors::orange800},
        {l.pointsHelpEventsTitle(), l.pointsHelpEventsBody(), MaterialIcons::event, AppColors::pink700},
        {l.pointsHelpPricingTitle(), l.pointsHelpPricingBody(), MaterialIcons::payments, AppColors::darkGold},
        {l.pointsHelpCheckinsTitle(), l.pointsHelpCheckinsBody(), MaterialIcons::star, AppColors::green800},
    };
}

void showChatHelpDialog(OverlayHost* host)
{
    const AppLocalizations l = AppLocalizations::current();
    // The header accent is the colour of the first chat section, green800.
    showHelpDialog(host, AppColors::green800, MaterialIcons::forum, l.chatHelpTitle(), chatHelpSections(),
                   l.chatHelpHero());
}

void showPointsHelpDialog(OverlayHost* host)
{
    const AppLocalizations l = AppLocalizations::current();
    // Here too the accent equals the first section's colour, blue700.
    showHelpDialog(host, AppColors::blue700, MaterialIcons::place, l.pointsHelpTitle(), pointsHelpSections(),
                   l.pointsHelpHero());
}

}  // namespace zelmo
