/*
 * Gives tests pictures built pixel by pixel, folder contents read into maps for before and after
 * comparison, and files that can be written or made unreadable on demand. Failures are reported
 * through gtest, so a bad step marks the test as failed. UnreadableFile keeps its state in an open
 * handle on Windows and in the file's permissions elsewhere; its destructor undoes what the
 * constructor did.
 */
#include "support/testsupport.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <gtest/gtest.h>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace velloran::test {

QImage solid(int width, int height, QColor colour, QImage::Format format)
{
    QImage image(width, height, format);
    image.fill(colour);
    return image;
}

QImage gradient(int width, int height)
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 7 + y) & 0xFF, (y * 5 + x * 3) & 0xFF, (x * y) & 0xFF));
    return image;
}

QMap<QString, QByteArray> snapshot(const QString &folder)
{
    QMap<QString, QByteArray> files;
    const QDir root(folder);
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString relative = root.relativeFilePath(path);
        if (QFileInfo(path).isDir()) {
            // A folder is stored with a trailing '/' and no bytes, so empty folders also take part
            // in a comparison.
            files.insert(relative + QLatin1Char('/'), {});
        } else {
            QFile file(path);
            // EXPECT rather than ASSERT, so an unreadable file still gets an entry and the walk
            // goes on.
            EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
            files.insert(relative, file.readAll());
        }
    }
    return files;
}

void writeFile(const QString &path, const QByteArray &bytes)
{
    // ASSERT_ in a void function returns from it at the first failure, so nothing is written after
    // a failed mkpath.
    ASSERT_TRUE(QDir().mkpath(QFileInfo(path).absolutePath()));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

UnreadableFile::UnreadableFile(const QString &path)
    : m_path(path)
{
#ifdef Q_OS_WIN
    const std::wstring name = QDir::toNativeSeparators(path).toStdWString();
    // A share mode of 0 means no other open of the file can succeed while this handle is held.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // If the open fails, m_handle stays -1 and the destructor closes nothing.
    if (file != INVALID_HANDLE_VALUE)
        m_handle = reinterpret_cast<qintptr>(file);
#else
    // With every permission removed, only a user that permissions do not bind can still read the
    // file.
    QFile::setPermissions(path, QFileDevice::Permissions());
#endif
}

UnreadableFile::~UnreadableFile()
{
#ifdef Q_OS_WIN
    if (m_handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(m_handle));
#else
    // Sets owner read and write, not whatever permissions the file had before.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
#endif
}

bool UnreadableFile::unreadable() const
{
    QFile probe(m_path);
    // Probes by really opening the file, so the result also holds where permissions did not take
    // effect.
    return !probe.open(QIODevice::ReadOnly);
}

bool start(QProcess &process, const QString &program, const QStringList &arguments)
{
    // At most three starts, each waited on for up to 30 seconds. Any error other than
    // FailedToStart ends the attempts at once.
    for (int attempt = 0; attempt < 3; ++attempt) {
        process.start(program, arguments);
        if (process.waitForStarted(30000))
            return true;
        if (process.error() != QProcess::FailedToStart)
            return false;
        QThread::msleep(100);
    }
    return false;
}

} // namespace velloran::test
