// The real FileSystem: what its reads give, and the system's code with
// every failure.

#include "files/filesystem.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velloran {
namespace {

QString n(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// A file is read whole, or in pieces that add up to it; one over the limit
// is refused as too large either way.
TEST(RealFileSystem, ReadsAFileWholeOrInPiecesWithinItsLimit)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("data.bin"));
    QByteArray data(200 * 1024 + 17, '\0');
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i * 7 + i / 251);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_EQ(file.write(data), data.size());
    file.close();

    FileSystem &fs = FileSystem::real();
    QByteArray whole;
    ASSERT_TRUE(fs.readFile(path, data.size(), &whole).ok());
    EXPECT_EQ(whole, data);

    QByteArray pieces;
    int count = 0;
    ASSERT_TRUE(fs.readPieces(path, data.size(), [&](QByteArrayView piece) {
                      pieces.append(piece);
                      ++count;
                  }).ok());
    EXPECT_EQ(pieces, data);
    EXPECT_GT(count, 1);

    QByteArray untouched("kept");
    const Status large = fs.readFile(path, data.size() - 1, &untouched);
    EXPECT_EQ(large.kind(), ErrorKind::TooLarge);
    EXPECT_EQ(large.message(),
              QStringLiteral("Cannot read %1: it is larger than %2 bytes.").arg(n(path)).arg(data.size() - 1));
    EXPECT_EQ(untouched, QByteArray("kept"));
    EXPECT_EQ(fs.readPieces(path, 10, [](QByteArrayView) {}).kind(), ErrorKind::TooLarge);
}

// A file that is not there: the system's code for it (2 on POSIX and on
// Windows alike) and the system's words, for every operation.
TEST(RealFileSystem, AFailureCarriesTheSystemsCode)
{
    QTemporaryDir dir;
    const QString missing = dir.filePath(QStringLiteral("missing.txt"));
    FileSystem &fs = FileSystem::real();

    QByteArray bytes;
    const Status read = fs.readFile(missing, 100, &bytes);
    EXPECT_EQ(read.operation(), FileOperation::Read);
    EXPECT_EQ(read.code(), std::error_code(2, std::system_category()));
    EXPECT_EQ(read.message(), QStringLiteral("Cannot read %1: %2.").arg(n(missing), read.reason()));
    EXPECT_FALSE(read.reason().isEmpty());

    const Status removed = fs.remove(missing);
    EXPECT_EQ(removed.code(), std::error_code(2, std::system_category()));
    EXPECT_TRUE(removed.message().startsWith(QStringLiteral("Cannot remove %1: ").arg(n(missing))));

    const QString elsewhere = dir.filePath(QStringLiteral("no/such/folder/x.bmp"));
    const Status written = fs.writeFile(elsewhere, QByteArray("x"));
    EXPECT_EQ(written.operation(), FileOperation::Write);
    EXPECT_EQ(written.path(), elsewhere);
    EXPECT_TRUE(written.code());
    EXPECT_EQ(written.code().category(), std::system_category());
}

// A file is created only where no file is: what stands there stays as it
// was, and a new one holds exactly the bytes, written once.
TEST(RealFileSystem, CreatesOnlyANewFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("staged.tmp"));
    FileSystem &fs = FileSystem::real();
    ASSERT_TRUE(fs.createFile(path, QByteArray("first"), FileSystem::Flush::Later).ok());
    ASSERT_TRUE(fs.flushFile(path).ok());

    const Status again = fs.createFile(path, QByteArray("second"));
    EXPECT_FALSE(again.ok());
    EXPECT_EQ(again.operation(), FileOperation::Write);
    EXPECT_EQ(again.code().category(), std::system_category());
    QByteArray bytes;
    ASSERT_TRUE(fs.readFile(path, 100, &bytes).ok());
    EXPECT_EQ(bytes, QByteArray("first"));
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("staged.tmp")});
}

} // namespace
} // namespace velloran
