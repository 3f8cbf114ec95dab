// The Log menu's file commands through the real widgets: Back up…,
// Restore from backup… (in a new process too), Import… of a backup or a
// CSV file, Export to CSV…, and Clear's safety copy brought back. A file
// that cannot be used leaves the log alone.
#include "LogGuiFixture.h"

#include "ui/logmodule/frmLog.h"

#include "log/TestLog.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace tw::ui;
using namespace tw::test;
using tw::LogEntry;
using tw::TestLog;

namespace {

// Compares position by position, so both lists must come in the same order; the round trip test
// reads both sorted by TestedAt. Time, four readings and comment must match exactly, with no
// tolerance for rounding.
bool sameEntries(const QList<LogEntry> &a, const QList<LogEntry> &b)
{
    // Checked first because the loop runs to a.size() and would otherwise index past the end of a
    // shorter b.
    if (a.size() != b.size())
        return false;
    for (int i = 0; i < a.size(); ++i) {
        const LogEntry &x = a[i], &y = b[i];
        if (x.testedAt != y.testedAt || x.readings.ph != y.readings.ph || x.readings.temp != y.readings.temp
            || x.readings.calcium != y.readings.calcium || x.readings.alkalinity != y.readings.alkalinity
            || x.comment != y.comment)
            return false;
    }
    return true;
}

} // namespace

// Each test seeds the log in m_dataDir, drives a menu command through the real window with its
// answers scripted, then looks at the boxes recorded and at the files on disk. Where nothing may
// change, or everything must come back, a dumpOf taken beforehand is compared with one taken
// afterwards.
class TestLogBackup : public LogWindowTest {
    Q_OBJECT

private:
    // Gives a folder for backups and CSV files, so that listings of the files directly in
    // m_dataDir find only what the program put there. It may be called repeatedly, since mkpath
    // also succeeds on a folder that exists.
    QString elsewhere() const
    {
        const QString dir = m_dataDir + QStringLiteral("/elsewhere");
        QDir().mkpath(dir);
        return dir;
    }
    void restartMain()
    {
        // The old main window goes before the new one opens, so the two never have the log open
        // together. A frmLog pointer from before this call must not be used again; callers fetch a
        // new one with viewLog().
        m_f.reset();
        tw::test::openMainWindow(m_f);
    }

private slots:
    // A file name is quoted letter for letter too: exporting over a file
    // whose name looks like markup asks in the program's own plain box.
    void exportOverAFileAsksInPlainText_data()
    {
        // The button travels as an int and is cast back to a StandardButton in the test.
        QTest::addColumn<int>("press");
        QTest::addColumn<bool>("replaced");
        QTest::newRow("Yes replaces it") << int(QMessageBox::Yes) << true;
        QTest::newRow("No keeps it") << int(QMessageBox::No) << false;
    }

    void exportOverAFileAsksInPlainText()
    {
        QFETCH(int, press);
        QFETCH(bool, replaced);
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        QTemporaryDir folder;
        // A box left to guess the format would take this name for rich text and show an underlined
        // word in place of the tags, so the exact text and format checks below depend on such a
        // name.
        const QString path = folder.filePath(QStringLiteral("<u>pool<img src='pic.png'>.csv"));
        {
            // The block ends the QFile's life, so the old text is flushed and the file closed
            // before the export looks at it.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write("kept unless replaced");
        }
        frmLog *window = viewLog();
        QVERIFY(window);
        // The file dialog's answer has to be arranged before the action is triggered, because
        // runWithModals then carries the command through to its end.
        answerSaveDialog(path, nullptr);
        ModalScript script;
        script.press = QMessageBox::StandardButton(press);
        runWithModals([&] { window->findChild<QAction *>(QStringLiteral("actExportCsv"))->trigger(); },
                      script);
        // Guards the boxes[0] reads below, which would be out of range if no question had been
        // asked.
        QVERIFY(!script.boxes.empty());
        QCOMPARE(script.boxes[0].title, QStringLiteral("Export to CSV"));
        QCOMPARE(script.boxes[0].text, QFileInfo(path).fileName()
                                           + QStringLiteral(" already exists.\nDo you want to "
                                                            "replace it?"));
        for (const SeenBox &box : script.boxes)
            QCOMPARE(box.format, Qt::PlainText);
        // Yes leads to the question and one more box after the export; No ends the command at the
        // question. The cast gives both sides of QCOMPARE the same type.
        QCOMPARE(script.boxes.size(), size_t(replaced ? 2 : 1));
        // One line serves both rows: for Yes the old text must be gone, so false is compared with
        // false; for No it must still be there, so true with true.
        QCOMPARE(bytesOf(path) == "kept unless replaced", !replaced);
    }

