#pragma once

// What the tests of the window on screens of different sizes share: the
// window shown with prompts that answer nothing, and the check that
// scrolling reaches a control whole.

#include "app/prompts.h"
#include "app/velloran.h"

#include <QApplication>
#include <QDir>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <memory>
#include <string>

namespace velloran::test {

class SilentPrompts final : public Prompts
{
public:
    void message(QWidget *, const QString &) override {}
    QString openPicture(QWidget *) override { return {}; }
    void setBusy(bool) override {}
};

// The window over a Documents folder of its own that holds a host folder.
struct ShownWindow
{
    ShownWindow()
    {
        QDir().mkpath(documents.filePath(QStringLiteral("Talvesh6Std/Skins")));
        WindowEnvironment environment;
        environment.documentsFolder = [this] { return documents.path(); };
        environment.skinFile = QStringLiteral(VELLORAN_ACCENT);
        window = std::make_unique<Velloran>(prompts, environment);
    }
    // Starts the window and shows it; whether it is on the screen.
    bool show()
    {
        if (!window->Form_Load())
            return false;
        window->show();
        return QTest::qWaitForWindowExposed(window.get());
    }

    QTemporaryDir documents;
    SilentPrompts prompts;
    std::unique_ptr<Velloran> window;
};

// Where `control` shows in the scroll area's view once scrolled to; empty
// when the view cannot hold it whole.
inline std::string unreachable(QScrollArea &scrollArea, QWidget *control)
{
    scrollArea.ensureWidgetVisible(control, 0, 0);
    QApplication::processEvents();
    const QRect view = scrollArea.viewport()->rect();
    const QRect shown(control->mapTo(scrollArea.viewport(), QPoint(0, 0)), control->size());
    if (view.contains(shown))
        return {};
    return QStringLiteral("%1 shows at %2 x %3 at (%4, %5) in a view of %6 x %7")
        .arg(control->objectName().isEmpty() ? QString::fromLatin1(control->metaObject()->className())
                                             : control->objectName())
        .arg(shown.width())
        .arg(shown.height())
        .arg(shown.x())
        .arg(shown.y())
        .arg(view.width())
        .arg(view.height())
        .toStdString();
}

} // namespace velloran::test
