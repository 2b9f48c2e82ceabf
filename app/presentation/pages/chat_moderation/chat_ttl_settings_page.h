#pragma once

#include "core/navigation/app_navigator.h"
#include "core/navigation/routes.h"

#include "presentation/pages/page_context.h"

#include <QCoro/QCoroTask>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QButtonGroup;
class QLabel;
class QPushButton;
class QRadioButton;

namespace zelmo {

class ChatModerationRepository;
class BusySpinner;
class PageTopBar;

// The message lifetimes offered, in order: 1, 7, 30, 90 days and 0 (never expire).
QList<qint64> ttlOptionDays();
// Save is offered only for a choice that differs from the chat's present lifetime.
bool ttlSaveEnabled(qint64 selected, qint64 currentDays, bool saving);

// Chooses how long the server keeps a chat's messages; closes with the saved days.
class ChatTtlSettingsPage : public QWidget {
    Q_OBJECT
public:
    using SaveTtl = std::function<QCoro::Task<>(qint64 chatId, qint64 days)>;
    struct Dependencies {
        SaveTtl save;
        // Through the moderation repository.
        static SaveTtl over(std::shared_ptr<ChatModerationRepository> moderation);
    };

    ChatTtlSettingsPage(PageContext context, Dependencies deps, qint64 chatId, qint64 currentDays,
                        QWidget* parent = nullptr);

    qint64 selected() const { return m_selected; }
    void select(qint64 days);
    bool isSaving() const { return m_saving; }
    const std::optional<QString>& error() const { return m_error; }
    QPushButton* saveButton() const { return m_save; }
    QCoro::Task<> saveChanges();

protected:
    void changeEvent(QEvent* event) override;

private:
    PageTopBar* buildTopBar();
    QLabel* buildErrorBox();
    QWidget* buildIntro();
    QWidget* buildOptionRow(qint64 days, QRadioButton** radioOut);
    void redraw();
    void retranslate();

    qint64 m_chatId;
    qint64 m_currentDays;
    qint64 m_selected;
    SaveTtl m_saveTtl;
    PageCloser<routes::ChatTtlRoute> m_closer;
    bool m_saving = false;
    std::optional<QString> m_error;

    PageTopBar* m_bar = nullptr;
    QPushButton* m_save = nullptr;
    BusySpinner* m_saveBusy = nullptr;
    QLabel* m_errorBox = nullptr;
    QLabel* m_intro = nullptr;
    QButtonGroup* m_group = nullptr;
    QList<QWidget*> m_rows;
};

// Opens the lifetime page for a chat over the page stack nearest to `context` (the right pane's
// when the context sits there, else the window's) and yields the saved days, or nothing when
// the user went back.
QCoro::Task<std::optional<qint64>> showChatTtlPicker(QWidget* context, std::shared_ptr<AppNavigator> navigator,
                                                     qint64 chatId, qint64 currentDays);

}  // namespace zelmo
