// Paths for the user: inside the program paths are in Qt form ('/'), and
// only a message shows them in the platform's own.
#pragma once

#include <QDir>
#include <QString>

namespace velloran {

inline QString nativePath(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

} // namespace velloran
