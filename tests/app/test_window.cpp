// The main window as a user meets it: its first look, Load Image, tinting
// with the sliders, and Save Skin, with the dialogs and message boxes
// replaced so the real window can be driven headless.
#include "app/prompts.h"
#include "app/surfaceview.h"
#include "app/velloran.h"
#include "imaging/imagefile.h"
#include "skin/framing.h"
#include "skin/skinbuilder.h"
#include "slider/ucslider.h"
#include "support/faultyfilesystem.h"
#include "support/hostfolder.h"
#include "support/offscreenscreen.h"
#include "support/testsupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QFontInfo>
#include <QFontMetrics>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProxyStyle>
#include <QPushButton>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <functional>
#include <tuple>
#include <vector>

#include <gtest/gtest.h>

using namespace velloran;

namespace {

// Answers the open dialog from a queue and remembers every message.
class RecordingPrompts final : public Prompts
{
public:
    // Every text passed to message(), in call order; tests compare the whole list, or read its
    // first or last entry.
    QStringList messages;
    // Paths handed out one per openPicture call, front first; an empty queue answers with an empty
    // string, the same answer the tests queue to stand for a cancelled dialog.
    QStringList answers;

    // Every change of the busy state, and what was asked or said while busy.
    QList<bool> busyChanges;
    // Filled only while busy is true; LongWorkShowsTheWindowBusyAndTellsOnlyAfterIt expects it to
    // stay empty, so no prompt may appear in the middle of busy work.
    QStringList whileBusy;
    // The state from the latest setBusy call; the file-system hook in LongWork reads it before
    // each file step.
    bool busy = false;

    void message(QWidget *, const QString &text) override
    {
        messages << text;
        if (busy)
            whileBusy << text;
    }
    QString openPicture(QWidget *) override
    {
        if (busy)
            whileBusy << QStringLiteral("the open dialog");
        // takeFirst consumes the answer, so each Load Image click uses the next queued path.
        return answers.isEmpty() ? QString() : answers.takeFirst();
    }
    void setBusy(bool on) override
    {
        // Each call is recorded, repeats included, so a test can require the exact sequence true
        // then false.
        busyChanges << on;
        busy = on;
    }
};

// Each test gets a fresh temporary folder holding a host folder, a description template and a 160
// x 120 gradient bitmap, plus a new window that has passed Form_Load and is shown.
class WindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // An ASSERT here returns from SetUp only; gtest then skips the test body because the
        // failure is already recorded.
        ASSERT_TRUE(dir.isValid());
        const auto folder = velloran::test::makeHostFolder(dir.path());
        documents = folder.documents;
        skins = folder.skins;
        // Later tests compare snapshots of this Skins folder, so it must exist before the window
        // starts.
        ASSERT_TRUE(QFileInfo(skins).isDir());
        templatePath = dir.filePath(QStringLiteral("DefaultSkin.txt"));
        // ASystemsCodeIsShownAsTheSystems deletes this file to make an export fail at the
        // template.
        test::writeFile(templatePath, "Font=Tahoma\r\n");
        picture = dir.filePath(QStringLiteral("picture.bmp"));
        // The load sizes in LoadingFitsAndComposesTheImagesAndEnablesTheSliders are checked
        // against this 160 x 120 picture.
        ASSERT_TRUE(test::gradient(160, 120).save(picture));

        WindowEnvironment environment;
        // The lambda captures this, so it reads the current documents member when called; native
        // separators make the path match HostDataFolder in FirstLook.
        environment.documentsFolder = [this] { return QDir::toNativeSeparators(documents); };
        environment.skinFile = QStringLiteral(VELLORAN_ACCENT);
        environment.descriptionTemplate = templatePath;
        window = std::make_unique<Velloran>(prompts, environment);
        // Form_Load returns false when no host folder is found (see
        // WithoutAHostFolderTellsTheUserToInstallIt), so passing here shows that the fixture's
        // folder was found.
        ASSERT_TRUE(window->Form_Load());
        window->show();
        // Waiting for exposure means geometry checks, grabs and synthetic mouse events act on a
        // mapped window.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
    }

    // Queues the answer first, because the click makes the window ask prompts.openPicture; an
    // empty path stands for a cancelled dialog.
    void load(const QString &path)
    {
        prompts.answers << path;
        // With no position given, QTest clicks the button's centre.
        QTest::mouseClick(window->Command1, Qt::LeftButton);
    }

    // The five skin images in one value; the defaulted == compares all five, so a single EXPECT_EQ
    // shows that nothing changed.
    struct Images
    {
        QImage main, scene, console, chat, swatch;
        bool operator==(const Images &) const = default;
    };
    Images images()
    {
        SkinBuilder &s = window->skin();
        // The order maps Xpress1 to main, Xpress3 to scene, Xpress4 to console, Xpress5 to chat
        // and Xpress2 to the swatch.
        return {s.Xpress1().image(), s.Xpress3().image(), s.Xpress4().image(), s.Xpress5().image(),
                s.Xpress2().image()};
    }

    // The thumb's centre at the slider's current value.
    static QPoint thumbCentre(const ucSlider *slider)
    {
        // Assumes the range -100..100 and the 26 x 25 thumb picture that FirstLook checks: the
        // thumb's left edge travels width - 26 pixels. For a 117-pixel slider at value 0, (0 +
        // 100) * 91 / 200 = 45.5, truncated to 45, so the centre is x = 58.
        const double left = (slider->Value() + 100) * (slider->width() - 26) / 200.0;
        // 13 is half the thumb's 26-pixel width; y = 12 is the middle row of its 25-pixel height.
        return {int(left) + 13, 12};
    }

    QTemporaryDir dir;
    QString documents, skins, templatePath, picture;
    RecordingPrompts prompts;
    std::unique_ptr<Velloran> window;
};

