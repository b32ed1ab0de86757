#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Opens a folder in the file manager or a page in the browser the way the desktop does, through
// xdg-open, and tells when that failed: the opener could not be started, or it ended with an
// error (xdg-open says "no method available" and exits 3 where no file manager is installed).
// Where no desktop environment is known, xdg-open runs the file manager or browser itself and
// ends with it, so such an opener's late error is told when it ends.
class DesktopOpener : public QObject {
    Q_OBJECT
public:
    explicit DesktopOpener(QObject* parent = nullptr);
    ~DesktopOpener() override;

    // Returns at once; failed runs later on this object's thread, at most once.
    void open(const QString& path, std::function<void()> failed);
};
