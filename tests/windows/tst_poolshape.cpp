// The pool-shape rule of the Options dialog, without a window.
#include "core/Module1.h"
#include "core/PoolShape.h"

#include <QTest>

#include <optional>
#include <string>

namespace {

// Marks a refusal in the "shape" column. An accepted empty box gives "", so a refusal needs a text
// of its own that equals neither "" nor one of the five names.
const QString kRefused = QStringLiteral("<refused>");

// Folds the optional into one string, so that QCOMPARE can print both sides when a row fails. No
// value becomes kRefused; an empty string inside the optional stays "".
QString shown(const std::optional<std::string> &shape)
{
    return shape ? QString::fromStdString(*shape) : kRefused;
}

} // namespace

class TestPoolShape : public QObject {
    Q_OBJECT

private slots:
    void shapesMostCommonFirst()
    {
        // The arrays are compared element by element, so a changed order fails just as a changed
        // spelling does.
        const std::array<std::string_view, 5> expected = {"Rectangle", "Round/Oval", "Kidney",
                                                          "Lazy", "Other"};
        QVERIFY(tw::kPoolShapes == expected);
    }

    void match_data()
    {
        // Case and blanks around the word are forgiven. Whatever remains must be a whole name:
        // "Round" and "Rectangles" are both refused.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("shape");
        QTest::newRow("exact") << "Round/Oval" << QString("Round/Oval");
        QTest::newRow("lower case, trailing blank") << "round/oval " << QString("Round/Oval");
        QTest::newRow("upper case, leading blanks") << "   KIDNEY" << QString("Kidney");
        QTest::newRow("mixed case, tab around") << "\tlAzY\t" << QString("Lazy");
        QTest::newRow("rectangle") << "rectangle" << QString("Rectangle");
        QTest::newRow("other") << "OTHER " << QString("Other");
        QTest::newRow("empty") << "" << QString("");
        QTest::newRow("blanks only") << "   " << QString("");
        QTest::newRow("typo") << "Roud/Oval" << kRefused;
        QTest::newRow("blank inside") << "Round / Oval" << kRefused;
        QTest::newRow("prefix") << "Round" << kRefused;
        QTest::newRow("longer") << "Rectangles" << kRefused;
        QTest::newRow("two shapes") << "Lazy Kidney" << kRefused;
        QTest::newRow("number") << "7.5" << kRefused;
        // toStdString() encodes U+00A0 as the two bytes C2 A0. Unlike the blanks and tabs above,
        // it is not stripped, so the text matches no name.
        QTest::newRow("non-breaking space around") << "\u00a0Lazy" << kRefused;
        QTest::newRow("non-ASCII lookalike") << "Kidnеy" << kRefused; // Cyrillic e
    }
    void match()
    {
        QFETCH(QString, typed);
        QFETCH(QString, shape);
        QCOMPARE(shown(tw::matchPoolShape(typed.toStdString())), shape);
    }

    void refusalListsTheFive()
    {
        const tw::Message m = tw::unknownShapeMessage();
        QCOMPARE(m.title, std::string("Pool shape"));
        QCOMPARE(m.icon, tw::Message::Icon::None);
        // The full stop after "Other" pins the end of the list, so a sixth name added there would
        // fail.
        QVERIFY(m.text.find("Rectangle, Round/Oval, Kidney, Lazy, Other.") != std::string::npos);
        QVERIFY(m.text.find("empty") != std::string::npos);
    }

    void submitSetsOrKeeps_data()
    {
        QTest::addColumn<QString>("before");  // "" = empty value
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("refused");
        QTest::addColumn<QString>("after");
        QTest::newRow("first shape") << "" << "kidney" << false << "Kidney";
        QTest::newRow("change shape") << "Kidney" << " Round/Oval " << false << "Round/Oval";
        QTest::newRow("clear shape") << "Lazy" << "" << false << "";
        QTest::newRow("clear by blanks") << "Lazy" << "  " << false << "";
        QTest::newRow("typo keeps shape") << "Kidney" << "Kidny" << true << "Kidney";
        QTest::newRow("typo keeps none") << "" << "Oval" << true << "";
    }
    void submitSetsOrKeeps()
    {
        QFETCH(QString, before);
        QFETCH(QString, typed);
        QFETCH(bool, refused);
        QFETCH(QString, after);

        tw::Module1 module;
        // With "" the module keeps the PoolShape it was built with, which the row "typo keeps
        // none" expects to be the empty value.
        if (!before.isEmpty())
            module.record.PoolShape = tw::LooseValue::text(before.toStdString());
        // Set beforehand so that the last check can tell an untouched factor from a recomputed
        // one.
        module.record.ShapeFactor = tw::LooseValue::number(5.9);

        const std::optional<tw::Message> refusal =
            tw::submitPoolShape(typed.toStdString(), module);
        // QCOMPARE leaves the function on a mismatch, so *refusal below is read only when it holds
        // a message.
        QCOMPARE(refusal.has_value(), refused);
        if (refused)
            QCOMPARE(*refusal, tw::unknownShapeMessage());

        const tw::LooseValue &shape = module.record.PoolShape;
        if (after.isEmpty()) {
            // No shape: the empty value, which the volume calculation takes
            // as "no shape chosen".
            QVERIFY(shape.isEmpty());
        } else {
            QCOMPARE(shape.kind(), tw::LooseValue::Kind::Text);
            QCOMPARE(QString::fromStdString(shape.toText()), after);
        }
        // Choosing a shape recomputes nothing.
        QCOMPARE(module.record.ShapeFactor.toNumber(), std::optional<double>(5.9));
    }
};

// Creates no application object, so the tests here must do without widgets.
QTEST_APPLESS_MAIN(TestPoolShape)
#include "tst_poolshape.moc"
