// Finding the host data folder under the Documents folder.
#include "startup/hostfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <shlobj.h>
#endif

using namespace velloran;

namespace {

// standardFolder and proFolder create the two edition folders. standardIsFile puts a plain file
// where the Standard folder would be.
struct Layout
{
    const char *label;
    bool standardFolder;
    bool proFolder;
    bool standardIsFile; // a plain file named like the Standard folder
    const char *expected; // "Std", "Pro" or "" for none
};

class HostFolderDiscovery : public ::testing::TestWithParam<Layout>
{
};

TEST_P(HostFolderDiscovery, FindsTheEditionFolderWithProWinning)
{
    // A temporary folder stands in for Documents, so each layout starts empty and is removed after
    // the test.
    QTemporaryDir documents;
    ASSERT_TRUE(documents.isValid());
    const Layout &layout = GetParam();
    if (layout.standardFolder) {
        ASSERT_TRUE(QDir(documents.path()).mkdir(QStringLiteral("Talvesh6Std")));
    }
    if (layout.proFolder) {
        ASSERT_TRUE(QDir(documents.path()).mkdir(QStringLiteral("Talvesh6Pro")));
    }
    if (layout.standardIsFile)
        test::writeFile(documents.filePath(QStringLiteral("Talvesh6Std")), "not a folder");

    // The path is passed with native separators, and the result is expected to keep them, ending
    // in one separator.
    const QString documentsFolder = QDir::toNativeSeparators(documents.path());
    const QString found = findHostDataFolder(documentsFolder);
    const QString expected = QString::fromLatin1(layout.expected);
    // An empty expected edition means no folder may be found, and an empty string is the answer.
    if (expected.isEmpty()) {
        EXPECT_EQ(found, QString());
    } else {
        EXPECT_EQ(found, documentsFolder + QDir::separator() + QStringLiteral("Talvesh6") + expected
                             + QDir::separator());
    }
}

// Pro wins whenever its folder exists. A file with a folder's name counts as absent, whether it
// stands alone or beside Pro.
INSTANTIATE_TEST_SUITE_P(
    Editions, HostFolderDiscovery,
    ::testing::Values(Layout{"StandardOnly", true, false, false, "Std"},
                      Layout{"ProOnly", false, true, false, "Pro"},
                      Layout{"Both", true, true, false, "Pro"},
                      Layout{"Neither", false, false, false, ""},
                      Layout{"FileInsteadOfFolder", false, false, true, ""},
                      Layout{"FileBesidePro", false, true, true, "Pro"}),
    [](const auto &testInfo) { return std::string(testInfo.param.label); });

TEST(HostFolderDiscoveryFallback, AFailedDocumentsLookupSearchesAtTheRoot)
{
    // With no Documents folder the candidates stand at the root of the file
    // system; they exist nowhere on a test machine.
    const QString atRoot = QDir::separator() + QStringLiteral("Talvesh6Std");
    // The test is skipped, not failed, when a real folder at the root would make the empty result
    // wrong.
    if (DirExists(atRoot) || DirExists(QDir::separator() + QStringLiteral("Talvesh6Pro")))
        GTEST_SKIP() << "a host folder exists at the root";
    EXPECT_EQ(findHostDataFolder(QString()), QString());
}

TEST(SpecialFolders, DocumentsIsTheUsersDocumentsFolderAndOthersAreUnknown)
{
#ifdef Q_OS_WIN
    // The folder Windows keeps as the user's documents (wherever it has been
    // moved to), in Windows' spelling.
    PWSTR known = nullptr;
    // The Windows documents path is freed with CoTaskMemFree, as that call requires.
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known), S_OK);
    const QString expected = QString::fromWCharArray(known);
    CoTaskMemFree(known);
    const QString documents = GetSpecialFolderPath(kPersonalFolder);
    EXPECT_EQ(documents, QDir::toNativeSeparators(expected));
    EXPECT_FALSE(documents.endsWith(QDir::separator()));
    // Only kPersonalFolder is known; asking for 16 gives an empty string.
    EXPECT_EQ(GetSpecialFolderPath(16), QString());
#else
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    // HOME and XDG_CONFIG_HOME are saved and pointed into a temporary folder, so the result does
    // not depend on the account the test runs under.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral(".config"))));

    const QString documents = GetSpecialFolderPath(kPersonalFolder);
    EXPECT_EQ(documents, QDir::toNativeSeparators(home.filePath(QStringLiteral("Documents"))));
    EXPECT_FALSE(documents.endsWith(QDir::separator()));
    EXPECT_EQ(GetSpecialFolderPath(16), QString());

    // Both variables are restored. XDG_CONFIG_HOME is unset again when it had no value before.
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
#endif
}

} // namespace
