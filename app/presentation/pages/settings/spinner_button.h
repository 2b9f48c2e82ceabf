#pragma once

#include <QPushButton>

class QLabel;

namespace zelmo {

class BusySpinner;

// A button whose leading icon (or, when it has none, its label) gives way to a spinner while
// its action runs; it is disabled meanwhile.
class SpinnerButton : public QPushButton {
    Q_OBJECT
public:
    SpinnerButton(uint iconCodePoint, int spinnerSize, QWidget* parent = nullptr);

    void setLabel(const QString& text);
    QString label() const;
    void setBusy(bool busy);
    bool isBusy() const { return m_busy; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Re-reads the colours (after the "variant" property changed).
    void refreshStyle();

protected:
    void changeEvent(QEvent* event) override;

private:

    uint m_iconCode;
    QLabel* m_icon = nullptr;
    QLabel* m_label = nullptr;
    BusySpinner* m_spinner = nullptr;
    bool m_busy = false;
};

}  // namespace zelmo