TEST_F(WindowTest, FirstLookHasEveryControlInPlace)
{
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Talvesh 6 Velloran v1.10"));
    EXPECT_EQ(window->size(), QSize(1163, 898));
    EXPECT_FALSE(window->windowIcon().isNull());
    EXPECT_EQ(window->windowIcon().availableSizes().size(), 2);

    // Fixed pixel rectangles: the window places its controls at absolute positions, which the
    // resize check below relies on.
    const std::pair<QWidget *, QRect> places[] = {
        {window->Command1, {26, 22, 81, 33}},    {window->Command2, {789, 20, 81, 33}},
        {window->Text1, {625, 28, 154, 24}},     {window->ucSlider1, {479, 1, 117, 25}},
        {window->ucSlider2, {478, 24, 117, 25}}, {window->ucSlider3, {479, 49, 117, 25}},
        {window->Xpress1View, {274, 74, 848, 635}}, {window->Xpress3View, {4, 77, 260, 533}},
        {window->Xpress5View, {404, 711, 471, 186}}, {window->Xpress4View, {68, 738, 322, 130}},
        {window->Xpress2View, {181, 16, 163, 38}},  {window->SCLabel1, {405, 5, 71, 19}},
        {window->SCLabel2, {364, 25, 107, 19}},  {window->SCLabel3, {370, 49, 107, 19}},
        {window->SCLabel7, {644, 6, 109, 19}},   {window->SCLabel4, {885, 721, 233, 41}},
        {window->SCLabel5, {884, 766, 233, 41}}, {window->SCLabel6, {884, 815, 233, 56}},
    };
    for (const auto &[widget, place] : places) {
        // The class name in the message says which kind of widget failed, since many rows are
        // alike.
        EXPECT_EQ(widget->geometry(), place) << widget->metaObject()->className();
        EXPECT_TRUE(widget->isVisible());
    }
    // Nothing moves when the window is resized.
    window->resize(700, 500);
    // Lets the resize and any layout events run before the geometries are read again.
    QApplication::processEvents();
    for (const auto &[widget, place] : places)
        EXPECT_EQ(widget->geometry(), place);

    EXPECT_EQ(window->Command1->text(), QStringLiteral("Load Image"));
    EXPECT_EQ(window->Command2->text(), QStringLiteral("Save Skin"));
    EXPECT_EQ(window->Text1->text(), QString());
    EXPECT_TRUE(window->Text1->font().bold());
    EXPECT_EQ(window->Text1->font().pointSize(), 12);
    EXPECT_EQ(window->SCLabel1->text(), QStringLiteral("Menu Hue"));
    EXPECT_EQ(window->SCLabel7->text(), QStringLiteral("Name Your Skin"));
    EXPECT_TRUE(window->SCLabel6->wordWrap());
    EXPECT_FALSE(window->SCLabel2->wordWrap());
    EXPECT_TRUE(window->SCLabel4->font().bold());
    EXPECT_DOUBLE_EQ(window->SCLabel4->font().pointSizeF(), 9.75);
    EXPECT_EQ(window->SCLabel4->font().family(), QStringLiteral("Arial"));

    // Before a picture is loaded the sliders are disabled; Orientation 0 and RailStyle 99 are the
    // slider's horizontal and picture-rail values.
    for (ucSlider *slider : {window->ucSlider1, window->ucSlider2, window->ucSlider3}) {
        EXPECT_FALSE(slider->Enabled());
        EXPECT_EQ(slider->Value(), 0);
        EXPECT_EQ(slider->Min(), -100);
        EXPECT_EQ(slider->Max(), 100);
        EXPECT_EQ(slider->Orientation(), 0);
        EXPECT_EQ(slider->RailStyle(), 99);
        EXPECT_TRUE(slider->ShowValueTip());
        EXPECT_EQ(slider->SliderImage().size(), QSize(26, 25));
        EXPECT_EQ(slider->RailImage().size(), QSize(113, 18));
        // NoFocus keeps the sliders out of the tab chain, which
        // FocusStartsOnLoadImageAndTabsToSaveSkinThenTheName relies on.
        EXPECT_EQ(slider->focusPolicy(), Qt::NoFocus);
    }

    const SkinBuilder &s = window->skin();
    // Before any load the swatch already shows Picture1, while the four window images are empty.
    EXPECT_EQ(s.Xpress2().image(), s.Picture1());
    EXPECT_TRUE(s.Xpress1().isEmpty() && s.Xpress3().isEmpty() && s.Xpress4().isEmpty() && s.Xpress5().isEmpty());
    // The fixture's host folder is the Standard edition's, and the result keeps its trailing
    // separator.
    EXPECT_EQ(window->HostDataFolder(),
              QDir::toNativeSeparators(documents + QStringLiteral("/Talvesh6Std/")));
    EXPECT_TRUE(window->windowSkin().loaded());
}

// Every label shows its whole text within its box with the fonts this
// system has, at the designed size where that fits and no smaller than it
// must be where it does not.
TEST_F(WindowTest, EveryLabelShowsItsWholeTextInItsBox)
{
    // Each label's upper bound: its point size may be at most this value, and may be smaller only
    // when the text would not otherwise fit.
    const std::pair<QLabel *, qreal> labels[] = {
        {window->SCLabel1, 9.76}, {window->SCLabel2, 9.76}, {window->SCLabel3, 9.76}, {window->SCLabel7, 9.76},
        {window->SCLabel4, 9.75}, {window->SCLabel5, 9.75}, {window->SCLabel6, 9.75},
    };
    // Without any font family there is nothing to measure against, so the test is skipped rather
    // than failed.
    if (QFontInfo(window->SCLabel1->font()).family().isEmpty())
        GTEST_SKIP() << "this platform has no fonts to measure text with";
    for (const auto &[label, designed] : labels) {
        SCOPED_TRACE(label->text().toStdString() + " in " + QFontInfo(label->font()).family().toStdString());
        // The measuring flags follow the label: word wrapping only for labels that wrap.
        const int flags = Qt::AlignLeft | Qt::AlignTop | (label->wordWrap() ? Qt::TextWordWrap : 0);
        const QSize box = label->contentsRect().size();
        // Measures the text at a given point size, laid out in the label's width with a height of
        // 1 << 20 pixels, so the height is never what limits it.
        const auto needs = [&](qreal pointSize) {
            QFont font = label->font();
            font.setPointSizeF(pointSize);
            return QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), QSize(box.width(), 1 << 20)), flags,
                                                   label->text()).size();
        };
        const qreal size = label->font().pointSizeF();
        EXPECT_LE(size, designed);
        EXPECT_LE(needs(size).width(), box.width());
        EXPECT_LE(needs(size).height(), box.height());
        // A label that shrank must overflow at one quarter point larger, so it was made no smaller
        // than it had to be, to within 0.25 point.
        if (size < designed) {
            const QSize larger = needs(size + 0.25);
            EXPECT_TRUE(larger.width() > box.width() || larger.height() > box.height());
        }
    }
}

