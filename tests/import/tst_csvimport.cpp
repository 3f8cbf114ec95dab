// Reading an exported log back: every entry returns exactly as it went out,
// and every line that cannot be an entry is named with its number and why.
#include "core/CsvImport.h"
#include "core/StoredTime.h"

#include <QTest>

using tw::CsvRow;

namespace {

std::string file(std::initializer_list<const char *> lines, const char *end = "\r\n")
{
    // These six titles have no UTC offset column, so times in these lines carry their own offset
    // or Z. The one case that needs the seventh column spells its titles out itself.
    std::string text = "Date & Time,pH,Temp,CH,TA,Comments";
    text += end;
    for (const char *line : lines) {
        text += line;
        text += end;
    }
    return text;
}

} // namespace

// Qt Test runs a slot that has a `_data` twin once for each row the twin adds, and QFETCH finds a
// column by the name and type given there, so the two must change together. A failed QVERIFY or
// QCOMPARE returns from the slot, which is why sizes are compared before elements are indexed.
class TestCsvImport : public QObject {
    Q_OBJECT
private slots:
    void isoTime_data();
    void isoTime();
    void storedForm_data();
    void storedForm();
    void roundTrip();
    void refusedLines_data();
    void refusedLines();
    void notALogFile_data();
    void notALogFile();
    void lineEnds_data();
    void lineEnds();
    void rulesOfEveryEntry_data();
    void rulesOfEveryEntry();
    void readInPiecesReadsTheSame_data();
    void readInPiecesReadsTheSame();
    void aHugeCommentIsRefusedWithoutBeingKept();
    void manyRefusedLinesAreCountedNotKept();
};

// Each row pairs a text with the UTC second it must give. Validity has a column of its own because
// 0 and -1 are real times here; in the refused rows the 0 is only a filler.
void TestCsvImport::isoTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("utcSeconds");
    QTest::newRow("utc") << QByteArray("2024-05-04T09:30:00Z") << true << qint64(1714815000);
    // The offset is subtracted to reach UTC: 11:30 less 2:00 is 09:30, the same second as the row
    // above.
    QTest::newRow("east of utc") << QByteArray("2024-05-04T11:30:00+02:00") << true << qint64(1714815000);
    // A negative offset is added back, its minutes with the same sign as its hours: 04:00 plus
    // 5:30 is 09:30.
    QTest::newRow("west, half hour") << QByteArray("2024-05-04T04:00:00-05:30") << true << qint64(1714815000);
    QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << true << qint64(1709164800);
    QTest::newRow("epoch") << QByteArray("1970-01-01T00:00:00Z") << true << qint64(0);
    QTest::newRow("before epoch") << QByteArray("1969-12-31T23:59:59Z") << true << qint64(-1);
    // 2023 is not a leap year, so the day must be checked against its month and year, not just
    // against 29 or 31.
    QTest::newRow("no leap day") << QByteArray("2023-02-29T00:00:00Z") << false << qint64(0);
    QTest::newRow("hour 24") << QByteArray("2024-05-04T24:00:00Z") << false << qint64(0);
    QTest::newRow("second 60") << QByteArray("2024-05-04T09:30:60Z") << false << qint64(0);
    QTest::newRow("month 13") << QByteArray("2024-13-04T09:30:00Z") << false << qint64(0);
    QTest::newRow("no offset") << QByteArray("2024-05-04T09:30:00") << false << qint64(0);
    QTest::newRow("lower-case z") << QByteArray("2024-05-04T09:30:00z") << false << qint64(0);
    QTest::newRow("space for T") << QByteArray("2024-05-04 09:30:00Z") << false << qint64(0);
    QTest::newRow("fraction") << QByteArray("2024-05-04T09:30:00.5Z") << false << qint64(0);
    QTest::newRow("offset beyond 18h") << QByteArray("2024-05-04T09:30:00+19:00") << false << qint64(0);
    // The sign stands where a digit belongs, so a lenient number parser that takes "+" would let
    // this through.
    QTest::newRow("sign in digits") << QByteArray("2024-0+-04T09:30:00Z") << false << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    // The years a stored time can have: 0001 to 9999, offset applied.
    QTest::newRow("first second") << QByteArray("0001-01-01T00:00:00Z") << true << qint64(-62135596800);
    QTest::newRow("last second") << QByteArray("9999-12-31T23:59:59Z") << true << qint64(253402300799);
    QTest::newRow("year 0000") << QByteArray("0000-06-01T12:00:00Z") << false << qint64(0);
    // 01:00 less two hours is 23:00 on the last day of year 0000, so a text that shows year 0001
    // is still refused.
    QTest::newRow("year 0001 less its offset") << QByteArray("0001-01-01T01:00:00+02:00") << false << qint64(0);
    // 23:00 plus five hours is 04:00 on 1 January 10000, one year too far.
    QTest::newRow("past 9999 once offset") << QByteArray("9999-12-31T23:00:00-05:00") << false << qint64(0);
    // The reverse case: 19:00 plus five hours is midnight on 1 January 0001. The range is judged
    // on the UTC time, not on the year as written, so this is the earliest second allowed.
    QTest::newRow("year 0 back into 0001") << QByteArray("0000-12-31T19:00:00-05:00") << true << qint64(-62135596800);
}

