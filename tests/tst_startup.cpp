/*
 * Runs the startup_probe helper from the test binary's folder, keeps its standard output as lines,
 * and compares the "step" and "exit" lines with the order startup must follow. With no arguments
 * the probe must go through the full sequence, including the event loop, and report an "at loop"
 * state line. With --fail-filetypes it must stop after plugins, print one error message, and still
 * run finalisers and shutdown.
 */
#include <QProcess>
#include <QtTest>

// The start-up order, as the framework records it, from a separate process that runs
// the real sequence.
class TestStartup : public QObject {
    Q_OBJECT

    static QStringList run(const QStringList& args, int* exitCode)
    {
        QProcess probe;
        probe.start(QCoreApplication::applicationDirPath() + "/startup_probe", args);
        // Waits up to 60 seconds. On a timeout the list holds one marker line, which fails every
        // later comparison, and exitCode keeps the caller's -2. A crash gives -1 rather than an
        // exit code.
        if (!probe.waitForFinished(60000))
            return {"probe did not finish"};
        *exitCode = probe.exitStatus() == QProcess::NormalExit ? probe.exitCode() : -1;
        // Only standard output is read. Empty lines are dropped, so a trailing newline adds no
        // entry.
        return QString::fromUtf8(probe.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // The three file-type registrations in the order the probe must report them. They are built
    // once, on the first call.
    static const QStringList& fileTypeSteps()
    {
        static const QStringList steps = {
            "step filetype text/tab-separated-values creator=XCEL type=TEXT extensions=.tsv;.txt uti=public.text",
            "step filetype text/comma-separated-values creator= type=TEXT extensions=.csv; .txt uti=public.text",
            "step filetype text/plain creator= type=TEXT extensions=.asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;"
            ".hpp;.i3;.java;.m2;.m3;.mak;.text;.txt uti=public.text",
        };
        return steps;
    }

private slots:
    void normalStartup()
    {
        int exitCode = -2;
        const QStringList out = run({}, &exitCode);
        QStringList expected = {"step runtime init", "step initialisers", "step error routine",
                                "step high resolution", "step dark appearance", "step classes", "step plugins"};
        expected += fileTypeSteps();
        expected += QStringList{"step app version 2.5.0 nonrelease=0 stage=2 long=2023",
                                "step app menubar",
                                "step app registered",
                                "step menu handler FileOpen",
                                "step menu handler Checkforupdates",
                                "step menu handler FileNew",
                                "step initialise",
                                "step application opening",
                                "step late startup",
                                "step window Window1.Window1",
                                "step event loop",
                                "step event loop ended",
                                "step finalisers",
                                "step release windows",
                                "step shutdown",
                                "exit 0"};
        // The "at loop" and "message" lines are left out, so only the ordering lines are compared.
        QStringList steps = out.filter(QRegularExpression("^(step|exit) "));
        QCOMPARE(steps, expected);
        // The handlers appear in registration order, and update=0 means no update window is open
        // when the loop starts.
        QVERIFY(out.contains("at loop: app=1 menubar=1 handlers=FileOpen,Checkforupdates,FileNew main=1 update=0 "
                             "visible=1"));
        QCOMPARE(exitCode, 0);
    }

    void fileTypeErrorStopsStartup()
    {
        int exitCode = -2;
        const QStringList out = run({"--fail-filetypes"}, &exitCode);
        // After "step plugins" the sequence jumps straight to "step unhandled error". Even so, the
        // finalisers, window release and shutdown still run, and the exit code is 0.
        const QStringList expected = {"step runtime init", "step initialisers", "step error routine",
                                      "step high resolution", "step dark appearance", "step classes",
                                      "step plugins", "step unhandled error", "step finalisers",
                                      "step release windows", "step shutdown", "exit 0"};
        QCOMPARE(out.filter(QRegularExpression("^(step|exit) ")), expected);
        // No application object, menu bar, handlers or window, and no event loop.
        QVERIFY(out.filter("at loop").isEmpty());
        // Exactly one message is shown. Only its start is checked, so the rest of its text may
        // vary.
        QCOMPARE(out.filter("message ").size(), 1);
        QVERIFY(out.filter("message ").at(0).startsWith("message Tessary: The file types could not be registered."));
        QCOMPARE(exitCode, 0);
    }
};

QTEST_GUILESS_MAIN(TestStartup)
#include "tst_startup.moc"
