#pragma once

#include "core/platform/file_selector.h"
#include "core/platform/process_launcher.h"
#include "core/platform/url_launcher.h"

namespace zelmo {

// The desktop's own handlers (browser, file manager, file dialog).
class DesktopUrlLauncher : public UrlLauncher {
public:
    QCoro::Task<bool> launch(QUrl url) override;
};

class DesktopProcessLauncher : public ProcessLauncher {
public:
    QCoro::Task<bool> openFile(QString path) override;
};

class DialogFileSelector : public FileSelector {
public:
    QCoro::Task<std::optional<QString>> openFile(QStringList filters) override;
};

}  // namespace zelmo
