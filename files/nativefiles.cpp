#include "files/nativefiles.h"

#include <QtGlobal>

#include <algorithm>
#include <memory>

#ifdef Q_OS_WIN
#include <QDir>

#include <windows.h>
#else
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#ifdef Q_OS_LINUX
#include <linux/fs.h>
#include <sys/ioctl.h>
#endif
#endif

namespace velloran::nativefiles {

namespace {

// The system's reason for the error number.
Status systemFailure(int error)
{
    return Status::system(ErrorKind::Io, Status::systemCode(error));
}

// Writes go out in pieces no larger than this, which every platform takes.
constexpr qint64 kLargestWrite = qint64(1) << 30;

// A file larger than its reader takes.
Status tooLarge(qint64 maxBytes)
{
    return Status::system(ErrorKind::TooLarge, {}, QStringLiteral("it is larger than %1 bytes").arg(maxBytes));
}

// The reading loop of readFile over an open file of `size` bytes, whatever
// the platform's call (`readSome`: at most `room` bytes into the buffer,
// none at the end of the file). Small enough pieces to come from memory the
// program has freed already, large enough that a window image takes a few
// dozen reads.
template<typename ReadSome>
Status readPieces(qint64 size, qint64 maxBytes, const std::function<void(qint64)> &sized,
                  const std::function<void(QByteArrayView)> &take, ReadSome &&readSome)
{
    constexpr qint64 kPieceBytes = 64 * 1024;
    if (size > maxBytes)
        return tooLarge(maxBytes);
    if (sized)
        sized(size);
    const auto buffer = std::make_unique_for_overwrite<char[]>(std::size_t(kPieceBytes));
    qint64 total = 0;
    for (;;) {
        qint64 got = 0;
        if (Status s = readSome(buffer.get(), kPieceBytes, &got); !s)
            return s;
        if (got == 0)
            return Status::success();
        total += got;
        // A file that grew since it was opened.
        if (total > maxBytes)
            return tooLarge(maxBytes);
        take(QByteArrayView(buffer.get(), got));
    }
}

} // namespace

#ifdef Q_OS_WIN

namespace {

// The path as Windows' wide-character calls take it. One of MAX_PATH (260)
// characters or more is only opened by them in its "\\?\" form, which
// Windows takes literally: the path is made absolute and clean first.
std::wstring wide(const QString &path)
{
    QString native = QDir::toNativeSeparators(path);
    if (native.size() < MAX_PATH - 12 || native.startsWith(QStringLiteral("\\\\?\\")))
        return native.toStdWString();
    native = QDir::toNativeSeparators(QDir::cleanPath(QDir::current().absoluteFilePath(path)));
    if (native.startsWith(QStringLiteral("\\\\")))
        native = QStringLiteral("\\\\?\\UNC\\") + native.mid(2);
    else
        native = QStringLiteral("\\\\?\\") + native;
    return native.toStdWString();
}

Status lastFailure()
{
    return systemFailure(int(GetLastError()));
}

} // namespace

Status createFile(const QString &path, const QByteArray &bytes, bool flush)
{
    const std::wstring name = wide(path);
    // CREATE_NEW fails on any existing name, a link included.
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastFailure();
    Status result;
    qint64 done = 0;
    while (result && done < bytes.size()) {
        DWORD written = 0;
        const DWORD piece = DWORD(std::min(bytes.size() - done, kLargestWrite));
        if (!WriteFile(file, bytes.constData() + done, piece, &written, nullptr))
            result = lastFailure();
        else if (written == 0)
            result = systemFailure(ERROR_DISK_FULL);
        done += written;
    }
    if (result && flush && !FlushFileBuffers(file))
        result = lastFailure();
    if (!CloseHandle(file) && result)
        result = lastFailure();
    if (!result)
        DeleteFileW(name.c_str());
    return result;
}

Status flushFile(const QString &path)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastFailure();
    Status result;
    if (!FlushFileBuffers(file))
        result = lastFailure();
    CloseHandle(file);
    return result;
}

