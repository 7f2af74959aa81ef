// velloran-cli as a user runs it: arguments, exit codes, messages, and the
// files it writes or leaves alone.
#include "skin/framing.h"
#include "skin/skinbuilder.h"
#include "support/hostfolder.h"
#include "support/testsupport.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <QStandardPaths>

#include <gtest/gtest.h>

#ifdef Q_OS_LINUX
#include <unistd.h>
#endif

namespace {

// How the program's output ends its lines on this system.
#ifdef Q_OS_WIN
const QString kLineEnd = QStringLiteral("\r\n");
#else
const QString kLineEnd = QStringLiteral("\n");
#endif

// What one finished run gives back: the exit code stays -1 unless a run sets it, and both output
// streams are decoded from the local 8-bit encoding.
struct Outcome
{
    int exitCode = -1;
    QString out;
    QString err;
};

// Each test gets a fresh temporary folder holding a host folder, whose documents and Skins paths
// are kept, and a 90 x 60 gradient picture saved there as BMP.
class CliTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without the temporary folder every path below would be wrong, so the test stops here
        // rather than write elsewhere.
        ASSERT_TRUE(dir.isValid());
        const auto folder = velloran::test::makeHostFolder(dir.path());
        documents = folder.documents;
        skins = folder.skins;
        ASSERT_TRUE(QFileInfo(skins).isDir());
        picture = dir.filePath(QStringLiteral("picture.bmp"));
        // Qt picks the BMP format from the file's suffix.
        ASSERT_TRUE(velloran::test::gradient(90, 60).save(picture));
    }

    // Runs velloran-cli, or `program` with the arguments when given (a
    // launcher that starts velloran-cli).
    Outcome run(QStringList arguments, const QString &program = QStringLiteral(VELLORAN_CLI))
    {
        // EXPECT rather than ASSERT, since the method returns a value: a program that does not
        // start or does not finish within 60 seconds still yields an Outcome, and the test goes on
        // to fail on its checks.
        QProcess process;
        EXPECT_TRUE(velloran::test::start(process, program, arguments));
        EXPECT_TRUE(process.waitForFinished(60000));
        return {process.exitCode(), QString::fromLocal8Bit(process.readAllStandardOutput()),
                QString::fromLocal8Bit(process.readAllStandardError())};
    }

    Outcome build(const QString &name, QStringList extra = {})
    {
        // Extra options come first and the two positional arguments last: the documents folder,
        // then the picture, then the skin name.
        return run(extra + QStringList{QStringLiteral("--documents"), documents, picture, name});
    }

    QTemporaryDir dir;
    QString documents;
    QString skins;
    QString picture;
};

