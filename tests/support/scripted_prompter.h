// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A Prompter for tests: records every prompt and answers from a script.
// It fails closed: a dialog without a scripted answer fails the test, and
// message boxes the test did not take are reported when it ends.

#include "platform/core/prompter.h"

#include <QStringList>
#include <deque>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

class CScriptedPrompter final : public CPrompter {
public:
    ~CScriptedPrompter() override;

    // Answers for the next dialogs of each kind; nullopt stands for Cancel.
    void AnswerOpen(std::optional<QString> path) { m_open.push_back(std::move(path)); }
    void AnswerSave(std::optional<QString> path) { m_save.push_back(std::move(path)); }
    void AnswerColor(std::optional<std::uint32_t> colour) { m_colors.push_back(colour); }
    void AnswerFolder(std::optional<QString> path) { m_folders.push_back(std::move(path)); }
    void AnswerYesNo(bool bYes) { m_yesNo.push_back(bYes); }
    // Runs while the next save dialog is open, as the user's dialog runs a
    // nested event loop in which devices come and go.
    void WhileNextSaveOpen(std::function<void()> nested) { m_whileSave = std::move(nested); }
    // The same for the next yes/no question.
    void WhileNextQuestionOpen(std::function<void()> nested) { m_whileQuestion = std::move(nested); }

    // The message box texts shown since the last call.
    QStringList TakeMessages();
    // The Yes/No questions asked since the last call.
    QStringList TakeQuestions();
    const QList<FileDialogRequest>& FileRequests() const { return m_fileRequests; }
    const QStringList& FolderTitles() const { return m_folderTitles; }
    // Where each folder browser started.
    const QStringList& FolderStarts() const { return m_folderStarts; }
    const QList<std::pair<int, int>>& Beeps() const { return m_beeps; }

    void MessageBox(const QString& text, Icon icon) override;
    bool AskYesNo(const QString& text) override;
    std::optional<QString> GetOpenFileName(const FileDialogRequest& request) override;
    std::optional<QString> GetSaveFileName(const FileDialogRequest& request) override;
    std::optional<std::uint32_t> ChooseColor(std::uint32_t crInitial) override;
    std::optional<QString> BrowseForFolder(const QString& title, const QString& strInitialFolder) override;
    void Beep(int nFrequencyHz, int nDurationMs) override;
    // Notices do not wait for an answer: they are only recorded.
    void ShowNotice(const QString& text) override { m_notices.append(text); }
    // Progress bars: each is recorded with the percents it showed; the next
    // one is cancelled once it reaches nPercent, and nested runs at each update.
    std::unique_ptr<IProgress> BeginProgress(const QString& text) override;
    // Text prompts take the answers given here (nullopt: Cancel); one that
    // has none fails the test.
    void AnswerText(std::optional<QString> text) { m_texts.push_back(std::move(text)); }
    std::optional<QString> AskText(const QString& title, const QString& label) override;
    void CancelNextProgressAt(int nPercent) { m_nCancelAt = nPercent; }
    void WhileNextProgress(std::function<void()> nested) { m_whileProgress = std::move(nested); }
    const QStringList& ProgressTexts() const { return m_progressTexts; }
    const std::vector<int>& ProgressPercents() const { return m_progressPercents; }
    QStringList TakeNotices() { return std::exchange(m_notices, {}); }

private:
    QStringList m_progressTexts;
    std::vector<int> m_progressPercents;
    int m_nCancelAt = -1;
    std::function<void()> m_whileProgress;
    QStringList m_messages;
    QStringList m_notices;
    QStringList m_questions;
    std::deque<bool> m_yesNo;
    QList<FileDialogRequest> m_fileRequests;
    QStringList m_folderTitles;
    QStringList m_folderStarts;
    QList<std::pair<int, int>> m_beeps;
    std::deque<std::optional<QString>> m_open, m_save, m_folders, m_texts;
    std::function<void()> m_whileSave;
    std::function<void()> m_whileQuestion;
    std::deque<std::optional<std::uint32_t>> m_colors;
};
