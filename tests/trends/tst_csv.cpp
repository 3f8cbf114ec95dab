// The CSV file of the log: it must read back, through a strict RFC 4180
// reader, to exactly the texts that went in (plus the formula guard), and
// no cell may start like a spreadsheet formula.
#include "trends/CsvReader.h"

#include "core/Csv.h"

#include <QTest>

using tw::CsvRow;

namespace {

std::string guarded(const std::string &text)
{
    const auto first = text.find_first_not_of(' ');
    const bool blanksFirst = first != std::string::npos && first > 0
        && std::string("=+-@").find(text[first]) != std::string::npos;
    if (blanksFirst || (!text.empty() && std::string("=+-@'\t\r").find(text.front()) != std::string::npos))
        return "'" + text;
    return text;
}

} // namespace

class TestCsv : public QObject {
    Q_OBJECT
private slots:
    void readingGuard_data();
    void readingGuard();
    void commentGuard_data();
    void commentGuard();
    void hostileCommentsRoundTrip();
    void emptyLogIsHeaderOnly();
};

void TestCsv::readingGuard_data()
{
    QTest::addColumn<QByteArray>("reading");
    QTest::addColumn<QByteArray>("cell");
    // Signed plain numbers are left as typed: a spreadsheet reads them as
    // the numbers they are.
    QTest::newRow("minus number") << QByteArray("-5") << QByteArray("-5");
    QTest::newRow("plus decimal") << QByteArray("+7.2") << QByteArray("+7.2");
    QTest::newRow("minus exponent") << QByteArray("-1E-3") << QByteArray("-1E-3");
    QTest::newRow("grouped") << QByteArray("-1,000") << QByteArray("-1,000");
    QTest::newRow("blank after") << QByteArray("+7.2 ") << QByteArray("+7.2 ");
    QTest::newRow("unsigned") << QByteArray("7.4") << QByteArray("7.4");
    // Everything else that starts like a formula is guarded.
    QTest::newRow("formula") << QByteArray("=1+2") << QByteArray("'=1+2");
    QTest::newRow("number then formula") << QByteArray("-5+cmd|' /C calc'!A0")
                                         << QByteArray("'-5+cmd|' /C calc'!A0");
    QTest::newRow("at") << QByteArray("@SUM(A1:A9)") << QByteArray("'@SUM(A1:A9)");
    QTest::newRow("sign alone") << QByteArray("-") << QByteArray("'-");
    QTest::newRow("minus inf") << QByteArray("-inf") << QByteArray("'-inf");
    QTest::newRow("minus hex") << QByteArray("-0x10") << QByteArray("'-0x10");
    QTest::newRow("tab number") << QByteArray("\t7") << QByteArray("'\t7");
    QTest::newRow("cr number") << QByteArray("\r-7") << QByteArray("'\r-7");
    // Spreadsheets trim leading blanks, so the guard looks past them.
    QTest::newRow("blanks then formula") << QByteArray("  =1+2") << QByteArray("'  =1+2");
    QTest::newRow("blank then at") << QByteArray(" @SUM(A1)") << QByteArray("' @SUM(A1)");
    QTest::newRow("blank then number") << QByteArray(" -5") << QByteArray(" -5");
    QTest::newRow("blanks alone") << QByteArray("   ") << QByteArray("   ");
    QTest::newRow("empty") << QByteArray("") << QByteArray("");
}

void TestCsv::readingGuard()
{
    QFETCH(QByteArray, reading);
    QFETCH(QByteArray, cell);
    QCOMPARE(QByteArray::fromStdString(tw::formulaSafeReading(reading.toStdString())), cell);
    // The same text as a reading in a whole file reads back as that cell.
    const CsvRow row{"2024-06-01T09:30:00Z", {reading.toStdString(), "80", "300", "100"}, ""};
    const auto records = tw::test::readCsv(tw::csvDocument({row}));
    QVERIFY(records);
    QCOMPARE(records->size(), 2u);
    QCOMPARE(QByteArray::fromStdString(records->at(1).at(1)), cell);
}

