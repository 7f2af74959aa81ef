// velloran-cli: builds a skin without a window, with the same code the
// window uses: load a picture, tint the overlays, export under a name.
#include "files/filesystem.h"
#include "startup/hostfolder.h"
#include "startup/programfiles.h"
#include "skin/framing.h"
#include "skin/hostwindows.h"
#include "skin/skinbuilder.h"
#include "skin/skinexport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QTextStream>

#include <array>
#include <cstdio>
#include <optional>
#include <vector>

using namespace velloran;

namespace {

// A failure while building or exporting exits with 1, a command line that cannot be used exits
// with 2, and success returns 0.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// Qt's image readers tell of what they stumble over as warnings on stderr
// ("libpng error: ..."); the program reports every failure itself, in one
// line, so only Qt's critical and fatal messages get through.
QtMessageHandler qtHandler = nullptr;

// Only critical and fatal messages reach the handler that was installed before; all other
// messages, and every message while qtHandler is null, are dropped.
void onQtMessage(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    if ((type == QtCriticalMsg || type == QtFatalMsg) && qtHandler)
        qtHandler(type, context, message);
}

// Prints the message to stderr with the program's prefix and returns the code, so each caller can
// report and exit in one `return fail(...)`.
int fail(int code, const QString &message)
{
    QTextStream(stderr) << "velloran-cli: " << message << Qt::endl;
    return code;
}

// A slider position: a whole number from -100 to 100.
std::optional<int> sliderValue(const QString &text)
{
    // toInt rejects anything but a whole number, so "1.5", "abc" and "" give nullopt; "-100" and
    // "100" pass, and "101" fails the range check.
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok || value < -100 || value > 100)
        return std::nullopt;
    return value;
}

// "stretch" or "fill".
std::optional<FitMode> fitMode(const QString &text)
{
    // The match is case-sensitive, so "Fill" or "STRETCH" is rejected.
    if (text == QLatin1StringView("stretch"))
        return FitMode::Stretch;
    if (text == QLatin1StringView("fill"))
        return FitMode::Fill;
    return std::nullopt;
}

// The window's name in option names: "main", "scene", "console", "chat".
QString optionName(const HostWindowInfo &window)
{
    return QString(window.fileSuffix).toLower();
}

} // namespace

