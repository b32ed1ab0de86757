#include "app/desktop/translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

bool installChineseQtTranslations(QCoreApplication& app)
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    const QLocale chinese(QLocale::Chinese, QLocale::China);
    bool base = false;
    for (const char* module : {"qtbase", "qtwebengine"}) {
        auto* translator = new QTranslator(&app);
        if (translator->load(chinese, QString::fromLatin1(module), QStringLiteral("_"), folder)) {
            QCoreApplication::installTranslator(translator);
            base = base || QLatin1String(module) == QLatin1String("qtbase");
        } else {
            delete translator;
        }
    }
    return base;
}
