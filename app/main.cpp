#include "app/Unitsaoma.h"
#include "app/desktop/desktopport.h"
#include "app/desktop/translations.h"

#include <QApplication>
#include <QMessageBox>

#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

// An error escaping a handler is shown in the standard error box; the program keeps running.
class QunmaApplication : public QApplication {
public:
    using QApplication::QApplication;
    Tfrmsaoma* window = nullptr;

    bool notify(QObject* receiver, QEvent* event) override
    {
        try {
            return QApplication::notify(receiver, event);
        } catch (const std::exception& error) {
            report(QString::fromLocal8Bit(error.what()));
        } catch (...) {
            report(QStringLiteral("未知错误"));
        }
        return false;
    }

private:
    void report(const QString& text)
    {
        if (window)
            window->ShowError(text);
        else
            QMessageBox::critical(nullptr, ApplicationTitle(), text);
    }
};

} // namespace

int main(int argc, char** argv)
{
    // The browser panes share GL contexts; Qt wants this before the application exists.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QunmaApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(true);
    installChineseQtTranslations(app);
    DesktopPort port;
    auto* window = new Tfrmsaoma(port);
    app.window = window;
    window->setAttribute(Qt::WA_DeleteOnClose, false);
    window->show();
    const int status = app.exec();
    if (window->hasRunningWorkers()) {
        // A worker still inside a long read would outlive the window it reports to.
        std::fflush(nullptr);
        std::_Exit(status);
    }
    app.window = nullptr;
    delete window;
    return status;
}
