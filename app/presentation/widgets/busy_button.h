#pragma once

#include "presentation/widgets/busy_spinner.h"

#include <QIcon>
#include <QPushButton>

namespace zelmo {

// A push button that is disabled and shows a spinner while its action runs. Without an icon, or
// when `spinnerKeepsLabel` is off, the spinner stands alone in the middle; with an icon and
// `spinnerKeepsLabel` on, the spinner takes the icon's place and the label stays.
class BusyButton : public QPushButton {
    Q_OBJECT
public:
    struct Options {
        int spinnerSize = 20;
        SpinnerLook spinnerLook;
        bool spinnerKeepsLabel = false;
    };
    explicit BusyButton(Options options, QWidget* parent = nullptr);

    void setLabel(const QString& label);
    QString label() const { return m_label; }
    // An icon before the label.
    void setLabelIcon(const QIcon& icon);
    // An icon-font glyph before the label, drawn in the colour the button's variant gives its text.
    void setLabelIconCode(uint codePoint);
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    // Enabled when not busy and `enabled`.
    void setAvailable(bool enabled);

protected:
    bool event(QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void sync();
    bool spinnerInIcon() const;
    QIcon glyphIcon() const;
    QIcon spinnerIcon() const;

    Options m_options;
    BusySpinner* m_spinner;
    std::shared_ptr<Scheduler> m_frames;
    std::unique_ptr<Scheduler::Handle> m_iconTurn;  // turns the spinner drawn in the icon
    int m_iconAngle = 0;
    QString m_label;
    QIcon m_icon;
    uint m_iconCode = 0;
    bool m_busy = false;
    bool m_available = true;
};

}  // namespace zelmo