    // Clear Log keeps a dated copy beside the log, says where, and Restore
    // from backup brings every entry back from it.
    void aClearedLogComesBackFromItsSafetyCopy()
    {
        seedLog(variedEntries());
        const QString original = dumpOf(logPath());
        frmLog *window = viewLog();
        ModalScript clear;
        // The box is answered by its button's text here, not by a standard button as in the export
        // test.
        clear.answer = QStringLiteral("Clear Log");
        runWithModals([&] { m_f->menuEntry("mnuClearLog")->trigger(); }, clear);
        QCOMPARE(clear.boxes.size(), size_t(1));
        QCOMPARE(TestLog(logPath()).count().value, 0);
        // The name holds a part the test cannot know beforehand, hence the wildcard. Exactly one
        // match is required, so first() below is the copy this Clear made.
        const QStringList copies =
            QDir(m_dataDir).entryList({QStringLiteral("tidewell-log-before-clear-*.sqlite")}, QDir::Files);
        QCOMPARE(copies.size(), 1);
        const QString copy = m_dataDir + QLatin1Char('/') + copies.first();
        QVERIFY2(clear.boxes[0].text.contains(QStringLiteral("all 4 entries will be deleted")), qPrintable(clear.boxes[0].text));
        QVERIFY2(clear.boxes[0].text.contains(QDir::toNativeSeparators(copy)), qPrintable(clear.boxes[0].text));
        QVERIFY(clear.boxes[0].text.contains(QStringLiteral("Restore from backup")));

        const ModalScript restore = runLogCommand(window, "actRestore", copy, QStringLiteral("Restore"));
        // The first box asks and the second reports the result.
        QCOMPARE(restore.boxes.size(), size_t(2));
        QCOMPARE(restore.boxes[0].title, QStringLiteral("Restore from backup"));
        QCOMPARE(restore.boxes[0].buttons, (QStringList{"Restore", "Cancel"}));
        // With Cancel as the default, pressing Enter without reading does not replace the log.
        QCOMPARE(restore.boxes[0].defaultButton, QMessageBox::Cancel);
        // Both counts are in the question: 0 for the log just cleared and 4 for the safety copy,
        // so the user can see which is about to replace which.
        QVERIFY2(restore.boxes[0].text.contains(QStringLiteral("The log now holds 0 entries.")),
                 qPrintable(restore.boxes[0].text));
        QVERIFY(restore.boxes[0].text.contains(QStringLiteral("holds 4 entries.")));
        QVERIFY2(restore.boxes[1].text.contains(QStringLiteral("it holds 4 entries")), qPrintable(restore.boxes[1].text));
        QCOMPARE(dumpOf(logPath()), original);
        // The view may catch up only once events are handled, so the row count is polled instead
        // of being read once.
        QTRY_COMPARE(window->model()->rowCount(), 4);
    }

