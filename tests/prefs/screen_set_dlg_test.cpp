// SPDX-License-Identifier: GPL-3.0-or-later
// Screen Settings: start values, the raster-face rule after a selection,
// typed sizes, the colour buttons, and what OK and Cancel change.

#include "prefs/screen_set_dlg.h"

#include "platform/ui/color_ref.h"
#include "prefs/color_swatch.h"
#include "settings/settings_keys.h"
#include "stored_settings.h"
#include "support/event_wait.h"
#include "support/scripted_prompter.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// In hex this is 0xEAEAEAEA. A drawn colour has only the low three bytes, which gives the shown
// value below, while the store keeps the full number.
constexpr std::uint32_t kBorderDefault = 3941264106u;
constexpr std::uint32_t kBorderShown = 0xEAEAEA;

// Notes the colour each colour chooser opened with; answers come from the script.
class CColorLogPrompter final : public CPrompter {
public:
    // Public so that a test can queue answers before a click and collect the messages afterwards.
    CScriptedPrompter m_script;
    // Grows in the order the choosers open and is not cleared between clicks, so the tests look at
    // the last element.
    std::vector<std::uint32_t> m_opened;

    void MessageBox(const QString& text, Icon icon) override { m_script.MessageBox(text, icon); }
    bool AskYesNo(const QString& text) override { return m_script.AskYesNo(text); }
    std::optional<QString> GetOpenFileName(const FileDialogRequest& r) override { return m_script.GetOpenFileName(r); }
    std::optional<QString> GetSaveFileName(const FileDialogRequest& r) override { return m_script.GetSaveFileName(r); }
    std::optional<std::uint32_t> ChooseColor(std::uint32_t crInitial) override
    {
        // The start colour is noted before the script answers, so it is kept even when the answer
        // is a cancel.
        m_opened.push_back(crInitial);
        return m_script.ChooseColor(crInitial);
    }
    std::optional<QString> BrowseForFolder(const QString& title, const QString& strStart) override
    {
        return m_script.BrowseForFolder(title, strStart);
    }
    void Beep(int nFrequencyHz, int nDurationMs) override { m_script.Beep(nFrequencyHz, nDurationMs); }
    void ShowNotice(const QString& text) override { m_script.ShowNotice(text); }
};

