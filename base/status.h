#pragma once

// Status: how a failure travels up, as data, to where the program tells it.

#include "base/paths.h"

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <system_error>
#include <utility>

namespace velloran {

// What kind of failure a Status carries, for callers that react to one kind
// differently from the rest. The message says what happened; the kind says
// what to do about it.
enum class ErrorKind {
    None,        // success
    EmptyName,   // no skin name was given: the user is asked for one
    InvalidName, // the skin name cannot name the skin's files
    BadPicture,  // a picture file was refused: damaged, unsupported or too large
    Io,          // a file operation failed; code() holds the system's error code where there is one
    Busy,        // another export holds the Skins folder's lock
    Denied,      // the user may not create the file (the lock of the Skins folder)
    TooLarge,    // a file is larger than what reads it takes
    Other,
};

// The file operation a failure happened in. With the file's path it makes
// the first half of the sentence the user reads ("Cannot write X").
enum class FileOperation {
    None,        // not a file operation, or the reason alone (see Status::system)
    Read,        // "Cannot read X"
    Write,       // "Cannot write X"
    Replace,     // "Cannot put X in the place of Y"
    KeepCopy,    // "Cannot keep a copy of X as Y"
    Remove,      // "Cannot remove X"
    FlushFolder, // "Cannot flush the folder X to the disk"
    List,        // "Cannot list the folder X"
    Load,        // "Cannot load X", a picture: the decoder's reason follows, without a full stop
};

// The outcome of an operation that can fail: success, or what failed as
// data: its kind; for a file operation the operation, the path (in Qt form)
// and the system's error code or a reason in words; otherwise a whole
// sentence. message() composes what the user reads from that, naming paths
// in the platform's form; nothing ever takes a message apart again.
class [[nodiscard]] Status
{
public:
    Status() = default;

    static Status success() { return {}; }
    // A failure told in a whole sentence (a refused picture or name).
    static Status failure(QString message, std::error_code code = {})
    {
        return failure(ErrorKind::Other, std::move(message), code);
    }
    static Status failure(ErrorKind kind, QString message, std::error_code code = {})
    {
        Status s = failed(kind);
        s.m_sentence = std::move(message);
        s.m_code = code;
        return s;
    }
    // The reason of a failed system call alone, for the caller to say
    // which file it was (see about()): the system's code and, where no
    // code tells it, the reason in words ("something other than a file is
    // there").
    static Status system(ErrorKind kind, std::error_code code, QString reason = {})
    {
        Status s = failed(kind);
        s.m_code = code;
        s.m_reason = std::move(reason);
        return s;
    }
    // The system's error number (errno; GetLastError() on Windows) as a code.
    static std::error_code systemCode(int error) { return {error, std::system_category()}; }

    // The same failure, as the failure of `operation` on `path` (and
    // `other`, the second file of a replacement or a copy). Success stays
    // success.
    // A failure told in a whole sentence stays as it is.
    Status about(FileOperation operation, QString path, QString other = {}) const
    {
        if (ok() || !m_sentence.isEmpty())
            return *this;
        Status s = *this;
        s.m_operation = operation;
        s.m_path = std::move(path);
        s.m_other = std::move(other);
        return s;
    }
    // The same failure of a file, the file named as what it is to the user
    // ("the skin description template").
    Status called(QString subject) const
    {
        Status s = *this;
        s.m_subject = std::move(subject);
        return s;
    }
    // The same failure with sentences of the caller's after its own.
    Status followedBy(const QStringList &sentences) const
    {
        Status s = *this;
        s.m_more << sentences;
        s.m_more.removeAll(QString());
        return s;
    }
    // The same failure, told in other words by the caller that reports it:
    // the kind and the code stay. Success stays success.
    Status reworded(QString message) const
    {
        return ok() ? *this : failure(m_kind, std::move(message), m_code);
    }

    bool ok() const { return m_kind == ErrorKind::None; }
    explicit operator bool() const { return ok(); }
    ErrorKind kind() const { return m_kind; }
    FileOperation operation() const { return m_operation; }
    const QString &path() const { return m_path; }
    // The system's error code, or one of the program's own; none when the
    // reason is only in words.
    std::error_code code() const { return m_code; }

    // Why it failed, without the file: the reason in words, else the
    // system's text for the code; without a closing full stop.
    QString reason() const
    {
        QString text = systemText().trimmed();
        while (text.endsWith(QLatin1Char('.')))
            text.chop(1);
        return text;
    }

    // The sentence the user reads.
    QString message() const
    {
        QStringList parts;
        if (!m_sentence.isEmpty())
            parts << m_sentence;
        else if (m_operation == FileOperation::None)
            parts << systemText();
        else if (m_operation == FileOperation::Load)
            parts << lead() + QStringLiteral(": ") + systemText();
        else
            parts << lead() + QStringLiteral(": ") + reason() + QLatin1Char('.');
        parts << m_more;
        parts.removeAll(QString());
        return parts.join(QLatin1Char(' '));
    }

private:
    // The reason in words, else the system's text for the code, as the
    // system words it.
    QString systemText() const
    {
        if (!m_reason.isEmpty() || !m_code)
            return m_reason;
        return m_code.category() == std::system_category() ? qt_error_string(m_code.value())
                                                           : QString::fromStdString(m_code.message());
    }

    static Status failed(ErrorKind kind)
    {
        Q_ASSERT(kind != ErrorKind::None);
        Status s;
        s.m_kind = kind == ErrorKind::None ? ErrorKind::Other : kind;
        return s;
    }

    QString lead() const
    {
        const QString file = (m_subject.isEmpty() ? QString() : m_subject + QLatin1Char(' '))
                             + nativePath(m_path);
        const QString other = nativePath(m_other);
        switch (m_operation) {
        case FileOperation::Read:
            return QStringLiteral("Cannot read %1").arg(file);
        case FileOperation::Write:
            return QStringLiteral("Cannot write %1").arg(file);
        case FileOperation::Replace:
            return QStringLiteral("Cannot put %1 in the place of %2").arg(file, other);
        case FileOperation::KeepCopy:
            return QStringLiteral("Cannot keep a copy of %1 as %2").arg(file, other);
        case FileOperation::Remove:
            return QStringLiteral("Cannot remove %1").arg(file);
        case FileOperation::FlushFolder:
            return QStringLiteral("Cannot flush the folder %1 to the disk").arg(file);
        case FileOperation::List:
            return QStringLiteral("Cannot list the folder %1").arg(file);
        case FileOperation::Load:
            return QStringLiteral("Cannot load %1").arg(file);
        case FileOperation::None:
            break;
        }
        return file;
    }

    ErrorKind m_kind = ErrorKind::None;
    FileOperation m_operation = FileOperation::None;
    QString m_path;
    QString m_other;
    QString m_subject;
    std::error_code m_code;
    QString m_reason;
    QString m_sentence;
    QStringList m_more;
};

} // namespace velloran
