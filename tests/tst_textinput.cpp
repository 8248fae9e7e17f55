/*
 * Tests TextInputStream, which turns bytes or a file into lines and reports the encoding it
 * detected, and the platform text helpers. Every decoding row runs twice: once through FromBytes
 * and once through a temporary file read with Open. Both must agree on the encoding and the lines,
 * including lines of several megabytes. A file that cannot be opened must raise platform::IOError
 * with the path, errno and reason. The string helpers are checked to count code points, not UTF-16
 * units, using a character outside the BMP.
 */
#include "platform/errors.h"
#include "platform/textinput.h"
#include "platform/textops.h"

#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <cmath>
#include <unistd.h>

using platform::TextInputStream;
using Encoding = TextInputStream::Encoding;

// Registers the enum so addColumn and QFETCH can carry it as test data.
Q_DECLARE_METATYPE(TextInputStream::Encoding)

namespace {

// Stops as soon as EndOfFile is true, so a final line end must not leave an extra empty line
// behind.
QStringList readAllLines(TextInputStream& in)
{
    QStringList lines;
    while (!in.EndOfFile())
        lines.append(in.ReadLine());
    return lines;
}

// Writes each UTF-16 unit as two bytes, with no byte order mark. For example, 'A' (0x0041) gives
// 41 00 when little is true and 00 41 otherwise. A surrogate pair is written as its two units in
// order, and callers add the mark themselves.
QByteArray utf16(const QString& text, bool little)
{
    QByteArray bytes;
    for (QChar c : text) {
        const char16_t u = c.unicode();
        const char lo = char(u & 0xFF), hi = char(u >> 8);
        bytes.append(little ? lo : hi).append(little ? hi : lo);
    }
    return bytes;
}

const QString kGrin = QString::fromUcs4(U"\U0001F600"); // outside the BMP: a surrogate pair

} // namespace

class TestTextInput : public QObject {
    Q_OBJECT
private slots:
    void decodesAndSplitsLines_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<Encoding>("encoding");
        // The three byte order marks. Rows that start with one expect the matching encoding, and
        // the mark never appears in a line.
        const QByteArray bomLE("\xFF\xFE", 2), bomBE("\xFE\xFF", 2), bom8("\xEF\xBB\xBF");

