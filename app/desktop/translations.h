#pragma once

class QCoreApplication;

// The window speaks Chinese by design, so Qt's own texts (the standard buttons of message
// boxes, the browser panes' menus) are loaded in Chinese whatever the system's locale. Returns
// false when Qt's Chinese translations are not installed; the boxes then keep Qt's English.
bool installChineseQtTranslations(QCoreApplication& app);
