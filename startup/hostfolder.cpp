/*
 * Finds the user's Documents folder through Qt's standard paths, then looks under a given
 * Documents path for the host's two edition folders. findHostDataFolder builds on hostDataFolders,
 * which tests each candidate with DirExists, so the Documents path can come from
 * GetSpecialFolderPath or be passed in directly.
 */
#include "startup/hostfolder.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace velloran {

QString GetSpecialFolderPath(int folderId)
{
    if (folderId != kPersonalFolder)
        return {};
    QString path = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // Trailing slashes are dropped, but a lone "/" is kept so a root path stays a path;
    // "/home/u/Documents/" becomes "/home/u/Documents" before separators are converted.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return QDir::toNativeSeparators(path);
}

bool DirExists(const QString &path)
{
    return QFileInfo(path).isDir();
}

QStringList hostDataFolders(const QString &documentsFolder)
{
    const QChar separator = QDir::separator();
    QStringList found;
    for (const QString &edition : {QStringLiteral("Talvesh6Std"), QStringLiteral("Talvesh6Pro")}) {
        const QString folder = documentsFolder + separator + edition + separator;
        if (DirExists(folder))
            found << folder;
    }
    return found;
}

QString findHostDataFolder(const QString &documentsFolder)
{
    // Both editions are tested, Standard first, so Pro wins when both exist.
    const QStringList found = hostDataFolders(documentsFolder);
    return found.isEmpty() ? QString() : found.last();
}

} // namespace velloran
