#pragma once

#include <QAbstractButton>

namespace zelmo {

// An on/off switch drawn as a track with a thumb, in the palette's highlight colour when on.
// Space and a click toggle it; setChecked() from code changes it without the user signals
// of a click (toggled() still fires, clicked() does not).
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT
public:
    explicit ToggleSwitch(QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

}  // namespace zelmo
