#pragma once

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QPushButton;

namespace zelmo {

class AppUpdateService;

// "Update <version> ready to install": skip and later (not for a required update) and install.
// Texts in the UI language.
class UpdateInstallDialog : public QWidget {
    Q_OBJECT
public:
    UpdateInstallDialog(QString version, QString releaseNotes, QString installerPath, bool required,
                        AppUpdateService* service, QWidget* parent = nullptr);

    QPushButton* skipButton() const { return m_skip; }
    QPushButton* laterButton() const { return m_later; }
    QPushButton* installButton() const { return m_install; }

private:
    QWidget* buildNotes(const QString& releaseNotes);  // the note and the release notes, scrolled
    QHBoxLayout* buildActions(bool required);          // skip, later, install
    QCoro::Task<> installOrSayWhy();

    QString m_version;
    QString m_path;
    QPointer<AppUpdateService> m_service;
    QPushButton* m_skip = nullptr;
    QPushButton* m_later = nullptr;
    QPushButton* m_install = nullptr;
};

}  // namespace zelmo