class CScreenSetDlgTest : public ::testing::Test {
protected:
    // Settings a test wants the dialog to start from must be stored before this call. Calling it
    // again replaces the earlier dialog. An ASSERT in here leaves only this helper, not the test
    // that called it.
    void Open()
    {
        // The callback stands in for reloading the views and only counts, so a test can tell
        // whether OK triggered it and how often.
        m_pDlg = std::make_unique<CScreenSetDlg>(m_prompter, [this] { ++m_nReloads; });
        m_pDlg->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(m_pDlg.get()));
    }

    // Searches the dialog's children by object name and type. The check is an EXPECT because
    // ASSERT cannot be used in a function that returns a value; the failure names the control that
    // was looked for.
    template <typename T>
    T* Control(const char* szName)
    {
        T* pControl = m_pDlg->findChild<T*>(QString::fromLatin1(szName));
        EXPECT_NE(pControl, nullptr) << szName;
        return pControl;
    }
    QComboBox* FaceBox() { return Control<QComboBox>("combo1030"); }
    QComboBox* SizeBox() { return Control<QComboBox>("combo1032"); }
    CColorSwatchButton* Swatch(const char* szName) { return Control<CColorSwatchButton>(szName); }

    // Picks the entry with the keyboard, as a user moving through the list.
    void Choose(QComboBox* pBox, const QString& strEntry)
    {
        const int nIndex = pBox->findText(strEntry);
        ASSERT_GE(nIndex, 0) << strEntry.toStdString();
        const bool bFromAbove = nIndex > 0;
        // Starts on the neighbouring entry so that one key press lands on the wanted one. The key
        // press counts as a user action and emits Qt's activated signal, which setCurrentIndex
        // alone does not. Entry 0 has no neighbour above, so it is reached from entry 1 with the
        // Up key, which needs a list of at least two.
        pBox->setCurrentIndex(bFromAbove ? nIndex - 1 : nIndex + 1);
        QTest::keyClick(pBox, bFromAbove ? Qt::Key_Down : Qt::Key_Up);
        ASSERT_EQ(pBox->currentIndex(), nIndex);
    }
    // Clears the field and types through key events, so the dialog sees the edits a user would
    // cause, including the short moment with no text.
    void TypeSize(const QString& text)
    {
        QLineEdit* pEdit = SizeBox()->lineEdit();
        pEdit->selectAll();
        QTest::keyClick(pEdit, Qt::Key_Delete);
        QTest::keyClicks(pEdit, text);
    }
    void Click(const char* szName) { QTest::mouseClick(Control<QPushButton>(szName), Qt::LeftButton); }

    static QStringList Families()
    {
        QStringList families;
        // Private families are meant for the system's own use and do not belong in a list for
        // users, so they are left out of the expected list too.
        for (const QString& strFamily : QFontDatabase::families())
            if (!QFontDatabase::isPrivateFamily(strFamily))
                families.append(strFamily);
        return families;
    }
    // The entry a face has in the list: a face the machine lacks is named as missing.
    static QString Entry(const QString& strFace)
    {
        return Families().contains(strFace) ? strFace : strFace + QStringLiteral(" (not installed)");
    }
    // An installed face outside the raster-face rule.
    static QString TextFace()
    {
        // Uses the same case-sensitive prefixes that decide whether a face counts as a raster
        // face, and returns the first family outside them.
        for (const QString& strFamily : Families())
            if (!strFamily.startsWith(QLatin1String("Fixed")) && !strFamily.startsWith(QLatin1String("System")))
                return strFamily;
        ADD_FAILURE() << "no installed face";
        return {};
    }

    QImage Preview()
    {
        QWidget* pPreview = Control<QWidget>("static1039");
        // grab renders the widget at the time of the call, so repeated calls inside WaitUntil pick
        // up a later redraw.
        return pPreview->grab().toImage();
    }
    // The preview column at x 150 as a string: T Tx back, R Rx back, B border.
    std::string PreviewColumn()
    {
        const QImage image = Preview();
        std::string column;
        for (int y = 0; y < image.height(); ++y) {
            const std::uint32_t cr = RefFromColor(image.pixelColor(150, y));
            // The border is tested first, then Tx, then Rx. When both backgrounds are equal the Rx
            // rows therefore come out as T. A colour that is none of the three gives '?', which
            // never matches an expected column.
            column += cr == kBorderShown ? 'B' : cr == m_crTxBack ? 'T' : cr == m_crRxBack ? 'R' : '?';
        }
        return column;
    }
    // The column expected for row height h, period 2h + 1.
    static std::string ExpectedColumn(int h, int nHeight)
    {
        std::string column;
        for (int y = 0; y < nHeight; ++y) {
            // For h = 13 the period is 27: offsets 0 to 12 are T, 13 is B, 14 to 25 are R and 26
            // is B. Offset 0 is B as well, as the second half of the double line, except at the
            // very top, where no pair stands above.
            const int r = y % (2 * h + 1);
            column += (r == h || r == 2 * h || (r == 0 && y > 0)) ? 'B' : r < h ? 'T' : 'R';
        }
        return column;
    }
    // Distinct backgrounds so the bands show in the samples.
    void StoreBackgrounds()
    {
        // The two members must be set before this call, and the call must come before Open.
        // PreviewColumn compares with the same members, so stored and expected colours cannot
        // drift apart.
        WriteSettingNumber(Setting::TxBGColor, m_crTxBack);
        WriteSettingNumber(Setting::RxBGColor, m_crRxBack);
    }

    CColorLogPrompter m_prompter;
    // Declared after m_prompter, so the dialog is destroyed first and the prompter it was given
    // outlives it.
    std::unique_ptr<CScreenSetDlg> m_pDlg;
    int m_nReloads = 0;
    // Zero is also the default background of both rows, so PreviewColumn works in tests that store
    // no colours.
    std::uint32_t m_crTxBack = 0;
    std::uint32_t m_crRxBack = 0;
};

