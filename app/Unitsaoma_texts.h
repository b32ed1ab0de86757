#pragma once

#include <QString>

// The product's name: the start of the window's caption and the application title until a
// notice names another.
inline const QString kProductName = QStringLiteral("群码");
