#pragma once

// The window's questions and messages to the user, behind an interface so
// that tests drive the real window without modal dialogs.

#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

namespace velloran {

class Prompts
{
public:
    virtual ~Prompts() = default;

    // A message box with an OK button, no icon and the caption "Velloran".
    virtual void message(QWidget *parent, const QString &text) = 0;

    // The open-file dialog for pictures; "" when the user cancels.
    virtual QString openPicture(QWidget *parent) = 0;

    // Shows that the window is at work (a busy cursor) until called again
    // with false; calls do not nest.
    virtual void setBusy(bool busy) = 0;

    // Message boxes and file dialogs on screen.
    static Prompts &onScreen();
};

// The open dialog's first filter, chosen when it opens: its text as the user
// reads it, and the name patterns it lists, matched without regard to
// letter case.
inline const QString kPictureFilterText = QStringLiteral("Images Files (*.bmp;*.jpg)");
inline const QStringList kPicturePatterns = {QStringLiteral("*.bmp"), QStringLiteral("*.jpg")};

// The open dialog's filters in order, each as QFileDialog takes it (the
// text the user reads, then the patterns in parentheses): the one above,
// one for each kind of picture the program reads with its usual extensions,
// and all files. Where file names are case-sensitive each pattern is also
// listed in upper case.
QStringList pictureFilters();

// Sets up the open dialog for pictures (used by onScreen(), and by tests to
// look at what it lists).
void configurePictureDialog(QFileDialog &dialog);

} // namespace velloran
