#pragma once

#include <QDialog>
#include <QPalette>

class QLabel;

namespace zelmo {

// The About panel: application name and three centred credit parts.
class AboutPanel : public QDialog {
    Q_OBJECT
public:
    explicit AboutPanel(QWidget* parent = nullptr);
    // Shows a panel over `parent` that closes itself and is deleted then; it takes the keyboard
    // at once (without a window manager nothing else would give it the focus).
    static AboutPanel* open(QWidget* parent);

    // The credits as rich text (the maker line, the product address, the description), in the
    // palette's text colours so they read in the light and the dark theme alike.
    static QString creditsHtml(const QPalette& palette = QPalette());

protected:
    void changeEvent(QEvent* event) override;

private:
    QLabel* m_credits = nullptr;
};

}  // namespace zelmo
