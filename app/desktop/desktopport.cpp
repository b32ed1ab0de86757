#include "app/desktop/desktopport.h"

#include "app/widgets/browserpane.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>

namespace {

// Room a title bar keeps beside its caption: the window icon and the close button, with margins.
constexpr int kTitleBarExtras = 140;

// A message box sizes itself by its text alone, and the window manager cuts a caption wider than
// that ("执…认"); a spacer across the box keeps it wide enough for the whole caption.
int showBox(QMessageBox::Icon icon, QWidget* parent, const QString& caption, const QString& text,
            QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, caption, text, buttons, parent);
    if (defaultButton != QMessageBox::NoButton)
        box.setDefaultButton(defaultButton);
    QFont titleFont = QApplication::font("QMdiSubWindowTitleBar");
    titleFont.setBold(true);
    const int wanted = QFontMetrics(titleFont).horizontalAdvance(caption) + kTitleBarExtras;
    if (auto* grid = qobject_cast<QGridLayout*>(box.layout())) {
        grid->addItem(new QSpacerItem(wanted, 0, QSizePolicy::Minimum, QSizePolicy::Expanding),
                      grid->rowCount(), 0, 1, grid->columnCount());
    }
    return box.exec();
}

} // namespace

void DesktopPort::message(QWidget* parent, const QString& caption, const QString& text)
{
    showBox(QMessageBox::Information, parent, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

bool DesktopPort::askYesNo(QWidget* parent, const QString& caption, const QString& text)
{
    return showBox(QMessageBox::Warning, parent, caption, text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No)
           == QMessageBox::Yes;
}

bool DesktopPort::askOkCancel(QWidget* parent, const QString& caption, const QString& text)
{
    return showBox(QMessageBox::NoIcon, parent, caption, text,
                   QMessageBox::Ok | QMessageBox::Cancel, QMessageBox::Ok)
           == QMessageBox::Ok;
}

void DesktopPort::error(QWidget* parent, const QString& caption, const QString& text)
{
    showBox(QMessageBox::Critical, parent, caption, text, QMessageBox::Ok, QMessageBox::Ok);
}

void DesktopPort::open(const QString& path, std::function<void()> failed)
{
    m_opener.open(path, std::move(failed));
}

QDateTime DesktopPort::now()
{
    return QDateTime::currentDateTime();
}

QWidget* DesktopPort::createBrowser(QWidget* parent)
{
    return new BrowserPane(parent);
}

void DesktopPort::navigate(QWidget* browser, const QUrl& url)
{
    if (auto* pane = qobject_cast<BrowserPane*>(browser))
        pane->navigateTo(url);
}