TEST_F(CliTest, BuildsASkinAndPrintsTheFivePathsInOrder)
{
    // The saturation is written with '=' so that its value, which starts with '-', stays attached
    // to its option.
    const Outcome r = build(QStringLiteral("Blue"), {QStringLiteral("--hue"), QStringLiteral("40"),
                                                 QStringLiteral("--saturation=-20"),
                                                 QStringLiteral("--lightness"), QStringLiteral("10")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_EQ(r.err, QString());
    const QString base = QDir::toNativeSeparators(skins + QStringLiteral("/Blue"));
    // Splitting on the platform's line end with SkipEmptyParts drops the empty piece after the
    // last line end, leaving exactly five paths: Main, Scene, Chat, Console, then the description.
    EXPECT_EQ(r.out.split(kLineEnd, Qt::SkipEmptyParts),
              (QStringList{base + QStringLiteral("Main.bmp"), base + QStringLiteral("Scene.bmp"),
                           base + QStringLiteral("Chat.bmp"), base + QStringLiteral("Console.bmp"),
                           base + QStringLiteral(".skn")}));
    // The main image comes out at 800 x 629 whatever the picture's size, here 90 x 60.
    EXPECT_EQ(QImage(skins + QStringLiteral("/BlueMain.bmp")).size(), QSize(800, 629));
    QFile description(skins + QStringLiteral("/Blue.skn"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    // The description's lines end in CRLF, and its first line names the console image by the
    // skin's name followed by Console.bmp.
    EXPECT_TRUE(description.readAll().startsWith("ConsoleBorderImage=BlueConsole.bmp\r\n"));
}

// Framing from the command line: the window program's own code, so the same
// choices give the same files; a window left out stays stretched.
TEST_F(CliTest, FillAndFocusFrameTheWindowsAsTheWindowProgramDoes)
{
    using namespace velloran;
    // The general --fit and --focus set every window; --fit-main and --focus-scene then override
    // one window each, so Main is stretched, Scene is filled at (0, 0.5), and Chat and Console are
    // filled at (0.5, 0.2).
    const Outcome r = build(QStringLiteral("Framed"),
                            {QStringLiteral("--fit"), QStringLiteral("fill"), QStringLiteral("--fit-main=stretch"),
                             QStringLiteral("--focus"), QStringLiteral("0.5,0.2"), QStringLiteral("--focus-scene"),
                             QStringLiteral("0,0.5"), QStringLiteral("--hue"), QStringLiteral("30")});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    // The same hue with no framing options gives the stretched baseline that Main is compared with
    // below.
    ASSERT_EQ(build(QStringLiteral("Plain"), {QStringLiteral("--hue"), QStringLiteral("30")}).exitCode, 0);

    const QString elsewhere = dir.filePath(QStringLiteral("Elsewhere"));
    // A second host folder for the in-process builder, so its files can be compared byte for byte
    // with the command line's.
    ASSERT_TRUE(QDir().mkpath(elsewhere + QStringLiteral("/Talvesh6Std/Skins")));
    // Hue 30 with saturation and lightness 0 is the tint that --hue 30 alone gives.
    const HslAdjustment tint{30, 0, 0};
    SkinBuilder builder{SkinTemplates::compiledIn()};
    // The three windows are set to fill before the picture is loaded and are framed again with
    // their focus points afterwards; Main is not touched and stays stretched. This is the sequence
    // whose output must equal the command line's.
    for (HostWindow w : {HostWindow::Scene, HostWindow::Console, HostWindow::Chat})
        ASSERT_TRUE(builder.setFrame(w, {FitMode::Fill, {}}, tint));
    ASSERT_TRUE(builder.LoadImage(picture, tint).ok());
    ASSERT_TRUE(builder.setFrame(HostWindow::Scene, {FitMode::Fill, {0, 0.5}}, tint));
    for (HostWindow w : {HostWindow::Console, HostWindow::Chat})
        ASSERT_TRUE(builder.setFrame(w, {FitMode::Fill, {0.5, 0.2}}, tint));
    ASSERT_TRUE(builder.SaveSkin(QStringLiteral("Framed"), elsewhere + QStringLiteral("/Talvesh6Std/"),
                                 QStringLiteral(VELLORAN_TEMPLATE))
                    .ok());

    // A file that cannot be opened reads as empty, which is why the command line's file is
    // required to be non-empty first: otherwise two missing files would compare equal.
    const auto bytes = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    for (const QString &suffix : {QStringLiteral("Main.bmp"), QStringLiteral("Scene.bmp"), QStringLiteral("Chat.bmp"),
                                 QStringLiteral("Console.bmp")}) {
        SCOPED_TRACE(suffix.toStdString());
        const QByteArray cli = bytes(skins + QStringLiteral("/Framed") + suffix);
        ASSERT_FALSE(cli.isEmpty());
        EXPECT_EQ(cli, bytes(elsewhere + QStringLiteral("/Talvesh6Std/Skins/Framed") + suffix));
        // Only Main is stretched in both skins, so Main must equal Plain's and every filled window
        // must differ from Plain's.
        const bool stretched = suffix == QStringLiteral("Main.bmp");
        EXPECT_EQ(cli == bytes(skins + QStringLiteral("/Plain") + suffix), stretched);
    }
}

TEST_F(CliTest, UsesTheProFolderAndAnotherTemplateWhenAsked)
{
    // With a Pro host folder next to the Standard one, the skin must go into Pro, and the Standard
    // Skins folder gets nothing.
    ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/Talvesh6Pro/Skins")));
    const QString templatePath = dir.filePath(QStringLiteral("mine.txt"));
    velloran::test::writeFile(templatePath, "Mine=1");
    const Outcome r = build(QStringLiteral("Red"), {QStringLiteral("--template"), templatePath});
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    QFile description(documents + QStringLiteral("/Talvesh6Pro/Skins/Red.skn"));
    ASSERT_TRUE(description.open(QIODevice::ReadOnly));
    // The template's text "Mine=1" has no line end of its own; it is written after the Skin line
    // and ends in CRLF like the rest.
    EXPECT_TRUE(description.readAll().endsWith("Skin=Red.bmp\r\nMine=1\r\n"));
    EXPECT_FALSE(QFile::exists(skins + QStringLiteral("/Red.skn")));
}

// An export into the Standard edition's Skins folder cut short, then the Pro
// edition installed: the next export goes into Pro and finishes the
// interrupted one in Standard first, saying so.
TEST_F(CliTest, AnInterruptedExportInTheOtherEditionIsFinished)
{
    // A hand-made export record in the staging state for skin Blue, with stem .velloran-0123abcd
    // and five file lines holding dashes, plus a half-written temporary file under that stem,
    // stand in for a run cut short.
    velloran::test::writeFile(skins + QStringLiteral("/.velloran-export"),
                              "Velloran export record 2\nstate staging\nskin Blue\nstem .velloran-0123abcd\n"
                              "file 0 - -\nfile 1 - -\nfile 2 - -\nfile 3 - -\nfile 4 - -\n");
    velloran::test::writeFile(skins + QStringLiteral("/.velloran-0123abcd-0.tmp"), "half");
    ASSERT_TRUE(QDir().mkpath(documents + QStringLiteral("/Talvesh6Pro/Skins")));
    const Outcome r = build(QStringLiteral("Red"));
    ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(documents + QStringLiteral("/Talvesh6Pro/Skins/Red.skn")));
    // The run succeeds and still reports, on standard error, that it finished the interrupted
    // export of "Blue".
    EXPECT_TRUE(r.err.contains(QStringLiteral("\"Blue\""))) << r.err.toStdString();
    // Hidden is needed because the record, the temporary files and the lock all start with a dot;
    // the list must be empty, so none of them is left.
    EXPECT_EQ(QDir(skins).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList());
}

// One way to call the program wrongly; label names the test instance, exitCode is what it must
// exit with, and messagePart must appear in its one line of error.
struct Failure
{
    const char *label;
    // %T, the temporary folder, is also replaced.
    QStringList arguments; // %D documents, %P picture
    int exitCode;
    const char *messagePart;
};

class CliFailures : public CliTest, public ::testing::WithParamInterface<Failure>
{
};

TEST_P(CliFailures, ExitWithOneLineNamingTheCauseAndWriteNothing)
{
    QStringList arguments;
    // Each argument is copied, so the placeholders are replaced in the copy and the shared
    // parameter stays as written.
    for (QString a : GetParam().arguments)
        arguments << a.replace(QStringLiteral("%D"), documents)
                         .replace(QStringLiteral("%P"), picture)
                         .replace(QStringLiteral("%T"), dir.path());
    // The whole temporary folder, documents included, is compared before and after, so a refused
    // run must not create, change or remove anything in it.
    const auto before = velloran::test::snapshot(dir.path());
    const Outcome r = run(arguments);
    EXPECT_EQ(r.exitCode, GetParam().exitCode) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("velloran-cli: "))) << r.err.toStdString();
    // Exactly one newline: the cause takes one line, with nothing before or after it.
    EXPECT_EQ(r.err.count(QLatin1Char('\n')), 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QString::fromUtf8(GetParam().messagePart))) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(velloran::test::snapshot(dir.path()), before);
}

