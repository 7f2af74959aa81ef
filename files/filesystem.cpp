/*
 * Carries out the FileSystem operations with the platform calls in nativefiles and attaches the
 * operation and path to each failure through Status::about. RealFileSystem holds no state, and
 * real() hands every caller the same instance. Most methods forward to one native call. writeFile
 * is built from an exclusive create under a random name and then a replace onto the target.
 * keepCopy first tries a hard link and, when that fails, reads the whole file and creates the
 * copy.
 */
#include "files/filesystem.h"

#include "files/nativefiles.h"

#include <QDir>
#include <QFileInfo>
#include <QRandomGenerator>

#include <limits>
#include <tuple>

namespace velloran {

namespace {

class RealFileSystem final : public FileSystem
{
public:
    Status writeFile(const QString &path, const QByteArray &bytes, Flush flush) override
    {
        // The temporary name is the path plus ".~" and the random 32-bit value as eight
        // zero-padded hex digits; for example, 0x1a2b on "skin.png" gives "skin.png.~00001a2b".
        // Because createFile refuses an existing name, a clash with a leftover file fails the
        // write instead of overwriting it.
        const QString fresh = path + QStringLiteral(".~%1").arg(QRandomGenerator::global()->generate(), 8, 16,
                                                                 QLatin1Char('0'));
        if (Status s = nativefiles::createFile(fresh, bytes, flush == Flush::Now); !s)
            return s.about(FileOperation::Write, path);
        if (Status s = nativefiles::replaceFile(fresh, path); !s) {
            // The failure to report is the replacement's. Removing the fresh
            // copy is a courtesy: should it fail too, a file under a random
            // name that nothing reads is left beside the target, and the
            // message about the write already tells the user what matters.
            std::ignore = nativefiles::removeFile(fresh);
            // The error names the target path, not the temporary one, because the target is what
            // the caller asked to write.
            return s.about(FileOperation::Write, path);
        }
        return Status::success();
    }

    Status createFile(const QString &path, const QByteArray &bytes, Flush flush) override
    {
        return nativefiles::createFile(path, bytes, flush == Flush::Now).about(FileOperation::Write, path);
    }

    Status flushFile(const QString &path) override
    {
        return nativefiles::flushFile(path).about(FileOperation::Write, path);
    }

    Status replace(const QString &from, const QString &to) override
    {
        return nativefiles::replaceFile(from, to).about(FileOperation::Replace, from, to);
    }

    Status keepCopy(const QString &from, const QString &to) override
    {
        const Status linked = nativefiles::linkFile(from, to);
        // A failed link of any kind falls through to copying, not only on file systems without
        // hard links.
        if (linked)
            return linked;
        // File systems without hard links (FAT, some network shares) get a
        // copy instead.
        QByteArray bytes;
        // The copy has no size limit, and it is created with the default immediate flush, so `to`
        // must not exist yet.
        if (Status s = readFile(from, std::numeric_limits<qint64>::max(), &bytes); !s)
            return s.about(FileOperation::KeepCopy, from, to);
        return nativefiles::createFile(to, bytes).about(FileOperation::KeepCopy, from, to);
    }

    Status remove(const QString &path) override
    {
        return nativefiles::removeFile(path).about(FileOperation::Remove, path);
    }

    Status flushFolder(const QString &folder) override
    {
        return nativefiles::flushFolder(folder).about(FileOperation::FlushFolder, folder);
    }

    Status readFile(const QString &path, qint64 maxBytes, QByteArray *bytes) const override
    {
        // Room is taken for what the file holds, never for the limit.
        QByteArray read;
        // The sized callback reserves exactly the size the file reports when opened. `bytes` is
        // assigned only on success, so the caller's buffer stays untouched when reading fails.
        const Status s = nativefiles::readFile(
            path, maxBytes, [&](qint64 size) { read.reserve(qsizetype(size)); },
            [&](QByteArrayView piece) { read.append(piece); });
        if (!s)
            return s.about(FileOperation::Read, path);
        *bytes = std::move(read);
        return Status::success();
    }

    Status readPieces(const QString &path, qint64 maxBytes,
                      const std::function<void(QByteArrayView)> &take) const override
    {
        return nativefiles::readFile(path, maxBytes, {}, take).about(FileOperation::Read, path);
    }

    Kind kind(const QString &path) const override
    {
        const QFileInfo info(path);
        // Checked before exists(), which follows links, so a dangling link reads as Link instead
        // of None.
        if (info.isSymbolicLink() || info.isJunction())
            return Kind::Link;
        if (!info.exists())
            return Kind::None;
        if (info.isDir())
            return Kind::Folder;
        // Anything that exists but is neither a folder nor a regular file, such as a device, pipe
        // or socket, is Other.
        return info.isFile() ? Kind::File : Kind::Other;
    }

    bool isDirectory(const QString &path) const override
    {
        return QFileInfo(path).isDir();
    }

    QString canonicalPath(const QString &path) const override
    {
        return QFileInfo(path).canonicalFilePath();
    }

    QString storedName(const QString &path) const override
    {
        return nativefiles::storedName(path);
    }

    bool ownedByUser(const QString &path, QString *ownerName) const override
    {
        return nativefiles::ownedByUser(path, ownerName);
    }

    bool appendOnly(const QString &folder) const override
    {
        return nativefiles::appendOnly(folder);
    }

    Status lock(const QString &path, nativefiles::FileLock *lock) override
    {
        return nativefiles::lockFile(path, lock);
    }

    void unlock(nativefiles::FileLock *lock) override
    {
        nativefiles::unlockFile(lock);
    }

    Status entries(const QString &folder, const QString &prefix, QStringList *names) const override
    {
        const QDir dir(folder);
        // A folder that cannot be read fails with an Io status naming it, instead of giving an
        // empty list.
        if (!dir.isReadable())
            return Status::system(ErrorKind::Io, {}, QStringLiteral("it cannot be read"))
                .about(FileOperation::List, folder);
        *names = dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
        // Prefix matching is case-sensitive, and an empty prefix keeps every entry.
        names->removeIf([&](const QString &name) { return !name.startsWith(prefix); });
        return Status::success();
    }
};

} // namespace

FileSystem &FileSystem::real()
{
    // A function-local static, built on the first call and shared by every caller afterwards.
    static RealFileSystem fileSystem;
    return fileSystem;
}

} // namespace velloran
