// velloran-cli on Windows, where the host and its users are: the user's own
// Documents folder, names as Windows' file systems treat them (any case,
// device names, folders given with '\'), paths longer than MAX_PATH, the
// lock of the Skins folder, and an export killed part way and finished by
// the next run.
#include "support/hostfolder.h"
#include "support/testsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <shlobj.h>

namespace {

struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

const QStringList kSuffixes{QStringLiteral("Main.bmp"), QStringLiteral("Scene.bmp"), QStringLiteral("Chat.bmp"),
                            QStringLiteral("Console.bmp"), QStringLiteral(".skn")};

class WindowsCliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        const auto folder = velloran::test::makeHostFolder(dir.path());
        documents = folder.documents;
        skins = folder.skins;
        ASSERT_TRUE(QFileInfo(skins).isDir());
        picture = dir.filePath(QStringLiteral("picture.bmp"));
        ASSERT_TRUE(velloran::test::gradient(90, 60).save(picture));
        other = dir.filePath(QStringLiteral("other.bmp"));
        ASSERT_TRUE(velloran::test::solid(40, 30, Qt::darkGreen).save(other));
    }

    static Outcome run(const QStringList &arguments)
    {
        QProcess process;
        EXPECT_TRUE(velloran::test::start(process, QStringLiteral(VELLORAN_CLI), arguments));
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    Outcome build(const QString &name, const QString &image, const QString &documentsFolder)
    {
        return run({QStringLiteral("--documents"), documentsFolder, image, name});
    }
    Outcome build(const QString &name, const QString &image = {})
    {
        return build(name, image.isEmpty() ? picture : image, documents);
    }

    // The five files of a skin, by the names in the folder (as the file
    // system spells them).
    static QMap<QString, QByteArray> skinFiles(const QString &folder)
    {
        QMap<QString, QByteArray> files;
        const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
        for (const QString &name : names) {
            QFile file(folder + QLatin1Char('/') + name);
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
            files[name] = file.readAll();
        }
        return files;
    }

    QTemporaryDir dir;
    QString documents;
    QString skins;
    QString picture;
    QString other;
};

// Without --documents the skin goes under the folder Windows keeps as the
// user's documents, wherever it is.
TEST_F(WindowsCliTest, FindsTheHostFolderInTheUsersDocuments)
{
    PWSTR known = nullptr;
    ASSERT_EQ(SHGetKnownFolderPath(FOLDERID_Documents, 0, nullptr, &known), S_OK);
    const QString userDocuments = QDir::fromNativeSeparators(QString::fromWCharArray(known));
    CoTaskMemFree(known);
    const QString userSkins = userDocuments + QStringLiteral("/Talvesh6Std/Skins");
    const bool made = !QFileInfo::exists(userDocuments + QStringLiteral("/Talvesh6Std"));
    ASSERT_TRUE(QDir().mkpath(userSkins));
    const QString name = QStringLiteral("VelloranTest%1").arg(QCoreApplication::applicationPid());

    const Outcome r = run({picture, name});
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QDir::toNativeSeparators(userSkins + QLatin1Char('/') + name)))
        << r.out.toStdString();
    for (const QString &suffix : kSuffixes)
        EXPECT_TRUE(QFile::remove(userSkins + QLatin1Char('/') + name + suffix)) << suffix.toStdString();
    if (made)
        QDir(userDocuments + QStringLiteral("/Talvesh6Std")).removeRecursively();
}