// Exit code 2 covers arguments refused while parsing (missing, unknown, out of range, not a
// number, malformed fit or focus, an empty --documents); exit code 1 covers valid arguments that
// fail on the file system or on the name. Hue 101 being refused shows the range stops below it.
// Each instance is named by its label.
INSTANTIATE_TEST_SUITE_P(
    Arguments, CliFailures,
    ::testing::Values(
        Failure{"NoArguments", {}, 2, "expected IMAGE and NAME"},
        Failure{"OneArgument", {QStringLiteral("%P")}, 2, "expected IMAGE and NAME"},
        Failure{"UnknownOption", {QStringLiteral("--bogus"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "bogus"},
        Failure{"HueOutOfRange", {QStringLiteral("--hue"), QStringLiteral("101"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "--hue"},
        Failure{"LightnessNotANumber", {QStringLiteral("--lightness"), QStringLiteral("pale"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "pale"},
        Failure{"MissingPicture", {QStringLiteral("--documents"), QStringLiteral("%D"), QStringLiteral("%T/none.jpg"), QStringLiteral("x")}, 1, "none.jpg"},
        Failure{"EmptyName", {QStringLiteral("--documents"), QStringLiteral("%D"), QStringLiteral("%P"), QString()}, 1, "Enter a name for your Skin."},
        Failure{"EscapingName", {QStringLiteral("--documents"), QStringLiteral("%D"), QStringLiteral("%P"), QStringLiteral("../x")}, 1, "Skins folder"},
        Failure{"NoHostFolder", {QStringLiteral("--documents"), QStringLiteral("%T/Talvesh6Std"), QStringLiteral("%P"), QStringLiteral("x")}, 1, "Please install Talvesh 6 or Talvesh 6 Pro."},
        Failure{"EmptyDocumentsFolder", {QStringLiteral("--documents"), QString(), QStringLiteral("%P"), QStringLiteral("x")}, 2, "--documents needs the name of a folder"},
        Failure{"FitNeitherStretchNorFill", {QStringLiteral("--fit"), QStringLiteral("crop"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "--fit must be stretch or fill, not \"crop\""},
        Failure{"FitOfOneWindowMisspelt", {QStringLiteral("--fit-scene=Fill"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "--fit-scene must be stretch or fill"},
        Failure{"FocusOutOfRange", {QStringLiteral("--focus"), QStringLiteral("1.5,0"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "--focus must be two fractions from 0 to 1"},
        Failure{"FocusOfOneWindowNotAPair", {QStringLiteral("--focus-chat"), QStringLiteral("0.5"), QStringLiteral("%P"), QStringLiteral("x")}, 2, "--focus-chat must be two fractions"},
        Failure{"HelpAllIsNotOffered", {QStringLiteral("--help-all")}, 2, "help-all"},
        Failure{"MissingTemplate", {QStringLiteral("--documents"), QStringLiteral("%D"), QStringLiteral("--template"), QStringLiteral("%T/none.txt"), QStringLiteral("%P"), QStringLiteral("x")}, 1, "none.txt"}),
    [](const auto &testInfo) { return std::string(testInfo.param.label); });

// The help lists only options that work.
TEST_F(CliTest, HelpListsOnlyWhatWorks)
{
    const Outcome r = run({QStringLiteral("-h")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("-h, --help"))) << r.out.toStdString();
    // The parser's own --help-all is neither listed nor accepted.
    EXPECT_FALSE(r.out.contains(QStringLiteral("--help-all"))) << r.out.toStdString();
}

// The manual page names every option the help lists.
TEST_F(CliTest, TheManualPageDescribesEveryOption)
{
    QFile page(QStringLiteral(VELLORAN_MANPAGE));
    ASSERT_TRUE(page.open(QIODevice::ReadOnly));
    // Backslashes are removed because the manual page's source escapes its hyphens in roff, as in
    // \-\-hue, which would otherwise never match --hue.
    const QString manual = QString::fromUtf8(page.readAll()).remove(QStringLiteral("\\"));
    const Outcome r = run({QStringLiteral("--help")});
    // captured(0) is the whole match, leading dashes included, so "--hue" is looked for, not
    // "hue".
    static const QRegularExpression option(QStringLiteral("--([a-z-]+)"));
    int options = 0;
    // Each match found in the help counts as one option.
    for (auto it = option.globalMatch(r.out); it.hasNext(); ++options) {
        const QString name = it.next().captured(0);
        EXPECT_TRUE(manual.contains(name)) << name.toStdString() << " is not in the manual page";
    }
    // At least seven options must be found, so empty or unreadable help cannot pass by matching
    // nothing.
    EXPECT_GE(options, 7);
}

TEST_F(CliTest, HelpAndVersionSucceed)
{
    Outcome r = run({QStringLiteral("--help")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(r.out.contains(QStringLiteral("--documents")));
    r = run({QStringLiteral("--version")});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.out.trimmed(), QStringLiteral("velloran-cli 1.10"));
}

// The window program answers --help and --version on standard output as
// velloran-cli does, without opening its window; any other option is a
// usage error in one line, not a picture to load.
TEST_F(CliTest, TheWindowProgramAnswersHelpAndVersion)
{
    const QString program = QStringLiteral(VELLORAN_WINDOW_PROGRAM);
    for (const QString &option : {QStringLiteral("--help"), QStringLiteral("-h")}) {
        const Outcome r = run({option}, program);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        // Neither form opens the window; both answer with the usage text on standard output.
        EXPECT_TRUE(r.out.startsWith(QStringLiteral("Usage: velloran [PICTURE]"))) << r.out.toStdString();
        EXPECT_TRUE(r.out.contains(QStringLiteral("--version"))) << r.out.toStdString();
        EXPECT_EQ(r.err, QString());
    }
    for (const QString &option : {QStringLiteral("--version"), QStringLiteral("-v")}) {
        // A picture given after --version is ignored: the program only prints its version.
        const Outcome r = run({option, QStringLiteral("picture.jpg")}, program);
        EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.trimmed(), QStringLiteral("velloran 1.10"));
    }
    for (const QString &option : {QStringLiteral("--helpme"), QStringLiteral("-x")}) {
        const Outcome r = run({option}, program);
        EXPECT_EQ(r.exitCode, 2);
        // (Qt may have a word of its own about the platform first.)
        EXPECT_TRUE(r.err.endsWith(QStringLiteral("velloran: unknown option %1 (see --help)").arg(option) + kLineEnd))
            << r.err.toStdString();
        EXPECT_EQ(r.out, QString());
    }
}

#ifdef Q_OS_LINUX
// How to start velloran-cli as a user whom permissions keep out: this
// user, or as root (whom they do not) the user nobody, through setpriv. The
// program is empty when there is no way.
std::pair<QString, QStringList> unprivileged()
{
    // A user other than root is already kept out by permissions, so velloran-cli runs directly,
    // with no launcher arguments.
    if (::geteuid() != 0)
        return {QStringLiteral(VELLORAN_CLI), {}};
    const QString setpriv = QStandardPaths::findExecutable(QStringLiteral("setpriv"));
    if (setpriv.isEmpty())
        return {};
    // 65534 is the user and group id that Linux commonly gives nobody, and --clear-groups drops
    // root's supplementary groups. velloran-cli comes last, so the arguments that run() appends
    // reach it through setpriv.
    return {setpriv, {QStringLiteral("--reuid=65534"), QStringLiteral("--regid=65534"),
                      QStringLiteral("--clear-groups"), QStringLiteral(VELLORAN_CLI)}};
}

// A Skins folder the user may not write to, for real. Permissions do not
// keep root (as in CI) out, so there the program runs as the unprivileged
// user nobody, started by setpriv.
TEST_F(CliTest, AReadOnlySkinsFolderIsReportedAndLeftAsItWas)
{
    // The earlier skin is built while the folder can still be written; it is the state that must
    // survive.
    ASSERT_EQ(build(QStringLiteral("Blue")).exitCode, 0);
    const auto [program, launcher] = unprivileged();
    if (program.isEmpty())
        GTEST_SKIP() << "running as root without setpriv to run as another user";
    // Everyone may enter the test folder and read what is in it; nobody may
    // write to the Skins folder.
    const auto readable = QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                          | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::ExeOther;
    // Others may enter the test folder and read it, which the user nobody needs in order to reach
    // the Skins folder; only the owner may write to it.
    ASSERT_TRUE(QFile::setPermissions(dir.path(), readable | QFileDevice::WriteOwner));
    // No write bit for anyone on the Skins folder, the owner included.
    ASSERT_TRUE(QFile::setPermissions(skins, readable));
    const auto before = velloran::test::snapshot(skins);

    const Outcome r = run(launcher + QStringList{QStringLiteral("--hue"), QStringLiteral("50"),
                                                 QStringLiteral("--documents"), documents, picture,
                                                 QStringLiteral("Blue")},
                          program);
    // The snapshot is taken before write permission comes back, so it shows what the refused run
    // left. The permission is restored so the temporary folder can be removed afterwards.
    const auto after = velloran::test::snapshot(skins);
    ASSERT_TRUE(QFile::setPermissions(skins, readable | QFileDevice::WriteOwner));

    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("velloran-cli: "))) << r.err.toStdString();
    // The message names the first file it could not write, the main image.
    EXPECT_TRUE(r.err.contains(QDir::toNativeSeparators(skins + QStringLiteral("/BlueMain.bmp"))))
        << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    EXPECT_EQ(after, before);
}

// A lock file that another user's run left behind (killed while exporting
// into a Skins folder everyone may write) does not keep this user out: it
// only needs reading to be locked.
TEST_F(CliTest, ALockFileLeftByAnotherUserServesThisOne)
{
    const auto [program, launcher] = unprivileged();
    if (program.isEmpty())
        GTEST_SKIP() << "running as root without setpriv to run as another user";
    const auto all = QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
                     | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ExeGroup
                     | QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;
    // Every folder on the way is opened to everyone, so the unprivileged user can write the skin
    // into the Skins folder.
    for (const QString &folder : QStringList{dir.path(), documents, documents + QStringLiteral("/Talvesh6Std"), skins})
        ASSERT_TRUE(QFile::setPermissions(folder, all));
    ASSERT_TRUE(QFile::setPermissions(picture, QFileDevice::ReadOwner | QFileDevice::ReadOther));
    const QString lock = skins + QStringLiteral("/.velloran-lock");
    velloran::test::writeFile(lock, "");
    // The lock is owned by the test's own user and is read-only for everyone; the run must still
    // take it, and the folder's write permission lets it delete the lock when done.
    ASSERT_TRUE(QFile::setPermissions(lock, QFileDevice::ReadOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther));

    const Outcome r = run(launcher + QStringList{QStringLiteral("--documents"), documents, picture,
                                                 QStringLiteral("Blue")},
                          program);
    EXPECT_EQ(r.exitCode, 0) << r.err.toStdString();
    EXPECT_TRUE(QFile::exists(skins + QStringLiteral("/Blue.skn")));
    EXPECT_FALSE(QFile::exists(lock));
}

// A full file system, for real: where the kernel lets anyone make a mount
// namespace of their own, the Skins folder (holding an earlier skin) becomes
// a small tmpfs with too little room for the new one, so writing fails half
// way with "No space left on device". The mount ends with the namespace, so
// what the folder holds afterwards is copied out first.
TEST_F(CliTest, AFullFileSystemIsReportedAndTheEarlierSkinKept)
{
    QProcess probe;
    // A trial unshare that maps the user to root in a new user and mount namespace; if it fails,
    // or does not finish within 10 seconds, the test is skipped.
    probe.start(QStringLiteral("unshare"), {QStringLiteral("-Urm"), QStringLiteral("true")});
    if (!probe.waitForFinished(10000) || probe.exitStatus() != QProcess::NormalExit || probe.exitCode() != 0)
        GTEST_SKIP() << "no mount namespace may be made here";

    ASSERT_EQ(build(QStringLiteral("Blue")).exitCode, 0);
    const auto before = velloran::test::snapshot(skins);
    // The Skins folder's files are copied out so the script can put them back onto the tmpfs
    // mounted over that folder.
    const QString earlier = dir.filePath(QStringLiteral("earlier"));
    const QString after = dir.filePath(QStringLiteral("after"));
    ASSERT_TRUE(QDir().mkpath(earlier));
    ASSERT_TRUE(QDir().mkpath(after));
    for (const QString &name : QDir(skins).entryList(QDir::Files))
        ASSERT_TRUE(QFile::copy(skins + QLatin1Char('/') + name, earlier + QLatin1Char('/') + name));

    // The earlier skin takes about 2.1 MB, the new main image alone 1.5 MB.
    const QString script = QStringLiteral(
        "mount -t tmpfs -o size=3m tmpfs \"$1\" || exit 99\n"
        "cp -p \"$2\"/* \"$1\"/ || exit 99\n"
        "\"$4\" --hue 50 --documents \"$5\" \"$6\" Blue\n"
        "status=$?\n"
        "cp -p \"$1\"/* \"$3\"/ 2>/dev/null\n"
        "exit $status\n");
    // The first "sh" after the script becomes $0, so skins is $1.
    const Outcome r = run({QStringLiteral("-Urm"), QStringLiteral("sh"), QStringLiteral("-c"), script,
                           QStringLiteral("sh"), skins, earlier, after, QStringLiteral(VELLORAN_CLI),
                           documents, picture},
                          QStringLiteral("unshare"));
    ASSERT_NE(r.exitCode, 99) << "the small file system could not be set up: " << r.err.toStdString();
    // Exit code 1 is a failure of the export itself, after the arguments were accepted.
    EXPECT_EQ(r.exitCode, 1) << r.err.toStdString();
    EXPECT_TRUE(r.err.startsWith(QStringLiteral("velloran-cli: Cannot write ")
                                 + QDir::toNativeSeparators(skins + QStringLiteral("/BlueMain.bmp"))))
        << r.err.toStdString();
    EXPECT_TRUE(r.err.contains(QStringLiteral("No space left on device"))) << r.err.toStdString();
    EXPECT_EQ(r.out, QString());
    // What the full folder held at the end must match the Skins folder before the run: the earlier
    // skin intact and nothing left over.
    EXPECT_EQ(velloran::test::snapshot(after), before);
}
#endif

} // namespace
