// SPDX-License-Identifier: GPL-3.0-or-later
// The Screen Settings preview and colour swatch pictures, checked pixel by
// pixel on images of the preview control's size.

#include "platform/ui/color_ref.h"
#include "prefs/color_swatch.h"
#include "prefs/screen_preview.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace {

// At 93 pixels the height cuts through a row pair for the tested sizes, so the bottom edge is
// exercised as well.
constexpr QSize kSize(219, 93);
// Colours are written with blue in the high byte and red in the low byte, as in a Windows
// COLORREF, so 0x800000 is blue and 0x0000FF is red.
constexpr std::uint32_t kTxBack = 0x800000; // navy
constexpr std::uint32_t kRxBack = 0x008000; // green
constexpr std::uint32_t kBorder = 0x0000FF; // red
constexpr std::uint32_t kWhite = 0xFFFFFF;
// Clear of the labels in every row.
constexpr int kSampleX = 150;

const ScreenColors kColors{kWhite, kTxBack, kWhite, kRxBack, kBorder};

QImage Draw(int nFontSize, PreviewVariant variant = PreviewVariant::Change, const ScreenColors& colors = kColors)
{
    QImage image(kSize, QImage::Format_RGB32);
    // Magenta is none of the colours the tests expect, so a pixel the preview fails to paint shows
    // up as a mismatch.
    image.fill(Qt::magenta);
    QPainter painter(&image);
    DrawScreenPreview(painter, kSize, colors, nFontSize,
                      MakePreviewLogFont(QStringLiteral("DejaVu Sans"), QString::number(nFontSize)), variant);
    return image;
}

// Converts to the same byte order as the colour constants, so the two can be compared directly.
std::uint32_t At(const QImage& image, int x, int y)
{
    return RefFromColor(image.pixelColor(x, y));
}

// Label pixels: the white text, or its smoothed edge, well away from the backgrounds.
bool IsLabelPixel(const QImage& image, int x, int y)
{
    // The three limits together exclude the plain areas: navy and green have no red, and the red
    // border has neither blue nor green.
    const QColor c = image.pixelColor(x, y);
    return c.red() > 150 && c.blue() > 60 && c.green() > 60;
}

// Searches from yFrom up to but not including yTo and returns the first row with a label pixel, or
// -1 if there is none. yTo must not go past the image height.
int TopLabelRow(const QImage& image, int yFrom, int yTo)
{
    for (int y = yFrom; y < yTo; ++y)
        for (int x = 0; x < image.width(); ++x)
            if (IsLabelPixel(image, x, y))
                return y;
    return -1;
}

// The period is 2 * nRowHeight + 1. For size 6 the Tx row covers 0 to 12, a line stands at 13, the
// Rx row covers 14 to 25, and the double line takes 26 and 27. Row 27 already belongs to the next
// period.
struct Geometry {
    int nSize;
    int nRowHeight;
    int nPeriod;
};

class CPreviewGeometryTest : public ::testing::TestWithParam<Geometry> {};

TEST_P(CPreviewGeometryTest, BandsLinesAndColumn)
{
    const auto [n, h, P] = GetParam();
    const QImage image = Draw(n);
    for (int top = 0; top < kSize.height(); top += P) {
        SCOPED_TRACE(top);
        // The Tx row; its first pixel row after the first pair is under the double line.
        for (int y = top == 0 ? 0 : top + 1; y < std::min(top + h, kSize.height()); ++y)
            EXPECT_EQ(At(image, kSampleX, y), kTxBack) << y;
        // The line can fall below the picture: at size 6 the last pair starts at 81, and 81 + 13 =
        // 94 is past the end.
        if (top + h < kSize.height()) {
            EXPECT_EQ(At(image, kSampleX, top + h), kBorder);
        }
        for (int y = top + h + 1; y < std::min(top + 2 * h, kSize.height()); ++y)
            EXPECT_EQ(At(image, kSampleX, y), kRxBack) << y;
        for (int y = top + 2 * h; y < std::min(top + 2 * h + 2, kSize.height()); ++y)
            EXPECT_EQ(At(image, kSampleX, y), kBorder) << y;
    }
    // The column line stands at four times the size, x 24 for size 6, and runs unbroken through
    // both row colours. The check after the loop shows that it is one pixel wide.
    for (int y = 0; y < kSize.height(); ++y)
        EXPECT_EQ(At(image, 4 * n, y), kBorder) << y;
    EXPECT_EQ(At(image, 4 * n + 1, h - 1), kTxBack);
}

INSTANTIATE_TEST_SUITE_P(ListedSizes, CPreviewGeometryTest,
                         ::testing::Values(Geometry{6, 13, 27}, Geometry{8, 17, 35}, Geometry{10, 21, 43},
                                           Geometry{12, 26, 53}, Geometry{14, 30, 61}, Geometry{16, 34, 69}),
                         [](const auto& info) { return "Size" + std::to_string(info.param.nSize); });