Status replaceFile(const QString &from, const QString &to)
{
    // Without MOVEFILE_COPY_ALLOWED the data are never copied; write-through
    // returns only once the new name is on the disk.
    if (!MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        return lastFailure();
    return Status::success();
}

Status linkFile(const QString &existing, const QString &link)
{
    if (!CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr))
        return lastFailure();
    return Status::success();
}

Status removeFile(const QString &path)
{
    if (!DeleteFileW(wide(path).c_str()))
        return lastFailure();
    return Status::success();
}

Status readFile(const QString &path, qint64 maxBytes, const std::function<void(qint64 size)> &sized,
                const std::function<void(QByteArrayView piece)> &take)
{
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return lastFailure();
    // Closed however the reading ends, a throwing `take` included.
    const std::unique_ptr<void, decltype(&CloseHandle)> closer(file, &CloseHandle);
    if (GetFileType(file) != FILE_TYPE_DISK)
        return Status::system(ErrorKind::Io, {}, QStringLiteral("something other than a file is there"));
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size))
        return lastFailure();
    return readPieces(qint64(size.QuadPart), maxBytes, sized, take, [file](char *buffer, qint64 room, qint64 *got) {
        DWORD read = 0;
        if (!ReadFile(file, buffer, DWORD(room), &read, nullptr))
            return lastFailure();
        *got = read;
        return Status::success();
    });
}

Status flushFolder(const QString &)
{
    // The file system keeps its folders durable by itself, and replaceFile
    // writes through.
    return Status::success();
}

Status lockFile(const QString &path, FileLock *lock)
{
    // Shared with no one, the open file is the lock; it goes with the last
    // handle, however the process ends. A link is opened as itself and
    // refused.
    HANDLE file = CreateFileW(wide(path).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_HIDDEN | FILE_FLAG_DELETE_ON_CLOSE | FILE_FLAG_OPEN_REPARSE_POINT,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        const DWORD error = GetLastError();
        // A folder or a link at the name also reads as access denied: it is
        // named at once, not waited on as if an export held it.
        const DWORD attributes = GetFileAttributesW(wide(path).c_str());
        const bool there = attributes != INVALID_FILE_ATTRIBUTES;
        if (there && (attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)))
            return Status::system(ErrorKind::Io, {}, QStringLiteral("something other than a file is there"));
        // Held, or being removed by a holder that is letting go (which
        // reads as access denied while the file is still there).
        if (error == ERROR_SHARING_VIOLATION || error == ERROR_LOCK_VIOLATION || (error == ERROR_ACCESS_DENIED && there))
            return Status::system(ErrorKind::Busy, {});
        if (error == ERROR_ACCESS_DENIED || error == ERROR_WRITE_PROTECT)
            return Status::system(ErrorKind::Denied, Status::systemCode(int(error)));
        return systemFailure(int(error));
    }
    BY_HANDLE_FILE_INFORMATION info{};
    if (!GetFileInformationByHandle(file, &info)
        || (info.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))) {
        CloseHandle(file);
        return Status::system(ErrorKind::Io, {}, QStringLiteral("something other than a file is there"));
    }
    lock->handle = reinterpret_cast<qintptr>(file);
    lock->path = path;
    lock->held = true;
    return Status::success();
}

void unlockFile(FileLock *lock)
{
    if (lock->handle != -1)
        CloseHandle(reinterpret_cast<HANDLE>(lock->handle)); // removes the file
    lock->handle = -1;
}

QString storedName(const QString &path)
{
    // The entry found for a short name carries its long name.
    WIN32_FIND_DATAW found{};
    HANDLE search = FindFirstFileW(wide(path).c_str(), &found);
    if (search == INVALID_HANDLE_VALUE)
        return {};
    FindClose(search);
    return QString::fromWCharArray(found.cFileName);
}

bool ownedByUser(const QString &, QString *)
{
    return true;
}

bool appendOnly(const QString &)
{
    return false;
}

#else

