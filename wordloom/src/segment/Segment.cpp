#include "segment/Segment.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "GbkText.h"
#include "base/CharClass.h"

namespace {

constexpr int kItemCapacity = kMaxWordItems - 1;  // the last item ends the list

bool EndsWith(const std::string& text, const char* suffix) {
    size_t n = std::strlen(suffix);
    return text.size() >= n && text.compare(text.size() - n, n, suffix) == 0;
}

void SetItem(WordItem* item, std::string_view text, int handle, double value) {
    CopyTextCut(item->text, sizeof item->text, text);
    item->handle = handle;
    item->value = value;
}

void EndList(WordList& list, int n) {
    WordItem& end = list[static_cast<size_t>(n)];
    end.text[0] = '\0';
    end.handle = -1;
    end.value = 0;
}

}  // namespace

CSegment::CSegment() : m_candidates(std::make_unique<std::array<WordList, kMaxCandidates>>()) {
    for (WordList& list : *m_candidates) EndList(list, 0);
    // Path arrays grow as they are filled, so no sentence can overflow them
    // (a sentence of single-byte punctuation has as many words as bytes).
    m_scratch.paths.resize(CNShortPath::MaxPaths);
}

CSegment::~CSegment() = default;

bool CSegment::SegmentSentence(const char* sentence, const CDictionary& coreDictionary,
                               const CDictionary& bigramDictionary, double bigramLambda) {
    m_graph.BuildWordGraph(sentence, coreDictionary);
    SearchPaths(m_graph.WordGraph(), coreDictionary, bigramDictionary, bigramLambda);
    WriteCandidates(false);
    return true;
}

bool CSegment::ResegmentWithNewWords(const CDictionary& bigramDictionary,
                                     const CDictionary& coreDictionary, double bigramLambda) {
    SearchPaths(m_pathWordGraph, coreDictionary, bigramDictionary, bigramLambda);
    WriteCandidates(true);
    return true;
}

void CSegment::BuildBigramGraph(const CDynamicArray& source, CDynamicArray* target,
                                const CDictionary& coreDictionary,
                                const CDictionary& bigramDictionary, double bigramLambda) {
    CBigramGraph bigramGraph;
    bigramGraph.Build(source, coreDictionary, bigramDictionary, bigramLambda);
    // The edges are in the target's order: each is appended.
    const std::vector<GraphEdge>& words = source.Edges();
    target->Clear();
    for (const PathEdge& edge : bigramGraph.Graph().edges) {
        target->PutEdge(edge.row, edge.col, edge.value,
                        words[static_cast<size_t>(edge.row)].handle);
    }
}

// ---- Searching ----

void CSegment::SearchPaths(const CDynamicArray& source, const CDictionary& coreDictionary,
                           const CDictionary& bigramDictionary, double bigramLambda) {
    if (IsSingleChain(source, coreDictionary, bigramLambda)) {
        TakeSingleChain(source);
        return;
    }
    m_bigramGraph.Build(source, coreDictionary, bigramDictionary, bigramLambda);
    m_pathFinder.Reset();
    m_pathFinder.ComputeShortestPaths();
    m_pathFinder.CollectPaths(&m_scratch.paths, &m_nCandidateCount);
}

void CSegment::TakeSingleChain(const CDynamicArray& source) {
    const size_t wordCount = source.size();
    std::vector<int>& path = m_scratch.paths[0];
    path.resize(wordCount + 1);
    for (size_t a = 0; a < wordCount; ++a) path[a] = static_cast<int>(a);
    path[wordCount] = -1;
    m_nCandidateCount = 1;
}

