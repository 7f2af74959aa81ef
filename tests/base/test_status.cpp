// Status: a failure kept as data, and the sentence composed from it.

#include "base/status.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>

namespace velloran {
namespace {

const QString kPath = QStringLiteral("/skins/sub/Blue.skn");
const QString kOther = QStringLiteral("/skins/sub/Blue.skn.~0badcafe");

QString n(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Each operation's sentence, the path in the platform's form; a reason in
// words loses its closing full stop to the sentence's own.
TEST(Status, AFileFailureIsToldFromItsOperationPathAndReason)
{
    const Status reason = Status::system(ErrorKind::Io, {}, QStringLiteral("the disk is tired."));
    const struct {
        FileOperation operation;
        QString expected;
    } cases[] = {
        {FileOperation::Read, QStringLiteral("Cannot read %1: the disk is tired.").arg(n(kPath))},
        {FileOperation::Write, QStringLiteral("Cannot write %1: the disk is tired.").arg(n(kPath))},
        {FileOperation::Replace, QStringLiteral("Cannot put %1 in the place of %2: the disk is tired.").arg(n(kPath), n(kOther))},
        {FileOperation::KeepCopy, QStringLiteral("Cannot keep a copy of %1 as %2: the disk is tired.").arg(n(kPath), n(kOther))},
        {FileOperation::Remove, QStringLiteral("Cannot remove %1: the disk is tired.").arg(n(kPath))},
        {FileOperation::FlushFolder, QStringLiteral("Cannot flush the folder %1 to the disk: the disk is tired.").arg(n(kPath))},
        {FileOperation::List, QStringLiteral("Cannot list the folder %1: the disk is tired.").arg(n(kPath))},
    };
    for (const auto &c : cases) {
        const Status s = reason.about(c.operation, kPath, kOther);
        EXPECT_EQ(s.message(), c.expected);
        EXPECT_EQ(s.kind(), ErrorKind::Io);
        EXPECT_EQ(s.reason(), QStringLiteral("the disk is tired"));
    }
}

// Telling the failure of one file as another's, naming what the file is to
// the user and adding sentences keep the data: the code stays with it, and
// nothing is read back out of a sentence.
TEST(Status, RetellingKeepsTheCodeAndTheReason)
{
    const Status full = Status::system(ErrorKind::Io, Status::systemCode(ENOSPC)).about(FileOperation::Write, kOther);
    const QString reason = full.reason();
    ASSERT_FALSE(reason.isEmpty());
    EXPECT_FALSE(reason.endsWith(QLatin1Char('.')));

    const Status target = full.about(FileOperation::Write, kPath).followedBy({QStringLiteral("Nothing was changed."), {}});
    EXPECT_EQ(target.message(), QStringLiteral("Cannot write %1: %2. Nothing was changed.").arg(n(kPath), reason));
    EXPECT_EQ(target.code(), std::error_code(ENOSPC, std::system_category()));
    EXPECT_EQ(target.path(), kPath);

    const Status named = Status::system(ErrorKind::Io, Status::systemCode(ENOENT))
                             .about(FileOperation::Read, kPath)
                             .called(QStringLiteral("the skin description template"));
    EXPECT_TRUE(named.message().startsWith(QStringLiteral("Cannot read the skin description template %1: ").arg(n(kPath))))
        << named.message().toStdString();
    EXPECT_EQ(named.code().value(), ENOENT);
}

// A failure told in a whole sentence stays that sentence; success stays
// success whatever is said about it.
TEST(Status, WholeSentencesAndSuccessStayAsTheyAre)
{
    const Status sentence = Status::failure(ErrorKind::InvalidName, QStringLiteral("The skin name is too long."));
    EXPECT_EQ(sentence.about(FileOperation::Write, kPath).message(), QStringLiteral("The skin name is too long."));
    EXPECT_EQ(sentence.kind(), ErrorKind::InvalidName);
    EXPECT_FALSE(sentence.code());

    const Status fine = Status::success().about(FileOperation::Write, kPath);
    EXPECT_TRUE(fine.ok());
    EXPECT_TRUE(fine.message().isEmpty());

    // The reason alone, as the system words it, for a caller that puts it
    // into a sentence of its own.
    const Status alone = Status::system(ErrorKind::Denied, {}, QStringLiteral("Access is denied."));
    EXPECT_EQ(alone.message(), QStringLiteral("Access is denied."));
    EXPECT_EQ(alone.reason(), QStringLiteral("Access is denied"));
}

} // namespace
} // namespace velloran
