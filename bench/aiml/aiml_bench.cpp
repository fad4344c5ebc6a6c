// Loads 10,000 generated categories and answers 100,000 inputs, timing each
// call, and measures two peers in the same run: pugixml parsing the same
// document (the floor under loading) and the GBK/UTF-8 conversions every
// reply needs (the floor under answering).
//
// Then the worst cases: long messages against patterns of many wildcards,
// and loading 150,000 categories that share their first word (one node with
// 150,000 children) next to the same number in a bushy tree.
//
//   aiml_bench [categories] [inputs] [worst cases: 1 (default) or 0]
#include <pugixml.hpp>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "aiml/MyQuillet.h"
#include "base/Codec.h"

namespace {

using Clock = std::chrono::steady_clock;

// Common characters of customer-service questions.
const char* const kChars[] = {
    "我", "你", "他", "们", "的", "是", "不", "了", "在", "有", "这", "个", "要", "什", "么",
    "时", "间", "怎", "样", "能", "可", "以", "订", "单", "退", "款", "发", "货", "快", "递",
    "价", "格", "优", "惠", "会", "员", "账", "号", "密", "码", "登", "录", "支", "付", "地",
    "址", "电", "话", "客", "服", "问", "题", "查", "询", "取", "消", "修", "改", "开", "票",
};
// The count follows the table, so characters can be added or removed freely. Every entry is a
// whole UTF-8 string, so a pick by index cannot split a character.
constexpr int kCharCount = sizeof kChars / sizeof kChars[0];

struct Generated {
    std::string document;                // UTF-8 AIML
    std::vector<std::string> questions;  // inputs that reach a pattern, UTF-8
};

// length counts characters, not bytes. The distribution includes its upper bound, hence kCharCount
// - 1, and the same character may be drawn again.
std::string Word(std::mt19937& rng, int length) {
    std::uniform_int_distribution<int> pick(0, kCharCount - 1);
    std::string out;
    for (int i = 0; i < length; ++i) out += kChars[pick(rng)];
    return out;
}

// Builds pattern, question and template together, so that the question fits the pattern of the
// same category. All draws come from the caller's rng, so adding or moving one changes everything
// generated after it.
Generated Generate(int categories, std::mt19937& rng) {
    Generated g;
    std::uniform_int_distribution<int> len(3, 6), percent(0, 99);
    std::vector<std::string> patterns;
    g.document = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<aiml version=\"1.0.1\">\n";
    for (int i = 0; i < categories; ++i) {
        // The number repeats after 97 categories: i = 100 gets 3, the same as i = 3. It is the
        // random word before it that tells such stems apart, and nothing here checks for
        // duplicates.
        const std::string stem = Word(rng, len(rng)) + " " + std::to_string(i % 97);
        const int kind = percent(rng);
        std::string pattern = stem, question = stem, tmpl;
        if (kind < 30) {  // trailing wildcard
            pattern += " *";
            question += Word(rng, 2);
            tmpl = "关于<star/>：答案" + std::to_string(i);
        } else if (kind < 40) {  // leading wildcard
            pattern = "* " + pattern;
            question = Word(rng, 2) + question;
            tmpl = "<star/>，答案" + std::to_string(i);
        } else if (kind < 50 && !patterns.empty()) {  // redirect to an earlier exact pattern
            // The list holds stems from the last branch only, whose templates contain no srai, so
            // redirects are not chained. While the list is still empty, a kind of 40 to 49 fails
            // this test and takes the random branch below instead.
            tmpl = "<srai>" + patterns[rng() % patterns.size()] + "</srai>";
        } else if (kind < 60) {
            tmpl = "<random><li>好的" + std::to_string(i) + "</li><li>明白" + std::to_string(i) +
                   "</li></random>";
        } else {
            tmpl = "这是第" + std::to_string(i) + "条回答，<get name=\"name\"/>您好。";
            patterns.push_back(stem);
        }
        // The pieces are joined without XML escaping, which holds because the characters, digits
        // and tags used here contain no stray < or &.
        g.document += "<category><pattern>" + pattern + "</pattern><template>" + tmpl +
                      "</template></category>\n";
        // The final mark is in the question but not in the pattern: odd kinds get a question mark,
        // even ones an exclamation mark.
        g.questions.push_back(question + (kind % 2 ? "？" : "！"));
    }
    g.document += "</aiml>\n";
    return g;
}

// Takes a copy, so sorting leaves the caller's order alone. For an even count it is the upper
// middle value (index 2 of 4), and v must not be empty.
double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

// Picks an existing value without interpolating, rounding the index down: with 100,000 values, p =
// 0.9 gives 0.9 * 99,999 = 89,999.1, so index 89,999. v must not be empty.
double Percentile(std::vector<double> v, double p) {
    std::sort(v.begin(), v.end());
    return v[static_cast<std::size_t>(p * (v.size() - 1))];
}

double Micros(Clock::duration d) {
    return std::chrono::duration<double, std::micro>(d).count();
}

// CPU time of this thread in milliseconds: the worst cases are long enough
// for other processes on a shared machine to distort wall-clock time.
double CpuMs() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// The slowest of five calls, in CPU milliseconds.
double WorstReplyMs(MyQuillet& quillet, const std::string& gbk, std::string& reply) {
    double worst = 0;
    for (int round = 0; round < 5; ++round) {
        const double t0 = CpuMs();
        // Assigning to the string copies the answer inside the timed span, so the figure includes
        // that copy.
        reply = quillet.getResponse(gbk.c_str(), false);
        worst = std::max(worst, CpuMs() - t0);
    }
    return worst;
}

// The reset comes before the clock starts, so dropping the previous categories is not counted. A
// failed load is reported as -1, and the size must fit an int.
double LoadMs(MyQuillet& quillet, const std::string& document) {
    quillet.reset();
    const double t0 = CpuMs();
    const bool ok = quillet.loadAimlEx(document.data(), static_cast<int>(document.size()));
    const double ms = CpuMs() - t0;
    return ok ? ms : -1;
}

// Replaces whatever categories the shared instance holds, so main calls it only after its own
// timings are done.
void WorstCases(MyQuillet& quillet) {
    quillet.reset();
    auto wildcards = [](int count, const char* tail) {
        std::string pattern;
        for (int i = 0; i < count; ++i) pattern += "* ";
        return "<category><pattern>" + pattern + tail +
               "</pattern><template>ok</template></category>";
    };
    // Neither message contains the word that ends a pattern, so neither pattern can match, however
    // the text is divided among the wildcards. A count of 3 would give "* * * END".
    const std::string doc = "<aiml>" + wildcards(6, "甲") + wildcards(40, "END") + "</aiml>";
    quillet.loadAimlEx(doc.data(), static_cast<int>(doc.size()));
    std::string chinese, english;
    for (int i = 0; i < 30000; ++i) chinese += "乙";
    for (int i = 0; i < 30000; ++i) english += "word ";
    const struct {
        const char* what;
        std::string text;
    } messages[] = {
        {"30,000 characters, 6 wildcards", kelvane::Utf8ToGbk(chinese)},
        {"30,000 words, 40 wildcards", english},
    };
    for (const auto& m : messages) {
        std::string reply;
        const double ms = WorstReplyMs(quillet, m.text, reply);
        std::printf("worst reply: %s: %.2f ms CPU (reply \"%s\")\n", m.what, ms, reply.c_str());
    }

    constexpr int kMany = 150'000;
    std::string shared = "<aiml>", bushy = "<aiml>";
    for (int i = 0; i < kMany; ++i) {
        shared += "<category><pattern>SHARED W" + std::to_string(i) +
                  "</pattern><template>a</template></category>";
        // Ten branches of ten of a thousand: no node has many children.
        bushy += "<category><pattern>A" + std::to_string(i % 10) + " B" +
                 std::to_string(i / 10 % 10) + " C" + std::to_string(i / 100 % 10) + " D" +
                 std::to_string(i / 1000) + "</pattern><template>a</template></category>";
    }
    shared += "</aiml>";
    bushy += "</aiml>";
    // C++ does not fix which of the two LoadMs calls runs first. Each begins with its own reset,
    // so neither load adds to the other's categories.
    std::printf("load %d categories: one shared first word %.0f ms CPU, bushy tree %.0f ms CPU\n",
                kMany,
                LoadMs(quillet, shared), LoadMs(quillet, bushy));
    quillet.reset();
}

}  // namespace