bool CSegment::IsSingleChain(const CDynamicArray& source, const CDictionary& coreDictionary,
                             double bigramLambda) {
    // The bigram graph of a row-first graph whose words each end where the
    // next begins, every word longer than nothing, is the chain of edges
    // a -> a + 1: each row holds one word, and none starts where the last
    // ends. Over such a chain the search keeps the one path unless a path
    // weight reaches Infinity exactly or is not a number. A pair cost is
    // -ln p with p >= min(1, lambda) / kSmoothingTotal when 0 <= lambda <= 1
    // and the first word's frequency fa is >= 0, so at most
    // ln(kSmoothingTotal) < kMaxPairCost; with fa and the added class-word
    // values finite, no weight is NaN. A bound on every partial sum well
    // below Infinity then leaves rounding no way to reach it.
    constexpr double kMaxPairCost = 15;
    constexpr double kMaxFinite = 1e300;
    constexpr double kMaxPathWeight = CNShortPath::Infinity * 0.9;
    const std::vector<GraphEdge>& words = source.Edges();
    const size_t wordCount = words.size();
    if (wordCount < 2 || !source.ByRow() || !(bigramLambda >= 0 && bigramLambda <= 1)) return false;
    double bound = 0;
    for (size_t a = 0; a < wordCount; ++a) {
        const GraphEdge& word = words[a];
        if (word.row < 0 || word.col <= word.row) return false;
        if (a + 1 == wordCount) break;
        if (words[a + 1].row != word.col) return false;
        const double fa = CBigramGraph::FirstWordFrequency(word, coreDictionary);
        double added = 0;
        if (word.handle < 0) {
            if (!(std::fabs(word.value) <= kMaxFinite)) return false;
            added = std::max(word.value, 0.0);
        }
        if (!(fa >= 0 && fa <= kMaxFinite)) return false;
        bound += kMaxPairCost + added;
        if (!(bound <= kMaxPathWeight)) return false;
    }
    return true;
}

// ---- Writing the candidates ----

void CSegment::WriteCandidates(bool fromPathWords) {
    // Vertex k of the search is word k of the word graph: the source was the
    // word graph, or becomes it here (PathWordGraph() is row-first too).
    if (fromPathWords) {
        m_graph.WordGraph().MoveFrom(&m_pathWordGraph);
    } else {
        m_pathWordGraph.Clear();
    }
    for (int i = 0; i < m_nCandidateCount; ++i) {
        const std::vector<int>& vertices = m_scratch.paths[static_cast<size_t>(i)];
        AtomPathOf(vertices, &m_scratch.atoms);
        WritePath(m_scratch.atoms, vertices, (*m_candidates)[static_cast<size_t>(i)]);
    }
}

void CSegment::AtomPathOf(const std::vector<int>& vertices, std::vector<int>* atoms) const {
    const std::vector<GraphEdge>& words = m_graph.WordGraph().Edges();
    atoms->clear();
    const GraphEdge* last = nullptr;
    for (const int v : vertices) {
        if (v < 0 || static_cast<size_t>(v) >= words.size()) break;
        last = &words[static_cast<size_t>(v)];
        atoms->push_back(last->row);
    }
    if (last != nullptr && (last->row != 0 || last->col != 0)) atoms->push_back(last->col);
    atoms->push_back(-1);
}

void CSegment::WritePath(const std::vector<int>& atoms, const std::vector<int>& vertices,
                         WordList& list) {
    const size_t stepCount = ValidSteps(atoms);
    int n = 0;
    size_t j = 0;
    while (n < kItemCapacity && j < stepCount) {
        const Step step = ReadStep(atoms, vertices, j);
        const std::string& text = m_scratch.stepText;
        if (IsNumeral(text)) {
            j = WriteNumeralAt(atoms, stepCount, j, step, list, &n);
        } else {
            WriteItem(list, &n, step.start, step.end, text, step.handle, step.value, text);
            ++j;
        }
    }
    EndList(list, n);
}

size_t CSegment::ValidSteps(const std::vector<int>& atoms) const {
    const int atomTotal = m_graph.AtomTotal();
    size_t j = 0;
    while (j + 1 < atoms.size() && atoms[j] >= 0 && atoms[j + 1] >= 0 &&
           atoms[j] < atoms[j + 1] && atoms[j + 1] <= atomTotal) {
        ++j;
    }
    return j;
}

