// The floor of a whole `vesk-host run`: what no host and plug-in can leave out for the
// same transcript. Every line is parsed with the JSON parser vesk-host uses (simdjson's
// DOM parser, one parse per line); for every room message one case-blind pass over its
// text and one over its nick with a matcher built once (the keywords, the link markers,
// the system marker), the exact log bytes of that message written to the log with one
// write call, and the exact lines vesk-host prints for it.
//
// Those bytes are taken, before the clock starts, from a reference run of vesk-host on
// the same transcript: its log cut at the first line of each message's handling, and
// its standard output grouped by the transcript line each printed line names. A
// reference that does not hold one log part per message stops the run.
//
// Usage: process_floor KEYWORDS_FILE TRANSCRIPT REFERENCE_LOG REFERENCE_OUTPUT
// Prints the floor's time in milliseconds on standard error as "floor_ms N": reading
// the transcript, the matcher's construction and every line's work, not the reading of
// the reference.

#include "guard/case_blind_matcher.h"
#include "guard/font_size_rule.h"
#include "guard/keyword_rule.h"
#include "guard/link_rules.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <QString>

#include <simdjson.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

[[noreturn]] void fail(const char *what, const char *detail)
{
    std::fprintf(stderr, "process_floor: %s %s\n", what, detail);
    std::exit(1);
}

QByteArray readAll(const char *path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        fail("cannot read", path);
    return file.readAll();
}

// The reference log cut before each "CONF_MSG_RECVD signal \n": part 0 is what came
// before the first message (start-up, protocols, members), part n the n-th message.
std::vector<QByteArray> logParts(const QByteArray &log)
{
    static const QByteArray marker("CONF_MSG_RECVD signal \n");
    std::vector<QByteArray> parts;
    int begin = 0;
    for (int at = log.indexOf(marker); at >= 0; at = log.indexOf(marker, at + 1)) {
        parts.push_back(log.mid(begin, at - begin));
        begin = at;
    }
    parts.push_back(log.mid(begin));
    return parts;
}

// The reference output by transcript line: "line N: ..." lines.
QHash<int, QByteArray> outputByLine(const QByteArray &output)
{
    QHash<int, QByteArray> lines;
    int begin = 0;
    while (begin < output.size()) {
        int end = output.indexOf('\n', begin);
        end = end < 0 ? output.size() : end + 1;
        const QByteArray line = output.mid(begin, end - begin);
        if (line.startsWith("line ")) {
            const int colon = line.indexOf(':');
            lines[line.mid(5, colon - 5).toInt()] += line;
        }
        begin = end;
    }
    return lines;
}

QString textOf(simdjson::dom::element event, const char *member)
{
    std::string_view text;
    if (event[member].get_string().get(text) != simdjson::SUCCESS)
        return QString();
    return QString::fromUtf8(text.data(), int(text.size()));
}

std::vector<QStringView> needlesOf(const QStringList &markers, const QStringList &words)
{
    std::vector<QStringView> needles;
    needles.push_back(systemMarker());
    for (const QString &marker : markers)
        needles.push_back(marker);
    for (const QString &word : words)
        needles.push_back(word);
    return needles;
}

QStringList linkMarkers()
{
    QStringList markers;
    for (const QLatin1String &marker : LinkMarkers)
        markers << QString(marker);
    return markers;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc != 5)
        fail("usage:", "KEYWORDS_FILE TRANSCRIPT REFERENCE_LOG REFERENCE_OUTPUT");
    const QString keywords = QString::fromUtf8(readAll(argv[1]));
    const std::vector<QByteArray> parts = logParts(readAll(argv[3]));
    const QHash<int, QByteArray> printed = outputByLine(readAll(argv[4]));
    const int log = ::open("floor_log.txt", O_WRONLY | O_CREAT | O_TRUNC | O_APPEND, 0644);
    if (log < 0)
        fail("cannot write", "floor_log.txt");

    const auto start = std::chrono::steady_clock::now();
    const QStringList words = SplitKeywords(keywords);
    const CaseBlindMatcher matcher(needlesOf(linkMarkers(), words));

    const QByteArray transcript = readAll(argv[2]);
    simdjson::dom::parser parser;
    size_t message = 0;
    int lineNumber = 0;
    qint64 found = 0;
    if (::write(log, parts[0].constData(), size_t(parts[0].size())) != parts[0].size())
        fail("cannot write", "floor_log.txt");
    for (int begin = 0; begin < transcript.size();) {
        int end = transcript.indexOf('\n', begin);
        if (end < 0)
            end = transcript.size();
        ++lineNumber;
        simdjson::dom::element event;
        const bool parsed =
            parser.parse(transcript.constData() + begin, size_t(end - begin), true).get(event) ==
            simdjson::SUCCESS;
        begin = end + 1;
        std::string_view type;
        if (!parsed || event["type"].get_string().get(type) != simdjson::SUCCESS ||
            type != "message")
            continue;
        found += qint64(matcher.find(textOf(event, "text")).size());
        found += qint64(matcher.find(textOf(event, "nick")).size());
        if (++message >= parts.size())
            fail("the reference log holds fewer messages than", argv[2]);
        const QByteArray &part = parts[message];
        if (::write(log, part.constData(), size_t(part.size())) != part.size())
            fail("cannot write", "floor_log.txt");
        const auto out = printed.constFind(lineNumber);
        if (out != printed.cend())
            std::fwrite(out->constData(), 1, size_t(out->size()), stdout);
    }
    std::fflush(stdout);
    const auto elapsed = std::chrono::steady_clock::now() - start;
    ::close(log);
    if (message + 1 != parts.size())
        fail("the reference log holds more messages than", argv[2]);
    std::fprintf(stderr, "floor_ms %lld (needles found %lld)\n",
                 static_cast<long long>(
                     std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count()),
                 static_cast<long long>(found));
    return 0;
}
