// A host's data folder for a test: a Documents folder holding Talvesh6Std/Skins.
#pragma once

#include <QString>

namespace velloran::test {

struct HostFolder
{
    QString documents; // the Documents folder, in Qt form
    QString host;      // Documents/Talvesh6Std/, as the programs name it: native, ending with the separator
    QString skins;     // its Skins folder, in Qt form
};

// Makes Documents/Talvesh6Std/Skins under `root` (a test's temporary
// folder) and names its parts; fails the test when it cannot.
HostFolder makeHostFolder(const QString &root);

} // namespace velloran::test
