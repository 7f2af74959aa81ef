// The window under a real window manager (run by under-window-manager on a
// virtual X server with openbox): the frame the window manager puts round
// the window is known only after it maps the window, and the whole frame
// must still lie on the screen's available area, with every control and the
// whole of every window image reachable by scrolling.
#include "app/prompts.h"
#include "app/surfaceview.h"
#include "app/velloran.h"
#include "windowchecks.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

#include <string>
#include <tuple>

using namespace velloran;

namespace {

std::string text(const QRect &r)
{
    return QStringLiteral("%1 x %2 at (%3, %4)").arg(r.width()).arg(r.height()).arg(r.x()).arg(r.y()).toStdString();
}

TEST(WindowFrame, LiesOnTheScreenAndScrollsToEveryControlAndImage)
{
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        GTEST_SKIP() << "needs an X server with a window manager (see under-window-manager)";
    test::ShownWindow shown;
    ASSERT_TRUE(shown.show());
    Velloran &window = *shown.window;
    // The window manager's frame, once it tells it; then time for the
    // window to fit itself again and for the window manager to follow.
    ASSERT_TRUE(QTest::qWaitFor([&] { return window.frameGeometry() != window.geometry(); }, 20000))
        << "the window manager put no frame round the window";
    const QRect available = window.screen()->availableGeometry();
    std::ignore = QTest::qWaitFor([&] { return available.contains(window.frameGeometry()); }, 5000);
    QTest::qWait(300);
    EXPECT_TRUE(available.contains(window.frameGeometry()))
        << "frame " << text(window.frameGeometry()) << " on an available area of " << text(available);

    auto *scrollArea = window.findChild<QScrollArea *>();
    ASSERT_NE(scrollArea, nullptr);
    const QList<QWidget *> controls = {window.Command1,    window.Command2,    window.Text1,
                                       window.SCLabel6,    window.Xpress1View, window.Xpress3View,
                                       window.Xpress4View, window.Xpress5View, window.Xpress2View};
    for (QWidget *control : controls)
        EXPECT_EQ(test::unreachable(*scrollArea, control), "");

    // Maximised, the window is the window manager's to place and stays so.
    window.showMaximized();
    EXPECT_TRUE(QTest::qWaitFor([&] { return window.isMaximized() && window.width() > 1163 - 20; }, 3000));
    QTest::qWait(500);
    EXPECT_TRUE(window.isMaximized());
    // (The window manager may put a border of a pixel or so beyond the area.)
    EXPECT_GE(window.frameGeometry().width(), available.width()) << text(window.frameGeometry());
    EXPECT_GE(window.frameGeometry().height(), available.height() - 2) << text(window.frameGeometry());
}

} // namespace