TEST_F(CScreenSetDlgTest, EmptyStoreShowsTheDefaults)
{
    Open();
    EXPECT_EQ(m_pDlg->windowTitle(), QStringLiteral("Screen Settings"));
    EXPECT_EQ(FaceBox()->currentText(), Entry(QStringLiteral("Ms Sans serif")));
    EXPECT_EQ(SizeBox()->currentText(), QStringLiteral("10"));
    EXPECT_TRUE(SizeBox()->isEnabled());
    EXPECT_EQ(Swatch("button1035")->Color(), 0x00FF00u);
    EXPECT_EQ(Swatch("button1036")->Color(), 0u);
    EXPECT_EQ(Swatch("button1037")->Color(), 0x0000FFu);
    EXPECT_EQ(Swatch("button1038")->Color(), 0u);
    // Reads the drawn centre of the button as well, since a correct Color() alone would not show
    // that the swatch is painted with it.
    const QImage swatch = Swatch("button1035")->grab().toImage();
    EXPECT_EQ(RefFromColor(swatch.pixelColor(swatch.width() / 2, swatch.height() / 2)), 0x00FF00u);
    // Both backgrounds black: the rows show through the border lines, 21 high with a period of 43.
    std::string expected = ExpectedColumn(21, 93);
    // With equal backgrounds PreviewColumn cannot report R, so the expected column has to use T
    // for both rows.
    std::replace(expected.begin(), expected.end(), 'R', 'T');
    EXPECT_EQ(PreviewColumn(), expected);
    // The column line is at 4 * 10 = 40 for the default size.
    EXPECT_EQ(RefFromColor(Preview().pixelColor(40, 10)), kBorderShown);
}

TEST_F(CScreenSetDlgTest, SizeListHoldsTheTemplateEntriesInOrder)
{
    Open();
    QStringList sizes;
    for (int i = 0; i < SizeBox()->count(); ++i)
        sizes.append(SizeBox()->itemText(i));
    // Compared as a list, so order and completeness are both checked. Size 9, which raster faces
    // use, is not among the entries.
    EXPECT_EQ(sizes, (QStringList{"6", "8", "10", "12", "14", "16"}));
    EXPECT_TRUE(FaceBox()->isEditable());
    EXPECT_TRUE(SizeBox()->isEditable());
}