// What is typed in the name box shows whole, descenders included: its
// letters take as many rows as in a box of the same look tall enough for
// any font.
TEST_F(WindowTest, TheNameBoxShowsLettersWithTheirDescenders)
{
    // Counts rows holding any pixel darker than grey 250; the 2-pixel top and bottom margins and
    // the 6-pixel side margins keep the frame and padding out of the count.
    const auto inkRows = [](QLineEdit *edit) {
        const QImage image = edit->grab().toImage();
        int rows = 0;
        for (int y = 2; y < image.height() - 2; ++y) {
            bool ink = false;
            for (int x = 6; x < image.width() - 6; ++x)
                ink |= qGray(image.pixel(x, y)) < 250;
            rows += ink;
        }
        return rows;
    };
    // A 60-pixel-tall twin with the same font, width and object name, so name-based style sheet
    // rules apply to it too; equal counts mean Text1 cuts off no rows of ink.
    QLineEdit tall(window->clientArea());
    tall.setObjectName(window->Text1->objectName()); // the same style sheet rules
    tall.setFont(window->Text1->font());
    tall.setGeometry(0, 0, window->Text1->width(), 60);
    // Letters that descend, a capital for full ascent, and underscores alone, which sit at the
    // lowest rows.
    for (const QString &text : {QStringLiteral("gjpqy_"), QStringLiteral("Agjpqy_"), QStringLiteral("___")}) {
        window->Text1->setText(text);
        tall.setText(text);
        EXPECT_EQ(inkRows(window->Text1), inkRows(&tall)) << text.toStdString();
    }
}

TEST_F(WindowTest, FocusStartsOnLoadImageAndTabsToSaveSkinThenTheName)
{
    // The window must be active for focusWidget to report where focus starts.
    QApplication::setActiveWindow(window.get());
    EXPECT_EQ(window->focusWidget(), window->Command1);
    EXPECT_EQ(window->Command1->nextInFocusChain(), window->Command2);
    QWidget *next = window->Command2->nextInFocusChain();
    // Skips widgets that cannot take focus, such as the sliders, before naming the next stop.
    while (next->focusPolicy() == Qt::NoFocus)
        next = next->nextInFocusChain();
    EXPECT_EQ(next, window->Text1);
}

TEST_F(WindowTest, CancellingTheDialogChangesNothing)
{
    const Images before = images();
    // An empty answer is what the dialog returns on Cancel.
    load(QString());
    EXPECT_EQ(images(), before);
    EXPECT_FALSE(window->ucSlider1->Enabled());
    EXPECT_TRUE(prompts.messages.isEmpty());
}

TEST_F(WindowTest, LoadingFitsAndComposesTheImagesAndEnablesTheSliders)
{
    load(picture);
    const SkinBuilder &s = window->skin();
    // Each window image has a fixed size, so the 160 x 120 picture is fitted to every one of them.
    EXPECT_EQ(s.Xpress1().image().size(), QSize(800, 629));
    EXPECT_EQ(s.Xpress3().image().size(), QSize(199, 498));
    EXPECT_EQ(s.Xpress4().image().size(), QSize(310, 105));
    EXPECT_EQ(s.Xpress5().image().size(), QSize(438, 173));
    for (ucSlider *slider : {window->ucSlider1, window->ucSlider2, window->ucSlider3})
        EXPECT_TRUE(slider->Enabled());
    // Composed: the overlay's button shows over the picture.
    EXPECT_NE(s.Xpress1().image(), s.MainPic());
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(QLatin1Char('|')).toStdString();
}

TEST_F(WindowTest, AFailedLoadSaysWhyAndKeepsEverything)
{
    load(picture);
    // The slider value and the name are set first, so the failed load has user state to keep.
    window->ucSlider1->SetValue(30);
    window->Text1->setText(QStringLiteral("Mine"));
    const Images before = images();

    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    // Content that the loader rejects, as the single message below shows.
    test::writeFile(broken, "\xff\xd8\xff\xe0 not really");
    load(broken);
    ASSERT_EQ(prompts.messages.size(), 1);
    // The message names the file in the platform's native separators.
    EXPECT_TRUE(prompts.messages[0].contains(QDir::toNativeSeparators(broken))) << prompts.messages[0].toStdString();
    EXPECT_EQ(images(), before);
    EXPECT_EQ(window->ucSlider1->Value(), 30);
    EXPECT_EQ(window->Text1->text(), QStringLiteral("Mine"));
    EXPECT_TRUE(window->isVisible());
}

TEST_F(WindowTest, AFailedFirstLoadLeavesTheSlidersDisabled)
{
    // A missing file on the first load: one message, the sliders stay disabled and nothing is
    // composed.
    load(dir.filePath(QStringLiteral("missing.bmp")));
    EXPECT_EQ(prompts.messages.size(), 1);
    EXPECT_FALSE(window->ucSlider1->Enabled());
    EXPECT_TRUE(window->skin().Xpress1().isEmpty());
}