namespace {

Status lastFailure()
{
    return systemFailure(errno);
}

// open(), tried again when a signal interrupts it; -1 with errno set when
// it fails.
int openFile(const QByteArray &name, int flags, mode_t mode = 0)
{
    int fd;
    do
        fd = ::open(name.constData(), flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

int flushData(int fd)
{
#ifdef Q_OS_LINUX
    return ::fdatasync(fd);
#else
    return ::fsync(fd);
#endif
}

} // namespace

Status createFile(const QString &path, const QByteArray &bytes, bool flush)
{
    const QByteArray name = QFile::encodeName(path);
    // O_EXCL fails on any existing name, a link included.
    const int fd = openFile(name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return lastFailure();
    Status result;
    qint64 done = 0;
    while (result && done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(std::min(bytes.size() - done, kLargestWrite)));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            result = lastFailure();
        else if (n == 0)
            result = systemFailure(ENOSPC);
        else
            done += n;
    }
    if (result && flush && flushData(fd) != 0)
        result = lastFailure();
    // A failed close can be the first report of a failed write.
    if (::close(fd) != 0 && result && errno != EINTR)
        result = lastFailure();
    if (!result)
        ::unlink(name.constData());
    return result;
}

Status flushFile(const QString &path)
{
    const int fd = openFile(QFile::encodeName(path), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0)
        return lastFailure();
    Status result;
    if (flushData(fd) != 0)
        result = lastFailure();
    ::close(fd);
    return result;
}

Status replaceFile(const QString &from, const QString &to)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        return lastFailure();
    return Status::success();
}

Status linkFile(const QString &existing, const QString &link)
{
    // A link standing at `existing` gets the second name itself; it is not
    // followed.
    if (::linkat(AT_FDCWD, QFile::encodeName(existing).constData(), AT_FDCWD,
                 QFile::encodeName(link).constData(), 0) != 0)
        return lastFailure();
    return Status::success();
}

Status removeFile(const QString &path)
{
    if (::unlink(QFile::encodeName(path).constData()) != 0)
        return lastFailure();
    return Status::success();
}

Status readFile(const QString &path, qint64 maxBytes, const std::function<void(qint64 size)> &sized,
                const std::function<void(QByteArrayView piece)> &take)
{
    // Not blocking on a pipe with no writer: only a plain file is read.
    const int fd = openFile(QFile::encodeName(path), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return lastFailure();
    // Closed however the reading ends, a throwing `take` included.
    const auto closeFile = [](const int *open) { ::close(*open); };
    const std::unique_ptr<const int, decltype(closeFile)> closer(&fd, closeFile);
    struct stat info{};
    if (::fstat(fd, &info) != 0)
        return lastFailure();
    if (!S_ISREG(info.st_mode))
        return Status::system(ErrorKind::Io, {}, QStringLiteral("something other than a file is there"));
    return readPieces(qint64(info.st_size), maxBytes, sized, take, [fd](char *buffer, qint64 room, qint64 *got) {
        ssize_t n;
        do
            n = ::read(fd, buffer, size_t(room));
        while (n < 0 && errno == EINTR);
        if (n < 0)
            return lastFailure();
        *got = n;
        return Status::success();
    });
}

Status flushFolder(const QString &folder)
{
    const int fd = openFile(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return lastFailure();
    Status result;
    // Some file systems cannot flush a folder at all (EINVAL): there is
    // nothing more to be done for its names.
    if (::fsync(fd) != 0 && errno != EINVAL && errno != ENOTSUP)
        result = lastFailure();
    ::close(fd);
    return result;
}

Status lockFile(const QString &path, FileLock *lock)
{
    const QByteArray name = QFile::encodeName(path);
    for (;;) {
        // Not through a link, and never waiting on a pipe.
        // Read-only is enough to lock it, so a lock file another user left
        // behind serves this one too.
        const int fd = openFile(name, O_RDONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == EACCES || error == EPERM || error == EROFS)
                return Status::system(ErrorKind::Denied, Status::systemCode(error));
            return systemFailure(error);
        }
        struct stat opened;
        if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
            ::close(fd);
            return Status::system(ErrorKind::Io, {}, QStringLiteral("something other than a file is there"));
        }
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            const int error = errno;
            if (error == ENOLCK || error == EOPNOTSUPP || error == ENOTSUP || error == EINVAL) {
                // A file system that cannot lock (some network shares):
                // the export goes on without one rather than never.
                lock->handle = fd;
                lock->path = path;
                lock->held = false;
                return Status::success();
            }
            ::close(fd);
            if (error == EWOULDBLOCK || error == EINTR)
                return Status::system(ErrorKind::Busy, {});
            return systemFailure(error);
        }
        // A holder removes the file as it lets go; the lock is only ours if
        // the file locked is still the one at the path.
        struct stat current;
        if (::stat(name.constData(), &current) == 0 && current.st_dev == opened.st_dev
            && current.st_ino == opened.st_ino) {
            lock->handle = fd;
            lock->path = path;
            lock->held = true;
            return Status::success();
        }
        ::close(fd);
    }
}

