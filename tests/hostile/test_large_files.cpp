// The large hostile files of the corpus (tools/corpus), each within every
// limit, given to velloran-cli: the largest picture loads, and files whose
// bytes would make a decoder work far beyond what their pixels justify are
// refused with the reason in one line, each within a bound that only a
// decoder gone back to that work would miss.
#include "corpus/corpus.h"
#include "support/hostfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace velloran::corpus {
void PrintTo(const LargeEntry &e, std::ostream *os)
{
    *os << e.entry.fileName.toStdString();
}
} // namespace velloran::corpus

using namespace velloran;
using corpus::LargeEntry;
using corpus::Outcome;

namespace {

// Each file takes under a second and a half in an optimized build (tools/bench
// prints the figures against the 2 s target); the bound leaves room for a
// busy machine. Sanitizer and debug builds only guard against a hang: there
// fitting the largest picture alone takes about 20 s.
#ifdef VELLORAN_SLOW_BUILD
constexpr int kBoundMs = 240000;
#else
constexpr int kBoundMs = 10000;
#endif

class LargeFiles : public ::testing::TestWithParam<LargeEntry>
{
};

TEST_P(LargeFiles, LoadOrAreRefusedInOneLineWithinTheBound)
{
    const corpus::Entry &entry = GetParam().entry;
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString path = dir.filePath(entry.fileName);
    test::writeFile(path, GetParam().make());
    const test::HostFolder folder = test::makeHostFolder(dir.path());
    const QString &documents = folder.documents;
    const QString &skins = folder.skins;
    ASSERT_TRUE(QFileInfo(skins).isDir());

    QProcess cli;
    QElapsedTimer timer;
    timer.start();
    ASSERT_TRUE(test::start(cli, QStringLiteral(VELLORAN_CLI),
                            {QStringLiteral("--documents"), documents, path, QStringLiteral("Big")}));
    ASSERT_TRUE(cli.waitForFinished(kBoundMs)) << "velloran-cli took over " << kBoundMs << " ms";
    const qint64 ms = timer.elapsed();
    const QString err = QString::fromUtf8(cli.readAllStandardError());
    EXPECT_EQ(cli.exitStatus(), QProcess::NormalExit);
    EXPECT_LT(ms, kBoundMs);

    if (entry.outcome == Outcome::Loads) {
        ASSERT_EQ(cli.exitCode(), 0) << err.toStdString();
        EXPECT_EQ(err, QString());
        const QImage main(skins + QStringLiteral("/BigMain.bmp"));
        ASSERT_EQ(main.size(), QSize(800, 629));
        // The menu buttons are drawn along the top; the lower quarters show
        // the picture.
        EXPECT_EQ(main.pixel(200, 600) & 0xffffff, entry.quarters[2] & 0xffffff);
        EXPECT_EQ(main.pixel(600, 600) & 0xffffff, entry.quarters[3] & 0xffffff);
    } else {
        EXPECT_EQ(cli.exitCode(), 1) << err.toStdString();
        EXPECT_TRUE(err.startsWith(QStringLiteral("velloran-cli: Cannot load ") + QDir::toNativeSeparators(path)))
            << err.toStdString();
        EXPECT_TRUE(err.contains(entry.reason)) << err.toStdString();
        EXPECT_EQ(err.count(QLatin1Char('\n')), 1) << err.toStdString();
        EXPECT_TRUE(QDir(skins).isEmpty());
    }
}

INSTANTIATE_TEST_SUITE_P(Corpus, LargeFiles, ::testing::ValuesIn(corpus::largeEntries()),
                         [](const auto &testInfo) {
                             std::string name;
                             for (const QChar c : testInfo.param.entry.fileName)
                                 name += c.isLetterOrNumber() ? char(c.unicode()) : '_';
                             return name;
                         });

} // namespace
