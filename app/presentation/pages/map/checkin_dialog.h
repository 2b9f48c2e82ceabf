#pragma once

#include "domain/entities/chat.h"
#include "presentation/widgets/overlay_closer.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <exception>
#include <memory>

class QCheckBox;
class QComboBox;
class QHBoxLayout;
class QLabel;
class QProgressBar;
class QPushButton;
class QVBoxLayout;

namespace zelmo {

class AppNavigator;
class OverlayHost;
class CheckinUsecase;

// What the usage line says: today's check-ins counted up to the free limit, and whether the
// next one costs a Vantle.
struct CheckinUsage {
    int used = 0;
    int limit = 5;
    bool paid = false;
};
CheckinUsage checkinUsage(int dailyCount, int dailyFreeLimit);
// The cell centre of a position, each coordinate with three decimals ("40.715", "-74.005").
QPair<QString, QString> checkinCellLabel(double latitude, double longitude);
// The text a failed check-in shows: the answer's "error" when the server sent one, else the
// request's own text, else the failure's text.
QString checkinErrorMessage(std::exception_ptr failure);

// The check-in dialog's body: the cell, today's usage, the chat choice and "notify chat". It
// checks in at the raw position given; a refusal for lack of funds or an unverified e-mail
// closes it (false) and opens the matching shared dialog on `host`, other failures stay
// in it as an error line.
class CheckinDialog : public QWidget {
    Q_OBJECT
public:
    CheckinDialog(double latitude, double longitude, QList<Chat> chats, std::shared_ptr<CheckinUsecase> usecase,
                  OverlayHost* host, std::shared_ptr<AppNavigator> navigator, QWidget* parent = nullptr);
    // Shown with it, the overlay yields what the content closed with.
    const OverlayCloser<bool>& closer() const { return m_closer; }

    const std::optional<Chat>& selectedChat() const { return m_selected; }
    bool notifyChat() const { return m_notify; }
    bool isSubmitting() const { return m_submitting; }
    bool isCountLoading() const { return m_countLoading; }
    std::optional<QString> errorText() const { return m_error; }
    QString usageText() const;
    QString squareText() const;
    QPushButton* checkinButton() const { return m_submit; }
    QPushButton* cancelButton() const { return m_cancel; }
    QComboBox* chatChoice() const { return m_choice; }
    QCheckBox* notifyBox() const { return m_notifyBox; }

    // Sends the check-in (the button and Enter).
    void submit();

Q_SIGNALS:
    // The dialog's state changed (tests wait on it).
    void changed();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QCoro::Task<> loadDailyCount();
    QCoro::Task<> sendCheckin();
    void addDailyUsage(QVBoxLayout* column);
    void addChatChoice(QVBoxLayout* column);
    QHBoxLayout* buildActions();
    void render();

    const OverlayCloser<bool> m_closer{this};
    double m_latitude;
    double m_longitude;
    QList<Chat> m_chats;
    std::shared_ptr<CheckinUsecase> m_usecase;
    QPointer<OverlayHost> m_host;
    std::shared_ptr<AppNavigator> m_navigator;  // where the funds dialog leads

    std::optional<Chat> m_selected;
    bool m_notify = true;
    bool m_submitting = false;
    bool m_countLoading = true;
    bool m_countKnown = false;  // the count answer came
    int m_dailyCount = 0;
    int m_dailyLimit = 5;
    std::optional<QString> m_error;

    QLabel* m_square = nullptr;
    QProgressBar* m_progress = nullptr;
    QLabel* m_usage = nullptr;
    QLabel* m_paidWarning = nullptr;
    QComboBox* m_choice = nullptr;
    QCheckBox* m_notifyBox = nullptr;
    QLabel* m_errorLabel = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_submit = nullptr;
};

// Opens the dialog on `host`; true only after a successful check-in, false when it was cancelled,
// dismissed or closed after a funds or e-mail refusal (or there is no host).
QCoro::Task<bool> showCheckinDialog(QPointer<OverlayHost> host, QList<Chat> chats, double latitude, double longitude,
                                    std::shared_ptr<CheckinUsecase> usecase, std::shared_ptr<AppNavigator> navigator);

}  // namespace zelmo