void TestCsvImport::isoTime()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint64, utcSeconds);
    const auto time = tw::StoredTime::parseWithOffset(text.toStdString());
    // Comparing validity first also protects the next check: `time` is dereferenced only where a
    // value was both expected and found.
    QCOMPARE(time.has_value(), valid);
    if (valid)
        QCOMPARE(time->seconds(), utcSeconds);
}

// A time written in the log's form, or as a local time with its offset,
// reads back as itself; the first and last hours there are keep their four
// digits in UTC.
void TestCsvImport::storedForm_data()
{
    // The offset is in seconds east of UTC. It changes how the time is written, never which second
    // it means, so the same 1714815000 appears with several texts.
    QTest::addColumn<qint64>("utcSeconds");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("utc") << qint64(1714815000) << 0 << QByteArray("2024-05-04T09:30:00Z");
    QTest::newRow("east") << qint64(1714815000) << 7200 << QByteArray("2024-05-04T11:30:00+02:00");
    // -19800 is -(5 × 3600 + 30 × 60), five and a half hours west.
    QTest::newRow("west, half hour") << qint64(1714815000) << -19800 << QByteArray("2024-05-04T04:00:00-05:30");
    // 3208 seconds is 53 minutes 28 seconds, which an offset of hours and minutes cannot express.
    // Rounding it would shift the time on reading back, so UTC is written instead.
    QTest::newRow("an offset of seconds, as UTC") << qint64(1714815000) << 3208 << QByteArray("2024-05-04T09:30:00Z");
    QTest::newRow("before epoch") << qint64(-1) << 0 << QByteArray("1969-12-31T23:59:59Z");
    // Five hours west of the first second would be 19:00 in year 0000, so the text falls back to
    // UTC.
    QTest::newRow("first second, west") << qint64(-62135596800) << -18000 << QByteArray("0001-01-01T00:00:00Z");
    // Five hours east of the last second would fall in year 10000, which needs a fifth digit, so
    // this too is written in UTC.
    QTest::newRow("last second, east") << qint64(253402300799) << 18000 << QByteArray("9999-12-31T23:59:59Z");
}

void TestCsvImport::storedForm()
{
    QFETCH(qint64, utcSeconds);
    QFETCH(int, offset);
    QFETCH(QByteArray, text);
    const auto time = tw::StoredTime::fromSeconds(utcSeconds);
    // Must come before `time` is dereferenced below; it also shows that the two end seconds in the
    // data are themselves accepted.
    QVERIFY(time);
    std::string written;
    time->writeLocal(offset, written);
    QCOMPARE(QByteArray::fromStdString(written), text);
    // Both sides are optionals, so a text that fails to parse shows up as a mismatch rather than
    // as a read of an empty value.
    QCOMPARE(tw::StoredTime::parseWithOffset(written), time);
    // One second beyond either end gives no value. These two checks do not depend on the data row
    // and simply run again with each.
    QVERIFY(!tw::StoredTime::fromSeconds(tw::StoredTime::kEarliest - 1));
    QVERIFY(!tw::StoredTime::fromSeconds(tw::StoredTime::kLatest + 1));
}

