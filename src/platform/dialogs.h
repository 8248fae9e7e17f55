#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

namespace platform {

// Everything a person answers goes through these replaceable functions: production
// uses the real Qt dialogs, tests preset the answers and read what would be shown.
struct DialogSeams {
    // Open chooser: Qt name filters ("Name (*.a *.b)"); the chosen path, or nothing.
    std::function<std::optional<QString>(const QStringList& nameFilters)> openFile;
    // Save chooser: name filters and the proposed file name; the chosen path, or nothing.
    std::function<std::optional<QString>(const QStringList& nameFilters, const QString& defaultName)> saveFile;
    // A message box with a title and a text.
    std::function<void(const QString& title, const QString& text)> message;
};

DialogSeams& Dialogs();
// Puts the real dialogs back.
void ResetDialogs();

// The open chooser given a filter text naming registered file types, separated by ";".
std::optional<QString> GetOpenFile(const QString& filterText);
// The save chooser given a type filter and a default file name.
std::optional<QString> GetSaveFile(const QString& typeFilter, const QString& defaultName);
void ShowMessage(const QString& title, const QString& text);

} // namespace platform