CSegment::Step CSegment::ReadStep(const std::vector<int>& atoms,
                                  const std::vector<int>& vertices, size_t j) {
    Step step{atoms[j], atoms[j + 1], 0, 0};
    m_scratch.stepText.clear();
    for (int a = step.start; a < step.end; ++a) {
        m_scratch.stepText.append(m_graph.AtomText(a), static_cast<size_t>(m_graph.AtomBytes(a)));
    }
    // Step j is the word of vertex j: that edge is the one FindEdge would
    // find (keys are unique).
    const CDynamicArray& wordGraph = m_graph.WordGraph();
    const std::vector<GraphEdge>& words = wordGraph.Edges();
    if (j < vertices.size()) {
        const int vertex = vertices[j];
        if (vertex >= 0 && static_cast<size_t>(vertex) < words.size() &&
            words[static_cast<size_t>(vertex)].row == step.start &&
            words[static_cast<size_t>(vertex)].col == step.end) {
            step.value = words[static_cast<size_t>(vertex)].value;
            step.handle = words[static_cast<size_t>(vertex)].handle;
            return step;
        }
    }
    wordGraph.FindEdge(step.start, step.end, &step.value, &step.handle);
    return step;
}

void CSegment::WriteItem(WordList& list, int* n, int start, int end, std::string_view text,
                         int handle, double value, std::string_view graphText) {
    SetItem(&list[static_cast<size_t>((*n)++)], text, handle, value);
    m_pathWordGraph.PutEdge(start, end, value, handle, graphText);
}

bool CSegment::IsNumeral(const std::string& text) {
    return IsNumberText(text.c_str()) || IsChineseNumberText(text.c_str());
}

size_t CSegment::WriteNumeralAt(const std::vector<int>& atoms, size_t stepCount, size_t j,
                                const Step& step, WordList& list, int* n) {
    const std::string text = m_scratch.stepText;
    NumeralRun run = ExtendNumeral(atoms, stepCount, j, text);
    const std::string& t = run.text;
    if (t.empty()) {
        // Recorded under the atoms' text, as written (not the class word of a
        // letter-string edge).
        WriteItem(list, n, step.start, step.end, text, step.handle, step.value, text);
        return run.last + 1;
    }
    // A lone character that passes the numeral tests without being a number
    // (第 上 成 ± — ＋ ∶ · ． ／, + - . /) stays a plain word. "Two characters
    // long" is two bytes here: one double-byte character of the list. Read
    // as four bytes, every lone 上 or 成 would become a numeral.
    const bool loneDoubleByte = t.size() == 2 && IsCharInList(t.c_str(), kNumeralPairs);
    const bool loneSingleByte = t.size() == 1 && std::strchr("+-./", t[0]) != nullptr;
    if (loneDoubleByte || loneSingleByte) {
        WriteItem(list, n, step.start, atoms[run.last + 1], t, step.handle, step.value, t);
        return run.last + 1;
    }
    if (t == kDoubleDash || t == kEmDash || t == "-") {
        WriteItem(list, n, step.start, atoms[run.last + 1], t, kHandleW, 0, t);
        return run.last + 1;
    }
    const int start = SplitRangeDash(list, n, step.start, &run.text);
    const NumeralItem item = NumeralItemOf(atoms, j, step, run);
    WriteItem(list, n, start, atoms[item.endStep + 1], item.text, item.handle, item.value,
              item.graphText);
    return item.endStep + 1;
}

std::string CSegment::StepTextOf(const std::vector<int>& atoms, size_t k) const {
    std::string text;
    for (int a = atoms[k]; a < atoms[k + 1]; ++a) text.append(m_graph.AtomText(a));
    return text;
}

CSegment::NumeralRun CSegment::ExtendNumeral(const std::vector<int>& atoms, size_t stepCount,
                                             size_t j, const std::string& text) const {
    // A merged item never grows past what a WordItem holds; the word that
    // would overflow starts the next item.
    NumeralRun run{text, {}, false, j};
    while (run.last + 1 < stepCount) {
        std::string word = StepTextOf(atoms, run.last + 1);
        std::string joined = run.text + word;
        if (joined.size() > static_cast<size_t>(kMaxWordBytes) || !IsNumeral(joined)) {
            run.next = std::move(word);
            run.hasNext = true;
            break;
        }
        run.text = std::move(joined);
        ++run.last;
    }
    return run;
}

