// Transcripts for kelvane-console --replay: lines typed at the console and
// the answers the robot is expected to give. The format is in README.md:
//   # comment            (and blank lines) ignored
//   > line               a console line: a friend's message, /group ..., /temp ...
//   < text               the next answer is exactly text
//   <? a || b || c       the next answer is one of the alternatives
//   <~ pattern           the next answer matches the regular expression
//   <-                   no answer at all
// A "> " line with no expectation after it is run and its answers are not
// checked. Expectations are checked in order against the answers the line
// produced, and every answer must be expected.
#pragma once

#include <QRegularExpression>
#include <QString>
#include <QStringList>

#include <vector>

struct TranscriptExpect {
    enum class Kind { Exact, OneOf, Pattern };
    Kind kind = Kind::Exact;
    QStringList texts;  // Exact: one text; OneOf: the alternatives
    QRegularExpression pattern;
    int line = 0;

    bool Matches(const QString& answer) const;
    QString Describe() const;
};

struct TranscriptStep {
    QString input;
    int line = 0;
    bool checked = false;      // any expectation given
    bool expectNone = false;   // "<-"
    std::vector<TranscriptExpect> expects;
};

struct Transcript {
    std::vector<TranscriptStep> steps;

    // Parses transcript text (UTF-8). On a malformed line returns false and
    // says where in *error.
    static bool Parse(const QString& text, Transcript* out, QString* error);

    // The mismatches of one step's answers against its expectations, one
    // text each ("" = none); `file` prefixes each with file:line.
    static QStringList Check(const QString& file, const TranscriptStep& step,
                             const QStringList& answers);
};
