/*
 * Reads the text of a replay file into steps and compares the answers a step produced with what
 * the file expects. Parse builds the steps line by line, hanging each expectation on the latest
 * input line. Check later walks one step's expectations and answers side by side and words the
 * differences, with Matches for the verdict and Describe for the text. Nothing is kept between
 * calls, so a step can be checked as soon as its input has run.
 */
#include "Transcript.h"

bool TranscriptExpect::Matches(const QString& answer) const {
    switch (kind) {
        case Kind::Exact:
        case Kind::OneOf:
            return texts.contains(answer);
        case Kind::Pattern:
            // The match is not anchored: the pattern "99" accepts an answer that merely contains
            // 99. A match of the whole answer needs anchors in the pattern itself.
            return pattern.match(answer).hasMatch();
    }
    return false;
}

QString TranscriptExpect::Describe() const {
    switch (kind) {
        case Kind::Exact:
            return QStringLiteral("\"%1\"").arg(texts.value(0));
        case Kind::OneOf:
            return QStringLiteral("one of \"%1\"").arg(texts.join(QStringLiteral("\" || \"")));
        case Kind::Pattern:
            return QStringLiteral("a match of /%1/").arg(pattern.pattern());
    }
    return {};
}

bool Transcript::Parse(const QString& text, Transcript* out, QString* error) {
    // Steps collect in a local, so *out keeps its old content when a line is rejected.
    Transcript t;
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r'))) line.chop(1);
        const int number = i + 1;
        const QString trimmed = line.trimmed();
        // Only this test ignores indentation. The prefix tests below look at the untrimmed line,
        // so an indented "> hi" is an error and trailing spaces belong to the text.
        if (trimmed.isEmpty() || trimmed.startsWith(QLatin1Char('#'))) continue;
        auto fail = [&](const QString& why) {
            *error = QStringLiteral("line %1: %2").arg(number).arg(why);
            return false;
        };
        if (line.startsWith(QLatin1String("> ")) || line == QLatin1String(">")) {
            TranscriptStep step;
            step.input = line.mid(2);
            step.line = number;
            t.steps.push_back(step);
            continue;
        }
        if (!line.startsWith(QLatin1Char('<'))) return fail(QStringLiteral("expected '>', '<' or '#'"));
        if (t.steps.empty()) return fail(QStringLiteral("an expectation before the first '>' line"));
        TranscriptStep& step = t.steps.back();
        step.checked = true;
        TranscriptExpect e;
        e.line = number;
        if (line.startsWith(QLatin1String("<-"))) {
            if (!line.mid(2).trimmed().isEmpty()) return fail(QStringLiteral("text after '<-'"));
            // Check does not read this flag: with checked set and no expectations, its second loop
            // reports each answer. Here the flag serves to refuse a later "< " line.
            step.expectNone = true;
            continue;
        } else if (line.startsWith(QLatin1String("<? "))) {
            e.kind = TranscriptExpect::Kind::OneOf;
            e.texts = line.mid(3).split(QStringLiteral(" || "));
        } else if (line.startsWith(QLatin1String("<~ "))) {
            e.kind = TranscriptExpect::Kind::Pattern;
            e.pattern.setPattern(line.mid(3));
            if (!e.pattern.isValid()) return fail(QStringLiteral("bad pattern: ") + e.pattern.errorString());
        } else if (line.startsWith(QLatin1String("< "))) {
            e.texts = {line.mid(2)};
        } else {
            return fail(QStringLiteral("expected '< ', '<? ', '<~ ' or '<-'"));
        }
        if (step.expectNone) return fail(QStringLiteral("an answer expected after '<-'"));
        step.expects.push_back(e);
    }
    *out = std::move(t);
    return true;
}

QStringList Transcript::Check(const QString& file, const TranscriptStep& step, const QStringList& answers) {
    QStringList problems;
    if (!step.checked) return problems;
    const QString at = QStringLiteral("%1:%2: after \"%3\": ").arg(file).arg(step.line).arg(step.input);
    std::size_t k = 0;
    for (; k < step.expects.size(); ++k) {
        const TranscriptExpect& e = step.expects[k];
        if (k >= static_cast<std::size_t>(answers.size())) {
            problems << at + QStringLiteral("expected %1 (line %2), got no answer").arg(e.Describe()).arg(e.line);
        } else if (!e.Matches(answers[static_cast<int>(k)])) {
            problems << at + QStringLiteral("expected %1 (line %2), got \"%3\"")
                                 .arg(e.Describe())
                                 .arg(e.line)
                                 .arg(answers[static_cast<int>(k)]);
        }
    }
    // k carries on from the loop above: with 2 expectations and 3 answers it is 2 here, and only
    // answers[2] is reported as unexpected.
    for (; k < static_cast<std::size_t>(answers.size()); ++k) {
        problems << at + QStringLiteral("unexpected answer \"%1\"").arg(answers[static_cast<int>(k)]);
    }
    return problems;
}