// Windows' names do not tell case apart: BLUE is the skin Blue, replaced
// whole (five files, not ten), and the description names it as typed.
TEST_F(WindowsCliTest, ANameInAnotherCaseReplacesTheSkinWhole)
{
    ASSERT_EQ(build(QStringLiteral("Blue")).exitCode, 0);
    const Outcome r = build(QStringLiteral("BLUE"), other);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QMap<QString, QByteArray> files = skinFiles(skins);
    ASSERT_EQ(files.size(), 5) << files.keys().join(QLatin1Char(' ')).toStdString();
    QFile description(skins + QStringLiteral("/blue.skn"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    EXPECT_TRUE(description.readAll().startsWith("ConsoleBorderImage=BLUEConsole.bmp\r\n"));

    // The files hold the second skin: it matches a fresh export of it.
    QTemporaryDir fresh;
    ASSERT_TRUE(QDir().mkpath(fresh.filePath(QStringLiteral("Talvesh6Std/Skins"))));
    ASSERT_EQ(build(QStringLiteral("BLUE"), other, fresh.path()).exitCode, 0);
    const QMap<QString, QByteArray> expected = skinFiles(fresh.filePath(QStringLiteral("Talvesh6Std/Skins")));
    for (auto it = expected.begin(); it != expected.end(); ++it) {
        QFile file(skins + QLatin1Char('/') + it.key());
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << it.key().toStdString();
        EXPECT_EQ(file.readAll(), it.value()) << it.key().toStdString();
    }
}

// Every long name also has a short (8.3) one. A skin named like the short
// name of another skin's file is refused, naming both, and that skin stays
// as it was.
TEST_F(WindowsCliTest, AShortNameOfAnotherSkinsFileIsRefused)
{
    ASSERT_EQ(build(QStringLiteral("LongSkinName")).exitCode, 0);
    const QString longFile = QDir::toNativeSeparators(skins + QStringLiteral("/LongSkinName.skn"));
    wchar_t shortPath[MAX_PATH] = {};
    const DWORD length = GetShortPathNameW(reinterpret_cast<const wchar_t *>(longFile.utf16()), shortPath, MAX_PATH);
    const QString shortFile = QFileInfo(QString::fromWCharArray(shortPath, int(length))).fileName();
    if (length == 0 || shortFile.compare(QStringLiteral("LongSkinName.skn"), Qt::CaseInsensitive) == 0)
        GTEST_SKIP() << "this volume gives no short names";
    ASSERT_TRUE(shortFile.endsWith(QStringLiteral(".skn"), Qt::CaseInsensitive)) << shortFile.toStdString();
    const QMap<QString, QByteArray> before = skinFiles(skins);
    const Outcome r = build(shortFile.chopped(4), other);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(r.err.contains(longFile)) << r.err.toStdString();
    EXPECT_EQ(skinFiles(skins), before);
}

// Device names, in any case and with an extension, are refused with a line
// that names the cause; nothing is written.
TEST_F(WindowsCliTest, DeviceNamesAreRefused)
{
    for (const QString &name : {QStringLiteral("CON"), QStringLiteral("nul"), QStringLiteral("COM1"),
                                QStringLiteral("Lpt9"), QStringLiteral("AUX.txt")}) {
        const auto before = velloran::test::snapshot(dir.path());
        const Outcome r = build(name);
        EXPECT_EQ(r.exitCode, 1) << name.toStdString();
        EXPECT_TRUE(r.err.contains(QStringLiteral("device name"))) << r.err.toStdString();
        EXPECT_EQ(velloran::test::snapshot(dir.path()), before) << name.toStdString();
    }
}

// A sub-folder given with '\' (as Windows users type it) is used, and the
// paths printed are in Windows' spelling.
TEST_F(WindowsCliTest, ASubFolderGivenWithBackslashIsUsed)
{
    ASSERT_TRUE(QDir(skins).mkdir(QStringLiteral("Mine")));
    const Outcome r = build(QStringLiteral("Mine\\Blue"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(r.out.startsWith(QDir::toNativeSeparators(skins + QStringLiteral("/Mine/BlueMain.bmp")) +
                                 QStringLiteral("\r\n")))
        << r.out.toStdString();
    EXPECT_EQ(skinFiles(skins + QStringLiteral("/Mine")).size(), 5);
}

// A Documents folder deep enough that the skin's paths pass MAX_PATH (260
// characters): written, replaced and read like any other.
TEST_F(WindowsCliTest, PathsLongerThanMaxPathWork)
{
    QString deep = dir.path();
    while (deep.size() < 280)
        deep += QStringLiteral("/a-folder-with-a-long-name");
    const QString deepSkins = deep + QStringLiteral("/Talvesh6Std/Skins");
    ASSERT_TRUE(QDir().mkpath(deepSkins));
    ASSERT_GT(deepSkins.size(), MAX_PATH);

    Outcome r = build(QStringLiteral("Blue"), picture, deep);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    r = build(QStringLiteral("Blue"), other, deep);
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    const QMap<QString, QByteArray> files = skinFiles(deepSkins);
    EXPECT_EQ(files.keys(), (QStringList{QStringLiteral("Blue.skn"), QStringLiteral("BlueChat.bmp"),
                                         QStringLiteral("BlueConsole.bmp"), QStringLiteral("BlueMain.bmp"),
                                         QStringLiteral("BlueScene.bmp")}));
}

// A folder where the lock goes is named at once; an export holding the lock
// makes a second one wait its turn.
TEST_F(WindowsCliTest, TheLockOfTheSkinsFolder)
{
    ASSERT_TRUE(QDir(skins).mkdir(QStringLiteral(".velloran-lock")));
    QElapsedTimer clock;
    clock.start();
    Outcome r = build(QStringLiteral("Blue"));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_TRUE(r.err.contains(QStringLiteral("cannot be taken"))) << r.err.toStdString();
    ASSERT_TRUE(QDir(skins).rmdir(QStringLiteral(".velloran-lock")));

    // Two at once: both finish, each skin whole.
    QProcess first, second;
    first.start(QStringLiteral(VELLORAN_CLI), {QStringLiteral("--documents"), documents, picture, QStringLiteral("One")});
    second.start(QStringLiteral(VELLORAN_CLI), {QStringLiteral("--documents"), documents, other, QStringLiteral("Two")});
    ASSERT_TRUE(first.waitForFinished(60000));
    ASSERT_TRUE(second.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0) << first.readAllStandardError().toStdString();
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();
    EXPECT_EQ(skinFiles(skins).size(), 10);
}

// An export killed at any moment leaves the earlier skin or the new one,
// never a mix, and the next run finishes or undoes it and cleans up.
TEST_F(WindowsCliTest, AnExportKilledPartWayIsFinishedByTheNextRun)
{
    ASSERT_EQ(build(QStringLiteral("Blue")).exitCode, 0);
    const QMap<QString, QByteArray> oldSkin = skinFiles(skins);
    QTemporaryDir fresh;
    ASSERT_TRUE(QDir().mkpath(fresh.filePath(QStringLiteral("Talvesh6Std/Skins"))));
    ASSERT_EQ(build(QStringLiteral("Blue"), other, fresh.path()).exitCode, 0);
    const QMap<QString, QByteArray> newSkin = skinFiles(fresh.filePath(QStringLiteral("Talvesh6Std/Skins")));

    int killedMidWay = 0;
    for (int delay = 0; delay < 600; delay += 15) {
        QProcess process;
        process.start(QStringLiteral(VELLORAN_CLI),
                      {QStringLiteral("--documents"), documents, delay % 30 ? other : picture, QStringLiteral("Blue")});
        ASSERT_TRUE(process.waitForStarted());
        QThread::msleep(delay);
        process.kill();
        process.waitForFinished();
        if (process.exitStatus() == QProcess::CrashExit || process.exitCode() != 0)
            ++killedMidWay;
        // The next export of another skin recovers the folder first.
        const Outcome r = build(QStringLiteral("Probe"));
        ASSERT_EQ(r.exitCode, 0) << "delay " << delay << ": " << r.err.toStdString();
        QMap<QString, QByteArray> blue = skinFiles(skins);
        for (auto it = blue.begin(); it != blue.end();)
            it = it.key().startsWith(QStringLiteral("Probe")) ? blue.erase(it) : std::next(it);
        ASSERT_TRUE(blue == oldSkin || blue == newSkin)
            << "delay " << delay << ": " << blue.keys().join(QLatin1Char(' ')).toStdString();
    }
    EXPECT_GT(killedMidWay, 0);
}

} // namespace