        QTest::newRow("empty") << QByteArray() << QStringList() << Encoding::UTF8;
        QTest::newRow("no final line end") << QByteArray("a\nb") << QStringList{"a", "b"} << Encoding::UTF8;
        QTest::newRow("final LF adds no line") << QByteArray("a\n") << QStringList{"a"} << Encoding::UTF8;
        QTest::newRow("CRLF") << QByteArray("a\r\nb\r\n") << QStringList{"a", "b"} << Encoding::UTF8;
        QTest::newRow("CR only") << QByteArray("a\rb\r") << QStringList{"a", "b"} << Encoding::UTF8;
        // A line end closes the current line but never opens a new one. So "\n" gives one empty
        // line, and "a\n" gives only "a".
        QTest::newRow("only one line end") << QByteArray("\n") << QStringList{""} << Encoding::UTF8;
        // "\n" ends the first line, "\r\n" ends the second as one pair, and each "\r" ends one
        // more, which makes four empty lines.
        QTest::newRow("only line ends") << QByteArray("\n\r\n\r\r") << QStringList{"", "", "", ""}
                                        << Encoding::UTF8;
        QTest::newRow("LF then CR is two") << QByteArray("a\n\rb") << QStringList{"a", "", "b"} << Encoding::UTF8;
        // The first CR ends "a", then CR LF ends an empty line, and "b" is the last line.
        QTest::newRow("CR CR LF") << QByteArray("a\r\r\nb") << QStringList{"a", "", "b"} << Encoding::UTF8;
        QTest::newRow("mixed ends") << QByteArray("1\r\n2\n3\r4") << QStringList{"1", "2", "3", "4"}
                                    << Encoding::UTF8;
        // The explicit size 5 keeps the NUL bytes, and they must come through as ordinary
        // characters.
        QTest::newRow("NULs kept") << QByteArray("a\0b\n\0", 5) << QStringList{QString::fromLatin1("a\0b", 3), QString(QChar(0))}
                                   << Encoding::UTF8;
        QTest::newRow("valid UTF-8") << QByteArray("M\xC3\xBCller,\xE2\x82\xAC") << QStringList{"Müller,€"}
                                     << Encoding::UTF8;
        QTest::newRow("UTF-8 four bytes") << QByteArray("\xF0\x9F\x98\x80\n") << QStringList{kGrin} << Encoding::UTF8;
        QTest::newRow("lone UTF-8 BOM") << bom8 << QStringList() << Encoding::UTF8;
        QTest::newRow("UTF-8 BOM CRLF") << bom8 + "\xC3\xA9\r\nx\r\n" << QStringList{"é", "x"} << Encoding::UTF8;
        // With a UTF-8 mark, invalid bytes become U+FFFD instead of switching the file to
        // Windows-1252.
        QTest::newRow("UTF-8 BOM, bad bytes replaced")
            << bom8 + "a\xFF" << QStringList{QStringLiteral("a\uFFFD")} << Encoding::UTF8;
        QTest::newRow("Windows-1252") << QByteArray("M\xFCller \x80\n\x93q\x94") << QStringList{"Müller €", "“q”"}
                                      << Encoding::Windows1252;
        // One name typed in another program does not garble the UTF-8 names around it:
        // each line is read as UTF-8 where it is valid UTF-8.
        QTest::newRow("UTF-8 sheet, one line of 1252")
            << QByteArray("Name\tQuiz\nZo\xC3\xAB\t9\nM\xFCller\t8\n\xC3\x91" "and\xC3\xBA\t7")
            << QStringList{"Name\tQuiz", "Zoë\t9", "Müller\t8", "Ñandú\t7"} << Encoding::Windows1252;
        // A line mixing valid UTF-8 with a lone high byte is decoded entirely as 1252. The
        // following line, which is valid UTF-8, is still read as UTF-8.
        QTest::newRow("both on one line: the line is 1252")
            << QByteArray("Zo\xC3\xAB M\xFCller\r\nZo\xC3\xAB") << QStringList{"ZoÃ« Müller", "Zoë"}
            << Encoding::Windows1252;
        // These five bytes must map to the code points of the same value, not to U+FFFD.
        QTest::newRow("1252 undefined bytes") << QByteArray("\x81\x8D\x8F\x90\x9D")
                                              << QStringList{QStringLiteral("\u0081\u008D\u008F\u0090\u009D")}
                                              << Encoding::Windows1252;
        // Sequences that strict UTF-8 rejects (overlong, encoded surrogate, above U+10FFFF, cut
        // off at the end) count as invalid, and the line falls back to 1252.
        QTest::newRow("overlong UTF-8 is 1252") << QByteArray("\xC0\xAF") << QStringList{"À¯"}
                                                << Encoding::Windows1252;
        QTest::newRow("encoded surrogate is 1252") << QByteArray("\xED\xA0\x80") << QStringList{"í\u00A0€"}
                                                   << Encoding::Windows1252;
        QTest::newRow("past U+10FFFF is 1252") << QByteArray("\xF4\x90\x80\x80")
                                               << QStringList{QStringLiteral("ô\u0090€€")} << Encoding::Windows1252;
        QTest::newRow("truncated UTF-8 is 1252") << QByteArray("ab\xC3") << QStringList{"abÃ"}
                                                 << Encoding::Windows1252;
        QTest::newRow("lone UTF-16 LE BOM") << bomLE << QStringList() << Encoding::UTF16LE;
        QTest::newRow("UTF-16 LE") << bomLE + utf16("Ann\t8\r\nBé\r\n", true) << QStringList{"Ann\t8", "Bé"}
                                   << Encoding::UTF16LE;
        QTest::newRow("UTF-16 BE CR") << bomBE + utf16("x\ry\r", false) << QStringList{"x", "y"}
                                      << Encoding::UTF16BE;
        QTest::newRow("UTF-16 pair kept") << bomLE + utf16("a" + kGrin, true) << QStringList{"a" + kGrin}
                                          << Encoding::UTF16LE;
        // Each unpaired surrogate becomes one U+FFFD, and the character between them is kept.
        QTest::newRow("UTF-16 lone surrogates replaced")
            << bomLE + utf16(QString(QChar(0xD800)) + "a" + QChar(0xDC00), true)
            << QStringList{QStringLiteral("\uFFFDa\uFFFD")} << Encoding::UTF16LE;
        // A trailing byte that cannot complete a unit becomes a U+FFFD on a line of its own.
        QTest::newRow("UTF-16 odd last byte") << bomLE + utf16("a\n", true) + "b" << QStringList{"a", "\uFFFD"}
                                              << Encoding::UTF16LE;
        // Lines of megabytes are decoded from a file in pieces, which cut characters.
        const QString accents = QStringLiteral("\u00E9\u20AC,");
        // The three characters take 2+3+1 bytes, so 1,000,000 copies make a 6 MB line. Decoding it
        // in pieces must not split a multibyte character at a piece boundary.
        QTest::newRow("a 6 MB UTF-8 line") << "\xEF\xBB\xBF" + accents.toUtf8().repeated(1000000) + "\nA"
                                           << QStringList{accents.repeated(1000000), "A"} << Encoding::UTF8;
        // The first line is not valid UTF-8, so the file is 1252. Each 3-byte group must decode to
        // the same three characters as accents.
        QTest::newRow("a 6 MB 1252 line") << "Zo\xEB\n" + QByteArray("\xE9\x80,").repeated(2000000)
                                          << QStringList{"Zo\u00EB", accents.repeated(2000000)}
                                          << Encoding::Windows1252;
        // The file reports Windows1252 because of its first line. Still, the long line is valid
        // UTF-8 throughout and must decode as UTF-8 even when read in pieces.
        QTest::newRow("a 6 MB UTF-8 line in a 1252 file")
            << "\xE9\r\n" + accents.toUtf8().repeated(1000000) << QStringList{"\u00E9", accents.repeated(1000000)}
            << Encoding::Windows1252;
    }
    void decodesAndSplitsLines()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QStringList, lines);
        QFETCH(Encoding, encoding);
        TextInputStream in = TextInputStream::FromBytes(bytes);
        QCOMPARE(in.DetectedEncoding(), encoding);
        // Before any read, EndOfFile must already be true exactly when no lines are expected.
        QCOMPARE(in.EndOfFile(), lines.isEmpty());
        QCOMPARE(readAllLines(in), lines);
        QCOMPARE(in.ReadLine(), QString()); // past the end: empty, no failure
        in.Close();
        // EndOfFile must stay true after Close.
        QVERIFY(in.EndOfFile());

        // The same from a file, which is read and decoded in pieces.
        QTemporaryDir dir;
        const QString path = dir.filePath("sheet.csv");
        QFile f(path);
        // Checks both that the file opened and that every byte was written.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size());
        f.close();
        TextInputStream file = TextInputStream::Open(path);
        QCOMPARE(file.DetectedEncoding(), encoding);
        QCOMPARE(readAllLines(file), lines);
    }

    void readsFromAFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("sheet.csv");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("Name,HW1\r\nAnn,8\r\n");
        f.close();
        TextInputStream in = TextInputStream::Open(path);
        QCOMPARE(readAllLines(in), (QStringList{"Name,HW1", "Ann,8"}));

        // Opening for writing creates the empty file, and the temporary QFile closes it at the end
        // of the statement.
        QVERIFY(QFile(dir.filePath("empty.txt")).open(QIODevice::WriteOnly));
        TextInputStream empty = TextInputStream::Open(dir.filePath("empty.txt"));
        QVERIFY(empty.EndOfFile());
    }

    void failsWithFileAndReason_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("code");
        QTest::newRow("missing") << "missing.csv" << ENOENT;
        // The test body creates folder, locked.csv and plain.txt. "plain.txt/x.csv" then treats a
        // regular file as a folder.
        QTest::newRow("folder") << "folder" << EISDIR;
        QTest::newRow("no permission") << "locked.csv" << EACCES;
        QTest::newRow("inside a file") << "plain.txt/x.csv" << ENOTDIR;
    }
    void failsWithFileAndReason()
    {
        QFETCH(QString, name);
        QFETCH(int, code);
        // Permission bits do not stop root, so the EACCES row is skipped when the effective uid is
        // 0.
        if (code == EACCES && geteuid() == 0)
            QSKIP("permissions do not stop root");
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("folder"));
        QFile locked(dir.filePath("locked.csv"));
        QVERIFY(locked.open(QIODevice::WriteOnly));
        locked.close();
        // Clears every permission bit, so opening locked.csv for reading fails.
        QVERIFY(locked.setPermissions(QFileDevice::Permissions()));
        QFile plain(dir.filePath("plain.txt"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.close();

        const QString path = dir.filePath(name);
        try {
            // Open must throw. Reaching QFAIL means it returned, and any other exception type
            // escapes the catch.
            TextInputStream::Open(path);
            QFAIL("no error raised");
        } catch (const platform::IOError& e) {
            QCOMPARE(e.File(), path);
            QCOMPARE(e.ErrorNumber(), code);
            // Reason must be the C library text for that errno, decoded with the local 8-bit
            // encoding.
            QCOMPARE(e.Reason(), QString::fromLocal8Bit(strerror(code)));
            QVERIFY(!e.Message().isEmpty());
        }
    }

    void countsCharactersNotUnits_data()
    {
        // s = "a😀b😀" : 4 characters, 6 units
        QTest::addColumn<QString>("op");
        QTest::addColumn<qint64>("n");
        QTest::addColumn<QString>("expected");
        const QString g = kGrin;
        QTest::newRow("Left 0") << "Left" << qint64(0) << QString();
        // Two characters are "a" and the whole pair, which is three units. A pair is never cut in
        // half.
        QTest::newRow("Left 2") << "Left" << qint64(2) << "a" + g;
        QTest::newRow("Left 3") << "Left" << qint64(3) << "a" + g + "b";
        QTest::newRow("Left past") << "Left" << qint64(99) << "a" + g + "b" + g;
        QTest::newRow("Left negative") << "Left" << qint64(-1) << QString();
        QTest::newRow("Right 1") << "Right" << qint64(1) << g;
        QTest::newRow("Right 3") << "Right" << qint64(3) << g + "b" + g;
        QTest::newRow("Right past") << "Right" << qint64(5) << "a" + g + "b" + g;
        // Mid takes a zero-based character offset and returns the rest. Offset 1 skips "a" and
        // returns three characters (five units), and an offset at or past the length gives empty.
        QTest::newRow("Mid 1") << "Mid" << qint64(1) << g + "b" + g;
        QTest::newRow("Mid 2") << "Mid" << qint64(2) << "b" + g;
        QTest::newRow("Mid at end") << "Mid" << qint64(4) << QString();
        QTest::newRow("Mid past") << "Mid" << qint64(9) << QString();
    }
    void countsCharactersNotUnits()
    {
        QFETCH(QString, op);
        QFETCH(qint64, n);
        QFETCH(QString, expected);
        const QString s = "a" + kGrin + "b" + kGrin;
        // Four characters, although s.size() is 6.
        QCOMPARE(platform::Length(s), 4);
        const QString got = op == "Left" ? platform::Left(s, n) : op == "Right" ? platform::Right(s, n)
                                                                                : platform::Mid(s, n);
        QCOMPARE(got, expected);
    }

    void findsAndReplacesByCharacter()
    {
        const QString s = kGrin + "x,y,z";
        // Indexes are zero-based characters: the comma is character 2 but unit 3. A missing needle
        // gives -1, and an empty one gives 0.
        QCOMPARE(platform::InStr(s, u","), 2);
        QCOMPARE(platform::InStr(s, u"q"), -1);
        QCOMPARE(platform::InStr(s, u""), 0);
        // Only the first match changes. If nothing matches, the string comes back unchanged.
        QCOMPARE(platform::RemoveFirst(s, u","), kGrin + "xy,z");
        QCOMPARE(platform::ReplaceFirst(s, u",", u"--"), kGrin + "x--y,z");
        QCOMPARE(platform::RemoveFirst(s, u"q"), s);
        // Half a pair is never found inside a whole one.
        QCOMPARE(platform::InStr(s, QString(kGrin[1])), -1);
    }

    void rightTrimsUnicodeWhiteSpace()
    {
        // Tab, CR, LF, no-break space, em space, ideographic space and line separator are all
        // trimmed from the right. The leading space and the inner space stay.
        QCOMPARE(platform::RightTrim(QStringLiteral(" a b \t\r\n\u00A0\u2003\u3000\u2028")), QStringLiteral(" a b"));
        QCOMPARE(platform::RightTrim(QStringLiteral("a\u200B")), QStringLiteral("a\u200B")); // zero width: not white
        // NUL is not white space, so only the space after it is removed.
        QCOMPARE(platform::RightTrim(QString(QChar(0)) + " "), QString(QChar(0)));
        QCOMPARE(platform::RightTrim(" \t "), QString());
        // Trimming stops at the surrogate pair and leaves it whole.
        QCOMPARE(platform::RightTrim("x" + kGrin + " "), "x" + kGrin);
    }

    // Val reads the longest valid decimal prefix, skipping leading ASCII blanks. Input with no
    // digits gives 0.
    void readsNumbersAsStrtod_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value");
        QTest::newRow("plain") << "20" << 20.0;
        QTest::newRow("trailing letters") << "12abc" << 12.0;
        QTest::newRow("empty") << "" << 0.0;
        QTest::newRow("letters") << "abc" << 0.0;
        QTest::newRow("sign only") << "-" << 0.0;
        QTest::newRow("exponent") << "1e2" << 100.0;
        // An exponent needs digits, so parsing stops before the 'e' and the result is 3.
        QTest::newRow("exponent without digits") << "3e" << 3.0;
        QTest::newRow("exponent sign without digits") << "3e+x" << 3.0;
        QTest::newRow("leading blanks and plus") << " \t+7.5" << 7.5;
        QTest::newRow("negative fraction") << "-.25" << -0.25;
        QTest::newRow("trailing point") << "19." << 19.0;
        QTest::newRow("point only") << "." << 0.0;
        // Only '.' is a decimal point, so parsing stops at the comma.
        QTest::newRow("comma is not a point") << "19,5" << 19.0;
        // Hexadecimal and infinity spellings are not read and give 0.
        QTest::newRow("hex is not decimal") << "0x10" << 0.0;
        QTest::newRow("inf is not decimal") << "inf" << 0.0;
        QTest::newRow("underflow") << "1e-999" << 0.0;
        // A no-break space is not skipped as a leading blank, so no number is found.
        QTest::newRow("no-break space is no blank") << QStringLiteral("\u00A05") << 0.0;
    }
    void readsNumbersAsStrtod()
    {
        QFETCH(QString, text);
        QFETCH(double, value);
        QCOMPARE(platform::Val(text), value);
    }

    void valOverflowsToInfinity()
    {
        // Overflow gives infinity and keeps the sign.
        QVERIFY(std::isinf(platform::Val(u"1e999")));
        QVERIFY(platform::Val(u"-1e999") < 0);
    }

    void chrAndCompare()
    {
        // Chr gives the character for a code point, as one unit or as a pair. Negative values,
        // surrogates and values above U+10FFFF give an empty string.
        QCOMPARE(platform::Chr(12), QString(QChar(12)));
        QCOMPARE(platform::Chr(0x1F600), kGrin);
        QCOMPARE(platform::Chr(-1), QString());
        QCOMPARE(platform::Chr(0xD800), QString());
        QCOMPARE(platform::Chr(0x110000), QString());

        QCOMPARE(platform::Compare(u"abc", u"abc"), 0);
        QVERIFY(platform::Compare(u"ab", u"abc") < 0);
        QVERIFY(platform::Compare(u"b", u"abc") > 0);
        // Comparison is by character, not by numeric value: '5' sorts before '6'.
        QVERIFY(platform::Compare(u"2.50", u"2.6") < 0);
        // By code point: U+1F600 sorts after U+FFFD, although its first unit is smaller.
        QVERIFY(platform::Compare(kGrin, QStringLiteral("\uFFFD")) > 0);
        QVERIFY(platform::Compare(QStringLiteral("\uFFFD"), kGrin) < 0);
    }
};

QTEST_MAIN(TestTextInput)
#include "tst_textinput.moc"