void unlockFile(FileLock *lock)
{
    if (lock->handle != -1) {
        // Removed while still held, so that no one takes a file on its way
        // out; only if it is still ours (someone may have removed it and
        // another holder made a new one).
        const QByteArray name = QFile::encodeName(lock->path);
        struct stat ours, current;
        if (::fstat(int(lock->handle), &ours) == 0 && ::stat(name.constData(), &current) == 0
            && ours.st_dev == current.st_dev && ours.st_ino == current.st_ino)
            ::unlink(name.constData());
        ::close(int(lock->handle));
    }
    lock->handle = -1;
}

QString storedName(const QString &path)
{
    struct stat target;
    if (::lstat(QFile::encodeName(path).constData(), &target) != 0)
        return {};
    const QFileInfo info(path);
    const QString asked = info.fileName();
    DIR *folder = ::opendir(QFile::encodeName(info.path()).constData());
    if (!folder)
        return {};
    // Most folders hold the name as asked, found in one pass; only where the
    // folder reached the file by another spelling is every entry looked at.
    QStringList names;
    QString found;
    while (const dirent *entry = ::readdir(folder)) {
        names << QFile::decodeName(entry->d_name);
        if (names.constLast() == asked) {
            found = asked;
            break;
        }
    }
    if (found.isEmpty()) {
        for (const QString &name : std::as_const(names)) {
            struct stat entry;
            if (::fstatat(::dirfd(folder), QFile::encodeName(name).constData(), &entry, AT_SYMLINK_NOFOLLOW) != 0
                || entry.st_dev != target.st_dev || entry.st_ino != target.st_ino)
                continue;
            // Another spelling of the name asked for wins over an unrelated
            // second name of the same file.
            if (found.isEmpty() || name.compare(asked, Qt::CaseInsensitive) == 0)
                found = name;
        }
    }
    ::closedir(folder);
    return found;
}

bool ownedByUser(const QString &path, QString *ownerName)
{
    struct stat info;
    if (::lstat(QFile::encodeName(path).constData(), &info) != 0 || info.st_uid == ::geteuid())
        return true;
    if (ownerName) {
        passwd entry{};
        passwd *found = nullptr;
        char buffer[4096];
        if (::getpwuid_r(info.st_uid, &entry, buffer, sizeof buffer, &found) == 0 && found)
            *ownerName = QString::fromLocal8Bit(found->pw_name);
        else
            *ownerName = QStringLiteral("user %1").arg(info.st_uid);
    }
    return false;
}

bool appendOnly(const QString &folder)
{
#ifdef Q_OS_LINUX
    const int fd = openFile(QFile::encodeName(folder), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return false;
    int flags = 0;
    const bool append = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0 && (flags & FS_APPEND_FL);
    ::close(fd);
    return append;
#else
    Q_UNUSED(folder);
    return false;
#endif
}

#endif

} // namespace velloran::nativefiles