void TestCsv::commentGuard_data()
{
    QTest::addColumn<QByteArray>("comment");
    QTest::addColumn<QByteArray>("cell");
    // A comment is never a number: a leading sign is always guarded.
    QTest::newRow("minus number") << QByteArray("-5") << QByteArray("'-5");
    QTest::newRow("plus") << QByteArray("+ added chlorine") << QByteArray("'+ added chlorine");
    QTest::newRow("hyperlink") << QByteArray("=HYPERLINK(\"x\")") << QByteArray("'=HYPERLINK(\"x\")");
    QTest::newRow("plain") << QByteArray("clear water") << QByteArray("clear water");
    QTest::newRow("blanks then minus") << QByteArray("  -5") << QByteArray("'  -5");
    QTest::newRow("blank then plus") << QByteArray(" +cmd") << QByteArray("' +cmd");
    QTest::newRow("blank then equals") << QByteArray(" =HYPERLINK(\"x\")") << QByteArray("' =HYPERLINK(\"x\")");
    // A spreadsheet hides a leading apostrophe, and an import must tell the
    // user's own from the guard: it is guarded like a formula.
    QTest::newRow("apostrophe already") << QByteArray("'=1") << QByteArray("''=1");
    QTest::newRow("apostrophe text") << QByteArray("'til Friday") << QByteArray("''til Friday");
}

void TestCsv::commentGuard()
{
    QFETCH(QByteArray, comment);
    QFETCH(QByteArray, cell);
    QCOMPARE(QByteArray::fromStdString(tw::formulaSafe(comment.toStdString())), cell);
}

void TestCsv::hostileCommentsRoundTrip()
{
    const std::vector<std::string> comments = {
        "plain",
        "say \"hello\"",
        "\"",
        "\"\"",
        "a,b,,c",
        ",",
        "line one\r\nline two",
        "lone LF\nhere",
        "lone CR\rhere",
        "\r\n",
        "ends with CR LF\r\n",
        "=1+2",
        "+1",
        "-1",
        "@cmd",
        "\tTAB first",
        "  =1+2 after blanks",
        "\rCR first",
        "\nLF first",
        "'quoted already",
        "Ünïcödé — 水 🏊 עברית e\xcc\x81",
        "",
        std::string(100 * 1024, 'x') + ",\"\r\n" + std::string(10, '=')};
    std::vector<CsvRow> rows;
    for (std::size_t i = 0; i < comments.size(); ++i)
        rows.push_back({"2024-06-0" + std::to_string(1 + i % 9) + "T09:30:00+02:00", {"7.4", "80", "-5", "=SUM(A1)"},
                        comments[i]});

    const std::string document = tw::csvDocument(rows);
    QVERIFY(document.size() > 100 * 1024);
    QCOMPARE(document.substr(document.size() - 2), std::string("\r\n"));
    const auto records = tw::test::readCsv(document);
    QVERIFY2(records, "the file is not valid RFC 4180");
    QCOMPARE(records->size(), rows.size() + 1);
    const std::vector<std::string> header = {"Date & Time", "pH", "Temp", "CH", "TA", "Comments",
                                             "UTC offset"};
    QCOMPARE(records->front(), header);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto &r = records->at(i + 1);
        QCOMPARE(r.size(), 7u);
        QCOMPARE(r[0], rows[i].time);
        QCOMPARE(r[1], std::string("7.4"));
        QCOMPARE(r[2], std::string("80"));
        QCOMPARE(r[3], std::string("-5"));
        QCOMPARE(r[4], std::string("'=SUM(A1)"));
        QVERIFY2(r[5] == guarded(comments[i]), ("comment " + std::to_string(i)).c_str());
    }
}

void TestCsv::emptyLogIsHeaderOnly()
{
    QCOMPARE(tw::csvDocument({}), std::string("Date & Time,pH,Temp,CH,TA,Comments,UTC offset\r\n"));
}

QTEST_APPLESS_MAIN(TestCsv)
#include "tst_csv.moc"
