// What loading the segmenter's stores from a pack found: the outcome of each
// resource, so that a caller can say which resource failed and why.
#pragma once

#include <string>
#include <vector>

#include "store/UserDictionary.h"

// The outcome of loading one resource.
enum class LoadOutcome {
    Loaded,      // read and accepted
    NoPack,      // the pack itself cannot be opened
    Unreadable,  // the pack holds no such resource, or it cannot be read
    Malformed,   // read, but its content breaks the resource's format
};

// Words for an outcome: "loaded", "no pack", "missing or unreadable",
// "malformed".
const char* DescribeOutcome(LoadOutcome outcome);

// The outcomes of the resources of one load, in load order. A store whose
// resource failed stays as it was before the load (empty at first), so the
// engine still runs, with less knowledge.
class CLoadStatus {
public:
    struct Resource {
        std::string name;  // "data\coreDict.dct"
        LoadOutcome outcome;
    };

    void Note(std::string name, LoadOutcome outcome) {
        m_resources.push_back({std::move(name), outcome});
    }

    // True when every resource loaded.
    bool Ok() const;
    // True when the pack could not be opened at all (every resource then
    // fails with NoPack).
    bool NoPack() const;
    // The resources that failed, in load order.
    std::vector<Resource> Failures() const;
    // One line naming each failed resource and why, e.g.
    // "data\BigramDict.dct malformed; data\nr.ctx missing or unreadable";
    // "" when every resource loaded.
    std::string Describe() const;

    const std::vector<Resource>& Resources() const { return m_resources; }

    // What became of the operator's word list. Its problems never make the
    // load fail (Ok() is about the pack alone): a file that cannot be read
    // is reported in `error`, a malformed line in `skipped`.
    struct UserWordsReport {
        std::string path;  // the file looked for; "" when none was
        size_t added = 0;  // words added to the core dictionary
        std::vector<UserDictionaryProblem> skipped;
        std::string error;
    };
    void NoteUserWords(UserWordsReport report) { m_userWords = std::move(report); }
    const UserWordsReport& UserWords() const { return m_userWords; }

private:
    std::vector<Resource> m_resources;
    UserWordsReport m_userWords;
};