int CSegment::SplitRangeDash(WordList& list, int* n, int start, std::string* text) {
    // A dash right after a numeral or time item, directly before digits, is
    // a range mark ("三—五"): it becomes its own item. Only a dash that is an
    // atom of its own is split off, so that the recorded edges always cover
    // whole atoms.
    if (*n == 0) return start;
    const int previous = std::abs(list[static_cast<size_t>(*n - 1)].handle);
    const std::string& t = *text;
    const char* dash = t.compare(0, 2, kEmDash) == 0 ? kEmDash : (t[0] == '-' ? "-" : nullptr);
    if ((previous == kHandleM || previous == kHandleT) && dash != nullptr &&
        t.size() > std::strlen(dash) && std::strcmp(m_graph.AtomText(start), dash) == 0 &&
        *n < kItemCapacity - 1) {
        WriteItem(list, n, start, start + 1, dash, kHandleW, 0, dash);
        text->erase(0, std::strlen(dash));
        return start + 1;
    }
    return start;
}

CSegment::NumeralItem CSegment::NumeralItemOf(const std::vector<int>& atoms, size_t j,
                                              const Step& step, const NumeralRun& run) const {
    // A numeral, unless what follows or ends it makes it a time word.
    NumeralItem item{run.text, kNumberHandle, 0, kNumberWord, run.last};
    std::string& t = item.text;
    const std::string& next = run.next;
    const bool nextFits =
        run.hasNext && t.size() + next.size() <= static_cast<size_t>(kMaxWordBytes);
    const bool nextIsTimeUnit = next == kYue || next == kRi || next == kShi ||
                                next == kFenMinute || next == kMiao || next == kYueFen;
    // The separator test looks at the last two bytes, as a character of the
    // list; a single byte at the end cannot match a double-byte one.
    const bool endsWithWideSeparator =
        t.size() >= 2 && IsCharInList(t.c_str() + t.size() - 2, kNumberEndSeparators);
    const bool endsWithNarrowSeparator = t.back() == '.' || t.back() == '/';
    const auto takeNext = [&] {
        t += next;
        item.endStep = run.last + 1;
        item.handle = kTimeHandle;
        item.graphText = kTimeWord;
    };
    if (nextIsTimeUnit) {
        // A time unit that would overflow the item is left for the next step.
        if (nextFits) takeNext();
    } else if (next == kNian) {
        if (nextFits && IsYearText(t.c_str())) takeNext();
    } else if (EndsWith(t, kDian)) {
        item.handle = kTimeHandle;
        item.graphText = kTimeWord;
    } else if (endsWithWideSeparator || endsWithNarrowSeparator) {
        const size_t firstChar = CharLength(t.c_str());
        if (t.size() > firstChar && run.last > j) {
            // Drop the separator's word; it is processed again as the next
            // step.
            t.resize(t.size() - StepTextOf(atoms, run.last).size());
            item.endStep = run.last - 1;
        } else if (t.size() <= firstChar) {
            // Only the separator: keeps the word graph's data, value too.
            item.handle = step.handle;
            item.value = step.value;
            item.graphText = t;
        }
        // Otherwise the separator ends the item's only word: cutting it would
        // leave nothing to emit, so the item stays whole.
    }
    return item;
}

bool CSegment::IsYearText(const char* t) {
    const size_t length = std::strlen(t);
    bool allAscii = true;
    for (const char* p = t; *p != '\0'; ++p) {
        if (static_cast<unsigned char>(*p) >= 0x80) allAscii = false;
    }
    if (allAscii && (length == 4 || (length == 2 && t[0] > '4'))) return true;
    if (IsNumberText(t) && (length >= 6 || (length == 4 && IsCharInList(t, kYearLeadDigits)))) {
        return true;
    }
    if (length >= 3 && CountCharsInSet(t, kYearDigits) == static_cast<int>(length / 2)) return true;
    if (length == 8 && CountCharsInSet(t, kThousandZero) == 2) return true;
    if (length == 2 && CountCharsInSet(t, kThousand) == 1) return true;
    if (length == 4 && CountCharsInSet(t, kHeavenlyStems) == 1 &&
        CountCharsInSet(t + 2, kEarthlyBranches) == 1) {
        return true;
    }
    return false;
}

