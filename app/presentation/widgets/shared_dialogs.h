#pragma once

#include "presentation/widgets/overlay_closer.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class QPushButton;

namespace zelmo {

class AppNavigator;
class OverlayHost;

// "Vantles ran out": cancel, or top up (closes, then pushes "/wallet"). Returns at once.
void showInsufficientFundsDialog(OverlayHost* host, std::shared_ptr<AppNavigator> navigator);
// "Email not confirmed" with one OK button. Returns at once.
void showEmailNotVerifiedDialog(OverlayHost* host);
// Opens the insufficient-funds dialog (needs a navigator for its top-up) or the unverified-e-mail
// dialog when the failure text calls for one. True when a dialog opened: the caller then shows
// nothing else and keeps what the user typed.
bool openFailureDialog(OverlayHost* host, std::shared_ptr<AppNavigator> navigator, const QString& text);

// An alert dialog's content: a title, a text and a row of buttons at the end.
class AlertDialogContent : public QWidget {
    Q_OBJECT
public:
    AlertDialogContent(const QString& title, const QString& text, QWidget* parent = nullptr);
    // raised: a filled button; otherwise a text button.
    QPushButton* addAction(const QString& label, bool raised, std::function<void()> onPressed);
    // A button that closes the dialog with `answer`; shown with answers(), the dialog yields it.
    QPushButton* addAnswer(const QString& label, bool raised, bool answer);
    // A widget below the text, above the buttons.
    void addContent(QWidget* content);
    const OverlayCloser<bool>& answers() const { return m_answers; }
    QPushButton* action(int index) const { return m_actions.at(size_t(index)); }

private:
    const OverlayCloser<bool> m_answers{this};
    QWidget* m_actionRow;
    std::vector<QPushButton*> m_actions;
};

// The application's version at the bottom of the profile page.
class VersionFooter : public QWidget {
    Q_OBJECT
public:
    explicit VersionFooter(QWidget* parent = nullptr);
    static QString label();
};

// A wrapping row of 40-pixel colour swatches; the swatch whose text equals the selection
// exactly is ringed in black.
class ColorPickerWidget : public QWidget {
    Q_OBJECT
public:
    ColorPickerWidget(QStringList colors, QString selected, std::function<void(const QString&)> onChanged,
                      QWidget* parent = nullptr);

    void setSelected(const QString& color);
    const QString& selected() const { return m_selected; }
    const QStringList& colors() const { return m_colors; }
    // The swatch's fill: "#RRGGBB" read as an opaque colour (invalid text: transparent).
    static QColor swatchColor(const QString& text);
    QRect swatchRect(int index) const;
    bool isRinged(int index) const { return m_colors.value(index) == m_selected; }

    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    int perLine(int width) const;

    QStringList m_colors;
    QString m_selected;
    std::function<void(const QString&)> m_onChanged;
};

}  // namespace zelmo
