#include "app/desktop/desktopopener.h"

#include <QProcess>

DesktopOpener::DesktopOpener(QObject* parent) : QObject(parent) {}

DesktopOpener::~DesktopOpener()
{
    // xdg-open may run the file manager or browser in the foreground; it must outlive the
    // program rather than be killed with its QProcess, so the few still running are let go.
    for (QProcess* process : findChildren<QProcess*>(Qt::FindDirectChildrenOnly)) {
        process->disconnect();
        process->setParent(nullptr);
    }
}

void DesktopOpener::open(const QString& path, std::function<void()> failed)
{
    auto* process = new QProcess(this);
    process->setProgram(QStringLiteral("xdg-open"));
    process->setArguments({path});
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->setStandardInputFile(QProcess::nullDevice());
    connect(process, &QProcess::errorOccurred, this,
            [this, process, failed](QProcess::ProcessError error) {
                if (error != QProcess::FailedToStart)
                    return; // a crash also ends in finished()
                // Reported from within start(): told once the caller has returned, as any other
                // failure.
                QMetaObject::invokeMethod(this, failed, Qt::QueuedConnection);
                process->deleteLater();
            });
    connect(process, &QProcess::finished, this,
            [process, failed](int exitCode, QProcess::ExitStatus status) {
                if (status != QProcess::NormalExit || exitCode != 0)
                    failed();
                process->deleteLater();
            });
    process->start();
}
