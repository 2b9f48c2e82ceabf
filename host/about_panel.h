#pragma once

#include <QDialog>

namespace zelmo {

// The About panel: application name and three centred credit parts.
class AboutPanel : public QDialog {
    Q_OBJECT
public:
    explicit AboutPanel(QWidget* parent = nullptr);

    // The credits as rich text (the maker line, the product address, the description).
    static QString creditsHtml();
};

}  // namespace zelmo