int main(int argc, char** argv) {
    // Both counts must be at least 1: the question pick takes a remainder by the number of
    // questions, and the medians read an element.
    const int categories = argc > 1 ? std::atoi(argv[1]) : 10'000;
    const int inputs = argc > 2 ? std::atoi(argv[2]) : 100'000;
    // The fixed seed makes runs comparable. The same generator goes on to choose the inputs below,
    // so a change in Generate also changes those.
    std::mt19937 rng(20240601);
    const Generated g = Generate(categories, rng);
    MyQuillet& quillet = MyQuillet::Instance();

    // Loading, five rounds each, median.
    std::vector<double> loads, parses;
    for (int round = 0; round < 5; ++round) {
        quillet.reset();
        const auto t0 = Clock::now();
        if (!quillet.loadAimlEx(g.document.data(), static_cast<int>(g.document.size()))) {
            std::fprintf(stderr, "load failed\n");
            return 1;
        }
        loads.push_back(Micros(Clock::now() - t0) / 1000);

        // Created before its clock starts and destroyed after the time is stored, so the figure
        // covers the parse alone.
        pugi::xml_document doc;
        const auto t1 = Clock::now();
        // parse_ws_pcdata keeps text nodes of pure white space, which parse_default drops, and
        // naming the encoding spares pugixml detecting it.
        doc.load_buffer(g.document.data(), g.document.size(),
                        pugi::parse_default | pugi::parse_ws_pcdata, pugi::encoding_utf8);
        parses.push_back(Micros(Clock::now() - t1) / 1000);
    }

    // The inputs: 80 % reach a pattern, 20 % reach none, all GBK.
    std::vector<std::string> gbk;
    gbk.reserve(inputs);
    std::uniform_int_distribution<int> percent(0, 99);
    for (int i = 0; i < inputs; ++i) {
        const std::string& q = g.questions[rng() % g.questions.size()];
        // Every pattern contains a number, and the eight random characters contain none, so this
        // text reaches no pattern. Converting here keeps the work out of the reply times.
        gbk.push_back(kelvane::Utf8ToGbk(percent(rng) < 80 ? q : Word(rng, 8) + "？"));
    }

    std::vector<double> replies(inputs), peer(inputs);
    int answered = 0, errors = 0;
    const std::string name = kelvane::Utf8ToGbk("我叫小明");
    // An untimed message before the loop, so the cost of a first call stays out of the figures. It
    // states a name, which some templates ask for.
    quillet.getResponse(name.c_str(), false);
    for (int i = 0; i < inputs; ++i) {
        const auto t0 = Clock::now();
        // The reply stays a plain pointer, so it is examined below before the next call to
        // getResponse.
        const char* reply = quillet.getResponse(gbk[i].c_str(), false);
        replies[i] = Micros(Clock::now() - t0);
        answered += reply[0] != '\0';
        errors += std::string(reply) == "InternalError!";

        // Converts the same input there and back, giving one pair of conversions to compare with
        // each reply.
        const auto t1 = Clock::now();
        const std::string utf8 = kelvane::GbkToUtf8(gbk[i]);
        const std::string back = kelvane::Utf8ToGbk(utf8);
        peer[i] = Micros(Clock::now() - t1);
    }

    std::printf("categories %d, document %.1f KiB, inputs %d (answered %d, InternalError %d)\n",
                categories, g.document.size() / 1024.0, inputs, answered, errors);
    std::printf("load: median %.1f ms  (pugixml parse alone %.1f ms, ratio %.1fx)\n", Median(loads),
                Median(parses), Median(loads) / Median(parses));
    std::printf(
        "reply: median %.2f us, p90 %.2f us, p99 %.2f us  "
        "(GBK->UTF-8->GBK conversion alone: median %.2f us, ratio %.1fx)\n",
        Median(replies), Percentile(replies, 0.9), Percentile(replies, 0.99), Median(peer),
        Median(replies) / Median(peer));
    if (argc <= 3 || std::atoi(argv[3]) != 0) WorstCases(quillet);
    return 0;
}
