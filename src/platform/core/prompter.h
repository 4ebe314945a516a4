// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one door to modal prompts: message boxes, file and folder choosers,
// the colour chooser and the beep. The Qt implementation lives in
// platform/ui; tests answer with a scripted Prompter.

#include <QString>
#include <cstdint>
#include <memory>
#include <optional>

struct FileDialogRequest {
    QString strTitle;
    QString strInitialFolder; // empty: the current folder
    QString strInitialName;
    QString strDefaultExtension; // without the dot
    // Filter pairs in the "Text|pattern|Text|pattern|" form.
    QString strFilter;
};

// The progress of a long task that runs on this thread.
class IProgress {
public:
    virtual ~IProgress() = default;
    // Shows how far it is and lets the events of the window through (a
    // nested event loop: check again what you hold afterwards). False once
    // the user cancelled.
    virtual bool Update(int nPercent) = 0;
};

class CPrompter {
public:
    enum class Icon { Information, Warning, Error };

    virtual ~CPrompter() = default;
    // A modal box with an OK button only.
    virtual void MessageBox(const QString& text, Icon icon = Icon::Warning) = 0;
    // A modal question with Yes and No; No is the default. True for Yes.
    virtual bool AskYesNo(const QString& text) = 0;
    virtual std::optional<QString> GetOpenFileName(const FileDialogRequest& request) = 0;
    // Asks before overwriting an existing file.
    virtual std::optional<QString> GetSaveFileName(const FileDialogRequest& request) = 0;
    // Colours are 0x00BBGGRR.
    virtual std::optional<std::uint32_t> ChooseColor(std::uint32_t crInitial) = 0;
    // strInitialFolder: where the browser starts (empty: its own choice).
    virtual std::optional<QString> BrowseForFolder(const QString& title, const QString& strInitialFolder) = 0;
    virtual void Beep(int nFrequencyHz, int nDurationMs) = 0;
    // A notice that does not wait for the user: it stays beside the windows,
    // scrollable, with an OK button, while the program goes on. One is shown
    // at a time; notices given while it is open are counted in it.
    virtual void ShowNotice(const QString& text) = 0;
    // A line of text with OK and Cancel; nullopt for Cancel.
    virtual std::optional<QString> AskText(const QString& title, const QString& label) { return std::nullopt; }
    // A progress bar with Cancel for a long task, gone with the returned
    // object. Null: nothing is shown and the task is never cancelled.
    virtual std::unique_ptr<IProgress> BeginProgress(const QString& text) { return nullptr; }
};