// A picture named on the command line or dropped on the window is loaded
// exactly as one chosen in the dialog: the same images, the same message
// for a file that cannot be loaded, the sliders enabled only on success.
TEST_F(WindowTest, APictureDroppedOrNamedOnTheCommandLineLoadsAsFromTheDialog)
{
    // The dialog's results come first, as the baseline both other ways must reproduce.
    load(picture);
    const Images fromDialog = images();
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    test::writeFile(broken, "\xff\xd8\xff\xe0 not really");
    load(broken);
    const QStringList dialogMessages = prompts.messages;
    ASSERT_EQ(dialogMessages.size(), 1);

    // Sends the drag-enter event first and drops only when it was accepted, as a real drag onto a
    // refusing target never drops; returns whether it was taken.
    auto drop = [&](const QList<QUrl> &urls) {
        QMimeData data;
        data.setUrls(urls);
        QDragEnterEvent enter(QPoint(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &enter);
        if (!enter.isAccepted())
            return false;
        QDropEvent dropped(QPointF(400, 300), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(window.get(), &dropped);
        return true;
    };
    // The command-line path goes through openPicture; the drop goes through the window's drag and
    // drop events.
    const std::vector<std::function<void(const QString &)>> ways = {
        [&](const QString &path) { window->openPicture(path); },
        [&](const QString &path) { EXPECT_TRUE(drop({QUrl::fromLocalFile(path)})); },
    };
    for (const auto &way : ways) {
        // SetUp builds a new window over the same temporary folder, so broken.jpg is still there;
        // prompts keeps its lists, hence the clears below.
        SetUp(); // a new window, nothing loaded
        prompts.messages.clear();
        way(broken);
        EXPECT_EQ(prompts.messages, dialogMessages);
        EXPECT_FALSE(window->ucSlider1->Enabled());
        prompts.messages.clear();
        way(picture);
        EXPECT_EQ(images(), fromDialog);
        EXPECT_TRUE(window->ucSlider1->Enabled());
        EXPECT_TRUE(prompts.messages.isEmpty());
    }

    // Anything else dragged over the window is not taken.
    SetUp();
    // Refused: no file, more than one file, and a URL that is not a local file; the window must
    // stay empty afterwards.
    EXPECT_FALSE(drop({}));
    EXPECT_FALSE(drop({QUrl::fromLocalFile(picture), QUrl::fromLocalFile(broken)}));
    EXPECT_FALSE(drop({QUrl(QStringLiteral("https://example.com/picture.jpg"))}));
    EXPECT_TRUE(window->skin().Xpress1().isEmpty());
}

TEST_F(WindowTest, DraggingTintsTheSwatchAndRecomposesOnlyOnRelease)
{
    load(picture);
    const Images before = images();
    ucSlider *hue = window->ucSlider1;
    const QPoint start = thumbCentre(hue);

    // Pressing at the thumb's centre grabs the thumb, so the moves below drag it.
    QTest::mousePress(hue, Qt::LeftButton, {}, start);
    QImage lastSwatch = images().swatch;
    // On the 91-pixel track a 10-pixel step covers about 22 values (200 / 91 each pixel), so every
    // step must change the value and the swatch.
    for (int dx : {10, 20, 30}) {
        QTest::mouseMove(hue, start + QPoint(dx, 0));
        EXPECT_NE(hue->Value(), 0);
        EXPECT_NE(images().swatch, lastSwatch) << dx;
        lastSwatch = images().swatch;
        // The main and chat images stay as they are while dragging; only the release recomposes
        // them.
        EXPECT_EQ(images().main, before.main);
        EXPECT_EQ(images().chat, before.chat);
    }
    QTest::mouseRelease(hue, Qt::LeftButton, {}, start + QPoint(30, 0));
    EXPECT_NE(images().main, before.main);
    EXPECT_NE(images().scene, before.scene);

    // Back to where it was: the same images as before.
    QTest::mousePress(hue, Qt::LeftButton, {}, thumbCentre(hue));
    QTest::mouseMove(hue, start);
    QTest::mouseRelease(hue, Qt::LeftButton, {}, start);
    EXPECT_EQ(hue->Value(), 0);
    EXPECT_EQ(images(), before);
}

TEST_F(WindowTest, PressAndReleaseWithoutMovingGivesTheSameImages)
{
    load(picture);
    // The value is set directly; the first click, without moving, composes at -40, and the second
    // must then change nothing.
    window->ucSlider3->SetValue(-40);
    QTest::mouseClick(window->ucSlider3, Qt::LeftButton, {}, thumbCentre(window->ucSlider3));
    const Images tinted = images();
    QTest::mouseClick(window->ucSlider3, Qt::LeftButton, {}, thumbCentre(window->ucSlider3));
    EXPECT_EQ(images(), tinted);
    EXPECT_EQ(window->ucSlider3->Value(), -40);
}

TEST_F(WindowTest, SavingNeedsANameThenExportsAndClearsIt)
{
    load(picture);
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    // With an empty name the only result is the request for a name, and nothing is written.
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Enter a name for your Skin.")});
    EXPECT_TRUE(test::snapshot(skins).isEmpty());

    prompts.messages.clear();
    window->Text1->setText(QStringLiteral("Blue"));
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Your skin has been exported to Talvesh.")});
    EXPECT_EQ(window->Text1->text(), QString());
    // A successful export writes five files named after the skin and clears the name box.
    EXPECT_EQ(test::snapshot(skins).keys(),
              (QStringList{QStringLiteral("Blue.skn"), QStringLiteral("BlueChat.bmp"),
                           QStringLiteral("BlueConsole.bmp"), QStringLiteral("BlueMain.bmp"),
                           QStringLiteral("BlueScene.bmp")}));
}

// Only an empty name is asked for; a name that cannot be used is a failed
// export like any other, and the name stays for the user to correct.
TEST_F(WindowTest, AnEmptyNameIsAskedForAndABadOneReportedAsNotExported)
{
    load(picture);
    // Each case gives the name, and the one message it must produce.
    const struct
    {
        QString name;
        QString told;
    } cases[] = {
        {QString(), QStringLiteral("Enter a name for your Skin.")},
        {QStringLiteral("a:b"), QStringLiteral("The skin was not exported. The skin name cannot contain the "
                                               "character \":\": file names cannot hold it.")},
        {QStringLiteral("con"), QStringLiteral("The skin was not exported. \"con\" is a device name on Windows "
                                               "and cannot name a skin.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        prompts.messages.clear();
        window->Text1->setText(c.name);
        QTest::mouseClick(window->Command2, Qt::LeftButton);
        EXPECT_EQ(prompts.messages, QStringList{c.told});
        // The name stays in the box and no file is written, whatever the reason for the refusal.
        EXPECT_EQ(window->Text1->text(), c.name);
        EXPECT_TRUE(test::snapshot(skins).isEmpty());
    }
}

TEST_F(WindowTest, AFailedSaveSaysWhyAndKeepsTheUsersWork)
{
    load(picture);
    window->ucSlider2->SetValue(55);
    window->Text1->setText(QStringLiteral("Blue"));
    // Removing the Skins folder makes the export fail.
    ASSERT_TRUE(QDir(skins).removeRecursively());
    const Images before = images();

    QTest::mouseClick(window->Command2, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    // The message must mention the missing Skins folder; the value 55, the name and the images are
    // all kept.
    EXPECT_TRUE(prompts.messages[0].contains(QStringLiteral("Skins"))) << prompts.messages[0].toStdString();
    EXPECT_EQ(window->Text1->text(), QStringLiteral("Blue"));
    EXPECT_EQ(window->ucSlider2->Value(), 55);
    EXPECT_EQ(images(), before);

    // Once the folder is back, the same work saves.
    ASSERT_TRUE(QDir().mkpath(skins));
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("Your skin has been exported to Talvesh."));
}

// A failure the system gave a code to shows that code as the system's: a
// missing description template is the system's "no such file" (2, on POSIX
// and Windows alike).
TEST_F(WindowTest, ASystemsCodeIsShownAsTheSystems)
{
    load(picture);
    window->Text1->setText(QStringLiteral("Blue"));
    // The template is removed after loading, so the failure happens when the export reads it.
    ASSERT_TRUE(QFile::remove(templatePath));

    QTest::mouseClick(window->Command2, Qt::LeftButton);
    ASSERT_EQ(prompts.messages.size(), 1);
    const QString &message = prompts.messages[0];
    EXPECT_TRUE(message.startsWith(QStringLiteral("The skin was not exported. Cannot read the skin description "
                                                  "template %1: ")
                                       .arg(QDir::toNativeSeparators(templatePath))))
        << message.toStdString();
    // The system's code is appended at the end, after a period.
    EXPECT_TRUE(message.endsWith(QStringLiteral(". (system error 2)"))) << message.toStdString();
}

// A right click on a window image opens its framing menu.
QMenu *rightClick(Velloran &window, HostWindow w)
{
    // Sends a mouse context-menu event at (30, 30) in the view, with the matching global position,
    // and returns the menu the window opened, or null when none opened.
    SurfaceView *view = window.view(w);
    const QPoint at(30, 30);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, view->mapToGlobal(at));
    QApplication::sendEvent(view, &event);
    return window.framingMenu();
}

QAction *menuAction(QMenu *menu, const char *text)
{
    // Matches the visible text exactly and returns null when there is no such entry; callers
    // trigger the result directly, so the entry must exist.
    for (QAction *a : menu->actions())
        if (a->text() == QLatin1StringView(text))
            return a;
    return nullptr;
}

// The framing menu: its four entries, the window's own way checked; Fill
// frames the kept picture at one scale and shows a hand; the swatch has no
// menu.
TEST_F(WindowTest, LongWorkShowsTheWindowBusyAndTellsOnlyAfterIt)
{
    load(picture);
    // Each long operation marks the window busy exactly once and then clears it, successful or
    // not.
    EXPECT_EQ(prompts.busyChanges, (QList<bool>{true, false})) << "loading";
    prompts.busyChanges.clear();
    load(dir.filePath(QStringLiteral("missing.jpg")));
    EXPECT_EQ(prompts.busyChanges, (QList<bool>{true, false})) << "a failed load";
    EXPECT_EQ(prompts.messages.size(), 1);

    prompts.busyChanges.clear();
    QMenu *menu = rightClick(*window, HostWindow::Main);
    ASSERT_NE(menu, nullptr);
    // Reframing with Fill also counts as long work.
    menuAction(menu, "Fill without distortion")->trigger();
    menu->close();
    EXPECT_EQ(prompts.busyChanges, (QList<bool>{true, false})) << "framing anew";

    // Busy while the files are written, and the message only after.
    test::FaultyFileSystem fs;
    bool busyWhileWriting = true;
    // Runs before every file step, so busyWhileWriting stays true only when each step happened
    // while the window was busy.
    fs.beforeEachStep = [&] { busyWhileWriting = busyWhileWriting && prompts.busy; };
    // The export's file operations go through fs for this save only; the null afterwards puts the
    // builder back on its own file system.
    window->skin().setFileSystem(&fs);
    prompts.busyChanges.clear();
    window->Text1->setText(QStringLiteral("Blue"));
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    window->skin().setFileSystem(nullptr);
    // Recorded steps show that the save really went through fs, so the busy check did not pass on
    // no steps.
    EXPECT_FALSE(fs.steps.isEmpty());
    EXPECT_TRUE(busyWhileWriting);
    EXPECT_EQ(prompts.busyChanges, (QList<bool>{true, false})) << "saving";
    EXPECT_EQ(prompts.messages.last(), QStringLiteral("Your skin has been exported to Talvesh."));
    EXPECT_EQ(prompts.whileBusy, QStringList()) << "nothing is asked or told while the window is busy";
}

// Each window image tells how to frame it: what a right click offers, and
// on a filled one that dragging moves the picture. The third step names the
// host as the rest of the window does.
TEST_F(WindowTest, TheWindowImagesTellHowToFrameThem)
{
    load(picture);
    // Before any reframing, every window image's tooltip opens with the right-click hint.
    for (const HostWindowInfo &info : kHostWindows)
        EXPECT_TRUE(window->view(info.window)->toolTip().startsWith(QStringLiteral("Right-click")))
            << window->view(info.window)->toolTip().toStdString();
    EXPECT_EQ(window->Xpress2View->toolTip(), QString()) << "the swatch frames nothing";
    QMenu *menu = rightClick(*window, HostWindow::Chat);
    ASSERT_NE(menu, nullptr);
    menuAction(menu, "Fill without distortion")->trigger();
    menu->close();
    // After Fill, only the chat image's tooltip changes to the drag hint; the main image keeps the
    // right-click text.
    EXPECT_TRUE(window->view(HostWindow::Chat)->toolTip().startsWith(QStringLiteral("Drag to move the picture")));
    EXPECT_TRUE(window->view(HostWindow::Main)->toolTip().startsWith(QStringLiteral("Right-click")));
    EXPECT_EQ(window->SCLabel6->text(), QStringLiteral("STEP 3: Type a name for your skin and click Save Skin. Run "
                                                       "Talvesh and a new Skin will be available for you."));
}

TEST_F(WindowTest, ARightClickFramesAWindowImage)
{
    load(picture);
    const Images stretched = images();
    QMenu *menu = rightClick(*window, HostWindow::Scene);
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    for (QAction *a : menu->actions())
        if (!a->isSeparator())
            texts << a->text();
    // The visible entries in order, separators left out.
    EXPECT_EQ(texts, (QStringList{QStringLiteral("Stretch to fit"), QStringLiteral("Fill without distortion"),
                                  QStringLiteral("Fill all four windows"), QStringLiteral("Stretch all four windows")}));
    // A new load stretches each window, so that entry starts checked.
    EXPECT_TRUE(menuAction(menu, "Stretch to fit")->isChecked());
    EXPECT_FALSE(menuAction(menu, "Fill without distortion")->isChecked());

    menuAction(menu, "Fill without distortion")->trigger();
    SkinBuilder &s = window->skin();
    EXPECT_EQ(s.frame(HostWindow::Scene).mode, FitMode::Fill);
    // The scene image must equal the kept picture framed at the scene size with Fill and a default
    // focus, so the menu and framePicture agree.
    EXPECT_EQ(s.ScenePic(), framePicture(s.keptPicture(), kSceneImageSize, {FitMode::Fill, {}}));
    EXPECT_NE(images().scene, stretched.scene);
    EXPECT_EQ(images().main, stretched.main) << "the other windows stay as they were";
    // A filled image shows an open hand, as it can now be dragged.
    EXPECT_EQ(window->view(HostWindow::Scene)->cursor().shape(), Qt::OpenHandCursor);
    menu->close();

    menu = rightClick(*window, HostWindow::Scene);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menuAction(menu, "Fill without distortion")->isChecked());
    menuAction(menu, "Stretch to fit")->trigger();
    // Stretching again must give back the first images exactly, so switching modes leaves no
    // trace.
    EXPECT_EQ(images(), stretched) << "stretched again, to the byte";
    // No cursor is set on the view any more, so it shows its normal pointer.
    EXPECT_FALSE(window->view(HostWindow::Scene)->testAttribute(Qt::WA_SetCursor));
    menu->close();
    // The closed menu is removed through the event loop, so the test waits until framingMenu()
    // returns null.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->framingMenu(); })) << "a closed menu goes";

    // A right click on the swatch opens no menu.
    QContextMenuEvent onSwatch(QContextMenuEvent::Mouse, QPoint(5, 5), QPoint(5, 5));
    QApplication::sendEvent(window->Xpress2View, &onSwatch);
    EXPECT_FALSE(window->framingMenu()) << "the colour swatch frames nothing";
}

// Dragging a filled window image moves the picture with the pointer, under
// buttons that stay; a stretched one does not move; "all four" entries set
// every window; a new picture keeps the modes and starts centred.
TEST_F(WindowTest, DraggingAFilledWindowImageMovesThePicture)
{
    // A wide 400 x 150 picture, so filling the scene window crops a lot and dragging has room to
    // move.
    ASSERT_TRUE(test::gradient(400, 150).save(picture)); // wide: the scene window crops a lot
    load(picture);
    const Images stretched = images();
    QMenu *menu = rightClick(*window, HostWindow::Main);
    ASSERT_NE(menu, nullptr);
    // "Fill all four windows" sets Fill on every window from a single menu.
    menuAction(menu, "Fill all four windows")->trigger();
    menu->close();
    SkinBuilder &s = window->skin();
    for (const HostWindowInfo &info : kHostWindows)
        EXPECT_EQ(s.frame(info.window).mode, FitMode::Fill);

    SurfaceView *scene = window->view(HostWindow::Scene);
    const QImage before = s.Xpress3().image();
    // Drags right by 60 pixels in two moves; the scene's focus must then move left of centre,
    // below 0.5.
    QTest::mousePress(scene, Qt::LeftButton, {}, QPoint(100, 200));
    QTest::mouseMove(scene, QPoint(130, 200));
    QTest::mouseMove(scene, QPoint(160, 205));
    QTest::mouseRelease(scene, Qt::LeftButton, {}, QPoint(160, 205));
    EXPECT_LT(s.frame(HostWindow::Scene).focus.x, 0.5) << "dragged right: the crop moved left";
    EXPECT_NE(s.Xpress3().image(), before);
    // After the drag the scene image still equals framePicture at the window's current frame.
    EXPECT_EQ(s.ScenePic(), framePicture(s.keptPicture(), kSceneImageSize, s.frame(HostWindow::Scene)));

    // What the window shows is what the export writes.
    window->Text1->setText(QStringLiteral("Framed"));
    QTest::mouseClick(window->Command2, Qt::LeftButton);
    ASSERT_TRUE(QFile::exists(skins + QStringLiteral("/FramedScene.bmp"))) << prompts.messages.join(u'\n').toStdString();
    // Both sides are converted to RGB32, so a difference in pixel format between the saved file
    // and the image in memory does not count.
    EXPECT_EQ(decodeImageFile(skins + QStringLiteral("/FramedScene.bmp")).value().convertToFormat(QImage::Format_RGB32),
              s.Xpress3().image().convertToFormat(QImage::Format_RGB32));

    // A new tall picture: every window keeps Fill and its focus goes back to the default.
    ASSERT_TRUE(test::gradient(150, 400).save(picture));
    load(picture);
    for (const HostWindowInfo &info : kHostWindows)
        EXPECT_EQ(s.frame(info.window), (WindowFrame{FitMode::Fill, {}}));

    menu = rightClick(*window, HostWindow::Chat);
    ASSERT_NE(menu, nullptr);
    // After "Stretch all four windows", a drag on the main image must leave it unchanged.
    menuAction(menu, "Stretch all four windows")->trigger();
    menu->close();
    const QImage main = s.Xpress1().image();
    SurfaceView *mainView = window->view(HostWindow::Main);
    QTest::mousePress(mainView, Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(mainView, QPoint(150, 120));
    QTest::mouseRelease(mainView, Qt::LeftButton, {}, QPoint(150, 120));
    EXPECT_EQ(s.Xpress1().image(), main) << "a stretched window image does not move";
    // The images still differ from the first stretched set, because the picture itself is new.
    EXPECT_NE(images(), stretched) << "another picture";
}

TEST(WindowStartUp, WithoutAHostFolderTellsTheUserToInstallIt)
{
    QTemporaryDir documents;
    RecordingPrompts prompts;
    WindowEnvironment environment;
    environment.documentsFolder = [&] { return documents.path(); };
    // A missing skin file, so the window keeps the platform look and windowSkin reports nothing
    // loaded.
    environment.skinFile = documents.filePath(QStringLiteral("missing.skf")); // keeps the platform look
    Velloran window(prompts, environment);
    EXPECT_FALSE(window.windowSkin().loaded());
    EXPECT_FALSE(window.Form_Load());
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("Please install Talvesh 6 or Talvesh 6 Pro.")});
    // With no host folder the window gives its single message and is never shown.
    EXPECT_FALSE(window.isVisible());
}

// An export that a crash cut short, after it had replaced the main image:
// the next start of the window undoes it before the window shows and tells
// the user once; the start after that has nothing to tell.
TEST(WindowStartUp, UndoesAnInterruptedExportAndSaysSo)
{
    QTemporaryDir dir;
    const QString documents = dir.filePath(QStringLiteral("Documents"));
    // The Standard edition folder and its Skins folder are made by hand, without the fixture.
    const QString skins = documents + QStringLiteral("/Talvesh6Std/Skins");
    ASSERT_TRUE(QDir().mkpath(skins));
    const QString host = QDir::toNativeSeparators(documents + QStringLiteral("/Talvesh6Std/"));
    const QString templatePath = dir.filePath(QStringLiteral("DefaultSkin.txt"));
    test::writeFile(templatePath, "Font=Tahoma\r\n");
    const QString picture = dir.filePath(QStringLiteral("picture.bmp"));
    ASSERT_TRUE(test::gradient(160, 120).save(picture));

    SkinBuilder builder(SkinTemplates::compiledIn());
    ASSERT_TRUE(builder.LoadImage(picture, {}).ok());
    // A first normal export of Blue, whose files are snapshotted as the state to return to.
    ASSERT_TRUE(builder.SaveSkin(QStringLiteral("Blue"), host, templatePath).ok());
    const auto earlier = test::snapshot(skins);
    // Tinting changes the images, so the next export writes different content.
    builder.RecomposeWindowImages({40, 0, 0});
    test::FaultyFileSystem fs;
    // Throws test::Died on the replace step whose text holds "-1.tmp ", which ends the save part
    // way as a crash would.
    fs.failIf = [](const QString &step) {
        if (step.startsWith(QStringLiteral("replace")) && step.contains(QStringLiteral("-1.tmp ")))
            throw test::Died{};
        return false;
    };
    builder.setFileSystem(&fs);
    EXPECT_THROW((void)builder.SaveSkin(QStringLiteral("Blue"), host, templatePath), test::Died);
    // The files must have changed, so there is something for the next start to undo.
    ASSERT_NE(test::snapshot(skins), earlier);

    WindowEnvironment environment;
    environment.documentsFolder = [&] { return QDir::toNativeSeparators(documents); };
    environment.skinFile = QStringLiteral(VELLORAN_ACCENT);
    environment.descriptionTemplate = templatePath;
    // Two starts: the first undoes the cut-short export and tells the user once, the second finds
    // nothing to undo.
    for (int start = 0; start < 2; ++start) {
        RecordingPrompts prompts;
        Velloran window(prompts, environment);
        ASSERT_TRUE(window.Form_Load());
        EXPECT_EQ(test::snapshot(skins), earlier);
        if (start == 0) {
            ASSERT_EQ(prompts.messages.size(), 1);
            EXPECT_TRUE(prompts.messages[0].contains(
                QStringLiteral("was undone: the earlier files of the skin \"Blue\" are back as they were.")))
                << prompts.messages[0].toStdString();
        } else {
            EXPECT_EQ(prompts.messages, QStringList());
        }
    }
}

// A style that puts pictograms on dialog buttons, as desktop styles do.
class ButtonIconStyle final : public QProxyStyle
{
public:
    // Fusion gives a known base; only the dialog button icon hint is overridden, to 1.
    ButtonIconStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *returned) const override
    {
        if (hint == SH_DialogButtonBox_ButtonsHaveIcons)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, returned);
    }
};

