#pragma once

#include <QString>
#include <QWidget>

#include <functional>

class QLineEdit;
class QTimer;
class QToolButton;

namespace zelmo {

// The search field above the chat list: reports the trimmed text once typing has rested for
// the debounce delay, "" at once when cleared; Enter reports at once.
class UniversalSearchBar : public QWidget {
    Q_OBJECT
public:
    using OnQuery = std::function<void(const QString& query)>;
    explicit UniversalSearchBar(OnQuery onQuery, int debounceMs = 300, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    bool hasText() const { return m_hasText; }
    bool isPending() const;
    void clear();

protected:
    void changeEvent(QEvent* event) override;

private:
    void onEdited(const QString& text);
    void fire();
    void retranslate();

    OnQuery m_onQuery;
    QLineEdit* m_field;
    QToolButton* m_clear;
    QTimer* m_timer;
    bool m_hasText = false;
};

}  // namespace zelmo
