/*
 * Builds the real dialogs behind the replaceable seams and sends the public choosers and message
 * through them. Dialogs() holds one set, made on first use; tests overwrite its functions, and
 * ResetDialogs puts the real ones back. GetOpenFile and GetSaveFile turn their filter text into Qt
 * name filters through the file-type registry before calling the seam.
 */
#include "platform/dialogs.h"

#include "platform/filetypes.h"
#include "platform/listmodel.h"

#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QStandardPaths>

namespace platform {

namespace {

// QApplication::activeWindow is null when no window of the program has focus, and the dialog then
// opens without a parent.
QWidget* dialogParent() { return QApplication::activeWindow(); }

// The window behind a dialog is painted while the dialog waits: the lists show what
// they hold now, not rows they held before the handler emptied them.
int runModal(QDialog& dialog)
{
    // The flush must come first, since exec blocks until the dialog closes.
    ListModel::FlushAll();
    return dialog.exec();
}

DialogSeams realDialogs()
{
    DialogSeams d;
    d.openFile = [](const QStringList& filters) -> std::optional<QString> {
        QFileDialog dialog(dialogParent());
        dialog.setFileMode(QFileDialog::ExistingFile);
        dialog.setAcceptMode(QFileDialog::AcceptOpen);
        dialog.setNameFilters(filters);
        // A cancelled chooser, or an accepted one with no file chosen, gives nothing rather than
        // an empty path.
        if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    d.saveFile = [](const QStringList& filters, const QString& defaultName) -> std::optional<QString> {
        QFileDialog dialog(dialogParent());
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        dialog.setNameFilters(filters);
        // Only the save chooser starts in the documents folder, with the proposed name filled in.
        dialog.setDirectory(QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        dialog.selectFile(defaultName);
        if (runModal(dialog) != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return std::nullopt;
        return dialog.selectedFiles().constFirst();
    };
    d.message = [](const QString& title, const QString& text) {
        QMessageBox box(QMessageBox::Warning, title, text, QMessageBox::Ok, dialogParent());
        // The result is not read: the box offers only OK.
        runModal(box);
    };
    return d;
}

} // namespace

DialogSeams& Dialogs()
{
    // Made once, on the first call; a function assigned into it stays until ResetDialogs.
    static DialogSeams seams = realDialogs();
    return seams;
}

void ResetDialogs() { Dialogs() = realDialogs(); }

std::optional<QString> GetOpenFile(const QString& filterText)
{
    return Dialogs().openFile(FileTypeRegistry::NameFilters(filterText));
}

std::optional<QString> GetSaveFile(const QString& typeFilter, const QString& defaultName)
{
    return Dialogs().saveFile(FileTypeRegistry::SaveFilters(typeFilter), defaultName);
}

void ShowMessage(const QString& title, const QString& text) { Dialogs().message(title, text); }

} // namespace platform