TEST_F(CScreenSetDlgTest, FaceListHoldsTheInstalledFacesAndAStoredMissingOne)
{
    const QStringList families = Families();
    ASSERT_FALSE(families.isEmpty());
    const QString strText = TextFace();
    for (const QString& strStored :
         {QStringLiteral("No Such Face 7"), QStringLiteral("Fixedsys"), QStringLiteral("돋움체"), strText}) {
        SCOPED_TRACE(strStored.toStdString());
        // Which of the stored faces exist depends on the machine, so the test works this out and
        // accepts either form of entry.
        const bool bMissing = !families.contains(strStored);
        WriteSettingText(Setting::FontName, strStored);
        Open();
        // A missing face adds one entry at the top, and the installed faces start after it.
        const int nFirstInstalled = bMissing ? 1 : 0;
        if (bMissing) {
            EXPECT_EQ(FaceBox()->itemText(0), strStored + QStringLiteral(" (not installed)"));
            // The item's data keeps the bare name, while its text carries the suffix shown to the
            // user.
            EXPECT_EQ(FaceBox()->itemData(0).toString(), strStored);
        }
        EXPECT_EQ(FaceBox()->currentText(), Entry(strStored));
        // The rest are the installed faces: fixed-pitch first, each group sorted.
        QStringList listed;
        for (int i = nFirstInstalled; i < FaceBox()->count(); ++i)
            listed.append(FaceBox()->itemText(i));
        // Sorted copies show that the list has the same faces as the machine, whatever their
        // order. The loop below then checks the order on the unsorted list.
        QStringList sortedListed = listed;
        QStringList sortedFamilies = families;
        sortedListed.sort();
        sortedFamilies.sort();
        EXPECT_EQ(sortedListed, sortedFamilies);
        for (int i = 1; i < listed.size(); ++i) {
            const bool bPrevFixed = QFontDatabase::isFixedPitch(listed[i - 1]);
            const bool bFixed = QFontDatabase::isFixedPitch(listed[i]);
            // Once a proportional face has appeared, no fixed-pitch face may follow. Names are
            // compared only between neighbours of the same group, because sorting starts again at
            // the boundary.
            EXPECT_TRUE(bPrevFixed || !bFixed) << listed[i].toStdString() << " after a proportional face";
            if (bPrevFixed == bFixed) {
                EXPECT_LE(listed[i - 1].compare(listed[i], Qt::CaseInsensitive), 0) << listed[i].toStdString();
            }
        }
        // The stored face stays selectable after another choice, and OK stores the bare name.
        Choose(FaceBox(), strStored == strText ? families.first() : strText);
        // The entry is picked by its listed text, with the suffix if the face is missing, yet the
        // setting must come back without it.
        Choose(FaceBox(), Entry(strStored));
        Click("button1");
        EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
        EXPECT_EQ(ReadSettingText(Setting::FontName), strStored);
        // The dialog is closed before the next face is stored, so the next pass starts from the
        // store alone.
        m_pDlg.reset();
    }
}

TEST_F(CScreenSetDlgTest, RasterFacesFixTheSizeAtNineAndGreyTheSizeBox)
{
    // The two colours differ from each other and from the border, so each band can be recognised
    // in the column.
    m_crTxBack = 0x400000;
    m_crRxBack = 0x004000;
    StoreBackgrounds();
    const QString strText = TextFace();
    for (const char* szFace : {"System", "Fixed00", "Fixed07", "Fixed15", "Fixedsys"}) {
        SCOPED_TRACE(szFace);
        // Stored, the face is listed even where it is not installed.
        WriteSettingText(Setting::FontName, QString::fromLatin1(szFace));
        Open();
        // Moves to a text face at size 16 first, so that the raster choice is a real change with a
        // visible effect: the row height falls from 34 to 20.
        Choose(FaceBox(), strText);
        Choose(SizeBox(), QStringLiteral("16"));
        ASSERT_TRUE(WaitUntil([&] { return PreviewColumn() == ExpectedColumn(34, 93); }));
        Choose(FaceBox(), Entry(QString::fromLatin1(szFace)));
        ASSERT_TRUE(WaitUntil([&] { return !SizeBox()->isEnabled(); }));
        // The box shows 9 although the list has no such entry, which works because the box is
        // editable.
        EXPECT_EQ(SizeBox()->currentText(), QStringLiteral("9"));
        EXPECT_TRUE(WaitUntil([&] { return PreviewColumn() == ExpectedColumn(20, 93); }));
        Choose(FaceBox(), strText);
        ASSERT_TRUE(WaitUntil([&] { return SizeBox()->isEnabled(); }));
        // Going back to a text face enables the box again but does not bring back the earlier 16.
        EXPECT_EQ(SizeBox()->currentText(), QStringLiteral("9"));
        m_pDlg.reset();
    }
}

