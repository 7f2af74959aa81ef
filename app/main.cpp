// Velloran: builds a skin for Talvesh 6 from a picture of the user's own.
// Usage: velloran [PICTURE]; velloran --help; velloran --version
#include "app/prompts.h"
#include "app/velloran.h"

#include <QApplication>
#include <QTextStream>
#include <QThread>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstring>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace {

constexpr int kExitUsage = 2;
const QString kVersion = QStringLiteral(VELLORAN_VERSION);

const char kUsage[] =
    "Usage: velloran [PICTURE]\n"
    "Builds a skin for Talvesh 6 from a picture of your own: load a picture, tint the\n"
    "menus with the three sliders, type a name for the skin and click Save Skin. Its four\n"
    "window images and its .skn file go into the Skins folder of Talvesh6Std or\n"
    "Talvesh6Pro in your Documents folder.\n"
    "\n"
    "Arguments:\n"
    "  PICTURE        A picture to load at start (JPEG, PNG, WebP, HEIC/HEIF,\n"
    "                 AVIF or BMP).\n"
    "\n"
    "Options:\n"
    "  -h, --help     Displays this help.\n"
    "  -v, --version  Displays the version.\n"
    "\n"
    "velloran-cli builds the same skin without the window.\n";

// A program with a window has no console of its own on Windows; started from
// one, it writes to that console, unless its output already goes somewhere.
void attachConsole()
{
#ifdef Q_OS_WIN
    const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if ((out == nullptr || out == INVALID_HANDLE_VALUE) && AttachConsole(ATTACH_PARENT_PROCESS)) {
        std::FILE *ignored = nullptr;
        freopen_s(&ignored, "CONOUT$", "w", stdout);
        freopen_s(&ignored, "CONOUT$", "w", stderr);
    }
#endif
}

int print(std::FILE *stream, const QString &text, int code)
{
    attachConsole();
    QTextStream(stream) << text;
    return code;
}

} // namespace

int main(int argc, char **argv)
{
    // Help and version are answered before anything of the window starts,
    // so they work without a display.
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        const char *a = argv[i];
        if (!std::strcmp(a, "-h") || !std::strcmp(a, "--help"))
            return print(stdout, QString::fromLatin1(kUsage), 0);
        if (!std::strcmp(a, "-v") || !std::strcmp(a, "--version"))
            return print(stdout, QStringLiteral("velloran %1\n").arg(kVersion), 0);
    }

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velloran"));
    QApplication::setApplicationVersion(kVersion);
    // The desktop entry, so that a desktop shows the window with its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(VELLORAN_APP_ID));

    // What is left once Qt has taken its own options: the picture (after
    // "--" its name may begin with '-').
    QStringList arguments = QApplication::arguments().mid(1);
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    for (qsizetype i = 0; i < (end < 0 ? arguments.size() : end); ++i)
        if (arguments[i].startsWith(QLatin1Char('-')))
            return print(stderr, QStringLiteral("velloran: unknown option %1 (see --help)\n").arg(arguments[i]),
                         kExitUsage);
    if (end >= 0)
        arguments.remove(end);

    velloran::Velloran window(velloran::Prompts::onScreen());
    if (!window.Form_Load())
        return 1;
    window.show();
    // velloran PICTURE, as desktops and file associations start it: loaded
    // once the window is on the screen, so that a message about it is
    // centred on the window.
    if (!arguments.isEmpty()) {
        const QString picture = arguments.constFirst();
        QTimer::singleShot(0, &window, [&window, picture] {
            // At most two seconds.
            QWindow *handle = window.windowHandle();
            for (int i = 0; i < 100 && handle && !handle->isExposed(); ++i) {
                QCoreApplication::processEvents();
                QThread::msleep(20);
            }
            QCoreApplication::processEvents();
            window.openPicture(picture);
        });
    }
    return app.exec();
}
