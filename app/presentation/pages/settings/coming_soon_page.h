#pragma once

#include <QWidget>

#include <functional>

class QLabel;

namespace zelmo {

class PageTopBar;

// A settings page that holds no settings yet: its title and one centred line, both read again
// on a language change.
class ComingSoonPage : public QWidget {
    Q_OBJECT
public:
    ComingSoonPage(std::function<QString()> title, std::function<QString()> line, QWidget* parent = nullptr);

    QString lineText() const;

protected:
    void changeEvent(QEvent* event) override;

private:
    void retranslate();

    std::function<QString()> m_titleText;
    std::function<QString()> m_lineText;
    PageTopBar* m_bar = nullptr;
    QLabel* m_line = nullptr;
};

}  // namespace zelmo