TEST_F(CScreenSetDlgTest, StoredRasterFaceLeavesTheSizeBoxEnabledUntilAChange)
{
    WriteSettingText(Setting::FontName, QStringLiteral("System"));
    WriteSettingText(Setting::FontSize, QStringLiteral("12"));
    Open();
    EXPECT_EQ(FaceBox()->currentText(), Entry(QStringLiteral("System")));
    EXPECT_EQ(SizeBox()->currentText(), QStringLiteral("12"));
    // Opening alone does not apply the raster rule: the stored size 12 stays and can be changed.
    EXPECT_TRUE(SizeBox()->isEnabled());
    // Changing the size is enough to trigger the rule for the face already selected, so the 14
    // just picked is replaced by 9.
    Choose(SizeBox(), QStringLiteral("14"));
    EXPECT_TRUE(WaitUntil([&] { return !SizeBox()->isEnabled(); }));
    EXPECT_EQ(SizeBox()->currentText(), QStringLiteral("9"));
}

TEST_F(CScreenSetDlgTest, TypedSizeRedrawsThePreview)
{
    m_crTxBack = 0x400000;
    m_crRxBack = 0x004000;
    StoreBackgrounds();
    Open();
    // Checks the start state at size 10 with rows of 21, so the later match at 34 shows that
    // typing caused a redraw.
    EXPECT_EQ(PreviewColumn(), ExpectedColumn(21, 93));
    TypeSize(QStringLiteral("16"));
    EXPECT_TRUE(WaitUntil([&] { return PreviewColumn() == ExpectedColumn(34, 93); }));
}

TEST_F(CScreenSetDlgTest, SizeTallerThanThePreviewLeavesItWithoutLabels)
{
    Open();
    TypeSize(QStringLiteral("90"));
    // 90 + 9 is more than 93, so labels are left out, and the column line at 4 * 90 lies beyond
    // the right edge. With the default black Tx background the whole picture must be black. The
    // grab is repeated on each attempt, because the redraw may come after the typing.
    ASSERT_TRUE(WaitUntil([&] {
        const QImage image = Preview();
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (image.pixelColor(x, y) != Qt::black)
                    return false;
        return true;
    }));
}

TEST_F(CScreenSetDlgTest, SizesBelowOneAreDrawnAsTheSmallestAndRefusedAtOk)
{
    m_crTxBack = 0x400000;
    m_crRxBack = 0x004000;
    StoreBackgrounds();
    Open();
    // None of these texts gives a number of 1 or more: zero, a negative number, no number at all,
    // and zero with two digits. Each must draw like size 6, with rows of 13.
    for (const char* szSize : {"0", "-4", "x", "00"}) {
        SCOPED_TRACE(szSize);
        TypeSize(QString::fromLatin1(szSize));
        EXPECT_TRUE(WaitUntil([&] { return PreviewColumn() == ExpectedColumn(13, 93); }));
        Click("button1");
        // The list must hold exactly one message per click, so a message left from the pass before
        // would fail here.
        EXPECT_EQ(m_prompter.m_script.TakeMessages(),
                  QStringList{QStringLiteral("Please enter a font size of 1 or more.")});
        // The dialog has to stay open after the refusal, and the next pass types into this same
        // dialog.
        EXPECT_TRUE(m_pDlg->isVisible());
        // Only the two backgrounds stored at the start may be present, which shows that a refused
        // OK writes none of the values.
        EXPECT_EQ(StoredSettingNames(), (QStringList{QStringLiteral("RxBGColor"), QStringLiteral("TxBGColor")}));
        EXPECT_EQ(m_nReloads, 0);
    }
}

