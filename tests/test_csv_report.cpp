// The CSV report of a run, saved from the real progress dialog.
#include "app/TorvaneApp.h"
#include "queue/TorvaneDlg.h"
#include "res/resource.h"
#include "run/DlgProgressNew.h"

#include "support/files.h"
#include "support/modal.h"
#include "support/repair_stubs.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Writes each UTF-16 unit as two bytes, low byte first, with no byte-order mark, giving the exact
// bytes the report must hold.
QByteArray Utf16Le(const QString& text)
{
    QByteArray bytes;
    for (QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    return bytes;
}

// Header row of every report: each field in double quotes, comma-separated, ending in CR LF. It is
// 68 characters, so 136 bytes once encoded.
const QString kHeaderLine = QStringLiteral("\"Photo File\",\"Reference Photo File\",\"Status\",\"Saved File Location\"\r\n");

class CsvReportTest : public RepairWorkspaceTest {
protected:
    // Points the owner's output folder at out below the workspace and sets the profile name, which
    // later appears as the caption of error boxes.
    void SetUp() override
    {
        RepairWorkspaceTest::SetUp();
        m_owner.m_strOutputFolder = CString(P("out"));
        theApp.SetProfileNames(CString(L"Zelmar Photo Repair"));
    }

    // Clicks "Save report to CSV" with the given answer to the save picker.
    static void Save(CDlgProgressNew& dlg, const QString& path)
    {
        // An empty path queues a null answer, which the picker takes as Cancel; otherwise the path
        // is the single chosen file. The answer is queued before the click that consumes it.
        PromptSeam::Instance().fileAnswers.push_back(path.isEmpty() ? std::nullopt : std::optional<QStringList>(QStringList{path}));
        QAbstractButton* button = Button(&dlg, IDC_BTN_SAVE_REPORT);
        ASSERT_NE(button, nullptr);
        // An ASSERT in a void helper only returns from Save, so a missing or hidden button fails
        // the test without any click.
        ASSERT_TRUE(button->isVisible());
        button->click();
    }

    // Owner handed to each run; its output folder decides saved locations such as out/Rec_a.jpg/.
    CTorvaneDlg m_owner;
};

}  // namespace

TEST_F(CsvReportTest, WritesTheWorkedExampleByteForByte)
{
    AfterRun(&m_owner, {In("IMG_0001.JPG"), In("none-IMG_0002.JPG")}, [&](CDlgProgressNew& dlg) {
        ASSERT_EQ(dlg.m_wndList.GetItemCount(), 2);
        // The example's texts in place of the run's own paths.
        dlg.m_wndList.SetItemText(0, 0, L"/Photos/IMG_0001.JPG");
        dlg.m_wndList.SetItemText(0, 2, L"Success");
        dlg.m_wndList.SetItemText(0, 3, L"/Repaired/Rec_IMG_0001.JPG/");
        dlg.m_wndList.SetItemText(1, 0, L"/Photos/IMG_0002.JPG");
        dlg.m_wndList.SetItemText(1, 2, L"Process failed");
        dlg.m_wndList.SetItemText(1, 3, L"");
        Save(dlg, P("report.csv"));

        // Every field is quoted, the second column is always empty, an empty location is written
        // as two quotes, and each row ends in CR LF.
        const QByteArray expected = Utf16Le(kHeaderLine
                                            + "\"/Photos/IMG_0001.JPG\",\"\",\"Success\",\"/Repaired/Rec_IMG_0001.JPG/\"\r\n"
                                              "\"/Photos/IMG_0002.JPG\",\"\",\"Process failed\",\"\"\r\n");
        const QByteArray written = ReadAll(P("report.csv"));
        EXPECT_EQ(written, expected);
        // Raw byte checks of the start and end, written without Utf16Le, so the helper's own
        // encoding is not the only witness.
        EXPECT_TRUE(written.startsWith(QByteArray::fromHex("220050006800"
                                                           "6f00")));
        EXPECT_TRUE(written.endsWith(QByteArray::fromHex("22002c00220022000d000a00")));

        // The picker is asked exactly once, proposing .csv, confirming overwrites and offering two
        // filters; a successful save raises no message box.
        const std::vector<PromptRecord> saves = Asked(PromptRecord::SaveFile);
        ASSERT_EQ(saves.size(), 1u);
        EXPECT_EQ(saves[0].defaultSuffix, CString(L".csv"));
        EXPECT_TRUE(saves[0].confirmOverwrite);
        EXPECT_EQ(saves[0].filters, QStringList({"CSV Files (*.csv)", "All Files (*.*)"}));
        EXPECT_TRUE(Asked(PromptRecord::MessageBox).empty());
        dlg.EndDialog(IDOK);
    });
}

