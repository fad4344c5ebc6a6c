// Fuzzes what a bad client or a bad fixture can feed the peer: action frames
// (through the same path a socket's text frame takes), fixture JSON, and the
// CQ-code reader and writer.
#include <QCoreApplication>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "OneBotSim.h"
#include "SimCqCode.h"

struct SimFuzzAccess {
    static void Frame(COneBotSim& sim, const QString& text, const QString& path) {
        QJsonObject response;
        QString invalid;
        sim.processFrame(text, path, 1, &response, &invalid);
        sim.clearRecords();  // keep a long run's memory flat
    }
};

namespace {

COneBotSim& Sim() {
    static int argc = 1;
    static char name[] = "fuzz_onebot_sim";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    static COneBotSim* sim = [] {
        SimFixture f;
        SimFixture::FromJson(R"({"friends": [{"user_id": 10001}], "groups": [{"group_id": 20001,
            "members": [{"user_id": 10002}]}], "verification": {"pending": true, "code": "AB12"}})",
                             &f, nullptr);
        return new COneBotSim(f);  // lives for the whole run
    }();
    return *sim;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The first byte picks the target, the rest is the input.
    const QByteArray bytes(reinterpret_cast<const char*>(data) + 1,
                           static_cast<qsizetype>(size - 1));
    const QString text = QString::fromUtf8(bytes);
    switch (data[0] % 5) {
        case 0:
            SimFuzzAccess::Frame(Sim(), text, QStringLiteral("/"));
            break;
        case 1:
            SimFuzzAccess::Frame(Sim(), text, QStringLiteral("/event"));
            break;
        case 2: {
            SimFixture f;
            QString error;
            SimFixture::FromJson(bytes, &f, &error);
            break;
        }
        case 3: {
            // Reading what we wrote must give the same segments back.
            const QJsonArray once = onebotsim::ParseCqText(text);
            const QJsonArray twice = onebotsim::ParseCqText(onebotsim::RenderCqText(once));
            if (once != twice) std::abort();
            break;
        }
        case 4: {
            // Message events are written by hand: they must stay valid JSON
            // whatever the text holds.
            COneBotSim& sim = Sim();
            sim.fixture().messageFormat =
                size % 2 ? SimMessageFormat::Array : SimMessageFormat::String;
            sim.injectGroupMessage(20001, 10002, text);
            const QJsonObject event = sim.lastEvent();
            if (event.value(QLatin1String("group_id")).toInteger() != 20001) std::abort();
            break;
        }
    }
    return 0;
}