// The program's message boxes as they show: the caption "Velloran", the
// text, one OK button, and no pictogram on the box or on its button, even
// under a style that would put one there.
TEST(MessageBox, HasOneOkButtonAndNoIconAnywhere)
{
    // The style's name is kept so the application's style can be restored at the end for the tests
    // that follow.
    const QString styleBefore = QApplication::style()->name();
    QApplication::setStyle(new ButtonIconStyle);
    QString caption, text;
    QList<QAbstractButton *> buttons;
    bool buttonIcon = true, boxIcon = true;
    // The zero-delay timer runs once the message box's modal loop starts; it records what the box
    // shows, then accepts it so message() returns.
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        caption = box->windowTitle();
        text = box->text();
        buttons = box->buttons();
        boxIcon = box->icon() != QMessageBox::NoIcon;
        // True only when an OK button exists and carries an icon.
        buttonIcon = box->button(QMessageBox::Ok) && !box->button(QMessageBox::Ok)->icon().isNull();
        box->accept();
    });
    Prompts::onScreen().message(nullptr, QStringLiteral("Your skin has been exported to Talvesh."));
    EXPECT_EQ(caption, QStringLiteral("Velloran"));
    EXPECT_EQ(text, QStringLiteral("Your skin has been exported to Talvesh."));
    EXPECT_EQ(buttons.size(), 1);
    EXPECT_FALSE(boxIcon);
    EXPECT_FALSE(buttonIcon);
    QApplication::setStyle(styleBefore);
}