TEST(ScreenPreview, LabelsOnlyWhereTheyFitAboveTheBottom)
{
    // Size 6: Tx labels at 2, 29, 56 (83 + 13 > 93), Rx labels at 15, 42, 69.
    const QImage image = Draw(6);
    for (int y : {2, 29, 56, 15, 42, 69})
        EXPECT_NE(TopLabelRow(image, y, y + 13), -1) << y;
    // The last label that fits starts at 69 and its row ends before 84, so label pixels from here
    // on would belong to one that should have been left out.
    EXPECT_EQ(TopLabelRow(image, 84, kSize.height()), -1);
    // Text must not run past the column line at x 24. ASSERT stops at the first bad pixel instead
    // of reporting thousands.
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 4 * 6 + 1; x < kSize.width(); ++x)
            ASSERT_FALSE(IsLabelPixel(image, x, y)) << x << "," << y;
}

TEST(ScreenPreview, LabelsStandLowerAfterAButtonRedrawForLargeSizes)
{
    for (int n : {12, 16}) {
        SCOPED_TRACE(n);
        const int nChange = TopLabelRow(Draw(n, PreviewVariant::Change), 0, 20);
        const int nButton = TopLabelRow(Draw(n, PreviewVariant::Button), 0, 20);
        ASSERT_NE(nChange, -1);
        // Integer division gives 12 / 3 - 2 = 2 and 16 / 3 - 2 = 3 pixels. For size 8 the result
        // is 0, which is why the two variants must be identical below.
        EXPECT_EQ(nButton - nChange, n / 3 - 2);
    }
    EXPECT_EQ(Draw(8, PreviewVariant::Change), Draw(8, PreviewVariant::Button));
}

TEST(ScreenPreview, SizeTallerThanThePreviewHasNoLabels)
{
    // 85 + 9 > 93; the Tx row covers everything and the column is off the picture.
    const QImage image = Draw(85);
    for (int y = 0; y < kSize.height(); ++y)
        for (int x = 0; x < kSize.width(); ++x)
            ASSERT_EQ(At(image, x, y), kTxBack) << x << "," << y;
    // 84 + 9 = 93 still fits, so this is the largest size with labels.
    EXPECT_NE(TopLabelRow(Draw(84), 0, kSize.height()), -1);
}

TEST(ScreenPreview, SizesBelowOneDrawAsTheSmallestListedSize)
{
    // Draw passes the size both as a number and as the font's text, so the fallback has to hold
    // for the geometry and for the font.
    const QImage smallest = Draw(6);
    for (int n : {0, -1, -40})
        EXPECT_EQ(Draw(n), smallest) << n;
}

TEST(ScreenPreview, PreviewFontFollowsTheHeightRuleAndCutsLongFaces)
{
    // The heights do not grow evenly (9 gives -14, 10 gives -18), so they are listed one by one.
    // An empty size gives the height of size 6.
    const struct {
        const char* szSize;
        int nHeight;
    } cases[] = {{"6", -11}, {"8", -13}, {"9", -14}, {"10", -18}, {"12", -20}, {"14", -22}, {"16", -24}, {"", -11}};
    for (const auto& c : cases)
        EXPECT_EQ(MakePreviewLogFont(QStringLiteral("Face"), QString::fromLatin1(c.szSize)).nHeight, c.nHeight)
            << c.szSize;
    // A Windows LOGFONT face holds 32 characters with its terminator, which leaves 31 for the
    // name.
    const QString strLong(40, QLatin1Char('F'));
    EXPECT_EQ(MakePreviewLogFont(strLong, QStringLiteral("10")).strFace, strLong.left(31));
}

TEST(ScreenPreview, RasterFacesByTheirNameStart)
{
    // The match is on a prefix and is case-sensitive: "Systemic" counts, while "system" and "
    // System" with a leading blank do not.
    for (const char* szFace : {"System", "Systemic", "Fixed00", "Fixed15", "Fixedsys"})
        EXPECT_TRUE(IsRasterFace(QString::fromLatin1(szFace))) << szFace;
    for (const char* szFace : {"system", "fixedsys", "Ms Sans serif", " System", ""})
        EXPECT_FALSE(IsRasterFace(QString::fromLatin1(szFace))) << szFace;
}

TEST(ColorSwatch, EdgesFrameAndColour)
{
    constexpr std::uint32_t kColour = 0x3366CC;
    constexpr std::uint32_t kGrey = 0xEAEAEA;
    QImage image(24, 18, QImage::Format_RGB32);
    image.fill(Qt::magenta);
    {
        QPainter painter(&image);
        DrawColorSwatch(painter, image.rect(), kColour);
    }
    // On a 24 by 18 swatch the left and top edges are white and also take the corners (23, 0) and
    // (0, 17). The right and bottom edges are black. Two grey pixels follow inside each edge, and
    // the colour fills x 3 to 20 and y 3 to 14.
    const struct {
        int x, y;
        std::uint32_t cr;
    } samples[] = {
        {0, 0, kWhite},  {10, 0, kWhite}, {23, 0, kWhite},   {0, 9, kWhite},   {0, 17, kWhite},
        {23, 9, 0},      {10, 17, 0},     {23, 17, 0},       {1, 9, kGrey},    {2, 9, kGrey},
        {10, 1, kGrey},  {10, 2, kGrey},  {22, 9, kGrey},    {21, 9, kGrey},   {10, 16, kGrey},
        {10, 15, kGrey}, {3, 3, kColour}, {20, 14, kColour}, {10, 9, kColour},
    };
    for (const auto& s : samples)
        EXPECT_EQ(At(image, s.x, s.y), s.cr) << s.x << "," << s.y;
}

} // namespace