int main(int argc, char **argv)
{
    // Installed before QCoreApplication exists, so messages from its construction are filtered
    // too; the previous handler is kept for critical and fatal messages.
    qtHandler = qInstallMessageHandler(onQtMessage);
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("velloran-cli"));
    QCoreApplication::setApplicationVersion(QStringLiteral(VELLORAN_VERSION));

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Builds a Talvesh 6 skin from a JPEG, PNG, WebP, HEIC/HEIF, AVIF or BMP picture and writes\n"
        "its four window images and its .skn file into the Skins folder of the host's data folder."));
    // Each of the three sliders defaults to "0", so parser.value always gives sliderValue text to
    // check, even when the option is absent.
    const QCommandLineOption hue(QStringLiteral("hue"),
                                 QStringLiteral("Menu hue, -100 to 100 (default 0)."),
                                 QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption saturation(QStringLiteral("saturation"),
                                        QStringLiteral("Menu saturation, -100 to 100 (default 0)."),
                                        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption lightness(QStringLiteral("lightness"),
                                       QStringLiteral("Menu lightness, -100 to 100 (default 0)."),
                                       QStringLiteral("N"), QStringLiteral("0"));
    // Without a default: when the option is absent, the folder comes from GetSpecialFolderPath
    // further down.
    const QCommandLineOption documents(
        QStringLiteral("documents"),
        QStringLiteral("Documents folder to look for Talvesh6Std or Talvesh6Pro in "
                       "(default: the user's Documents folder)."),
        QStringLiteral("DIR"));
    const QCommandLineOption templateFile(
        QStringLiteral("template"),
        QStringLiteral("Skin description template (default: DefaultSkin.txt beside the program)."),
        QStringLiteral("FILE"));
    parser.addOptions({hue, saturation, lightness, documents, templateFile});
    // How the picture is framed, for all four window images or for one.
    const QCommandLineOption fit(
        QStringLiteral("fit"),
        QStringLiteral("How the picture fits every window image: stretch (the default: the whole "
                       "picture, stretched to the window's size) or fill (scaled by one factor to "
                       "cover the window, the overflow cropped)."),
        QStringLiteral("MODE"));
    const QCommandLineOption focus(
        QStringLiteral("focus"),
        QStringLiteral("Where a filled window's crop is centred, as fractions of the picture's "
                       "width and height from 0 to 1 (default 0.5,0.5: the middle; 0 and 1 put "
                       "the crop against an edge)."),
        QStringLiteral("X,Y"));
    parser.addOptions({fit, focus});
    // fitOne[i] and focusOne[i] follow the order of kHostWindows, and the frame loop below reads
    // them by the same index i.
    std::vector<QCommandLineOption> fitOne, focusOne;
    for (const HostWindowInfo &w : kHostWindows) {
        fitOne.emplace_back(QStringLiteral("fit-") + optionName(w),
                            QStringLiteral("--fit for the %1 window image only.").arg(optionName(w)),
                            QStringLiteral("MODE"));
        focusOne.emplace_back(QStringLiteral("focus-") + optionName(w),
                              QStringLiteral("--focus for the %1 window image only.").arg(optionName(w)),
                              QStringLiteral("X,Y"));
    }
    parser.addOptions(QList<QCommandLineOption>(fitOne.begin(), fitOne.end()));
    parser.addOptions(QList<QCommandLineOption>(focusOne.begin(), focusOne.end()));
    // The help option of its own: the parser's also lists --help-all, for
    // the options of Qt's graphical platforms, which a program without a
    // window has none of.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Displays help on commandline options."));
    parser.addOption(help);
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("IMAGE"), QStringLiteral("The picture: JPEG, PNG, WebP, HEIC/HEIF, AVIF or BMP."));
    parser.addPositionalArgument(QStringLiteral("NAME"), QStringLiteral("The skin's name."));

    // parse is used instead of process, so errors, help and version go through this program's own
    // output and exit codes and the parser never exits by itself.
    if (!parser.parse(QCoreApplication::arguments()))
        return fail(kExitUsage, parser.errorText() + QStringLiteral(" (see --help)"));
    // Help and version are checked before the positional arguments, so "--help" on its own prints
    // help and returns 0.
    if (parser.isSet(help)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    if (parser.isSet(version)) {
        QTextStream(stdout) << "velloran-cli " VELLORAN_VERSION << Qt::endl;
        return 0;
    }
    const QStringList arguments = parser.positionalArguments();
    // Both IMAGE and NAME are required; one or three arguments are a usage error that reports the
    // count.
    if (arguments.size() != 2)
        return fail(kExitUsage, QStringLiteral("expected IMAGE and NAME, got %1 argument(s) (see --help)")
                                    .arg(arguments.size()));

    HslAdjustment tint;
    // Each option is paired with the tint field it sets, so one loop checks all three. The first
    // bad value stops the run and names its option; for example, --hue=150 gives "--hue must be a
    // whole number from -100 to 100, not "150"".
    const std::pair<const QCommandLineOption *, int *> sliders[] = {
        {&hue, &tint.hue}, {&saturation, &tint.saturation}, {&lightness, &tint.lightness}};
    for (const auto &[option, target] : sliders) {
        const std::optional<int> value = sliderValue(parser.value(*option));
        if (!value)
            return fail(kExitUsage, QStringLiteral("--%1 must be a whole number from -100 to 100, not \"%2\"")
                                        .arg(option->names().first(), parser.value(*option)));
        *target = *value;
    }

    // Each window's frame: its own option, else the one for all four.
    std::array<WindowFrame, 4> frames;
    for (std::size_t i = 0; i < kHostWindows.size(); ++i) {
        // The option for all windows is applied first and the per-window one second, so --fit=fill
        // --fit-chat=stretch leaves chat stretched and the other three filled. Both options are
        // checked, so a bad shared value fails even when every window has its own.
        for (const QCommandLineOption *option : std::array<const QCommandLineOption *, 2>{&fit, &fitOne[i]}) {
            if (!parser.isSet(*option))
                continue;
            const std::optional<FitMode> mode = fitMode(parser.value(*option));
            if (!mode)
                return fail(kExitUsage, QStringLiteral("--%1 must be stretch or fill, not \"%2\"")
                                            .arg(option->names().first(), parser.value(*option)));
            frames[i].mode = *mode;
        }
        // Focus is layered the same way: the per-window --focus-<name> overrides --focus for that
        // window only.
        for (const QCommandLineOption *option : std::array<const QCommandLineOption *, 2>{&focus, &focusOne[i]}) {
            if (!parser.isSet(*option))
                continue;
            const std::optional<Focus> value = parseFocus(parser.value(*option));
            if (!value)
                return fail(kExitUsage,
                            QStringLiteral("--%1 must be two fractions from 0 to 1, such as 0.5,0.5, not \"%2\"")
                                .arg(option->names().first(), parser.value(*option)));
            frames[i].focus = *value;
        }
    }

    const QString imagePath = arguments[0];
    const QString name = arguments[1];
    // The name is checked before any folder is searched or the picture loaded, and a bad name
    // exits with 1, not with the usage code.
    if (Status s = checkSkinName(name); !s)
        return fail(kExitFailure, s.message());

    QString documentsFolder = GetSpecialFolderPath(kPersonalFolder);
    // An empty --documents="" is refused, because QDir on an empty path would stand for the
    // current folder.
    if (parser.isSet(documents) && parser.value(documents).isEmpty())
        return fail(kExitUsage, QStringLiteral("--documents needs the name of a folder (see --help)"));
    if (parser.isSet(documents)) {
        // The folder is made absolute against the current folder, cleaned and given native
        // separators, and one trailing separator is dropped; for example, "docs/" becomes the full
        // path of docs without a trailing separator.
        documentsFolder = QDir::toNativeSeparators(QDir::cleanPath(QDir(parser.value(documents)).absolutePath()));
        if (documentsFolder.endsWith(QDir::separator()))
            documentsFolder.chop(1);
    }
    const QString hostDataFolder = findHostDataFolder(documentsFolder);
    // The message names the folder searched, or shows "" when that path is empty, so the user
    // never sees a blank.
    if (hostDataFolder.isEmpty())
        return fail(kExitFailure, kInstallHostMessage
                                      + QStringLiteral(" (neither Talvesh6Std nor Talvesh6Pro is in %1)")
                                            .arg(documentsFolder.isEmpty() ? QStringLiteral("\"\"")
                                                                           : documentsFolder));

    // A --template value is used exactly as given, a relative path counting from the current
    // folder; otherwise DefaultSkin.txt comes from programDataFile.
    const QString templatePath = parser.isSet(templateFile)
                                     ? parser.value(templateFile)
                                     : programDataFile(QStringLiteral("DefaultSkin.txt"));

    // The order is: note each window's mode with the default focus, load the picture, then move
    // filled windows to their focus. Applying the focus before the load would be lost, because the
    // load centres every filled window.
    SkinBuilder builder(SkinTemplates::compiledIn());
    // Before a load the modes are only noted, so the load fits each window
    // as asked.
    for (const HostWindowInfo &w : kHostWindows)
        builder.setFrame(w.window, {frames[indexOf(w.window)].mode, Focus{}}, tint);
    if (Status s = builder.LoadImage(imagePath, tint); !s)
        return fail(kExitFailure, s.message());
    // A load centres every filled window; then each goes where it was asked.
    for (const HostWindowInfo &w : kHostWindows) {
        const WindowFrame &frame = frames[indexOf(w.window)];
        // Only filled windows whose focus differs from the default get a second setFrame, since a
        // stretched window has no crop to move. A false result from setFrame is reported as a lack
        // of memory.
        if (frame.mode == FitMode::Fill && !(frame.focus == Focus{}) && !builder.setFrame(w.window, frame, tint))
            return fail(kExitFailure, QStringLiteral("Cannot load %1: there is not enough memory to fit the picture")
                                          .arg(QDir::toNativeSeparators(imagePath)));
    }
    // An interrupted export into the other edition's Skins folder is
    // finished first, as the export finishes one in its own; a failure there
    // is told but does not keep this skin from being exported.
    QStringList others = hostDataFolders(documentsFolder);
    // The target folder is left out because SaveSkin recovers an interrupted export in its own
    // folder.
    others.removeAll(hostDataFolder);
    QString earlier;
    const Status othersRecovered = recoverSkinsFolders(others, FileSystem::real(), &earlier, 0);
    // Both the text placed in `earlier` and the status message are printed, each only when it is
    // non-empty, and the export goes ahead either way.
    for (const QString &text : {earlier, othersRecovered.message()})
        if (!text.isEmpty())
            QTextStream(stderr) << "velloran-cli: " << text << Qt::endl;

    ExportReport report;
    const Status saved = builder.SaveSkin(name, hostDataFolder, templatePath, &report);
    // Printed before the failure check, so a recovered earlier export is reported even when this
    // save fails.
    if (!report.recovered.isEmpty())
        QTextStream(stderr) << "velloran-cli: " << report.recovered << Qt::endl;
    if (!saved)
        return fail(kExitFailure, saved.message());

    QTextStream out(stdout);
    // On success stdout holds only the written paths, one per line, while every other message goes
    // to stderr.
    for (const QString &path : report.written)
        out << path << Qt::endl;
    return 0;
}
