/*
 * Creates Documents/Talvesh6Std/Skins under the test's root and returns its paths. Only the host
 * path is in native form and ends with a separator.
 */
#include "support/hostfolder.h"

#include <QDir>

#include <gtest/gtest.h>

namespace velloran::test {

HostFolder makeHostFolder(const QString &root)
{
    HostFolder folder;
    folder.documents = root + QStringLiteral("/Documents");
    folder.host = QDir::toNativeSeparators(folder.documents + QStringLiteral("/Talvesh6Std/"));
    folder.skins = folder.documents + QStringLiteral("/Talvesh6Std/Skins");
    EXPECT_TRUE(QDir().mkpath(folder.skins)) << folder.skins.toStdString();
    return folder;
}

} // namespace velloran::test
