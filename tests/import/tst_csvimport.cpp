// Reading an exported log back: every entry returns exactly as it went out,
// and every line that cannot be an entry is named with its number and why.
#include "core/CsvImport.h"
#include "core/StoredTime.h"

#include <QTest>

using tw::CsvRow;

namespace {

std::string file(std::initializer_list<const char *> lines, const char *end = "\r\n")
{
    std::string text = "Date & Time,pH,Temp,CH,TA,Comments";
    text += end;
    for (const char *line : lines) {
        text += line;
        text += end;
    }
    return text;
}

} // namespace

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
};

void TestCsvImport::isoTime_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("utcSeconds");
    QTest::newRow("utc") << QByteArray("2024-05-04T09:30:00Z") << true << qint64(1714815000);
    QTest::newRow("east of utc") << QByteArray("2024-05-04T11:30:00+02:00") << true << qint64(1714815000);
    QTest::newRow("west, half hour") << QByteArray("2024-05-04T04:00:00-05:30") << true << qint64(1714815000);
    QTest::newRow("leap day") << QByteArray("2024-02-29T00:00:00Z") << true << qint64(1709164800);
    QTest::newRow("epoch") << QByteArray("1970-01-01T00:00:00Z") << true << qint64(0);
    QTest::newRow("before epoch") << QByteArray("1969-12-31T23:59:59Z") << true << qint64(-1);
    QTest::newRow("no leap day") << QByteArray("2023-02-29T00:00:00Z") << false << qint64(0);
    QTest::newRow("hour 24") << QByteArray("2024-05-04T24:00:00Z") << false << qint64(0);
    QTest::newRow("second 60") << QByteArray("2024-05-04T09:30:60Z") << false << qint64(0);
    QTest::newRow("month 13") << QByteArray("2024-13-04T09:30:00Z") << false << qint64(0);
    QTest::newRow("no offset") << QByteArray("2024-05-04T09:30:00") << false << qint64(0);
    QTest::newRow("lower-case z") << QByteArray("2024-05-04T09:30:00z") << false << qint64(0);
    QTest::newRow("space for T") << QByteArray("2024-05-04 09:30:00Z") << false << qint64(0);
    QTest::newRow("fraction") << QByteArray("2024-05-04T09:30:00.5Z") << false << qint64(0);
    QTest::newRow("offset beyond 18h") << QByteArray("2024-05-04T09:30:00+19:00") << false << qint64(0);
    QTest::newRow("sign in digits") << QByteArray("2024-0+-04T09:30:00Z") << false << qint64(0);
    QTest::newRow("empty") << QByteArray() << false << qint64(0);
    // The years a stored time can have: 0001 to 9999, offset applied.
    QTest::newRow("first second") << QByteArray("0001-01-01T00:00:00Z") << true << qint64(-62135596800);
    QTest::newRow("last second") << QByteArray("9999-12-31T23:59:59Z") << true << qint64(253402300799);
    QTest::newRow("year 0000") << QByteArray("0000-06-01T12:00:00Z") << false << qint64(0);
    QTest::newRow("year 0001 less its offset") << QByteArray("0001-01-01T01:00:00+02:00") << false << qint64(0);
    QTest::newRow("past 9999 once offset") << QByteArray("9999-12-31T23:00:00-05:00") << false << qint64(0);
    QTest::newRow("year 0 back into 0001") << QByteArray("0000-12-31T19:00:00-05:00") << true << qint64(-62135596800);
}

void TestCsvImport::isoTime()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, valid);
    QFETCH(qint64, utcSeconds);
    const auto time = tw::StoredTime::parseWithOffset(text.toStdString());
    QCOMPARE(time.has_value(), valid);
    if (valid)
        QCOMPARE(time->seconds(), utcSeconds);
}

// A time written in the log's form, or as a local time with its offset,
// reads back as itself; the first and last hours there are keep their four
// digits in UTC.
void TestCsvImport::storedForm_data()
{
    QTest::addColumn<qint64>("utcSeconds");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("utc") << qint64(1714815000) << 0 << QByteArray("2024-05-04T09:30:00Z");
    QTest::newRow("east") << qint64(1714815000) << 7200 << QByteArray("2024-05-04T11:30:00+02:00");
    QTest::newRow("west, half hour") << qint64(1714815000) << -19800 << QByteArray("2024-05-04T04:00:00-05:30");
    QTest::newRow("before epoch") << qint64(-1) << 0 << QByteArray("1969-12-31T23:59:59Z");
    QTest::newRow("first second, west") << qint64(-62135596800) << -18000 << QByteArray("0001-01-01T00:00:00Z");
    QTest::newRow("last second, east") << qint64(253402300799) << 18000 << QByteArray("9999-12-31T23:59:59Z");
}

void TestCsvImport::storedForm()
{
    QFETCH(qint64, utcSeconds);
    QFETCH(int, offset);
    QFETCH(QByteArray, text);
    const auto time = tw::StoredTime::fromSeconds(utcSeconds);
    QVERIFY(time);
    std::string written;
    time->writeLocal(offset, written);
    QCOMPARE(QByteArray::fromStdString(written), text);
    QCOMPARE(tw::StoredTime::parseWithOffset(written), time);
    QVERIFY(!tw::StoredTime::fromSeconds(tw::StoredTime::kEarliest - 1));
    QVERIFY(!tw::StoredTime::fromSeconds(tw::StoredTime::kLatest + 1));
}