TEST_F(CsvReportTest, TheRunsOwnRowsAndAnEmptyList)
{
    const QString good = In("a.jpg");
    const QString bad = In("none.jpg");
    AfterRun(&m_owner, {good, bad}, [&](CDlgProgressNew& dlg) {
        Save(dlg, P("run"));  // no suffix typed: ".csv" is added
        const QString job = P("out/Rec_a.jpg/");
        // The good file's location is its job folder under out, ending in a separator; the failed
        // file's location is empty.
        const QString expected = kHeaderLine + "\"" + good + "\",\"\",\"Success\",\"" + job + "\"\r\n" + "\"" + bad
                                 + "\",\"\",\"Process failed\",\"\"\r\n";
        const QByteArray written = ReadAll(P("run.csv"));
        EXPECT_EQ(written, Utf16Le(expected));
        // The location ends with the separator and then the closing quote.
        EXPECT_TRUE(written.contains(Utf16Le("Rec_a.jpg/\"\r\n")));
        dlg.EndDialog(IDOK);
    });
    AfterRun(&m_owner, {}, [&](CDlgProgressNew& dlg) {
        Save(dlg, P("empty.csv"));
        const QByteArray written = ReadAll(P("empty.csv"));
        // An empty run still writes the header alone: 68 units of two bytes each, with nothing
        // before them.
        EXPECT_EQ(written.size(), 136);
        EXPECT_EQ(written, Utf16Le(kHeaderLine));
        dlg.EndDialog(IDOK);
    });
}

TEST_F(CsvReportTest, CancelledRowsOfAStoppedRunHaveEmptyLocations)
{
    const QStringList files = {In("a.jpg"), In("b.jpg"), In("c.jpg")};
    // Holding a.jpg's job keeps the run busy, so Stop can be clicked mid-run.
    HoldJob(m_stubs, "a.jpg");
    ModalScript script;
    CDlgProgressNew dlg;
    HandOver(dlg, &m_owner, files);
    script.Then([&](CDialog*) {
        // Row 0 showing Processing... proves the held job has started before the stop.
        ASSERT_TRUE(WaitUntil([&] { return dlg.m_wndList.GetItemText(0, 2) == CString(L"Processing..."); }));
        // Queues Yes for the confirmation box that the Stop click raises.
        PromptSeam::Instance().messageBoxAnswers.push_back(IDYES);
        Button(&dlg, IDC_BTN_STOP)->click();
        // Releasing after Stop lets the held job finish: row 0 ends as Success, while rows never
        // started are Cancelled with empty locations.
        ReleaseJob(m_stubs, "a.jpg");
        // The report is saved only after the run has stopped.
        ASSERT_TRUE(WaitUntil([&] { return !dlg.m_bRunning; }));
        Save(dlg, P("stopped.csv"));
        const QString expected = kHeaderLine + "\"" + files[0] + "\",\"\",\"Success\",\"" + P("out/Rec_a.jpg/") + "\"\r\n"
                                 + "\"" + files[1] + "\",\"\",\"Cancelled\",\"\"\r\n" + "\"" + files[2] + "\",\"\",\"Cancelled\",\"\"\r\n";
        EXPECT_EQ(ReadAll(P("stopped.csv")), Utf16Le(expected));
        dlg.EndDialog(IDOK);
    });
    dlg.DoModal();
}

TEST_F(CsvReportTest, ReplacesAnExistingFileWholeAndCancelWritesNothing)
{
    AfterRun(&m_owner, {In("a.jpg")}, [&](CDlgProgressNew& dlg) {
        const QString target = P("report.csv");
        {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            // Ten thousand bytes, far more than the report, so any leftover tail of the old file
            // would show.
            old.write(QByteArray(10000, 'o'));
        }
        Save(dlg, target);
        const QByteArray first = ReadAll(target);
        EXPECT_TRUE(first.startsWith(Utf16Le(kHeaderLine)));
        // The new file is shorter than the old content and holds none of its filler, so the file
        // was truncated rather than written over in place.
        EXPECT_LT(first.size(), 10000);
        EXPECT_FALSE(first.contains("oooo"));
        Save(dlg, target);
        // Saving again to the same path gives identical bytes.
        EXPECT_EQ(ReadAll(target), first);

        Save(dlg, QString());  // Cancel
        Save(dlg, QString());
        // Two cancels leave the report untouched, create no other .csv file and raise no message
        // box.
        EXPECT_EQ(ReadAll(target), first);
        EXPECT_EQ(QDir(m_dir.path()).entryList({"*.csv"}), QStringList({"report.csv"}));
        EXPECT_TRUE(Asked(PromptRecord::MessageBox).empty());
        dlg.EndDialog(IDOK);
    });
}

