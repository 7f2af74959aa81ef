// velloran-make-corpus DIR [--seeds | --large]: writes the corpus of picture
// files into DIR, with expected.txt saying what loading each must give. With
// --seeds only the well-formed variants are written, as fuzzing seeds; with
// --large the large hostile files instead (hundreds of megabytes).
#include "corpus/corpus.h"

#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QCoreApplication>
#include <QTextStream>

// Writes a set of test picture files into one folder, together with expected.txt, which gives one
// line per file saying what loading it must give. Command-line errors exit with code 2, write or
// folder failures with 1, and success with 0. Either the large entries or the normal entries are
// gathered into one list of LargeEntry, so a single loop writes both kinds. Each file's bytes are
// dropped as soon as the file is written, while the expected line is added to a buffer. That
// buffer is written last, except with --seeds.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Writes the corpus of picture files into DIR, with expected.txt saying what loading each must give."));
    const QCommandLineOption helpOption = parser.addHelpOption();
    const QCommandLineOption seedsOption(QStringLiteral("seeds"),
                                         QStringLiteral("Only the well-formed variants, as fuzzing seeds."));
    const QCommandLineOption largeOption(QStringLiteral("large"),
                                         QStringLiteral("The large hostile files instead (hundreds of megabytes)."));
    parser.addOption(seedsOption);
    parser.addOption(largeOption);
    parser.addPositionalArgument(QStringLiteral("DIR"), QStringLiteral("The folder to write into."));
    // An unknown option, a missing or second folder, or both kinds at once
    // is a usage error; --help is an answer, never a folder.
    const auto usageError = [&](const QString &why) {
        QTextStream(stderr) << "velloran-make-corpus: " << why << "\n" << parser.helpText();
        return 2;
    };
    if (!parser.parse(QCoreApplication::arguments()))
        return usageError(parser.errorText());
    if (parser.isSet(helpOption)) {
        QTextStream(stdout) << parser.helpText();
        return 0;
    }
    const bool seedsOnly = parser.isSet(seedsOption);
    const bool large = parser.isSet(largeOption);
    const QStringList folders = parser.positionalArguments();
    if (folders.size() != 1)
        return usageError(QStringLiteral("name one folder to write into."));
    if (seedsOnly && large)
        return usageError(QStringLiteral("--seeds and --large cannot be given together."));
    const QDir dir(folders.first());
    // mkpath also succeeds when the folder already exists, and a relative DIR is taken from the
    // working directory.
    if (!QDir().mkpath(dir.path())) {
        QTextStream(stderr) << "velloran-make-corpus: cannot create " << dir.path() << Qt::endl;
        return 1;
    }

    std::vector<velloran::corpus::LargeEntry> entries;
    if (large) {
        entries = velloran::corpus::largeEntries();
    } else {
        // Normal entries already hold their bytes, so they get an empty make and the loop below
        // never calls it.
        for (velloran::corpus::Entry &entry : velloran::corpus::entries())
            entries.push_back({std::move(entry), {}});
    }
    QByteArray expected;
    for (velloran::corpus::LargeEntry &made : entries) {
        velloran::corpus::Entry &entry = made.entry;
        if (seedsOnly && !entry.seed)
            continue;
        // Large entries build their bytes only here. Clearing them right after the write means at
        // most one large file is held in memory at a time.
        if (made.make)
            entry.bytes = made.make();
        QFile file(dir.filePath(entry.fileName));
        // WriteOnly truncates an existing file. A short write counts as a failure just as a failed
        // open does.
        const bool written = file.open(QIODevice::WriteOnly) && file.write(entry.bytes) == entry.bytes.size();
        entry.bytes.clear();
        if (!written) {
            QTextStream(stderr) << "velloran-make-corpus: cannot write " << file.fileName() << Qt::endl;
            return 1;
        }
        // Each line is the file name, a tab, then either "loads W x H" or "refused: " and the
        // reason, for example "a.png\tloads 640 x 480".
        expected += entry.fileName.toUtf8() + '\t'
                    + (entry.outcome == velloran::corpus::Outcome::Loads
                           ? QStringLiteral("loads %1 x %2").arg(entry.size.width()).arg(entry.size.height())
                           : QStringLiteral("refused: ") + entry.reason)
                          .toUtf8()
                    + '\n';
    }
    // In seeds mode the buffer is built but never written. A failure to write expected.txt exits
    // with 1 and prints no message.
    if (!seedsOnly) {
        QFile list(dir.filePath(QStringLiteral("expected.txt")));
        if (!list.open(QIODevice::WriteOnly) || list.write(expected) != expected.size())
            return 1;
    }
    return 0;
}