// Whatever the export guarded or quoted comes back as it was typed.
void TestCsvImport::roundTrip()
{
    const std::vector<CsvRow> rows = {
        {"2024-05-04T09:30:00+02:00", "7.4", "80", "350", "110", "plain"},
        {"2024-05-05T09:30:00Z", "+7.2", "-5", "1,000", "-1E-3", "=HYPERLINK(\"x\")"},
        {"2024-05-06T09:30:00-05:00", "7.4", "80", "350", "110", "'quoted by hand"},
        {"2024-05-07T09:30:00Z", "7.4", "80", "350", "110", "'=not a formula either"},
        {"2024-05-08T09:30:00Z", "7.4", "80", "350", "110", "-minus, \"comma\"\r\nnew line"},
        {"2024-05-09T09:30:00Z", "7.4", "80", "350", "110", "@at\ttab"},
        {"2024-05-10T09:30:00Z", "7.4", "80", "350", "110", "\tleading tab"},
        {"2024-05-11T09:30:00Z", "7.4", "80", "350", "110", "Wasser \xC3\xBC \xE2\x80\x94 ok"},
        {"2024-05-12T09:30:00Z", "7.4", "80", "350", "110", ""},
        {"2024-05-13T09:30:00Z", "7.4", "80", "350", "110", "'"},
    };
    const tw::CsvImport read = tw::readLogCsv(tw::csvDocument(rows));
    QVERIFY2(read.fileError.empty(), read.fileError.c_str());
    for (const auto &refused : read.refused)
        qWarning("line %zu: %s", refused.line, refused.reason.c_str());
    QVERIFY(read.refused.empty());
    QCOMPARE(read.rows.size(), rows.size());
    std::size_t line = 2;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const CsvRow &in = rows[i], &out = read.rows[i].row;
        QCOMPARE(read.rows[i].line, line);
        QCOMPARE(out.time, in.time);
        QCOMPARE(out.ph, in.ph);
        QCOMPARE(out.temp, in.temp);
        QCOMPARE(out.calcium, in.calcium);
        QCOMPARE(out.alkalinity, in.alkalinity);
        QCOMPARE(out.comment, in.comment);
        line += 1 + std::count(in.comment.begin(), in.comment.end(), '\n');
    }
    QCOMPARE(read.rows[0].testedAt, qint64(1714807800));
}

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
    QTest::newRow("empty reading")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,,350,110,ok"}).c_str())
        << 0 << 2 << QByteArray("the Temp reading is empty");
    QTest::newRow("not a number")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,lots,110,ok"}).c_str())
        << 0 << 2 << QByteArray("lots");
    QTest::newRow("after a two-line comment")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,\"one\r\ntwo\"", "x"}).c_str())
        << 1 << 4 << QByteArray("it has 1 field where a log line has 6");
    QTest::newRow("stray quote")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,say \"hi\"", "2024-05-04T09:30:00Z,7.4,80,350,110,ok"}).c_str())
        << 1 << 2 << QByteArray("a double quote stands inside a field that is not quoted");
    QTest::newRow("unclosed quote")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,ok", "2024-05-04T09:30:00Z,7.4,80,350,110,\"open"}).c_str())
        << 1 << 3 << QByteArray("a quoted field is never closed");
    QTest::newRow("not UTF-8")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,caf\xE9"}).c_str())
        << 0 << 2 << QByteArray("it is not UTF-8 text");
    QTest::newRow("line feeds alone")
        << QByteArray(file({"2024-05-04T09:30:00Z,7.4,80,350,110,ok", "", "bad"}, "\n").c_str())
        << 1 << 4 << QByteArray("it has 1 field");
}

void TestCsvImport::refusedLines()
{
    QFETCH(QByteArray, text);
    QFETCH(int, accepted);
    QFETCH(int, line);
    QFETCH(QByteArray, why);
    const tw::CsvImport read = tw::readLogCsv(text.toStdString());
    QVERIFY(read.fileError.empty());
    QCOMPARE(int(read.rows.size()), accepted);
    QCOMPARE(read.refused.size(), std::size_t(1));
    QCOMPARE(int(read.refused.front().line), line);
    QVERIFY2(read.refused.front().reason.find(why.toStdString()) != std::string::npos,
             read.refused.front().reason.c_str());
}

void TestCsvImport::notALogFile_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("other titles") << QByteArray("Date,pH,Temp,CH,TA,Comments\r\n");
    QTest::newRow("titles shuffled") << QByteArray("pH,Date & Time,Temp,CH,TA,Comments\r\n");
    QTest::newRow("no titles") << QByteArray("2024-05-04T09:30:00Z,7.4,80,350,110,ok\r\n");
    QTest::newRow("binary") << QByteArray("SQLite format 3\0\x10\x00", 19);
}

void TestCsvImport::notALogFile()
{
    QFETCH(QByteArray, text);
    const tw::CsvImport read = tw::readLogCsv(text.toStdString());
    QVERIFY(!read.fileError.empty());
    QVERIFY(read.rows.empty());
    QVERIFY(read.refused.empty());
    // A byte-order mark before the titles is the one thing allowed.
    QVERIFY(tw::readLogCsv("\xEF\xBB\xBF" + file({})).fileError.empty());
}

QTEST_APPLESS_MAIN(TestCsvImport)
#include "tst_csvimport.moc"