// The open dialog: the first filter, chosen when it opens, lists bitmaps and
// JPEGs whatever the case of their names; after it come one filter for each
// kind of picture the program reads, with its usual extensions, and all
// files. Each filter lists what it should in a folder of mixed files.
TEST(PictureDialog, ListsEveryPictureTheProgramReadsWhateverTheCaseOfTheirNames)
{
    // Names in mixed case across every readable extension, plus notes.txt, which only the
    // all-files filter shows.
    QTemporaryDir folder;
    for (const char *name : {"IMG_0001.JPG", "holiday.jpg", "Logo.Bmp", "notes.txt", "photo.png", "storm.jpeg",
                             "scan.JFIF", "old.dib", "wall.PNG", "x.jpe", "saved.WebP", "IMG_0002.HEIC",
                             "shared.heif", "web.AVIF"})
        test::writeFile(folder.filePath(QString::fromLatin1(name)), "x");
    QFileDialog dialog;
    configurePictureDialog(dialog);
    const QStringList filters = dialog.nameFilters();
    ASSERT_EQ(filters.size(), 8) << filters.join(QLatin1Char('|')).toStdString();
    // Each filter starts with the label shown and continues with a further parenthesised part, so
    // only its start is compared.
    EXPECT_TRUE(filters[0].startsWith(QStringLiteral("Images Files (*.bmp;*.jpg) (")));
    EXPECT_TRUE(filters[1].startsWith(QStringLiteral("JPEG pictures (*.jpg;*.jpeg;*.jpe;*.jfif) (")));
    EXPECT_TRUE(filters[2].startsWith(QStringLiteral("PNG pictures (*.png) (")));
    EXPECT_TRUE(filters[3].startsWith(QStringLiteral("WebP pictures (*.webp) (")));
    EXPECT_TRUE(filters[4].startsWith(QStringLiteral("HEIC and HEIF pictures (*.heic;*.heif) (")));
    EXPECT_TRUE(filters[5].startsWith(QStringLiteral("AVIF pictures (*.avif) (")));
    EXPECT_TRUE(filters[6].startsWith(QStringLiteral("Bitmaps (*.bmp;*.dib) (")));
    EXPECT_EQ(filters[7], QStringLiteral("All files (*) (*)"));
    // What the user reads of the chosen filter is the first one's text.
    EXPECT_EQ(dialog.selectedNameFilter(), QStringLiteral("Images Files (*.bmp;*.jpg)"));
    dialog.setDirectory(folder.path());
    dialog.show();

    auto *view = dialog.findChild<QAbstractItemView *>(QStringLiteral("listView"));
    ASSERT_NE(view, nullptr);
    // What the dialog lists, once it lists what is expected (or after a while).
    const auto listed = [&](const QStringList &expected) {
        QStringList names;
        // The result of qWaitFor is discarded; the comparison by the caller reports any mismatch.
        std::ignore = QTest::qWaitFor([&] {
            names.clear();
            const QModelIndex root = view->rootIndex();
            for (int row = 0; row < view->model()->rowCount(root); ++row)
                names << view->model()->index(row, 0, root).data().toString();
            names.sort();
            return names == expected;
        });
        return names;
    };
    // Sorted as names.sort() sorts, by case, so uppercase names come first: "IMG_0001.JPG",
    // "Logo.Bmp", then "holiday.jpg".
    const QStringList firstFilter{QStringLiteral("IMG_0001.JPG"), QStringLiteral("Logo.Bmp"),
                                  QStringLiteral("holiday.jpg")};
    EXPECT_EQ(listed(firstFilter), firstFilter);
    // Each format's filter, in the order of the list, lists its files.
    const QList<QStringList> byFormat = {
        {QStringLiteral("IMG_0001.JPG"), QStringLiteral("holiday.jpg"), QStringLiteral("scan.JFIF"),
         QStringLiteral("storm.jpeg"), QStringLiteral("x.jpe")},
        {QStringLiteral("photo.png"), QStringLiteral("wall.PNG")},
        {QStringLiteral("saved.WebP")},
        {QStringLiteral("IMG_0002.HEIC"), QStringLiteral("shared.heif")},
        {QStringLiteral("web.AVIF")},
        {QStringLiteral("Logo.Bmp"), QStringLiteral("old.dib")},
    };
    for (qsizetype i = 0; i < byFormat.size(); ++i) {
        // byFormat[i] belongs to filters[i + 1], because the combined first filter has no row of
        // its own.
        dialog.selectNameFilter(filters[i + 1]);
        EXPECT_EQ(listed(byFormat[i]), byFormat[i]) << filters[i + 1].toStdString();
    }
    // The directory's own file list, sorted the same way, is what "All files" must show.
    QStringList everything = QDir(folder.path()).entryList(QDir::Files);
    everything.sort();
    dialog.selectNameFilter(filters[7]);
    EXPECT_EQ(listed(everything), everything);
}

} // namespace