    // Backed up through the window; the log changed; restored in a new
    // process: every entry back exactly. Then that restore reversed from the
    // copy it kept.
    void aBackupRestoredInANewProcessGivesEveryEntryBack()
    {
        seedLog(variedEntries());
        const QString original = dumpOf(logPath());
        // The space in the name checks that the path stays in one piece, both through the file
        // dialog and as an argument to the new process.
        const QString backup = elsewhere() + QStringLiteral("/my backup.sqlite");
        frmLog *window = viewLog();
        QString offered;
        const ModalScript made = runLogCommand(window, "actBackUp", backup, QMessageBox::Ok, &offered);
        // The suggested name carries today's date in ISO form: on 1 June 2026 it would be
        // tidewell-log-2026-06-01.sqlite.
        QCOMPARE(QFileInfo(offered).fileName(),
                 QStringLiteral("tidewell-log-%1.sqlite").arg(QDate::currentDate().toString(Qt::ISODate)));
        QCOMPARE(made.boxes.size(), size_t(1));
        QVERIFY2(made.boxes[0].text.contains(QStringLiteral("(4 entries)")), qPrintable(made.boxes[0].text));
        QCOMPARE(logFiles(backup), QStringList{backup});   // one file, nothing beside it
        // Onto a file that is there: the program's own question, the name as plain text.
        const ModalScript again = runLogCommand(window, "actBackUp", backup, QMessageBox::Yes);
        QCOMPARE(again.boxes.size(), size_t(2));
        QCOMPARE(again.boxes[0].text, QStringLiteral("my backup.sqlite already exists.\nDo you want to replace it?"));
        QCOMPARE(again.boxes[0].format, Qt::PlainText);
        // Counted with plain SQL on the file itself, so the replaced backup is shown to hold the 4
        // entries once, not added to those of the first backup.
        QCOMPARE(rawValue(backup, "SELECT count(*) FROM entries").toInt(), 4);

        // The log now differs from the backup in both content and count, 1 entry against 4, so a
        // restore that did nothing could not pass for one that worked.
        QVERIFY(TestLog(logPath()).clear().ok());
        QVERIFY(TestLog(logPath()).append({"7.0", "77", "300", "100"}, QStringLiteral("after the backup")).ok());
        const QString changed = dumpOf(logPath());
        // The window is closed before the new process starts, so this process's window is not
        // using the log while it is replaced. From here to restartMain() the window pointer is
        // stale.
        m_f->window.reset();

        QProcess restarted;
        // The new process is this same test executable, given the backup's path after
        // --restore-log. QProcess passes the arguments as a list, so the space needs no quoting.
        restarted.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--restore-log"), backup});
        QVERIFY(restarted.waitForFinished(30000));
        const QByteArray said = restarted.readAllStandardOutput();
        QVERIFY2(restarted.exitCode() == 0, restarted.readAllStandardError().constData());
        // The output has to carry both counts: 1 entry in the log being replaced, in the singular,
        // and 4 in the backup.
        QVERIFY2(said.contains("The log now holds 1 entry.") && said.contains("it holds 4 entries"), said.constData());
        QCOMPARE(dumpOf(logPath()), original);

        // The log the restore replaced was kept, and brings it back.
        const QStringList kept =
            QDir(m_dataDir).entryList({QStringLiteral("tidewell-log-before-restore-*.sqlite")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        // The user has to be told where the replaced log went, so the output must hold the copy's
        // full path with the platform's own separators.
        QVERIFY(said.contains(QDir::toNativeSeparators(m_dataDir + QLatin1Char('/') + kept.first()).toUtf8()));
        restartMain();
        window = viewLog();
        const ModalScript reverse =
            runLogCommand(window, "actRestore", m_dataDir + QLatin1Char('/') + kept.first(), QStringLiteral("Restore"));
        QCOMPARE(reverse.boxes.size(), size_t(2));
        // The way back is exact as well: the single entry added after the backup is there again
        // and the 4 restored ones are gone.
        QCOMPARE(dumpOf(logPath()), changed);
        QTRY_COMPARE(window->model()->rowCount(), 1);
    }

    // A backup that cannot be used is refused, told why, and the log is
    // left exactly as it was, by Restore and by Import alike.
    void backupsThatCannotBeUsedLeaveTheLogAlone_data()
    {
        // The kind selects how the test builds the bad file; told is a piece of the reason the
        // user must be given.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("told");
        QTest::newRow("from a newer Tidewell") << "newer" << "newer version of Tidewell";
        QTest::newRow("damaged") << "damaged" << "damaged";
        QTest::newRow("another program's database") << "foreign" << "another program";
        QTest::newRow("not a database") << "text" << "not a Tidewell backup";
        QTest::newRow("an empty file") << "empty" << "not a Tidewell log";
        QTest::newRow("an entry no Tidewell wrote") << "badrow" << "not as Tidewell writes them";
    }

    // Builds one unusable file for the kind, then offers it to Restore and to Import in turn. The
    // newer, damaged and badrow kinds begin as a proper log of 400 entries and are spoiled
    // afterwards, so each has a single thing wrong with it.
    void backupsThatCannotBeUsedLeaveTheLogAlone()
    {
        QFETCH(QString, kind);
        QFETCH(QString, told);
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}, {"7.1", "79", "300", "100"}}));
        const QString backup = elsewhere() + QStringLiteral("/backup.sqlite");
        if (kind == QLatin1String("text") || kind == QLatin1String("empty")) {
            QFile f(backup);
            QVERIFY(f.open(QIODevice::WriteOnly));
            // Opening for writing has already created the file, so the empty kind is finished
            // without a write and has zero bytes.
            if (kind == QLatin1String("text"))
                f.write("This is a letter, not a log.\n");
        } else if (kind == QLatin1String("foreign")) {
            // This is a sound SQLite database with a songs table and no entries table, so it
            // cannot be refused merely for being unreadable.
            execRaw(backup, {"CREATE TABLE songs (title TEXT)", "INSERT INTO songs VALUES ('x')",
                             "PRAGMA user_version = 70"});
        } else {
            TestLog made(backup);
            // 400 comments of 300 characters make about 120,000 characters, enough to spread the
            // table over many database pages, so that one can be damaged among sound ones.
            QList<LogEntry> many = fixtureEntries(QList<tw::LogReadings>(400, {"7.5", "80", "350", "110"}));
            for (LogEntry &e : many)
                e.comment = QString(300, QLatin1Char('d'));
            QVERIFY(made.appendAll(many).ok());
        }
        if (kind == QLatin1String("newer"))
            execRaw(backup, {"PRAGMA user_version = 9"});
        // SQLite keeps text like this in the column as it is, so the file stays a valid database
        // and just 1 row of the 400 is wrong. One such row must be enough to refuse the whole
        // backup.
        if (kind == QLatin1String("badrow"))
            execRaw(backup, {"UPDATE entries SET tested_at = 'last Tuesday' WHERE id = 7"});
        if (kind == QLatin1String("damaged")) {
            // Leaving write-ahead mode folds that log into the main file. Otherwise a good copy of
            // the damaged page could still be read from the file beside it.
            execRaw(backup, {"PRAGMA journal_mode = DELETE"});
            QVERIFY(damageTablePage(backup, 0.5));
        }
        // Taken after the file is fully prepared, to show at the end that neither command wrote to
        // the backup.
        const QByteArray backupBytes = bytesOf(backup);
        const QString before = dumpOf(logPath());

        frmLog *window = viewLog();
        for (const char *command : {"actRestore", "actImport"}) {
            const ModalScript seen = runLogCommand(window, command, backup, QMessageBox::Yes);
            QCOMPARE(seen.boxes.size(), size_t(1));   // refused, never asked
            QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
            QVERIFY2(seen.boxes[0].text.contains(backup), qPrintable(seen.boxes[0].text));
            // Import takes CSV files too, so it may turn down the text and empty files for other
            // reasons. For those two only the icon, the path and the unchanged log are checked.
            if (qstrcmp(command, "actRestore") == 0 || (kind != QLatin1String("text") && kind != QLatin1String("empty"))) {
                QVERIFY2(seen.boxes[0].text.contains(told), qPrintable(seen.boxes[0].text));
                QVERIFY(seen.boxes[0].text.contains(QStringLiteral("The test log was not changed.")));
            }
            QCOMPARE(dumpOf(logPath()), before);
        }
        QCOMPARE(bytesOf(backup), backupBytes);
        QCOMPARE(window->model()->rowCount(), 2);
        // No copy of the backup is left behind in the log's folder.
        QCOMPARE(QDir(m_dataDir).entryList(QDir::Files | QDir::Hidden).filter(QStringLiteral(".new-")), QStringList());
    }

    // Export, then import into an empty log: the same entries; again: all
    // already there.
    void aCsvRoundTripGivesTheSameEntries()
    {
        seedLog(variedEntries());
        // Sorted here and again after the import, since sameEntries compares by position.
        const QList<LogEntry> original = TestLog(logPath()).entries({tw::LogColumn::TestedAt, Qt::AscendingOrder}).value;
        const QString csv = elsewhere() + QStringLiteral("/log.csv");
        frmLog *window = viewLog();
        // A single box, the report: the CSV file does not exist yet, so there is no question about
        // replacing it.
        QCOMPARE(runLogCommand(window, "actExportCsv", csv).boxes.size(), size_t(1));
        restartMain();
        // The log goes together with the files that belong to it, after the restart has closed the
        // window that used them. Entries found later can therefore have come only from the CSV
        // file.
        for (const QString &f : logFiles(logPath()))
            QVERIFY(QFile::remove(f));

        window = viewLog();
        const ModalScript first = runLogCommand(window, "actImport", csv);
        QCOMPARE(first.boxes.size(), size_t(1));
        QCOMPARE(first.boxes[0].title, QStringLiteral("Import"));
        QVERIFY2(first.boxes[0].text.contains(QStringLiteral("4 entries added to the log.\n0 entries already there")),
                 qPrintable(first.boxes[0].text));
        const QList<LogEntry> imported = TestLog(logPath()).entries({tw::LogColumn::TestedAt, Qt::AscendingOrder}).value;
        QVERIFY(sameEntries(imported, original));
        QTRY_COMPARE(window->model()->rowCount(), 4);

        // The same file once more: all 4 entries are recognised as present, so the count stays at
        // 4 and does not become 8.
        const ModalScript again = runLogCommand(window, "actImport", csv);
        QCOMPARE(again.boxes.size(), size_t(1));
        QVERIFY2(again.boxes[0].text.contains(QStringLiteral("0 entries added to the log.\n4 entries already there")),
                 qPrintable(again.boxes[0].text));
        QCOMPARE(TestLog(logPath()).count().value, 4);
    }

    // Every refused line named by its number and why; nothing added.
    void anImportWithBadLinesAddsNothing()
    {
        seedLog(fixtureEntries({{"7.5", "80", "350", "110"}}));
        const QString before = dumpOf(logPath());
        const QString csv = elsewhere() + QStringLiteral("/mended.csv");
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("Date & Time,pH,Temp,CH,TA,Comments\r\n"
                    "2026-05-01T09:00:00+02:00,7.4,80,300,100,good\r\n"
                    "yesterday,7.4,80,300,100,no time\r\n"
                    "2026-05-02T09:00:00+02:00,15,80,300,100,pH off the scale\r\n"
                    "2026-05-03T09:00:00+02:00,7.4,80,300,missing a field\r\n"
                    "2026-05-04T09:00:00+02:00,7.5,81,310,105,also good\r\n");
        }
        frmLog *window = viewLog();
        const ModalScript seen = runLogCommand(window, "actImport", csv);
        QCOMPARE(seen.boxes.size(), size_t(1));
        const QString text = seen.boxes[0].text;
        QCOMPARE(seen.boxes[0].icon, QMessageBox::Critical);
        QVERIFY2(text.startsWith(QStringLiteral("Nothing was imported from ")), qPrintable(text));
        QVERIFY(text.contains(QStringLiteral("3 lines cannot be entries")));
        QVERIFY(text.contains(QStringLiteral("Line 3: the time \"yesterday\"")));
        QVERIFY(text.contains(QStringLiteral("Line 4: ")) && text.contains(QStringLiteral("outside the pH scale")));
        QVERIFY(text.contains(QStringLiteral("Line 5: it has 5 fields")));
        // Catches a doubled full stop where a reason is joined to the sentence around it.
        QVERIFY2(!text.contains(QStringLiteral("..")), qPrintable(text));
        QVERIFY(!text.contains(QStringLiteral("Line 2:")) && !text.contains(QStringLiteral("Line 6:")));
        QCOMPARE(dumpOf(logPath()), before);
        QCOMPARE(window->model()->rowCount(), 1);

        // More than a box can hold: every one of them under Show Details.
        {
            QFile f(csv);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write("Date & Time,pH,Temp,CH,TA,Comments\r\n");
            for (int i = 0; i < 45; ++i)
                f.write("2026-05-01T09:00:00+02:00,seven,80,300,100,x\r\n");
        }
        QString details;
        ModalScript many;
        // The details are read while the box is up, since the pointer is of no use after it
        // closes.
        many.onBox = [&](QMessageBox *box) {
            details = box->detailedText();
            return true;
        };
        answerSaveDialog(csv, nullptr);
        runWithModals([&] { window->findChild<QAction *>(QStringLiteral("actImport"))->trigger(); }, many);
        QCOMPARE(many.boxes.size(), size_t(1));
        QVERIFY2(many.boxes[0].text.contains(QStringLiteral("\u2026 and 15 more lines")), qPrintable(many.boxes[0].text));
        QVERIFY(!many.boxes[0].text.contains(QStringLiteral("Line 32:")));
        QCOMPARE(details.count(QStringLiteral("Line ")), 45);
        QVERIFY(details.contains(QStringLiteral("Line 46: ")));
        QCOMPARE(dumpOf(logPath()), before);
    }
};

// The main function has to handle --restore-log as well as run the tests, because the new process
// test starts this executable with that argument.
TIDEWELL_LOG_WINDOW_TEST_MAIN(TestLogBackup)

#include "tst_logbackup.moc"
