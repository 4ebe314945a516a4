// SPDX-License-Identifier: GPL-3.0-or-later
#include "scripted_prompter.h"

#include <gtest/gtest.h>

namespace {
// Answers prompts from queues the test fills beforehand and records what was asked. A prompt
// without a scripted answer fails the test but still returns a value, so the code under test runs
// on. Hooks can run code while a prompt is open, as a nested event loop would. What is left over
// at the end is checked by the destructor, so expected messages must be taken with TakeMessages
// before then.
template <typename T>
T Next(std::deque<T>& answers, const char* what)
{
    if (answers.empty()) {
        ADD_FAILURE() << "unexpected " << what << " prompt";
        return T{};
    }
    T answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
} // namespace

CScriptedPrompter::~CScriptedPrompter()
{
    // These are non-fatal checks, so one leftover does not hide the next.
    EXPECT_TRUE(m_messages.isEmpty()) << "message boxes nobody expected: "
                                      << m_messages.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(m_notices.isEmpty()) << "notices nobody expected: "
                                     << m_notices.join(QStringLiteral(" | ")).toStdString();
    EXPECT_TRUE(m_open.empty() && m_save.empty() && m_folders.empty() && m_colors.empty() && m_yesNo.empty())
        << "scripted answers left unused";
}

QStringList CScriptedPrompter::TakeQuestions()
{
    return std::exchange(m_questions, {});
}

bool CScriptedPrompter::AskYesNo(const QString& text)
{
    m_questions.append(text);
    // The hook is cleared before it runs, so a question asked from inside it does not start it
    // again. The answer is taken only afterwards: with yes, no queued, a nested question gets yes
    // and this one gets no.
    if (auto nested = std::exchange(m_whileQuestion, nullptr))
        nested();
    if (m_yesNo.empty()) {
        ADD_FAILURE() << "unexpected yes/no prompt: " << text.toStdString();
        // Yes ends a question that would otherwise come back.
        return true;
    }
    const bool bYes = m_yesNo.front();
    m_yesNo.pop_front();
    return bYes;
}

QStringList CScriptedPrompter::TakeMessages()
{
    return std::exchange(m_messages, {});
}

void CScriptedPrompter::MessageBox(const QString& text, Icon)
{
    m_messages.append(text);
}

std::optional<QString> CScriptedPrompter::GetOpenFileName(const FileDialogRequest& request)
{
    m_fileRequests.append(request);
    return Next(m_open, "open-file");
}

std::optional<QString> CScriptedPrompter::GetSaveFileName(const FileDialogRequest& request)
{
    m_fileRequests.append(request);
    // Runs once, before the answer is taken, so the hook can still queue the file name this call
    // returns.
    if (auto nested = std::exchange(m_whileSave, nullptr))
        nested();
    return Next(m_save, "save-file");
}

std::optional<std::uint32_t> CScriptedPrompter::ChooseColor(std::uint32_t)
{
    return Next(m_colors, "colour");
}

std::optional<QString> CScriptedPrompter::BrowseForFolder(const QString& title, const QString& strInitialFolder)
{
    m_folderTitles.append(title);
    m_folderStarts.append(strInitialFolder);
    return Next(m_folders, "folder");
}

void CScriptedPrompter::Beep(int nFrequencyHz, int nDurationMs)
{
    m_beeps.append({nFrequencyHz, nDurationMs});
}

namespace {
// Holds a reference to the prompter's list of percentages, so the prompter must outlive the
// progress object.
class CScriptedProgress final : public IProgress {
public:
    CScriptedProgress(std::vector<int>& percents, int nCancelAt, std::function<void()> nested)
        : m_percents(percents), m_nCancelAt(nCancelAt), m_nested(std::move(nested))
    {
    }
    bool Update(int nPercent) override
    {
        m_percents.push_back(nPercent);
        // Unlike the one-time hooks of the prompts, this one runs on each update.
        if (m_nested)
            m_nested();
        // False asks the caller to cancel. With m_nCancelAt at 50, an update to 49 goes on and one
        // to 50 cancels; a negative value lets the work run to its end.
        return m_nCancelAt < 0 || nPercent < m_nCancelAt;
    }

private:
    std::vector<int>& m_percents;
    int m_nCancelAt;
    std::function<void()> m_nested;
};
} // namespace

std::unique_ptr<IProgress> CScriptedPrompter::BeginProgress(const QString& text)
{
    m_progressTexts.append(text);
    // The cancel point and the hook are handed over and reset, so they apply to this progress
    // only. The percentages of later runs are appended to the same list.
    return std::make_unique<CScriptedProgress>(m_progressPercents, std::exchange(m_nCancelAt, -1),
                                               std::exchange(m_whileProgress, {}));
}

std::optional<QString> CScriptedPrompter::AskText(const QString& title, const QString& label)
{
    // A scripted empty optional plays a user who cancels. An empty queue returns the same value
    // but also fails the test.
    if (m_texts.empty()) {
        ADD_FAILURE() << "unexpected text prompt: " << title.toStdString();
        return std::nullopt;
    }
    std::optional<QString> text = std::move(m_texts.front());
    m_texts.pop_front();
    return text;
}
