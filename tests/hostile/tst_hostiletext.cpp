// Text of every kind kept as a comment, through every write that stores
// one: what the list then shows is what was typed, letter for letter, and
// a text SQLite cannot keep as it is (half a surrogate pair, which no
// character is) loses that half alone, never the letter after it.
#include "log/LogFixture.h"

#include "log/TestLog.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <QTest>

using namespace tw;

namespace {

const LogReadings kReadings{QStringLiteral("7.4"), QStringLiteral("80"), QStringLiteral("350"),
                            QStringLiteral("110")};
const QChar kHigh(0xD83D), kLow(0xDE00), kReplaced(QChar::ReplacementCharacter);

} // namespace

class TestHostileText : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString path() const { return m_dir.filePath(QStringLiteral("tidewell-log.sqlite")); }

private slots:
    void cleanup() { QFile::remove(path()); }

    void everyWriteKeepsTheText_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("kept");
        const QString nul = QString::fromUtf16(u"a\0b", 3);
        QTest::newRow("NUL inside") << nul << nul;
        QTest::newRow("a pair: one emoji") << QString(kHigh) + kLow + "ok" << QString(kHigh) + kLow + "ok";
        QTest::newRow("bidi marks and a formula")
            << QString::fromUtf16(u"\u202E=cmd|' /C calc'!A0\u200F") << QString::fromUtf16(u"\u202E=cmd|' /C calc'!A0\u200F");
        QTest::newRow("half a pair, high, before a letter") << QString(kHigh) + "bc" << QString(kReplaced) + "bc";
        QTest::newRow("half a pair, low, before a letter") << "x" + QString(kLow) + "y" << "x" + QString(kReplaced) + "y";
        QTest::newRow("half a pair at the end") << "end" + QString(kHigh) << "end" + QString(kReplaced);
        QTest::newRow("two highs, then a pair's low") << QString(kHigh) + kHigh + kLow << QString(kReplaced) + kHigh + kLow;
    }
    void everyWriteKeepsTheText()
    {
        QFETCH(QString, typed);
        QFETCH(QString, kept);
        TestLog log(path());
        // Append.
        const auto added = log.append(kReadings, typed);
        QVERIFY2(added.ok(), qPrintable(added.error));
        LogEntry shown = log.entry(added.value).value;
        QCOMPARE(shown.comment, kept);
        // A comment edited, over the same text.
        QVERIFY(log.updateComment(shown, QStringLiteral("plain")).ok());
        shown = log.entry(added.value).value;
        QVERIFY(log.updateComment(shown, typed).ok());
        shown = log.entry(added.value).value;
        QCOMPARE(shown.comment, kept);
        // An entry edited.
        LogEntry changed = shown;
        changed.comment = typed + typed;
        QVERIFY(log.updateEntry(shown, changed).ok());
        shown = log.entry(added.value).value;
        QCOMPARE(shown.comment, kept + kept);
        // Deleted and put back, as an undo does.
        QVERIFY(log.remove(shown).ok());
        LogEntry wanted = shown;
        wanted.comment = typed;
        QVERIFY(log.putBack(std::nullopt, wanted).ok());
        QCOMPARE(log.entry(added.value).value.comment, kept);
    }
};

int main(int argc, char *argv[])
{
    QStandardPaths::setTestModeEnabled(true);
    QCoreApplication app(argc, argv);
    TestHostileText tc;
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_hostiletext.moc"