// Whatever the export guarded or quoted comes back as it was typed.
void TestCsvImport::roundTrip()
{
    // The readings are in title order: pH, Temp, CH, TA. The comments begin with characters a
    // spreadsheet may treat as a formula, or with an apostrophe the user typed. The latter must
    // keep it, so the reader has to tell a typed apostrophe from one added as a guard.
    const std::vector<CsvRow> rows = {
        {"2024-05-04T09:30:00+02:00", {"7.4", "80", "350", "110"}, "plain"},
        {"2024-05-05T09:30:00Z", {"+7.2", "-5", "1,000", "-1E-3"}, "=HYPERLINK(\"x\")"},
        {"2024-05-06T09:30:00-05:00", {"7.4", "80", "350", "110"}, "'quoted by hand"},
        {"2024-05-07T09:30:00Z", {"7.4", "80", "350", "110"}, "'=not a formula either"},
        {"2024-05-08T09:30:00Z", {"7.4", "80", "350", "110"}, "-minus, \"comma\"\r\nnew line"},
        {"2024-05-09T09:30:00Z", {"7.4", "80", "350", "110"}, "@at\ttab"},
        {"2024-05-10T09:30:00Z", {"7.4", "80", "350", "110"}, "\tleading tab"},
        {"2024-05-11T09:30:00Z", {"7.4", "80", "350", "110"}, "Wasser \xC3\xBC \xE2\x80\x94 ok"},
        {"2024-05-12T09:30:00Z", {"7.4", "80", "350", "110"}, ""},
        {"2024-05-13T09:30:00Z", {"7.4", "80", "350", "110"}, "'"},
    };
    const tw::CsvImport read = tw::readLogCsv(tw::csvDocument(rows));
    QVERIFY2(read.fileError.empty(), read.fileError.c_str());
    // Printed before the check below ends the test, so a failure shows which lines were refused
    // and why.
    for (const auto &refused : read.refused)
        qWarning("line %zu: %s", refused.line, refused.reason.c_str());
    QVERIFY(read.refused.empty());
    QCOMPARE(read.rows.size(), rows.size());
    std::size_t line = 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvRow &in = rows[i], &out = read.rows[i].row;
        QCOMPARE(read.rows[i].line, line);
        QCOMPARE(out.time, in.time);
        QCOMPARE(out.readings, in.readings);
        QCOMPARE(out.comment, in.comment);
        line += 1 + std::count(in.comment.begin(), in.comment.end(), '\n');
    }
    // 09:30 at +02:00 is 07:30 UTC, 7200 seconds before 1714815000: the text keeps its offset
    // while `testedAt` is in UTC.
    QCOMPARE(read.rows[0].testedAt, qint64(1714807800));
}