TEST_F(CScreenSetDlgTest, ColourButtonOpensTheChooserWithTheCurrentColour)
{
    Open();
    const struct {
        const char* szButton;
        std::uint32_t crBefore;
    } buttons[] = {{"button1035", 0x00FF00}, {"button1036", 0}, {"button1037", 0x0000FF}, {"button1038", 0}};
    // Each button gets its own colour, rising by 0x010101 from 0x102030 to 0x132333, so a colour
    // that went to the wrong button would be noticed.
    std::uint32_t crChosen = 0x102030;
    for (const auto& b : buttons) {
        SCOPED_TRACE(b.szButton);
        // The answer must be queued before the click, because the chooser asks for it while the
        // click is being handled.
        m_prompter.m_script.AnswerColor(crChosen);
        Click(b.szButton);
        ASSERT_FALSE(m_prompter.m_opened.empty());
        EXPECT_EQ(m_prompter.m_opened.back(), b.crBefore);
        EXPECT_EQ(Swatch(b.szButton)->Color(), crChosen);
        crChosen += 0x010101;
    }
    // Cancel in the chooser keeps the colour.
    m_prompter.m_script.AnswerColor(std::nullopt);
    Click("button1036");
    // Still the colour chosen for this button in the loop: 0x102030 + 0x010101 = 0x112131.
    EXPECT_EQ(Swatch("button1036")->Color(), 0x112131u);
    // The Rx background shows in the preview between the rows.
    EXPECT_TRUE(WaitUntil([&] { return RefFromColor(Preview().pixelColor(150, 25)) == 0x132333u; }));
}

TEST_F(CScreenSetDlgTest, OkStoresTheSevenValuesAndReloadsTheViews)
{
    // A border colour that is not the default, with a non-zero top byte, must come back from OK
    // unchanged.
    WriteSettingNumber(Setting::BorderColor, 0x12345678u);
    Open();
    m_prompter.m_script.AnswerColor(0x00AA00u);
    Click("button1038");
    const QString strText = TextFace();
    Choose(FaceBox(), strText);
    Choose(SizeBox(), QStringLiteral("14"));
    Click("button1");
    EXPECT_EQ(m_pDlg->result(), QDialog::Accepted);
    // One OK must reload the views exactly once, however many values were changed.
    EXPECT_EQ(m_nReloads, 1);
    // The first three colours were not touched in this test, so OK is expected to store them with
    // the defaults the dialog showed.
    EXPECT_EQ(ReadSettingNumber(Setting::TxFontColor), 0x00FF00u);
    EXPECT_EQ(ReadSettingNumber(Setting::TxBGColor), 0u);
    EXPECT_EQ(ReadSettingNumber(Setting::RxFontColor), 0x0000FFu);
    EXPECT_EQ(ReadSettingNumber(Setting::RxBGColor), 0x00AA00u);
    EXPECT_EQ(ReadSettingNumber(Setting::BorderColor), 0x12345678u);
    EXPECT_EQ(ReadSettingText(Setting::FontSize), QStringLiteral("14"));
    EXPECT_EQ(ReadSettingText(Setting::FontName), strText);
}

TEST_F(CScreenSetDlgTest, OkOnAnEmptyStoreWritesTheDefaultsBack)
{
    Open();
    Click("button1");
    EXPECT_EQ(StoredSettingNames(), (QStringList{"BorderColor", "FontName", "FontSize", "RxBGColor", "RxFontColor",
                                                 "TxBGColor", "TxFontColor"}));
    // The full default must be written, not the three-byte value that the preview draws.
    EXPECT_EQ(ReadSettingNumber(Setting::BorderColor), kBorderDefault);
    EXPECT_EQ(ReadSettingText(Setting::FontName), QStringLiteral("Ms Sans serif"));
}

TEST_F(CScreenSetDlgTest, CancelAfterAColourChangeChangesNothing)
{
    Open();
    // Changes both a colour and the size before cancelling, so a value written ahead of OK would
    // show up in the store.
    m_prompter.m_script.AnswerColor(0xFFFFFFu);
    Click("button1035");
    TypeSize(QStringLiteral("12"));
    Click("button2");
    EXPECT_EQ(m_pDlg->result(), QDialog::Rejected);
    EXPECT_TRUE(StoredSettingNames().isEmpty());
    // Cancel must not reload the views either, even though the colour had already changed in the
    // dialog.
    EXPECT_EQ(m_nReloads, 0);
}

} // namespace
