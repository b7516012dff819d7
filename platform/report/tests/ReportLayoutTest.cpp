/*
 * Checks the way from a filled report through its laid-out pages to a PDF file and a canvas.
 * MakeReport writes records straight into a report without a sink or viewer, and LayoutReport
 * turns them into pages that own their texts, so the report may be gone when they are examined.
 * The PDF test reads the text back with pdftotext, which must be installed.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include "PdfText.h"
#include "platform/report/ReportLayout.h"

using namespace tarvex::report;

namespace {

// Names no paper or orientation, so the defaults, A4 and landscape, apply. The hidden column
// carries the text "secret", which must appear nowhere in the output.
const char kTemplate[] =
    "[report]\ntitle = 噪声日报\n"
    "[parameters]\nName\n"
    "[header]\n测点：{Name}\n"
    "[detail]\nHidden | 隐藏列 | 0\nFlight | 航班号 | 30\nLevel | 声级 | 20\n"
    "[footer]\n报表结束\n";

std::unique_ptr<Report> MakeReport(int records) {
  auto report = std::make_unique<Report>();
  // EXPECT and not ASSERT, because a fatal assertion works only in functions that return void.
  EXPECT_TRUE(report->LoadFromText(kTemplate, "t.grf"));
  report->ParameterByName("Name").SetAsString("东跑道");
  for (int i = 0; i < records; ++i) {
    report->Append();
    report->FieldByName("Hidden").SetAsString("secret");
    report->FieldByName("Flight").SetAsString("MU" + std::to_string(1000 + i));
    report->FieldByName("Level").SetAsString("88.5");
    report->Post();
  }
  return report;
}

// Compares whole texts, so a caption or page number is found only when it is a single text of the
// page.
bool HasText(const ReportPage& page, const std::string& text) {
  for (const auto& t : page.texts)
    if (t.text == text) return true;
  return false;
}

std::filesystem::path TempFile(const std::string& name) {
  return std::filesystem::temp_directory_path() /
         (std::to_string(::getpid()) + "_" + name);
}

}  // namespace

TEST(ReportLayout, RecordsFlowOverPagesWithCaptionsOnEachAndTheFooterAfterTheLast) {
  const ReportPages pages = LayoutReport(*MakeReport(60));
  // 297 mm * 72 / 25.4 = 841.89 points, and 210 mm gives 595.28.
  EXPECT_NEAR(pages.width, 841.89, 0.01);  // A4 landscape
  EXPECT_NEAR(pages.height, 595.28, 0.01);
  ASSERT_GE(pages.pages.size(), 2u);
  const std::size_t last = pages.pages.size() - 1;
  for (std::size_t i = 0; i <= last; ++i) {
    SCOPED_TRACE(i);
    const ReportPage& page = pages.pages[i];
    EXPECT_TRUE(HasText(page, "航班号"));
    EXPECT_FALSE(HasText(page, "隐藏列"));
    EXPECT_FALSE(HasText(page, "secret"));
    EXPECT_EQ(HasText(page, "噪声日报"), i == 0);
    EXPECT_EQ(HasText(page, "测点：东跑道"), i == 0);
    EXPECT_EQ(HasText(page, "报表结束"), i == last);
    EXPECT_TRUE(HasText(page, "第 " + std::to_string(i + 1) + " 页 共 " +
                                  std::to_string(last + 1) + " 页"));
    // No text, the page number included, may reach into the lowest 36 points; 0.01 allows for
    // rounding.
    for (const auto& t : page.texts) EXPECT_LE(t.y + t.height, pages.height - 36 + 0.01);
  }
  int flights = 0;
  for (const auto& page : pages.pages)
    for (const auto& t : page.texts) flights += t.text.rfind("MU", 0) == 0;
  EXPECT_EQ(flights, 60);
  EXPECT_TRUE(HasText(pages.pages[1], "MU1059") || HasText(pages.pages[last], "MU1059"));
}

TEST(ReportLayout, PdfHoldsTheTextOfEveryPageAndAPageDrawsOnACanvas) {
  const ReportPages pages = LayoutReport(*MakeReport(60));
  const auto pdf = TempFile("report.pdf");
  std::string error;
  ASSERT_TRUE(SaveReportPdf(pages, pdf, error)) << error;
  const std::string text = PdfText(pdf);
  for (const char* expected : {"噪声日报", "测点：东跑道", "航班号", "MU1000", "MU1059", "报表结束"})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;
  EXPECT_EQ(text.find("secret"), std::string::npos);
  std::filesystem::remove(pdf);
  // PdfText leaves its extracted text beside the PDF file.
  std::filesystem::remove(pdf.string() + ".txt");

  EXPECT_FALSE(SaveReportPdf(pages, "/nonexistent/folder/report.pdf", error));
  EXPECT_NE(error.find("/nonexistent/folder/report.pdf"), std::string::npos);

  const tarvex::canvas::Canvas page = RenderReportPage(pages, 0, 96.0 / 72.0);
  // 841.89 * 96 / 72 = 1122.5 and 595.28 * 96 / 72 = 793.7, in whole pixels 1123 and 794.
  EXPECT_EQ(page.Width(), 1123);
  EXPECT_EQ(page.Height(), 794);
  EXPECT_EQ(page.GetPixel(5, 5), 0xFFFFFFFFu);
  int ink = 0;
  // Looks at every second pixel in both directions; the threshold only tells a drawn page from a
  // blank one.
  for (int y = 0; y < page.Height(); y += 2)
    for (int x = 0; x < page.Width(); x += 2) ink += page.GetPixel(x, y) != 0xFFFFFFFF;
  EXPECT_GT(ink, 1000);
}