TEST_F(CsvReportTest, AwkwardNamesReadBackThroughAStandardCsvReader)
{
    // A name holding quotes, a comma and a newline, each of which CSV must quote or escape.
    const QString awkward = In("say \"cheese\", then\nsmile.jpg");
    AfterRun(&m_owner, {awkward}, [&](CDlgProgressNew& dlg) {
        Save(dlg, P("awkward.csv"));
        dlg.EndDialog(IDOK);
    });
    QProcess reader;
    // Python's csv module reads the file as UTF-16 LE with newline='' so that quoted line breaks
    // stay inside fields, then prints the rows as JSON. python3 must be on the path.
    reader.start("python3", {"-c",
                             "import csv,sys,json\n"
                             "rows=list(csv.reader(open(sys.argv[1],encoding='utf-16-le',newline='')))\n"
                             "print(json.dumps(rows))",
                             P("awkward.csv")});
    // Waits up to 30 seconds for the reader to finish.
    ASSERT_TRUE(reader.waitForFinished(30000));
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    // Quotes and newlines are escaped here as json.dumps escapes them, so the reader must recover
    // the name and the location exactly.
    const QString expected = QStringLiteral("[[\"Photo File\", \"Reference Photo File\", \"Status\", \"Saved File Location\"], [%1, \"\", \"Success\", %2]]")
                                 .arg(QString("\"%1\"").arg(QString(awkward).replace("\"", "\\\"").replace("\n", "\\n")),
                                      QString("\"%1\"").arg(QString(P("out/Rec_say \"cheese\", then\nsmile.jpg/")).replace("\"", "\\\"").replace("\n", "\\n")));
    EXPECT_EQ(QString::fromUtf8(reader.readAllStandardOutput()).trimmed(), expected);
}

TEST_F(CsvReportTest, AFileThatCannotBeWrittenIsToldAndLeavesNothing)
{
    // An empty plain file named plain makes any path below it impossible to open.
    QFile plain(P("plain"));
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.close();
    AfterRun(&m_owner, {In("a.jpg")}, [&](CDlgProgressNew& dlg) {
        const CString before = dlg.m_wndList.GetItemText(0, 2);
        // A folder that cannot exist: below a plain file.
        const QString unopenable = P("plain/report.csv");
        Save(dlg, unopenable);
        std::vector<PromptRecord> boxes = Asked(PromptRecord::MessageBox);
        ASSERT_EQ(boxes.size(), 1u);
        EXPECT_EQ(boxes[0].text, CString(L"Unable to create file at location : ") + CString(unopenable) + L"\nPlease select different location.");
        EXPECT_EQ(boxes[0].caption, CString(L"Zelmar Photo Repair"));
        // A failed open leaves no file behind.
        EXPECT_FALSE(QFileInfo::exists(unopenable));

        // A write that fails part-way: a report name that leads to a device
        // that is always full.
        if (QFileInfo::exists("/dev/full")) {
            const QString full = P("full.csv");
            // The open through the link succeeds and only the write fails, giving a second message
            // with different text.
            ASSERT_TRUE(QFile::link("/dev/full", full));
            Save(dlg, full);
            boxes = Asked(PromptRecord::MessageBox);
            ASSERT_EQ(boxes.size(), 2u);
            EXPECT_EQ(boxes[1].text, CString(L"Unable to write the report to : ") + CString(full) + L"\nThe report was not saved.");
            // Only a report the save made is removed, never a device.
            EXPECT_TRUE(QFileInfo::exists("/dev/full"));
        }
        // After either failure the dialog stays open and its list is unchanged.
        EXPECT_TRUE(dlg.m_hWnd->isVisible());
        EXPECT_EQ(dlg.m_wndList.GetItemText(0, 2), before);
        EXPECT_EQ(dlg.m_wndList.GetItemCount(), 1);
        dlg.EndDialog(IDOK);
    });
}

TEST_F(CsvReportTest, ColumnHeadingsComeFromTheHeader)
{
    AfterRun(&m_owner, {}, [&](CDlgProgressNew& dlg) {
        EXPECT_EQ(dlg.GetColumnHeading(&dlg.m_wndList, 0), CString(L"Photo File"));
        EXPECT_EQ(dlg.GetColumnHeading(&dlg.m_wndList, 3), CString(L"Saved File Location"));
        // Column indices past the last one, 4 or 99, give an empty heading.
        EXPECT_EQ(dlg.GetColumnHeading(&dlg.m_wndList, 4), CString());
        EXPECT_EQ(dlg.GetColumnHeading(&dlg.m_wndList, 99), CString());
        dlg.EndDialog(IDOK);
    });
}
