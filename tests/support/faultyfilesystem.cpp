/*
 * Wraps a real file system for tests, passing each call on to real() while letting a test inject
 * failures, crashes and foreign state. Each write, sync, replace, keep, remove and folder flush
 * first goes through step(). step() records a text such as "write <path>" and can throw Died or
 * return an injected Io failure. Reads fail separately, through failReadIf, and are never recorded
 * as steps. aliases, ownerOf, appendOnlyFolders and lockFailure change single answers, and reset()
 * clears them all between scenarios.
 */
#include "support/faultyfilesystem.h"

#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <tuple>

namespace velloran::test {

// Puts the wrapper back to plain pass-through. dieAt becomes -1, which no step index can equal
// because indices start at 0.
void FaultyFileSystem::reset()
{
    steps.clear();
    failSteps.clear();
    failIf = nullptr;
    dieAt = -1;
    beforeEachStep = nullptr;
    failReadIf = nullptr;
    aliases.clear();
    ownerOf = nullptr;
    appendOnlyFolders.clear();
    lockFailure = nullptr;
}

Status FaultyFileSystem::writeFile(const QString &path, const QByteArray &bytes, Flush flush)
{
    // The failed Status from step() is given the operation and path by about(), so the caller sees
    // which file failed, as it would from the real system.
    if (Status s = step(QStringLiteral("write ") + path).about(FileOperation::Write, path); !s) {
        // Half the bytes land, as when a disk fills up part way; whether
        // they do is beside the point, the injected failure is what counts.
        std::ignore = real().writeFile(reached(path), bytes.left(bytes.size() / 2), flush);
        return s;
    }
    // The path goes through reached() both here and in the failure branch, so the half write and
    // the full write land on the same file.
    return real().writeFile(reached(path), bytes, flush);
}

Status FaultyFileSystem::createFile(const QString &path, const QByteArray &bytes, Flush flush)
{
    // Same shape as writeFile, and recorded under the same "write" text, so failIf and failSteps
    // cannot tell the two apart.
    if (Status s = step(QStringLiteral("write ") + path).about(FileOperation::Write, path); !s) {
        // Half the bytes land and stay, as when the program stops part way.
        std::ignore = real().createFile(reached(path), bytes.left(bytes.size() / 2), flush);
        return s;
    }
    return real().createFile(reached(path), bytes, flush);
}

Status FaultyFileSystem::flushFile(const QString &path)
{
    // Recorded as "sync", not "flush", so a failIf predicate can fail file syncs without failing
    // folder flushes.
    if (Status s = step(QStringLiteral("sync ") + path).about(FileOperation::Write, path); !s)
        return s;
    return real().flushFile(reached(path));
}

Status FaultyFileSystem::replace(const QString &from, const QString &to)
{
    // Both paths go into one step text, "replace <from> <to>", so a predicate can match on either
    // end of the move.
    if (Status s = step(QStringLiteral("replace ") + from + QLatin1Char(' ') + to).about(FileOperation::Replace, from, to); !s)
        return s;
    return real().replace(reached(from), reached(to));
}

Status FaultyFileSystem::keepCopy(const QString &from, const QString &to)
{
    if (Status s = step(QStringLiteral("keep ") + from + QLatin1Char(' ') + to).about(FileOperation::KeepCopy, from, to); !s)
        return s;
    return real().keepCopy(reached(from), reached(to));
}

Status FaultyFileSystem::remove(const QString &path)
{
    if (Status s = step(QStringLiteral("remove ") + path).about(FileOperation::Remove, path); !s)
        return s;
    return real().remove(reached(path));
}

Status FaultyFileSystem::flushFolder(const QString &folder)
{
    if (Status s = step(QStringLiteral("flush ") + folder).about(FileOperation::FlushFolder, folder); !s)
        return s;
    return real().flushFolder(folder);
}

// Read failures are chosen by path alone and consume no step index, so adding reads to the code
// under test does not shift failSteps or dieAt.
Status FaultyFileSystem::readFailure(const QString &path) const
{
    if (failReadIf && failReadIf(path))
        return Status::system(ErrorKind::Io, {}, QStringLiteral("injected failure")).about(FileOperation::Read, path);
    return Status::success();
}

Status FaultyFileSystem::readFile(const QString &path, qint64 maxBytes, QByteArray *bytes) const
{
    if (Status s = readFailure(path); !s)
        return s;
    return real().readFile(reached(path), maxBytes, bytes);
}

Status FaultyFileSystem::readPieces(const QString &path, qint64 maxBytes,
                                    const std::function<void(QByteArrayView)> &take) const
{
    if (Status s = readFailure(path); !s)
        return s;
    return real().readPieces(reached(path), maxBytes, take);
}

FileSystem::Kind FaultyFileSystem::kind(const QString &path) const
{
    return real().kind(reached(path));
}

bool FaultyFileSystem::isDirectory(const QString &path) const
{
    return real().isDirectory(reached(path));
}

QString FaultyFileSystem::canonicalPath(const QString &path) const
{
    return real().canonicalPath(reached(path));
}

Status FaultyFileSystem::entries(const QString &folder, const QString &prefix, QStringList *names) const
{
    return real().entries(folder, prefix, names);
}

// An aliased path reports the file name of its target, but only while the real system still finds
// a stored name for that target; otherwise it reports an empty string.
QString FaultyFileSystem::storedName(const QString &path) const
{
    if (aliases.contains(path))
        return real().storedName(aliases[path]).isEmpty() ? QString() : QFileInfo(aliases[path]).fileName();
    return real().storedName(path);
}

// A non-empty name from ownerOf makes the path look owned by someone else: that name is handed
// back and the answer is false. An empty name defers to the real system.
bool FaultyFileSystem::ownedByUser(const QString &path, QString *ownerName) const
{
    const QString owner = ownerOf ? ownerOf(path) : QString();
    if (owner.isEmpty())
        return real().ownedByUser(path, ownerName);
    if (ownerName)
        *ownerName = owner;
    return false;
}

bool FaultyFileSystem::appendOnly(const QString &folder) const
{
    // A folder counts as append-only when the test listed it or when the real system says so.
    // Listing a folder can only add the restriction, never lift it.
    return appendOnlyFolders.contains(folder) || real().appendOnly(folder);
}

Status FaultyFileSystem::lock(const QString &path, nativefiles::FileLock *lock)
{
    // A lockFailure hook that returns success lets the real lock go ahead. Locks are never
    // recorded as steps.
    if (lockFailure)
        if (Status s = lockFailure(path); !s)
            return s;
    return real().lock(path, lock);
}

void FaultyFileSystem::unlock(nativefiles::FileLock *lock)
{
    real().unlock(lock);
}

// Order matters here. beforeEachStep runs first, then the text is recorded, then Died may be
// thrown, so the dying step still shows in steps. With failSteps {1}, the second recorded
// operation fails and the first goes through.
Status FaultyFileSystem::step(const QString &what)
{
    if (beforeEachStep)
        beforeEachStep();
    // The index is the number of steps recorded before this one, so the first operation is step 0.
    const int index = int(steps.size());
    steps << what;
    if (index == dieAt)
        throw Died{};
    if (failSteps.contains(index) || (failIf && failIf(what)))
        // The reason alone: each operation says which file it was, as the
        // real file system does.
        return Status::system(ErrorKind::Io, {}, QStringLiteral("injected failure"));
    return Status::success();
}

// Lists the names in the folder that start with ".velloran-", with hidden and system entries
// included so that no dot-file is missed.
QStringList leftovers(const QString &folder)
{
    return QDir(folder)
        .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot)
        .filter(QRegularExpression(QStringLiteral("^\\.velloran-")));
}

// Wipes the folder and rebuilds it from the map. A key ending in '/' becomes a folder and any
// other key becomes a file holding the mapped bytes. An assertion failure stops the rebuild where
// it is.
void restore(const QString &folder, const QMap<QString, QByteArray> &files)
{
    ASSERT_TRUE(QDir(folder).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(folder));
    for (auto it = files.begin(); it != files.end(); ++it) {
        if (it.key().endsWith(QLatin1Char('/')))
            ASSERT_TRUE(QDir().mkpath(folder + QLatin1Char('/') + it.key()));
        else
            test::writeFile(folder + QLatin1Char('/') + it.key(), it.value());
    }
}

} // namespace velloran::test
