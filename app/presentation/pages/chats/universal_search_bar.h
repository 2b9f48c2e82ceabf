#pragma once

#include "core/async/scheduler.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

class QLineEdit;
class QToolButton;

namespace zelmo {

// The search field above the chat list: reports the trimmed text once typing has rested for
// the debounce delay, "" at once when cleared; Enter reports at once.
class UniversalSearchBar : public QWidget {
    Q_OBJECT
public:
    using OnQuery = std::function<void(const QString& query)>;
    // The pause runs on `scheduler` (empty: QTimer).
    explicit UniversalSearchBar(OnQuery onQuery, std::shared_ptr<Scheduler> scheduler = {}, QWidget* parent = nullptr);

    QLineEdit* field() const { return m_field; }
    QToolButton* clearButton() const { return m_clear; }
    bool hasText() const { return m_hasText; }
    bool isPending() const { return m_pending != nullptr; }
    void clear();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void onEdited(const QString& text);
    void fire();
    void retranslate();

    OnQuery m_onQuery;
    QLineEdit* m_field;
    QToolButton* m_clear;
    std::shared_ptr<Scheduler> m_scheduler;
    std::unique_ptr<Scheduler::Handle> m_pending;
    bool m_hasText = false;
};

}  // namespace zelmo
