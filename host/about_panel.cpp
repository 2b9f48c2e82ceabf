/*
 * Builds a small dialog with the program's name, its version, a centred credits block and a close
 * button. The credits are rich text with the palette's colours written into the markup, so a
 * palette change does not reach them by itself: the change handler builds the markup again and
 * replaces the label's text. The constructor measures the credits' address lines to set the
 * label's least width.
 */
#include "about_panel.h"

#include "core/config/app_config.h"
#include "texts/l10n/app_localizations.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPalette>
#include <QVBoxLayout>

#include <algorithm>

namespace zelmo {

// The five values go in through one arg() call, which replaces the markers in a single pass: a
// "%1" inside a setting stays text instead of taking the next value.
QString AboutPanel::creditsHtml(const QPalette& palette)
{
    const QString primary = palette.color(QPalette::WindowText).name();
    const QString secondary = palette.color(QPalette::PlaceholderText).name();
    // Deployment settings are escaped: they are shown, never interpreted.
    const QString maker =
        AppConfig::makerName().toHtmlEscaped() + QStringLiteral(" · ") + AppConfig::makerUrl().toHtmlEscaped();
    const QString product = AppConfig::productUrl().toHtmlEscaped();
    const AppLocalizations l10n = AppLocalizations::current();
    // Each text is escaped before joining, so the line breaks added here stay markup while the
    // translations show as written.
    const QString description = QStringLiteral("<br>") + l10n.aboutGameLine().toHtmlEscaped() + QStringLiteral("<br>") +
                                l10n.aboutGameGoals().toHtmlEscaped();
    // One block per part: the lines with addresses never wrap (rich text keeps a line whole only
    // block by block), the description does.
    return QStringLiteral("<div align=\"center\" style=\"white-space:nowrap;\">"
                          "<span style=\"font-size:12pt; font-weight:600; color:%4;\">%1</span></div>"
                          "<div align=\"center\" style=\"white-space:nowrap;\">"
                          "<span style=\"font-size:11pt; color:%5;\">%2</span></div>"
                          "<div align=\"center\"><span style=\"font-size:11pt; color:%5;\">%3</span></div>")
        .arg(maker, product, description, primary, secondary);
}

AboutPanel::AboutPanel(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(AppLocalizations::current().aboutApp());
    setObjectName(QStringLiteral("aboutPanel"));
    auto* layout = new QVBoxLayout(this);

    auto* name = new QLabel(QStringLiteral("Zelmo"), this);
    name->setObjectName(QStringLiteral("aboutName"));
    QFont nameFont = name->font();
    nameFont.setPointSize(16);
    nameFont.setBold(true);
    name->setFont(nameFont);
    name->setAlignment(Qt::AlignCenter);

    auto* version = new QLabel(AppConfig::versionLabel(), this);
    version->setObjectName(QStringLiteral("aboutVersion"));
    version->setAlignment(Qt::AlignCenter);

    auto* credits = m_credits = new QLabel(creditsHtml(palette()), this);
    credits->setObjectName(QStringLiteral("aboutCredits"));
    credits->setTextFormat(Qt::RichText);
    credits->setAlignment(Qt::AlignCenter);
    credits->setWordWrap(true);
    // The lines with addresses stay whole: the panel is at least as wide as the wider of them.
    QFont makerFont = credits->font();
    // Size and weight repeat the 12pt, 600 style of the first line in creditsHtml, and the 11
    // below repeats the second line's; change them together, or the measured width no longer fits
    // the drawn text.
    makerFont.setPointSize(12);
    makerFont.setWeight(QFont::DemiBold);
    QFont linkFont = credits->font();
    linkFont.setPointSize(11);
    // Left unescaped for measuring: an "&" is drawn as one character, while its escaped form would
    // measure wider.
    const QString makerLine = AppConfig::makerName() + QStringLiteral(" · ") + AppConfig::makerUrl();
    credits->setMinimumWidth(std::max(QFontMetrics(makerFont).horizontalAdvance(makerLine),
                                      QFontMetrics(linkFont).horizontalAdvance(AppConfig::productUrl())) +
                             16);

    // The client's own text: Qt's button would read in English whatever the chosen language.
    auto* buttons = new QDialogButtonBox(this);
    // RejectRole makes a click emit rejected(), the signal that closes the panel.
    buttons->addButton(AppLocalizations::current().closeButton(), QDialogButtonBox::RejectRole);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::close);

    layout->addWidget(name);
    layout->addWidget(version);
    layout->addWidget(credits);
    layout->addWidget(buttons);
}

AboutPanel* AboutPanel::open(QWidget* parent)
{
    auto* panel = new AboutPanel(parent);
    // Closing destroys the panel, so the returned pointer must not be used after that. show() does
    // not block, so the caller gets the pointer while the panel is open.
    panel->setAttribute(Qt::WA_DeleteOnClose);
    panel->show();
    panel->raise();
    panel->activateWindow();
    return panel;
}

void AboutPanel::changeEvent(QEvent* event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::PaletteChange && m_credits)
        m_credits->setText(creditsHtml(palette()));
}

}  // namespace zelmo
