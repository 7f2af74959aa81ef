#pragma once

// The file operations that safe saving needs and that each platform does in
// its own way: a new file written and flushed, a file put in the place of
// another in one step, a second name for a file, and the names in a folder
// made durable. Paths are in Qt form ('/' separators).
//
// Each returns success, or the system's reason alone (Status::system: the
// system's error code, or a reason in words where there is none), for the
// caller to say which file it was (Status::about).

#include "base/status.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <functional>

namespace velloran::nativefiles {

// Creates `path`, which must not exist (not even as a link: nothing is
// written through one), with exactly these bytes, flushed to the disk
// unless `flush` is false. On failure the file is removed again.
Status createFile(const QString &path, const QByteArray &bytes, bool flush = true);

// Reads the file at `path` from start to end in pieces of a bounded size,
// handing each to `take` (valid only during that call); `sized`, when
// given, first learns the size the file says it has. A file of more than
// `maxBytes` bytes, by its size or by what is read (one that grows), fails
// with ErrorKind::TooLarge; some pieces may have been taken by then.
Status readFile(const QString &path, qint64 maxBytes, const std::function<void(qint64 size)> &sized,
                const std::function<void(QByteArrayView piece)> &take);

// Flushes the data of the plain file at `path` to the disk.
Status flushFile(const QString &path);

// Puts the file `from` in the place of `to` in one step: `to`, whatever it
// was (a file or a link), is replaced, and at no instant is there no file
// named `to`. Both must be in the same folder or at least on the same disk;
// the data are never copied.
Status replaceFile(const QString &from, const QString &to);

// Gives the file `existing` the second name `link` (a hard link).
Status linkFile(const QString &existing, const QString &link);

// Removes a file, or a link without what it leads to.
Status removeFile(const QString &path);

// Makes the names that were created, replaced or removed in `folder`
// durable. Where the platform keeps them durable by itself this does nothing.
Status flushFolder(const QString &folder);

// An exclusive lock held through a file, by one holder at a time across
// processes and within one. The system lets go of it when the holder's
// process ends in any way, so a crash never leaves it held.
struct FileLock
{
    qintptr handle = -1;
    QString path;
    bool held = false; // false where the file system cannot lock at all
};

// Takes the lock at `path` without waiting, creating the file. Fails with
// ErrorKind::Busy (and no message) while another holder has it,
// ErrorKind::Denied where the file may not be created; fails (ErrorKind::Io)
// when something other than a plain file (a link, a folder, a device) stands
// at the path. Where the file system cannot lock files at all, succeeds with
// `held` false.
Status lockFile(const QString &path, FileLock *lock);

// Lets go of the lock and removes its file.
void unlockFile(FileLock *lock);

// The name under which the folder keeps the entry that `path` reaches: the
// name asked for, another spelling of it on a folder that ignores letter
// case, or the long name of which the name asked for is the short (8.3)
// alias. Empty when nothing is there or the name cannot be found.
QString storedName(const QString &path);

// Whether the file at `path` belongs to the user running the program;
// `ownerName` receives the owner's name (or number) when it does not.
// Where files have no owner of their own (Windows), every file is the
// user's.
bool ownedByUser(const QString &path, QString *ownerName);

// Whether the folder only lets files be added: none renamed or removed (an
// append-only folder on Linux). False where the system cannot tell.
bool appendOnly(const QString &folder);

} // namespace velloran::nativefiles