// Each text holds exactly one line to refuse. `accepted` counts the good entries around it, which
// shows that one bad line does not cost the others.
void TestCsvImport::refusedLines_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("line");      // of the one refused line
    QTest::addColumn<QByteArray>("why");

    QTest::newRow("five fields")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,ok", "2024-05-04T09:30:00Z,7.4,80,350,110"}).c_str())
        << 1 << 3 << QByteArray("it has 5 fields where a log line has 6");
    QTest::newRow("bad time")
        << QByteArray(file({"04/05/2024 09:30,7.4,80,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the time \"04/05/2024 09:30\" is not a date and time");
    QTest::newRow("year 0000")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,ok", "0000-06-01T12:00:00Z,7.4,80,350,110,ok"}).c_str())
        << 1 << 3 << QByteArray("the time \"0000-06-01T12:00:00Z\" lies outside the years 0001 to 9999");
    QTest::newRow("past 9999 once its offset is applied")
        << QByteArray(file({"9999-12-31T23:00:00-05:00,7.4,80,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the time \"9999-12-31T23:00:00-05:00\" lies outside the years 0001 to 9999");
    // Two commas in a row still make a field, so the line has its six fields and the fault is laid
    // on the reading, by its title.
    QTest::newRow("empty reading")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the Temp reading is empty");
    QTest::newRow("not a number")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,lots,110,ok"}).c_str())
        << 0 << 2 << QByteArray("lots");
    QTest::newRow("after a two-line comment")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,\"one\r\ntwo\"", "x"}).c_str())
        << 1 << 4 << QByteArray("it has 1 field where a log line has 6");
    // The bad line comes first here: the reader must find its way back to the start of the next
    // line and accept the entry there.
    QTest::newRow("stray quote")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,say \"hi\"", "2024-05-04T09:30:00Z,7.4,80,350,110,ok"}).c_str())
        << 1 << 2 << QByteArray("a double quote stands inside a field that is not quoted");
    QTest::newRow("unclosed quote")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,ok", "2024-05-04T09:30:00Z,7.4,80,350,110,\"open"}).c_str())
        << 1 << 3 << QByteArray("a quoted field is never closed");
    // The byte E9 is é in Latin-1. In UTF-8 it opens a sequence of three bytes, and here a line
    // end follows instead.
    QTest::newRow("not UTF-8")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,caf\xE9"}).c_str())
        << 0 << 2 << QByteArray("it is not UTF-8 text");
    QTest::newRow("line feeds alone")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,ok", "", "bad"}, "\n").c_str())
        << 1 << 4 << QByteArray("it has 1 field");
    // What cannot be seen in a cell is named in the reason, or the time
    // quoted there would look right.
    QTest::newRow("a byte-order mark before the time")
        << QByteArray(file({"\xEF\xBB\xBF" "2024-05-04T09:30:00Z,7.4,80,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the time \"<U+FEFF>2024-05-04T09:30:00Z\" is not");
    QTest::newRow("a right-to-left override in the time")
        << QByteArray(file({"2024-05-04T09:30:00Z\xE2\x80\xAE,7.4,80,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the time \"2024-05-04T09:30:00Z<U+202E>\" is not");
    QTest::newRow("a no-break space after the time")
        << QByteArray(file({"2024-05-04T09:30:00Z\xC2\xA0,7.4,80,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the time \"2024-05-04T09:30:00Z<U+00A0>\" is not");
    QTest::newRow("a tab in the time")
        << QByteArray(file({"2024-05-04\tT09:30:00Z,7.4,80,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the time \"2024-05-04<U+0009>T09:30:00Z\" is not");
    // Cut to forty characters, not forty bytes: no half letter at the end.
    {
        const QByteArray e = "\xC3\xA9";   // é, two bytes
        // The field is 46 characters, one x and 45 of é; the reason shows the first 40, x and 39
        // of é, then dots. Cutting at 40 bytes would end in the middle of the twentieth é.
        QTest::newRow("a long time of letters beyond ASCII")
            << QByteArray(file({("x" + e.repeated(45) + ",7.4,80,350,110,ok").constData()}).c_str())
            << 0 << 2 << "the time \"x" + e.repeated(39) + "...\" is not";
    }
    // A local time of a newer export whose offset cell was emptied: the
    // offset is what is missing, not the time.
    QTest::newRow("a local time whose offset cell is empty")
        << QByteArray("Date & Time,pH,Temp,CH,TA,Comments,UTC offset\r\n"
                      "2024-05-04 09:30:00,7.4,80,350,110,ok,UTC+02:00\r\n"
                      "2024-05-04 10:30:00,7.4,80,350,110,ok,\r\n")
        << 1 << 3
        << QByteArray("the time \"2024-05-04 10:30:00\" has no offset from UTC beside it: its UTC offset "
                      "cell is empty, where it should say one like UTC+02:00");
}

void TestCsvImport::refusedLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, accepted);
    QFETCH(int, line);
    QFETCH(QByteArray, why);
    const tw::CsvImport read = tw::readLogCsv(text.toStdString());
    // A refused line is not a fault of the file: `fileError` stays empty as long as the titles are
    // right.
    QVERIFY(read.fileError.empty());
    QCOMPARE(int(read.rows.size()), accepted);
    QCOMPARE(read.refused.size(), std::size_t(1));
    QCOMPARE(int(read.refused.front().line), line);
    // Looks for `why` anywhere in the reason, so a row may give just the part that matters. On
    // failure the whole reason is printed.
    QVERIFY2(read.refused.front().reason.find(why.toStdString()) != std::string::npos,
             read.refused.front().reason.c_str());
}

void TestCsvImport::notALogFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other titles") << QByteArray("Date,pH,Temp,CH,TA,Comments\r\n");
    // The same six titles in another order are refused too, since columns are not matched up by
    // name.
    QTest::newRow("titles shuffled") << QByteArray("pH,Date & Time,Temp,CH,TA,Comments\r\n");
    QTest::newRow("no titles") << QByteArray("2024-05-04T09:30:00Z,7.4,80,350,110,ok\r\n");
    // The length is given because the bytes contain zeros, at which the constructor would
    // otherwise stop after 15. The 19 are those 15, the three escaped bytes and the literal's
    // closing zero.
    QTest::newRow("binary") << QByteArray("SQLite format 3\0\x10\x00", 19);
}

void TestCsvImport::notALogFile()
{
    QFETCH(QByteArray, text);
    const tw::CsvImport read = tw::readLogCsv(text.toStdString());
    // Without the right titles there is one error for the file and nothing else: no entries, and
    // no list of refused lines either.
    QVERIFY(!read.fileError.empty());
    QVERIFY(read.rows.empty());
    QVERIFY(read.refused.empty());
    // A byte-order mark before the titles is the one thing allowed.
    QVERIFY(tw::readLogCsv("\xEF\xBB\xBF" + file({})).fileError.empty());
}

// Whatever line ends a spreadsheet saved, the same rows come back. Before,
// CR alone read as a success of nothing.
void TestCsvImport::lineEnds_data()
{
    QTest::addColumn<QByteArray>("end");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestCsvImport::lineEnds()
{
    QFETCH(QByteArray, end);
    // `end` goes between the records, while the line feed inside the quoted comment stays the same
    // in all three runs. It belongs to the comment and must come back unchanged whatever ends the
    // lines.
    const std::string text = file({"2024-05-04T09:30:00Z,7.4,80,350,110,one",
                                   "2024-05-05T09:30:00Z,7.5,81,351,111,\"two\nlines\"",
                                   "", "2024-05-06T09:30:00Z,7.6,82,352,112,three", "x"},
                                  end.constData());
    const tw::CsvImport read = tw::readLogCsv(text);
    QVERIFY(read.fileError.empty());
    QCOMPARE(read.rows.size(), std::size_t(3));
    QCOMPARE(read.rows[0].row.comment, std::string("one"));
    QCOMPARE(read.rows[1].row.comment, std::string("two\nlines"));
    QCOMPARE(read.rows[2].row.comment, std::string("three"));
    // Lines as an editor counts them: the quoted line feed is one.
    QCOMPARE(read.rows[2].line, std::size_t(6));
    QCOMPARE(read.refused.size(), std::size_t(1));
    // Titles on 1, "one" on 2, the quoted comment on 3 and 4, the blank on 5, "three" on 6, and so
    // "x" on 7.
    QCOMPARE(read.refused[0].line, std::size_t(7));
}

// The rules Append keeps hold for every line: no test from the future, no
// comment over the cap.
void TestCsvImport::rulesOfEveryEntry_data()
{
    QTest::addColumn<QByteArray>("line");
    QTest::addColumn<QByteArray>("why");   // empty: taken
    // One character either side of the limit. The accents row below also reaches 10,000
    // characters, but in 15,000 bytes, so a limit counted in bytes would wrongly refuse it.
    const QByteArray cap(10000, 'c'), over(10001, 'c');
    // The test's clock stands at 09:30, so this entry is 300 seconds ahead and is still taken; the
    // next, at 360, is not.
    QTest::newRow("five minutes ahead") << QByteArray("2024-05-04T09:35:00Z,7.4,80,350,110,ok") << QByteArray();
    QTest::newRow("six minutes ahead") << QByteArray("2024-05-04T09:36:00Z,7.4,80,350,110,ok")
                                       << QByteArray("is later than now: a test cannot have been made in the future");
    // 9999 is a year a stored time can have, so it is the rule about the future that refuses this
    // one, not the range of years.
    QTest::newRow("in 9999") << QByteArray("9999-01-01T00:00:00Z,7.4,80,350,110,ok")
                             << QByteArray("is later than now");
    QTest::newRow("comment at the cap") << "2024-05-04T09:00:00Z,7.4,80,350,110," + cap << QByteArray();
    QTest::newRow("comment over the cap")
        << "2024-05-04T09:00:00Z,7.4,80,350,110," + over
        << QByteArray("its comment is 10,001 characters long, longer than the 10,000 a comment can have");
    // Characters as the comment box counts them: "é" is one, not two bytes.
    QTest::newRow("accents at the cap") << "2024-05-04T09:00:00Z,7.4,80,350,110," + QByteArray(5000, 'c')
                                               + QString(5000, QChar(0xE9)).toUtf8()
                                        << QByteArray();
}

void TestCsvImport::rulesOfEveryEntry()
{
    QFETCH(QByteArray, line);
    QFETCH(QByteArray, why);
    const std::int64_t now = 1714815000;   // 2024-05-04T09:30:00Z
    // The current time is passed in, so the result does not depend on the day the test is run.
    const tw::CsvImport read = tw::readLogCsv(file({line.constData()}), now);
    QCOMPARE(read.rows.size(), std::size_t(why.isEmpty() ? 1 : 0));
    if (!why.isEmpty()) {
        QCOMPARE(read.refused.size(), std::size_t(1));
        QVERIFY2(read.refused[0].reason.find(why.toStdString()) != std::string::npos,
                 read.refused[0].reason.c_str());
    }
}

// A file read a few bytes at a time, so every record and every CR LF is cut
// somewhere, gives what it gives read whole.
void TestCsvImport::readInPiecesReadsTheSame_data()
{
    QTest::addColumn<int>("piece");
    // One byte at a time splits every CR LF and every doubled quote. Pieces of 1 and 2 also cut
    // the three-byte mark at the start, which pieces of 3 deliver whole.
    for (int piece : {1, 2, 3, 7, 64})
        QTest::addRow("%d bytes", piece) << piece;
}

void TestCsvImport::readInPiecesReadsTheSame()
{
    QFETCH(int, piece);
    const std::string text = "\xEF\xBB\xBF"
        + file({"2024-05-04T09:30:00Z,7.4,80,350,110,\"a \"\"quote\"\", and\r\nmore\"",
                "2024-05-05T09:30:00Z,7.5,81,351,111,'=guarded", "broken \"line", "",
                "2024-05-06T09:30:00Z,7.6,82,352,112,\"cr\ralone\""});
    const tw::CsvImport whole = tw::readLogCsv(text);
    // Only a view of what has not been handed out yet; `text` must stay alive and unchanged while
    // the reader runs.
    std::string_view left = text;
    // The source copies at most `size` bytes into the buffer and returns how many. It may give
    // fewer than asked for, and 0 means the end.
    tw::LogCsvReader reader([&left, piece](char *buffer, std::size_t size) {
        // The smallest of the room in the buffer, what is left and the piece size: with pieces of
        // 7 and 5 bytes left it gives 5, and after that 0.
        const std::size_t n = std::min({size, left.size(), std::size_t(piece)});
        std::copy_n(left.data(), n, buffer);
        left.remove_prefix(n);
        return n;
    });
    std::vector<tw::ImportedRow> rows;
    tw::ImportedRow row;
    // `next` fills `row` and returns true for each accepted entry. It passes over refused lines on
    // the way, and those are read from the reader afterwards.
    while (reader.next(row))
        rows.push_back(row);
    QCOMPARE(rows.size(), whole.rows.size());
    // A fixed number as well, since the two ways of reading could agree and both be wrong.
    QCOMPARE(rows.size(), std::size_t(3));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].line, whole.rows[i].line);
        QCOMPARE(rows[i].row.comment, whole.rows[i].row.comment);
    }
    QCOMPARE(rows[0].row.comment, std::string("a \"quote\", and\r\nmore"));
    QCOMPARE(rows[1].row.comment, std::string("=guarded"));
    // A CR inside quotes is part of the comment, although outside them it may end a line.
    QCOMPARE(rows[2].row.comment, std::string("cr\ralone"));
    QCOMPARE(reader.refusedCount(), std::size_t(1));
    QCOMPARE(reader.refused()[0].line, whole.refused[0].line);
    QVERIFY(!reader.whole());
}

// A 100 MB comment is refused by its line without being held: the reader
// keeps a little of it and skips the rest.
void TestCsvImport::aHugeCommentIsRefusedWithoutBeingKept()
{
    // Ends with an opening quote, so the bytes that follow belong to a single comment until `tail`
    // closes it.
    const std::string head = file({}) + "2024-05-04T09:30:00Z,7.4,80,350,110,\"";
    const std::string tail = "\"\r\n2024-05-05T09:30:00Z,7.4,80,350,110,after\r\n";
    const std::size_t hugeBytes = 100u << 20;
    std::size_t sent = 0;
    std::size_t largestBlock = 0;
    // Makes each byte when it is asked for, so the test does not hold the 100 MB either. `sent` is
    // the position in the stream across calls: first `head`, then the x's, then `tail`.
    tw::LogCsvReader reader([&](char *buffer, std::size_t size) -> std::size_t {
        largestBlock = std::max(largestBlock, size);
        const std::size_t total = head.size() + hugeBytes + tail.size();
        // Falls to 0 once the whole stream is sent, which tells the reader that it has ended.
        const std::size_t n = std::min(size, total - sent);
        for (std::size_t i = 0; i < n; ++i, ++sent)
            buffer[i] = sent < head.size() ? head[sent]
                : sent < head.size() + hugeBytes ? 'x'
                                                 : tail[sent - head.size() - hugeBytes];
        return n;
    });
    tw::ImportedRow row;
    // This one call has to pass the whole oversized record and still return the good entry behind
    // it.
    QVERIFY(reader.next(row));
    QCOMPARE(row.row.comment, std::string("after"));
    QCOMPARE(row.line, std::size_t(3));
    QVERIFY(!reader.next(row));
    QCOMPARE(reader.refusedCount(), std::size_t(1));
    // The reason gives the limit but no length, unlike the one for a comment of 10,001 characters,
    // which states its count.
    QVERIFY2(reader.refused()[0].reason.find("its comment is longer than the 10,000 characters") != std::string::npos,
             reader.refused()[0].reason.c_str());
    // Read a block at a time, never the file whole.
    QVERIFY(largestBlock <= (std::size_t(1) << 20));
}

// A file of nothing but bad lines keeps the first thousand reasons and
// counts the rest.
void TestCsvImport::manyRefusedLinesAreCountedNotKept()
{
    std::string text = file({});
    for (int i = 0; i < 5000; ++i)
        text += "not,a,line\r\n";
    tw::CsvImport read = tw::readLogCsv(text);
    // Compared with the reader's own constant, so the test follows if the limit changes, provided
    // it stays below the 5000 lines made here.
    QCOMPARE(read.refused.size(), tw::LogCsvReader::kRefusedKept);
    QCOMPARE(read.refused.back().line, tw::LogCsvReader::kRefusedKept + 1);
}

// Supplies a `main` that creates no application object, which these tests do not need. The include
// after it brings in the moc output that a Q_OBJECT class defined in a .cpp file requires.
QTEST_APPLESS_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
