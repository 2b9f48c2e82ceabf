#pragma once

#include <QColor>
#include <QSize>
#include <QString>
#include <QWidget>

#include <vector>

class QLayout;

namespace zelmo {

class OverlayHost;

struct HelpSection {
    QString title;
    QString body;
    uint icon = 0;  // Material code point
    QColor color;
};

// The largest size of a help dialog in a window: 520 wide (window width − 32 below 560),
// 82 % of the window height.
QSize helpDialogMaxSize(QSize window);

// A help dialog's content: a gradient header with icon, title, close button and introduction,
// a scrolling list of section tiles, and "Got it".
class HelpDialog : public QWidget {
    Q_OBJECT
public:
    HelpDialog(QColor accent, uint headerIcon, QString title, std::vector<HelpSection> sections, QString intro,
               bool dark, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    const std::vector<HelpSection>& sections() const { return m_sections; }
    // Tint of a section tile: 18 % of its colour in the dark theme, 10 % in the light one.
    static QColor tileFill(const QColor& color, bool dark);

private:
    QWidget* buildHeader(uint headerIcon, const QString& title, const QString& intro);
    QWidget* buildSectionList(bool dark);
    QLayout* buildFooter();

    QColor m_accent;
    std::vector<HelpSection> m_sections;
    QWidget* m_header = nullptr;
};

// Opens the dialog (dismissible by tapping outside) and returns at once.
void showHelpDialog(OverlayHost* host, QColor accent, uint headerIcon, QString title, std::vector<HelpSection> sections,
                    QString intro);
void showChatHelpDialog(OverlayHost* host);
void showPointsHelpDialog(OverlayHost* host);

// The sections of the two dialogs, in their order.
std::vector<HelpSection> chatHelpSections();
std::vector<HelpSection> pointsHelpSections();

}  // namespace zelmo
