#include "app/prompts.h"

#include "imaging/imagefile.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QIcon>
#include <QMessageBox>

namespace velloran {

namespace {

class OnScreenPrompts final : public Prompts
{
public:
    void message(QWidget *parent, const QString &text) override
    {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Velloran"), text, QMessageBox::Ok, parent);
        // The style may put a pictogram on dialog buttons; a message of
        // this program has none anywhere.
        for (QAbstractButton *button : box.buttons())
            button->setIcon(QIcon());
        box.exec();
    }

    QString openPicture(QWidget *parent) override
    {
        QFileDialog dialog(parent);
        configurePictureDialog(dialog);
        // The first time in a run the dialog opens where people keep their
        // pictures; after that where the last one was chosen.
        if (m_folder.isEmpty()) {
            m_folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
            if (m_folder.isEmpty() || !QFileInfo(m_folder).isDir())
                m_folder = QDir::homePath();
        }
        dialog.setDirectory(m_folder);
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return {};
        const QString chosen = dialog.selectedFiles().constFirst();
        m_folder = QFileInfo(chosen).absolutePath();
        return QDir::toNativeSeparators(chosen);
    }

    void setBusy(bool busy) override
    {
        if (busy && !m_busy)
            QApplication::setOverrideCursor(Qt::WaitCursor);
        else if (!busy && m_busy)
            QApplication::restoreOverrideCursor();
        m_busy = busy;
    }

private:
    QString m_folder;
    bool m_busy = false;
};

} // namespace

Prompts &Prompts::onScreen()
{
    static OnScreenPrompts prompts;
    return prompts;
}

void configurePictureDialog(QFileDialog &dialog)
{
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    // Qt's own dialog, so the filter matches names without regard to case
    // (a camera's IMG_0001.JPG) on every platform, as Windows users expect.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setOption(QFileDialog::HideNameFilterDetails);
    dialog.setFilter(dialog.filter() & ~QDir::CaseSensitive);
    // The text before the last parenthesis is what the user reads; the
    // patterns in it are what the dialog matches.
    dialog.setNameFilters(pictureFilters());
    dialog.selectNameFilter(pictureFilters().constFirst());
}

QStringList pictureFilters()
{
    // The patterns as the dialog matches them: on case-sensitive systems
    // also in upper case, for a camera's IMG_0001.JPG.
    const auto patterns = [](const QStringList &lower) {
        QStringList all = lower;
#if !defined(Q_OS_WIN) && !defined(Q_OS_MACOS)
        for (const QString &pattern : lower)
            all << pattern.toUpper();
#endif
        return all.join(QLatin1Char(' '));
    };
    QStringList filters{kPictureFilterText + QStringLiteral(" (") + patterns(kPicturePatterns) + QLatin1Char(')')};
    for (const PictureFormat &format : kPictureFormats) {
        QStringList lower;
        for (const QString &extension : format.extensions)
            lower << QStringLiteral("*.") + extension;
        filters << QStringLiteral("%1 (%2) (%3)").arg(format.name, lower.join(QLatin1Char(';')), patterns(lower));
    }
    filters << QStringLiteral("All files (*) (*)");
    return filters;
}

} // namespace velloran
